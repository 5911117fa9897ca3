/*
 * Searches the birth-place reference tables for the two pickers. Each search builds one SELECT
 * where every non-blank typed text adds a containment condition with the text in capitals as a
 * parameter, then turns each row into a struct with every value trimmed. Blank texts add nothing,
 * so all of them blank return the whole table in name order.
 */
#include "clients/MSelNaissance.h"

#include "db/Database.h"

namespace velora {

using namespace Qt::StringLiterals;

namespace {

// Adds "AND <fragment>" and its parameter when the typed text is not blank. Only fixed fragments
// reach the statement; the text goes as a parameter.
void filtre(QString &sql, db::Params &params, const QString &fragment, const QString &nom,
            const QString &text)
{
    // Only the blank test trims: a non-blank text goes as typed, surrounding blanks included, and
    // only its case changes.
    if (text.trimmed().isEmpty())
        return;
    sql += u" AND "_s + fragment;
    // For example "lyon" becomes LYON, matched against the upper-cased name.
    params.insert(nom, text.toUpper());
}

} // namespace

std::vector<CommuneNaissance> RechercheCommunesNaissance(db::Database &database, const QString &codePostal,
                                                         const QString &codeInsee, const QString &nom)
{
    // `WHERE 1 = 1` lets every filter start with " AND " whatever the filters before it.
    QString sql =
        u"SELECT CODE_POSTAL, CODE, LIBELLE_COMMUNE, CODE_COMMUNE, CODE_DEPARTEMENT FROM SAP_COMMUNE "
        u"WHERE 1 = 1"_s;
    db::Params params;
    // POSITION(...) > 0 matches anywhere in the column: postal code "69" keeps any commune whose
    // CODE_POSTAL contains 69, not only those starting with it.
    filtre(sql, params, u"POSITION(CAST(:CP AS VARCHAR(50)) IN CODE_POSTAL) > 0"_s, u"CP"_s, codePostal);
    filtre(sql, params, u"POSITION(CAST(:INSEE AS VARCHAR(50)) IN CODE) > 0"_s, u"INSEE"_s, codeInsee);
    filtre(sql, params, u"POSITION(CAST(:NOM AS VARCHAR(64)) IN UPPER(LIBELLE_COMMUNE)) > 0"_s, u"NOM"_s,
           nom);
    // Communes with the same name come out ordered by INSEE code.
    sql += u" ORDER BY LIBELLE_COMMUNE, CODE"_s;

    std::vector<CommuneNaissance> result;
    for (const db::Row &row : database.select(sql, params))
        result.push_back({row.text(u"CODE_POSTAL"_s).trimmed(), row.text(u"CODE"_s).trimmed(),
                          row.text(u"LIBELLE_COMMUNE"_s).trimmed(), row.text(u"CODE_COMMUNE"_s).trimmed(),
                          row.text(u"CODE_DEPARTEMENT"_s).trimmed()});
    return result;
}

std::vector<PaysNaissance> RecherchePaysNaissance(db::Database &database, const QString &codeInsee,
                                                  const QString &nom)
{
    // The country search follows the commune search: same filter helper and trimmed rows.
    QString sql = u"SELECT COG, LIB_COG FROM SAP_PAYS_INSEE WHERE 1 = 1"_s;
    db::Params params;
    filtre(sql, params, u"POSITION(CAST(:INSEE AS VARCHAR(50)) IN COG) > 0"_s, u"INSEE"_s, codeInsee);
    filtre(sql, params, u"POSITION(CAST(:NOM AS VARCHAR(50)) IN UPPER(LIB_COG)) > 0"_s, u"NOM"_s, nom);
    sql += u" ORDER BY LIB_COG"_s;

    std::vector<PaysNaissance> result;
    for (const db::Row &row : database.select(sql, params))
        result.push_back({row.text(u"COG"_s).trimmed(), row.text(u"LIB_COG"_s).trimmed()});
    return result;
}

} // namespace velora
