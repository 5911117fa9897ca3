#pragma once
// Picker of the client's birth country in SAP_PAYS_INSEE.

#include "base/ui/FSelection_Aide.h"
#include "clients/MSelNaissance.h"

class QLineEdit;
class QStandardItemModel;

namespace velora {

namespace db {
class Database;
}

class TFrmSAPSelPaysNaiss : public TFrmSelection_Aide
{
    Q_OBJECT
public:
    TFrmSAPSelPaysNaiss(db::Database &database, QWidget *parent = nullptr);

    QLineEdit *EdRechInsee() const { return m_insee; }
    QLineEdit *EdRechPays() const { return m_pays; }
    std::optional<PaysNaissance> paysChoisi() const;
    void rechercher();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void largeurs(bool menuOuvert);

    db::Database &m_db;
    QStandardItemModel *m_model;
    std::vector<PaysNaissance> m_lignes;
    QLineEdit *m_insee;
    QLineEdit *m_pays;
};

// SelectPaysNaissance: the accepted row's COG and LIB_COG. `filtre` opens the list searched on a name.
bool SelectPaysNaissance(db::Database &database, QString &code, QString &nom, QWidget *parent = nullptr,
                         const QString &filtre = {});

} // namespace velora
