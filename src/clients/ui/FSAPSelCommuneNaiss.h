#pragma once
// Picker of the client's birth commune in SAP_COMMUNE.

#include "clients/MSelNaissance.h"
#include "clients/ui/FSAPSelNaissance.h"

namespace velora {

namespace db {
class Database;
}

class TFrmSAPSelCommuneNaiss : public TFrmSAPSelNaissance
{
    Q_OBJECT
public:
    TFrmSAPSelCommuneNaiss(db::Database &database, QWidget *parent = nullptr);

    QLineEdit *EdRechCP() const { return champ(0); }
    QLineEdit *EdRechInsee() const { return champ(1); }
    QLineEdit *EdRechCommune() const { return champ(2); }
    // The commune of the current row, when there is one.
    std::optional<CommuneNaissance> communeChoisie() const;

protected:
    std::vector<QStringList> chercher() override;

private:
    db::Database &m_db;
    std::vector<CommuneNaissance> m_lignes;
};

// SelectCommuneNaissance: the accepted row's CODE_COMMUNE, LIBELLE_COMMUNE and CODE_DEPARTEMENT.
// `filtre` opens the list searched on a name.
bool SelectCommuneNaissance(db::Database &database, QString &code, QString &nom, QString &departement,
                            QWidget *parent = nullptr, const QString &filtre = {});

} // namespace velora
