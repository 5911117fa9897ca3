/*
 * Searches the host database's clients with their address, and whether CLI_SAP holds a URSSAF
 * identifier for them. It has two sources meant to give the same rows: SQL built from the search's
 * filters, read whole or page by page through a snapshot cursor, or an in-memory index of every
 * row holding its texts folded as the engine folds them. PagesClients serves either source through
 * suivantes(). The index must be read to its end with lire() before lignes() answers, and a search
 * it cannot reproduce exactly returns nullopt, so the caller falls back on the query.
 */
#include "clients/MAideClient.h"

#include "data/ColonneTexte.h"
#include "db/Database.h"
#include "db/SnapshotCursor.h"
#include "db/TextCodec.h"

namespace velora {

using namespace Qt::StringLiterals;

namespace {

// CLI_SAP has one row per client at most: a LEFT JOIN reads it once per row, where a sub-query
// in a derived table made the engine evaluate it again for every filter.
const QString SqlColonnes = u"SELECT C.CLI_CODE, C.CLI_RAISOC, A.CLI_CP, A.CLI_VILLE, "
                            u"CASE WHEN S.CLI_CODE IS NULL THEN 'F' ELSE 'T' END AS INSCRIT "_s;
// The index reads the same join in the same order, with the texts as the filters compare them.
const QString SqlJointure =
    u"FROM CLIENT C JOIN CLI_ADR A ON A.CLI_CODE = C.CLI_CODE "
    u"LEFT JOIN CLI_SAP S ON S.CLI_CODE = C.CLI_CODE AND TRIM(COALESCE(S.ID_CLIENT_URSSAF, '')) <> '' "_s;
// "WHERE 1 = 1" lets every filter be appended as " AND ...", whichever filters are present.
const QString SqlClients = SqlColonnes + SqlJointure + u"WHERE 1 = 1"_s;
// The index query appends the folded texts as columns 5-8, after INSCRIT at column 4. It sorts by
// client code like the search, so the index row numbers follow the search's order.
const QString SqlIndex = SqlColonnes +
                         u", UPPER(C.CLI_CODE), LOWER(C.CLI_RAISOC), LOWER(A.CLI_CP), LOWER(A.CLI_VILLE) "_s +
                         SqlJointure + u"ORDER BY C.CLI_CODE"_s;
// The size of the filters' parameters (CAST ... AS VARCHAR(60)).
constexpr int TailleFiltre = 60;

// The SQL text and its named parameters, built together so each fragment's placeholder gets its
// value.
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
    // A blank text adds no filter. Any other text is folded the way its column is folded in SQL,
    // so the match ignores case: raisoc "Dupont" becomes the parameter "dupont", compared with
    // LOWER(C.CLI_RAISOC).
    const auto filtre = [&](const QString &text, const QString &fragment, const QString &nom,
                            bool majuscules) {
        if (text.trimmed().isEmpty())
            return;
        r.sql += u" AND "_s + fragment;
        // The text itself is not trimmed: " abc" searches with its leading space.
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

// The code and postal code are trimmed; the company name and commune are kept as read.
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
    // All rows are read inside one transaction, committed once every row is collected.
    db::Transaction tr(database);
    // The callback returns true so that every row is read.
    tr.prepare(r.sql).forEach(r.params, [&](const db::Row &row) {
        result.push_back(ligne(row));
        return true;
    });
    tr.commit();
    return result;
}

struct PagesClients::Impl
{
    // Either the query's cursor, or rows of an index.
    std::optional<db::SnapshotCursor> cursor;
    std::shared_ptr<const IndexClients> index;
    // Used by the index form only: the index rows to return, in order, with `suivante` the
    // position of the next one.
    std::vector<int> lignes;
    size_t suivante = 0;
};

PagesClients::PagesClients(db::Database &database, const RechercheClient &recherche)
    : d(std::make_unique<Impl>())
{
    const Requete r = requete(recherche);
    d->cursor.emplace(database, r.sql, r.params);
}

PagesClients::PagesClients(std::shared_ptr<const IndexClients> index, std::vector<int> lignes)
    : d(std::make_unique<Impl>())
{
    d->index = std::move(index);
    d->lignes = std::move(lignes);
}

PagesClients::~PagesClients() = default;

std::vector<LigneClient> PagesClients::suivantes(int nombre)
{
    std::vector<LigneClient> result;
    if (d->index) {
        // A negative count is taken as zero and the end is capped at the list's size. Example:
        // with 10 rows, suivante 8 and nombre 5, fin is 10 and two rows are returned.
        const size_t fin = std::min(d->lignes.size(), d->suivante + size_t(std::max(nombre, 0)));
        result.reserve(fin - d->suivante);
        for (; d->suivante < fin; ++d->suivante)
            result.push_back(d->index->ligne(d->lignes[d->suivante]));
        return result;
    }
    // In the cursor form, fetch hands back up to `nombre` rows from the open query.
    for (const db::Row &row : d->cursor->fetch(nombre))
        result.push_back(ligne(row));
    return result;
}

bool PagesClients::finies() const
{
    return d->index ? d->suivante >= d->lignes.size() : d->cursor->atEnd();
}

// --- IndexClients -------------------------------------------------------------------------------------

namespace {

// The in-memory columns: the four texts shown, then the four folded texts the filters compare.
enum ColonneIndex { ICode, IRaisoc, ICp, IVille, ICodeMaj, IRaisocMin, ICpMin, IVilleMin, NbColonnesIndex };

} // namespace

struct IndexClients::Impl
{
    explicit Impl(db::Database &database) : lecture(database, SqlIndex) {}

    db::SnapshotCursor lecture;
    // The columns, inscrit and taille all grow in step, by one entry for each row read.
    ColonneTexte colonnes[NbColonnesIndex];
    std::vector<bool> inscrit;
    int taille = 0;
};

IndexClients::IndexClients(db::Database &database) : d(std::make_unique<Impl>(database)) {}

IndexClients::~IndexClients() = default;

bool IndexClients::lire(int nombre)
{
    // Once the read is at its end, further calls do nothing and return true.
    if (d->lecture.atEnd())
        return true;
    // Query columns 0-3 are the texts shown, 4 INSCRIT, 5-8 the texts compared.
    static constexpr int source[NbColonnesIndex] = {0, 1, 2, 3, 5, 6, 7, 8};
    for (const db::Row &row : d->lecture.fetch(nombre)) {
        for (int c = 0; c < NbColonnesIndex; ++c)
            d->colonnes[c].ajouter(row.value(source[c]));
        d->inscrit.push_back(row.value(4).toString() == u"T");
        ++d->taille;
    }
    if (!d->lecture.atEnd())
        return false;
    // The columns are finished only once, when the last slice has been read.
    for (ColonneTexte &c : d->colonnes)
        c.finir();
    return true;
}

bool IndexClients::complet() const
{
    return d->lecture.atEnd();
}

int IndexClients::taille() const
{
    return d->taille;
}

std::optional<std::vector<int>> IndexClients::lignes(const RechercheClient &recherche) const
{
    // An incomplete index cannot answer, so nullopt sends the caller back to the query.
    if (!complet())
        return std::nullopt;
    struct Filtre
    {
        int colonne;
        QString texte;
    };
    std::vector<Filtre> filtres;
    // Returns false when the text cannot be compared in memory exactly as the engine would compare
    // it; a blank text simply adds no filter.
    const auto filtre = [&](const QString &text, int colonne, bool majuscules) {
        if (text.trimmed().isEmpty())
            return true;
        Filtre f{colonne, majuscules ? text.toUpper() : text.toLower()};
        // Within these bounds the engine receives the very characters typed, one byte each, and
        // compares bytes: the same as comparing the texts here. Beyond them it would replace a
        // character or refuse the text.
        if (f.texte.size() > TailleFiltre)
            return false;
        for (const QChar c : std::as_const(f.texte))
            if (c.isSurrogate() || !db::inWin1252(c.unicode()))
                return false;
        filtres.push_back(std::move(f));
        return true;
    };
    // Any refused filter makes the whole search fall back on the engine.
    if (!filtre(recherche.client, ICodeMaj, true) || !filtre(recherche.raisoc, IRaisocMin, false) ||
        !filtre(recherche.cp, ICpMin, false) || !filtre(recherche.ville, IVilleMin, false))
        return std::nullopt;

    std::vector<int> result;
    for (int i = 0; i < d->taille; ++i) {
        // The registration filter is checked before any text comparison.
        if (recherche.inscription == RechercheClient::Inscrits && !d->inscrit[size_t(i)])
            continue;
        if (recherche.inscription == RechercheClient::NonInscrits && d->inscrit[size_t(i)])
            continue;
        bool garde = true;
        for (const Filtre &f : filtres) {
            const ColonneTexte &c = d->colonnes[f.colonne];
            // POSITION in a NULL is NULL: the row is left out.
            if (!c.contient(i, f.texte)) {
                garde = false;
                break;
            }
        }
        if (garde)
            result.push_back(i);
    }
    // Indices in the query's order, ready for PagesClients' constructor that takes an index.
    return result;
}

LigneClient IndexClients::ligne(int i) const
{
    const auto texte = [&](int c) {
        // A NULL cell gives an empty string.
        return d->colonnes[c].nul(i) ? QString() : d->colonnes[c].valeur(i).toString();
    };
    return {texte(ICode).trimmed(), texte(IRaisoc), texte(ICp).trimmed(), texte(IVille),
            d->inscrit[size_t(i)] ? u"T"_s : u"F"_s};
}

} // namespace velora
