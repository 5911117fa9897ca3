#pragma once
// Picker of the client's birth country in SAP_PAYS_INSEE.

#include "clients/MSelNaissance.h"
#include "clients/ui/FSAPSelNaissance.h"

namespace velora {

namespace db {
class Database;
}

class TFrmSAPSelPaysNaiss : public TFrmSAPSelNaissance
{
    Q_OBJECT
public:
    TFrmSAPSelPaysNaiss(db::Database &database, QWidget *parent = nullptr);

    QLineEdit *EdRechInsee() const { return champ(0); }
    QLineEdit *EdRechPays() const { return champ(1); }
    std::optional<PaysNaissance> paysChoisi() const;

protected:
    std::vector<QStringList> chercher() override;

private:
    db::Database &m_db;
    std::vector<PaysNaissance> m_lignes;
};

// SelectPaysNaissance: the accepted row's COG and LIB_COG. `filtre` opens the list searched on a name.
bool SelectPaysNaissance(db::Database &database, QString &code, QString &nom, QWidget *parent = nullptr,
                         const QString &filtre = {});

} // namespace velora
