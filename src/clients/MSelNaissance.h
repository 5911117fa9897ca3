#pragma once
// Searches of the two birth-place pickers: communes of SAP_COMMUNE and countries of SAP_PAYS_INSEE.

#include <QString>

#include <vector>

namespace velora {

namespace db {
class Database;
}

struct CommuneNaissance
{
    QString codePostal;  // CODE_POSTAL (all the commune's postal codes)
    QString code;        // CODE, the INSEE code
    QString libelle;     // LIBELLE_COMMUNE
    QString codeCommune; // CODE_COMMUNE
    QString departement; // CODE_DEPARTEMENT
};

struct PaysNaissance
{
    QString cog;     // COG
    QString libelle; // LIB_COG
};

// Communes ordered by name, keeping for each non-blank text those whose postal codes, INSEE code or
// name in capitals contain it in capitals.
std::vector<CommuneNaissance> RechercheCommunesNaissance(db::Database &database, const QString &codePostal,
                                                         const QString &codeInsee, const QString &nom);
// Countries ordered by name, the same way on the INSEE code and the name.
std::vector<PaysNaissance> RecherchePaysNaissance(db::Database &database, const QString &codeInsee,
                                                  const QString &nom);

} // namespace velora
