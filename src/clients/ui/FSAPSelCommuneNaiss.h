#pragma once
// Picker of the client's birth commune in SAP_COMMUNE.

#include "base/ui/FSelection_Aide.h"
#include "clients/MSelNaissance.h"

class QLineEdit;
class QStandardItemModel;

namespace velora {

namespace db {
class Database;
}

class TFrmSAPSelCommuneNaiss : public TFrmSelection_Aide
{
    Q_OBJECT
public:
    TFrmSAPSelCommuneNaiss(db::Database &database, QWidget *parent = nullptr);

    QLineEdit *EdRechCP() const { return m_cp; }
    QLineEdit *EdRechInsee() const { return m_insee; }
    QLineEdit *EdRechCommune() const { return m_commune; }
    // The commune of the current row, when there is one.
    std::optional<CommuneNaissance> communeChoisie() const;
    void rechercher();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void largeurs(bool menuOuvert);

    db::Database &m_db;
    QStandardItemModel *m_model;
    std::vector<CommuneNaissance> m_lignes;
    QLineEdit *m_cp;
    QLineEdit *m_insee;
    QLineEdit *m_commune;
};

// SelectCommuneNaissance: the accepted row's CODE_COMMUNE, LIBELLE_COMMUNE and CODE_DEPARTEMENT.
// `filtre` opens the list searched on a name.
bool SelectCommuneNaissance(db::Database &database, QString &code, QString &nom, QString &departement,
                            QWidget *parent = nullptr, const QString &filtre = {});

} // namespace velora
