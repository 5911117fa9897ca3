#pragma once
// The client search: clients of the host application with their addresses, and whether URSSAF
// already knows them.

#include <QString>

#include <memory>
#include <vector>

namespace velora {

namespace db {
class Database;
}

struct RechercheClient
{
    enum Inscription { Tous, Inscrits, NonInscrits };
    Inscription inscription = Tous;
    QString client; // code, compared in capitals
    QString raisoc; // company name, postal code and commune compared in lower case
    QString cp;
    QString ville;
};

struct LigneClient
{
    QString code;    // CLI_CODE
    QString raisoc;  // CLI_RAISOC
    QString cp;      // CLI_CP
    QString ville;   // CLI_VILLE
    QString inscrit; // INSCRIT: "T" when CLI_SAP holds a URSSAF identifier
};

// One row per client and address row, ordered by client code; a client without address is left out.
std::vector<LigneClient> RechercheClients(db::Database &database, const RechercheClient &recherche);

// The same rows read as they are needed: an office may have tens of thousands of clients, and a
// window shows a screenful. The query stays open until every row is read or the object goes.
class PagesClients
{
public:
    PagesClients(db::Database &database, const RechercheClient &recherche);
    ~PagesClients();
    PagesClients(const PagesClients &) = delete;
    PagesClients &operator=(const PagesClients &) = delete;

    // Up to `nombre` more rows; none once all were read.
    std::vector<LigneClient> suivantes(int nombre);
    bool finies() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velora
