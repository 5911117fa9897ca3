#include "clients/MAideClient.h"

#include "db/Database.h"

namespace velora {

using namespace Qt::StringLiterals;

namespace {

const QString SqlClients = u"SELECT L.* FROM (SELECT C.CLI_CODE, C.CLI_RAISOC, A.CLI_CP, A.CLI_VILLE, "
                           u"CASE WHEN EXISTS (SELECT 1 FROM CLI_SAP S WHERE S.CLI_CODE = C.CLI_CODE AND "
                           u"TRIM(COALESCE(S.ID_CLIENT_URSSAF, '')) <> '') THEN 'T' ELSE 'F' END AS INSCRIT "
                           u"FROM CLIENT C JOIN CLI_ADR A ON A.CLI_CODE = C.CLI_CODE) L WHERE 1 = 1"_s;

} // namespace

std::vector<LigneClient> RechercheClients(db::Database &database, const RechercheClient &recherche)
{
    QString sql = SqlClients;
    db::Params params;
    if (recherche.inscription == RechercheClient::Inscrits)
        sql += u" AND L.INSCRIT = 'T'"_s;
    else if (recherche.inscription == RechercheClient::NonInscrits)
        sql += u" AND L.INSCRIT = 'F'"_s;
    const auto filtre = [&](const QString &text, const QString &fragment, const QString &nom,
                            bool majuscules) {
        if (text.trimmed().isEmpty())
            return;
        sql += u" AND "_s + fragment;
        params.insert(nom, majuscules ? text.toUpper() : text.toLower());
    };
    filtre(recherche.client, u"POSITION(CAST(:CLI AS VARCHAR(60)) IN UPPER(L.CLI_CODE)) > 0"_s, u"CLI"_s,
           true);
    filtre(recherche.raisoc, u"POSITION(CAST(:RAISOC AS VARCHAR(60)) IN LOWER(L.CLI_RAISOC)) > 0"_s,
           u"RAISOC"_s, false);
    filtre(recherche.cp, u"POSITION(CAST(:CP AS VARCHAR(60)) IN LOWER(L.CLI_CP)) > 0"_s, u"CP"_s, false);
    filtre(recherche.ville, u"POSITION(CAST(:VILLE AS VARCHAR(60)) IN LOWER(L.CLI_VILLE)) > 0"_s, u"VILLE"_s,
           false);
    sql += u" ORDER BY L.CLI_CODE"_s;

    std::vector<LigneClient> result;
    for (const db::Row &row : database.select(sql, params))
        result.push_back({row.text(u"CLI_CODE"_s).trimmed(), row.text(u"CLI_RAISOC"_s),
                          row.text(u"CLI_CP"_s).trimmed(), row.text(u"CLI_VILLE"_s), row.text(u"INSCRIT"_s)});
    return result;
}

} // namespace velora
