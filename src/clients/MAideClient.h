#pragma once
// The client search: clients of the host application with their addresses, and whether URSSAF
// already knows them.

#include <QString>

#include <memory>
#include <optional>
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

class IndexClients;

// The same rows read as they are needed: an office may have tens of thousands of clients, and a
// window shows a screenful. The query stays open until every row is read or the object goes.
class PagesClients
{
public:
    PagesClients(db::Database &database, const RechercheClient &recherche);
    // Rows `lignes` of a complete index, in that order.
    PagesClients(std::shared_ptr<const IndexClients> index, std::vector<int> lignes);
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

// Every row of the search with the texts its filters compare, as the engine folds them (UPPER of
// the code, LOWER of the others), so that a keystroke is answered from memory: the engine cannot
// use an index for a text found anywhere in a column, and a text that matches no row made it read
// the whole join before saying so. Read a slice at a time, so a window stays responsive meanwhile.
class IndexClients
{
public:
    explicit IndexClients(db::Database &database);
    ~IndexClients();
    IndexClients(const IndexClients &) = delete;
    IndexClients &operator=(const IndexClients &) = delete;

    // Reads up to `nombre` more rows; true once every row is read (the read's transaction then ends).
    bool lire(int nombre);
    bool complet() const;
    int taille() const;

    // The rows the search finds, in the order of the query. nullopt when a text holds a character
    // the engine would convert (outside Windows-1252) or is longer than the query's parameter: the
    // engine must then answer, with its own conversion or refusal.
    std::optional<std::vector<int>> lignes(const RechercheClient &recherche) const;
    LigneClient ligne(int index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velora
