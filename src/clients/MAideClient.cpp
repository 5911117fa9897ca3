#include "clients/MAideClient.h"

#include "db/Database.h"

namespace velora {

using namespace Qt::StringLiterals;

namespace {

// CLI_SAP has one row per client at most: a LEFT JOIN reads it once per row, where a sub-query
// in a derived table made the engine evaluate it again for every filter.
const QString SqlClients =
    u"SELECT C.CLI_CODE, C.CLI_RAISOC, A.CLI_CP, A.CLI_VILLE, "
    u"CASE WHEN S.CLI_CODE IS NULL THEN 'F' ELSE 'T' END AS INSCRIT "
    u"FROM CLIENT C JOIN CLI_ADR A ON A.CLI_CODE = C.CLI_CODE "
    u"LEFT JOIN CLI_SAP S ON S.CLI_CODE = C.CLI_CODE AND TRIM(COALESCE(S.ID_CLIENT_URSSAF, '')) <> '' "
    u"WHERE 1 = 1"_s;

struct Requete
{
    QString sql;
    db::Params params;
};

Requete requete(const RechercheClient &recherche)
{
    Requete r{SqlClients, {}};
    if (recherche.inscription == RechercheClient::Inscrits)
        r.sql += u" AND S.CLI_CODE IS NOT NULL"_s;
    else if (recherche.inscription == RechercheClient::NonInscrits)
        r.sql += u" AND S.CLI_CODE IS NULL"_s;
    const auto filtre = [&](const QString &text, const QString &fragment, const QString &nom,
                            bool majuscules) {
        if (text.trimmed().isEmpty())
            return;
        r.sql += u" AND "_s + fragment;
        r.params.insert(nom, majuscules ? text.toUpper() : text.toLower());
    };
    filtre(recherche.client, u"POSITION(CAST(:CLI AS VARCHAR(60)) IN UPPER(C.CLI_CODE)) > 0"_s, u"CLI"_s,
           true);
    filtre(recherche.raisoc, u"POSITION(CAST(:RAISOC AS VARCHAR(60)) IN LOWER(C.CLI_RAISOC)) > 0"_s,
           u"RAISOC"_s, false);
    filtre(recherche.cp, u"POSITION(CAST(:CP AS VARCHAR(60)) IN LOWER(A.CLI_CP)) > 0"_s, u"CP"_s, false);
    filtre(recherche.ville, u"POSITION(CAST(:VILLE AS VARCHAR(60)) IN LOWER(A.CLI_VILLE)) > 0"_s, u"VILLE"_s,
           false);
    r.sql += u" ORDER BY C.CLI_CODE"_s;
    return r;
}

LigneClient ligne(const db::Row &row)
{
    return {row.value(0).toString().trimmed(), row.value(1).toString(), row.value(2).toString().trimmed(),
            row.value(3).toString(), row.value(4).toString()};
}

} // namespace

std::vector<LigneClient> RechercheClients(db::Database &database, const RechercheClient &recherche)
{
    const Requete r = requete(recherche);
    std::vector<LigneClient> result;
    db::Transaction tr(database);
    tr.prepare(r.sql).forEach(r.params, [&](const db::Row &row) {
        result.push_back(ligne(row));
        return true;
    });
    tr.commit();
    return result;
}

struct PagesClients::Impl
{
    db::Transaction transaction;
    db::Cursor cursor;

    explicit Impl(db::Database &database) : transaction(database) {}
};

PagesClients::PagesClients(db::Database &database, const RechercheClient &recherche)
    : d(std::make_unique<Impl>(database))
{
    const Requete r = requete(recherche);
    d->cursor = d->transaction.prepare(r.sql).open(r.params);
}

PagesClients::~PagesClients()
{
    if (d)
        d->cursor = db::Cursor(); // before its transaction
}

std::vector<LigneClient> PagesClients::suivantes(int nombre)
{
    std::vector<LigneClient> result;
    for (const db::Row &row : d->cursor.fetch(nombre))
        result.push_back(ligne(row));
    return result;
}

bool PagesClients::finies() const
{
    return d->cursor.atEnd();
}

} // namespace velora
