/*
 * Reads and writes the payment-request lines, their detail rows and URSSAF's answer log in the
 * host database. A line counts as frozen once it has an URSSAF identifier, a status of 10 or more,
 * or a sending mark; saves keep frozen rows as stored and rewrite only the others, each in one
 * transaction. Sending is guarded by row locks: ReservationEnvoi holds a request's detail rows,
 * marquer tags lines before sending, and attacher or liberer settle them afterwards. IndexDemandes
 * loads the searchable columns once and answers later searches in memory, reproducing the engine's
 * case folding.
 */
#include "data/LignesDdePaiement.h"

#include "base/Error.h"
#include "base/Secrets.h"
#include "data/ColonneTexte.h"
#include "db/SnapshotCursor.h"
#include "db/TextCodec.h"

#include <QHash>
#include <QStringList>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace velora::lignesdp {

namespace {

// The label that liberer gives back to a line of status 1 when it lifts the sending mark.
const QString kCreation = u"Création"_s;

// --- The statements of the save and the recomputation ---------------------------------------------

// The columns URSSAF's answers and the status search write: a row in URSSAF's system keeps them
// whatever the editor wrote.
const QStringList kColonnesUrssaf = {u"STATUTDEMANDE"_s,      u"LIBSTATUTDEMANDE"_s, u"IDDEMANDEPAIEMENT"_s,
                                     u"DATE_ENVOI_DEMANDE"_s, u"DATEMISEAJOUR"_s,    u"CODEREJET"_s,
                                     u"LIBELLEREJET"_s,       u"MNTVIREMENT"_s,      u"DATEVIREMENT"_s};
const QString kTableLignes = u"SAP_DDE_PAIEMENT"_s;
const QString kTableDetails = u"SAP_DDE_PAIEMENT_DETAIL_2"_s;
// %1 is the table, %2 the column list and %3 the matching :name parameters, in the same order.
const QString kInserer = u"INSERT INTO %1 (%2) VALUES (%3)"_s;
const QString kDetailsLigne =
    u"SELECT * FROM SAP_DDE_PAIEMENT_DETAIL_2 WHERE ID = :ID AND ORDER_ID = :O ORDER BY ORDER_ID_DETAIL"_s;
const QString kLignes = u"SELECT * FROM SAP_DDE_PAIEMENT D WHERE D.ID = :ID ORDER BY D.ORDER_ID"_s;
// WITH LOCK locks each selected row at once, so concurrent writers to these rows wait or fail
// until this transaction ends.
const QString kVerrouLignes = u"SELECT * FROM SAP_DDE_PAIEMENT D WHERE D.ID = :ID WITH LOCK"_s;
// The sending process holds a request's detail rows for as long as it sends.
const QString kVerrouDetails = u"SELECT T.ID FROM SAP_DDE_PAIEMENT_DETAIL_2 T WHERE T.ID = :ID WITH LOCK"_s;
// The host's procedures that remove a request, or one of its lines, with the detail rows.
const QString kSupprimerDemande = u"SAP_SUPP_DDE_PAIEMENT"_s;
const QString kSupprimerLigne = u"SAP_SUPP_DDE_PAIEMENT_FACT"_s;
const QString kVerrouFacture =
    u"SELECT DF_NUM FROM FACTDEV WHERE DF_NUM = :NUM AND CLI_CODE = :CLI WITH LOCK"_s;

// --- The statements of the list, its search index and the date re-synchronisation -----------------

// The columns the list, its actions and the headless list use; the other columns are read with the
// request itself. Fewer columns keep a keystroke's re-read short on a long history.
const QString kColonnesListe =
    u"D.ID, D.ORDER_ID, D.CLI_CODE, D.IDCLIENT, D.NUMFACTURECLIENT, D.PRENOMS, D.NOMNAISSANCE, "
    u"D.DATE_ENVOI_DEMANDE, D.IDDEMANDEPAIEMENT, D.STATUTDEMANDE, D.LIBSTATUTDEMANDE, D.MNTFACTURETTC, "
    u"C.NOMUSAGE FROM SAP_DDE_PAIEMENT D LEFT OUTER JOIN CLI_SAP C ON C.CLI_CODE = D.CLI_CODE "_s;
// %1: FIRST/SKIP, %2: the search's WHERE.
const QString kListe = u"SELECT %1 "_s + kColonnesListe + u"%2 ORDER BY D.ID, D.ORDER_ID"_s;
// Rereads one list row by its key, with the list's own columns, for the keys the in-memory index
// found.
const QString kLigneListe = u"SELECT "_s + kColonnesListe + u"WHERE D.ID = :ID AND D.ORDER_ID = :ORDRE"_s;
// The search's conditions: fixed fragments, what was typed travels as a parameter.
const QString kFiltreClient = u"POSITION(UPPER(CAST(:CLIENT AS VARCHAR(100))) IN UPPER(D.IDCLIENT)) > 0"_s;
// The name and first names fold to lower case and the client id to upper case: the same folding
// that kIndex stores and that IndexDemandes::cles applies to the typed text.
const QString kFiltreNom = u"POSITION(LOWER(CAST(:NOM AS VARCHAR(80))) IN LOWER(C.NOMUSAGE)) > 0"_s;
const QString kFiltrePrenoms = u"POSITION(LOWER(CAST(:PRENOMS AS VARCHAR(80))) IN LOWER(D.PRENOMS)) > 0"_s;

// The searchable columns, already folded by the engine and in the list's order, so entry i of the
// index lines up with the list's row order.
const QString kIndex = u"SELECT D.ID, D.ORDER_ID, UPPER(D.IDCLIENT), LOWER(C.NOMUSAGE), LOWER(D.PRENOMS) "
                       u"FROM SAP_DDE_PAIEMENT D LEFT OUTER JOIN CLI_SAP C ON C.CLI_CODE = D.CLI_CODE "
                       u"ORDER BY D.ID, D.ORDER_ID"_s;
// One character at a time: the engine refuses to fold a character whose other case it cannot write
// in Windows-1252 (µ), and a text holding it is left to the engine.
const QString kCasse =
    u"SELECT UPPER(CAST(:C AS VARCHAR(1))) AS MAJUSCULE, LOWER(CAST(:C AS VARCHAR(1))) AS MINUSCULE "
    u"FROM RDB$DATABASE"_s;

// One block on the server, answering exactly as the row-by-row walk: the period is that of each
// invoice line's interventions (matched by article code), a line whose first or last day is the
// host's "no date" being passed over as the walk reads it; a missing invoice or period gives the
// zero date. Only rows whose dates changed are written, so an opening with nothing to change
// writes nothing. The rows below status 10 are reached through the status index (the rows sent
// long ago are most of a history), and each is written where the cursor stands. No value comes
// from outside: the block has no parameter.
const QString kResynchroniserDates =
    u"EXECUTE BLOCK AS "
    u"DECLARE ZERO TIMESTAMP = '1899-12-30 00:00:00'; DECLARE JOUR_ZERO DATE = '1899-12-30'; "
    u"DECLARE NUM VARCHAR(15); DECLARE CLI VARCHAR(7); DECLARE ART VARCHAR(15); "
    u"DECLARE ANC_FACT TIMESTAMP; DECLARE ANC_DEB TIMESTAMP; DECLARE ANC_FIN TIMESTAMP; "
    u"DECLARE FACT TIMESTAMP; DECLARE DEB TIMESTAMP; DECLARE FIN TIMESTAMP; "
    u"DECLARE L_DEB TIMESTAMP; DECLARE L_FIN TIMESTAMP; "
    u"BEGIN "
    u"  FOR SELECT D.NUMFACTURECLIENT, D.CLI_CODE, D.DATEFACTURE, D.DATEDEBUTEMPLOI, D.DATEFINEMPLOI "
    u"      FROM SAP_DDE_PAIEMENT D WHERE (D.STATUTDEMANDE < 10 OR D.STATUTDEMANDE IS NULL) "
    u"      AND COALESCE(TRIM(D.IDDEMANDEPAIEMENT), '') = '' "
    u"      AND D.LIBSTATUTDEMANDE IS DISTINCT FROM 'Envoi en cours' "
    u"      INTO :NUM, :CLI, :ANC_FACT, :ANC_DEB, :ANC_FIN AS CURSOR LIGNE DO "
    u"  BEGIN "
    u"    NUM = COALESCE(NUM, ''); CLI = COALESCE(CLI, ''); "
    u"    FACT = NULL; DEB = NULL; FIN = NULL; "
    u"    SELECT F.DF_DATE FROM FACTDEV F WHERE F.DF_NUM = :NUM AND F.DF_TYPE = 'FA' AND F.CLI_CODE = "
    u":CLI "
    u"      INTO :FACT; "
    u"    FOR SELECT L.ART_CODE FROM LIGNE_DF L WHERE L.DF_NUM = :NUM AND L.DF_TYPE = 'FA' INTO :ART DO "
    u"    BEGIN "
    u"      SELECT MIN(I.DATE_PRESTA_DEBUT), MAX(I.DATE_PRESTA) FROM INTERVENTIONS I WHERE I.DF_NUM = "
    u":NUM "
    u"        AND I.DF_TYPE = 'FA' AND I.ART_CODE = :ART INTO :L_DEB, :L_FIN; "
    u"      IF (L_DEB IS NOT NULL AND CAST(L_DEB AS DATE) <> JOUR_ZERO AND (DEB IS NULL OR L_DEB < DEB)) "
    u"        THEN DEB = L_DEB; "
    u"      IF (L_FIN IS NOT NULL AND CAST(L_FIN AS DATE) <> JOUR_ZERO AND (FIN IS NULL OR L_FIN > FIN)) "
    u"        THEN FIN = L_FIN; "
    u"    END "
    u"    IF (FACT IS NULL OR CAST(FACT AS DATE) = JOUR_ZERO) THEN FACT = ZERO; "
    u"    DEB = COALESCE(DEB, ZERO); FIN = COALESCE(FIN, ZERO); "
    u"    IF (FACT IS DISTINCT FROM ANC_FACT OR DEB IS DISTINCT FROM ANC_DEB OR FIN IS DISTINCT FROM "
    u"        ANC_FIN) THEN "
    u"      UPDATE SAP_DDE_PAIEMENT SET DATEFACTURE = :FACT, DATEDEBUTEMPLOI = :DEB, DATEFINEMPLOI = "
    u":FIN "
    u"        WHERE CURRENT OF LIGNE; "
    u"  END "
    u"END"_s;
// Writes the three dates of one line exactly as the caller passes them.
const QString kEcrireDates = u"UPDATE SAP_DDE_PAIEMENT SET DATEFACTURE = :DF, DATEDEBUTEMPLOI = :D1, "
                             u"DATEFINEMPLOI = :D2 WHERE ID = :ID AND ORDER_ID = :O"_s;

const QString kNouvelId = u"ID_SAP_DDE_PAIEMENT"_s;
const QString kModifPossible = u"SAP_MAJ_RECH_ETAT_DDE"_s;
// Finds an unpaid, uncancelled invoice of the client that no request line of that client names.
const QString kFactureOuverteSansDemande =
    u"SELECT FIRST 1 F.DF_NUM FROM FACTDEV F WHERE F.CLI_CODE = :CLI AND F.DF_TYPE = 'FA' AND "
    u"F.DF_REGLEE = 'F' AND F.DF_ANNULEE = 'F' AND NOT EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT "
    u"D WHERE D.CLI_CODE = F.CLI_CODE AND D.NUMFACTURECLIENT = F.DF_NUM)"_s;

// "NUMFACTURECLIENT IN (:F0, :F1, …)": fixed fragments, the numbers as parameters.
QString dansFactures(const QStringList &factures, db::Params &params)
{
    // Adds the parameters F0, F1, … to the caller's params. For example, {"A1", "A2"} gives
    // "D.NUMFACTURECLIENT IN (:F0, :F1)". marquer and liberer return before calling this when the
    // list is empty.
    QStringList noms;
    for (qsizetype i = 0; i < factures.size(); ++i) {
        const QString nom = u"F%1"_s.arg(i);
        noms << u':' + nom;
        params.insert(nom, factures.at(i));
    }
    return u"D.NUMFACTURECLIENT IN (%1)"_s.arg(noms.join(u", "_s));
}

// A row's columns and values as parameters of its INSERT (the columns' names are the table's own).
db::Params valeurs(const db::Row &row)
{
    // The row's own column names become the parameter names, so an INSERT built from it writes
    // back exactly the columns that were read.
    db::Params p;
    for (const QString &c : row.columns())
        p.insert(c, row.value(c));
    return p;
}

void inserer(db::Transaction &tr, const QString &table, const db::Params &row)
{
    // The column list and the :name list both follow the params' key order, so each column lines
    // up with its value.
    const QStringList columns = row.keys();
    QStringList names;
    for (const QString &c : columns)
        names << u':' + c;
    tr.execute(kInserer.arg(table, columns.join(u", "_s), names.join(u", "_s)), row);
}

void insererDetails(db::Transaction &tr, int id, int ordre, const std::vector<db::Params> &details)
{
    // Detail rows are numbered from 1 in the order given; ID, ORDER_ID and ORDER_ID_DETAIL are set
    // here from the line, whatever the source values held.
    int compteur = 1;
    for (db::Params d : details) {
        d.insert(u"ID"_s, id);
        d.insert(u"ORDER_ID"_s, ordre);
        d.insert(u"ORDER_ID_DETAIL"_s, compteur++);
        inserer(tr, kTableDetails, d);
    }
}

// The line checks ran before the save, maybe while another workstation or process saved a request
// with the same invoice. Locking the invoice row makes the two saves take turns (the later one waits,
// or is told the row is being changed); the check made after the lock sees what the other committed.
void reserverFacture(db::Transaction &tr, const QString &numFact, const QString &cliCode, int id);

} // namespace

// The SQL twin of avecUrssaf. It expects the lines' alias D and treats an identifier made only of
// spaces as none.
QString sqlAvecUrssaf()
{
    return u"COALESCE(TRIM(D.IDDEMANDEPAIEMENT), '') <> ''"_s;
}

// The SQL twin of marquee. It is wrapped in parentheses because callers join it to other
// conditions with AND.
QString sqlMarquee()
{
    return u"(COALESCE(TRIM(D.IDDEMANDEPAIEMENT), '') = '' AND D.LIBSTATUTDEMANDE = 'Envoi en cours')"_s;
}

// Unlike the other fragments, the invoice table's alias comes from the caller. The subquery
// matches lines on the invoice number alone, whatever their client.
QString sqlSansDemande(const QString &aliasFacture)
{
    return u"NOT EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = %1.DF_NUM)"_s.arg(
        aliasFacture);
}

bool avecUrssaf(const db::Row &row)
{
    return !row.text(u"IDDEMANDEPAIEMENT"_s).trimmed().isEmpty();
}

bool marquee(const db::Row &row)
{
    return !avecUrssaf(row) && row.text(u"LIBSTATUTDEMANDE"_s) == EnvoiEnCours;
}

// Frozen means known to URSSAF, at status 10 or more, or marked for sending. Saves keep such a row
// as stored, and supprimerDemande refuses to delete its request.
bool figee(const db::Row &row)
{
    return avecUrssaf(row) || row.integer(u"STATUTDEMANDE"_s) >= 10 || marquee(row);
}

std::vector<db::Row> lignes(db::Transaction &tr, int id)
{
    return tr.select(kLignes, {{u"ID"_s, id}});
}

void verifierModifiable(db::Transaction &tr, int id)
{
    // A claim made meanwhile waits for this transaction, or this lock waits for the claim's.
    for (const db::Row &r :
         tr.select(u"SELECT D.IDDEMANDEPAIEMENT, D.LIBSTATUTDEMANDE FROM SAP_DDE_PAIEMENT D "
                   u"WHERE D.ID = :ID WITH LOCK"_s,
                   {{u"ID"_s, id}}))
        if (marquee(r))
            throw Error(ModificationEnvoiEnCours.toString());
}

// NoWait makes the lock fail at once when another transaction holds a detail row, and that
// conflict is reported as EnCoursAilleurs. The lock lives in m_verrou for as long as the
// reservation exists. A request with no detail rows locks nothing.
ReservationEnvoi::ReservationEnvoi(db::Database &db, int id) : m_db(db), m_id(id)
{
    m_verrou = std::make_unique<db::Transaction>(db, db::LockWait::NoWait);
    try {
        m_verrou->select(kVerrouDetails, {{u"ID"_s, id}});
    } catch (const db::DbError &e) {
        if (e.conflit())
            throw Error(EnCoursAilleurs.toString());
        throw;
    }
}

ReservationEnvoi::~ReservationEnvoi() = default;

std::vector<db::Row> ReservationEnvoi::lignes()
{
    // The lines are read in a transaction of their own, separate from the one that holds the lock.
    db::Transaction tr(m_db);
    return lignesdp::lignes(tr, m_id);
}

// Keeps only the request's lines that are still marked as being sent.
std::vector<db::Row> ReservationEnvoi::aRetrouver()
{
    std::vector<db::Row> out;
    for (db::Row &r : lignes())
        if (marquee(r))
            out.push_back(std::move(r));
    return out;
}

// Marks the request's lines for these invoices as being sent and stamps DATEMISEAJOUR, which
// attacher later copies into DATE_ENVOI_DEMANDE. Lines with an identifier, or already marked, are
// left out, so the count returned is of lines newly marked.
int ReservationEnvoi::marquer(const QStringList &factures, const QDateTime &maintenant)
{
    if (factures.isEmpty())
        return 0;
    db::Params params{{u"ID"_s, m_id}, {u"MARQUE"_s, EnvoiEnCours.toString()}, {u"T"_s, maintenant}};
    const QString dans = dansFactures(factures, params);
    // NoWait makes a line held by another transaction fail the update at once; the conflict is
    // reported as EnCoursAilleurs.
    db::Transaction tr(m_db, db::LockWait::NoWait);
    int n = 0;
    try {
        n = tr.execute(u"UPDATE SAP_DDE_PAIEMENT D SET D.LIBSTATUTDEMANDE = :MARQUE, D.DATEMISEAJOUR = :T "
                       u"WHERE D.ID = :ID AND %1 AND COALESCE(TRIM(D.IDDEMANDEPAIEMENT), '') = '' AND "
                       u"D.LIBSTATUTDEMANDE IS DISTINCT FROM :MARQUE"_s.arg(dans),
                       params);
        tr.commit();
    } catch (const db::DbError &e) {
        if (e.conflit())
            throw Error(EnCoursAilleurs.toString());
        throw;
    }
    return n;
}

// Undoes marquer, but only for lines still marked and still without an identifier. A line of
// status 1 gets the creation label back; any other line gets its status's label from the status
// table, or NULL when no row of that table has its code.
void ReservationEnvoi::liberer(const QStringList &factures)
{
    if (factures.isEmpty())
        return;
    db::Params params{{u"ID"_s, m_id}, {u"CREATION"_s, kCreation}};
    const QString dans = dansFactures(factures, params);
    db::Transaction tr(m_db);
    tr.execute(
        u"UPDATE SAP_DDE_PAIEMENT D SET D.LIBSTATUTDEMANDE = CASE WHEN D.STATUTDEMANDE = 1 THEN "
        u"CAST(:CREATION AS VARCHAR(30)) ELSE (SELECT R.STATUT FROM SAP_REF_STATUT_DDE_PAIEMENT R "
        u"WHERE R.CODE = D.STATUTDEMANDE) END WHERE D.ID = :ID AND %1 AND %2"_s.arg(dans, sqlMarquee()),
        params);
    tr.commit();
}

// Gives a marked line the identifier a search found at URSSAF. It returns false without writing
// when some line already holds that identifier, or when the update does not hit exactly one marked
// line, so the same request cannot be attached twice.
bool attacher(db::Database &db, const Retrouvee &r, int idRetour, const QDateTime &maintenant)
{
    db::Transaction tr(db);
    if (tr.selectOne(u"SELECT FIRST 1 D.ID FROM SAP_DDE_PAIEMENT D WHERE D.IDDEMANDEPAIEMENT = :IDDP"_s,
                     {{u"IDDP"_s, r.idDemandePaiement}}))
        return false;
    // DATE_ENVOI_DEMANDE takes the stamp that marquer left in DATEMISEAJOUR, and DATEMISEAJOUR
    // then receives the current time.
    const int n =
        tr.execute(u"UPDATE SAP_DDE_PAIEMENT D SET D.IDDEMANDEPAIEMENT = :IDDP, D.STATUTDEMANDE = :S, "
                   u"D.LIBSTATUTDEMANDE = :L, D.DATE_ENVOI_DEMANDE = D.DATEMISEAJOUR, D.DATEMISEAJOUR = :T "
                   u"WHERE D.ID = :ID AND D.ORDER_ID = :O AND "_s +
                       sqlMarquee(),
                   {{u"IDDP"_s, r.idDemandePaiement},
                    {u"S"_s, r.statut},
                    {u"L"_s, r.libelle.left(30)},
                    {u"T"_s, maintenant},
                    {u"ID"_s, r.id},
                    {u"O"_s, r.ordre}});
    if (n != 1)
        return false;
    // The answer log gets a row with return status 200. ajouterRetour masks the row's text values
    // before inserting it.
    ajouterRetour(tr, {{u"ID"_s, idRetour},
                       {u"IDCLIENT"_s, r.cliCode},
                       {u"IDDEMANDEDEPAIEMENT"_s, r.idDemandePaiement},
                       {u"NUMFACTURETIERS"_s, r.numFacture.left(15)},
                       {u"STATUT"_s, QString::number(r.statut)},
                       {u"DATASEND"_s, r.dataSend.left(1000)},
                       {u"STATUT_RETOUR"_s, 200},
                       {u"STATUT_RETOUR_LIB"_s, u"Retrouvée par la recherche"_s},
                       {u"DATE_RETOUR"_s, maintenant}});
    // Only for statuses 10, 20, 30 and 50 does the host's procedure update the invoice from this
    // identifier, in the same transaction.
    if (r.statut == 10 || r.statut == 20 || r.statut == 30 || r.statut == 50)
        tr.executeProcedure(u"SAP_MAJ_FACTURE_VALIDATION"_s, {{u"IDDEMANDEPAIEMENT"_s, r.idDemandePaiement}});
    tr.commit();
    return true;
}

// Returns one id per request that has marked lines, the request with the oldest mark first and
// ties ordered by id.
std::vector<int> demandesMarquees(db::Database &db)
{
    std::vector<int> ids;
    for (const db::Row &r :
         db.select(u"SELECT D.ID, MIN(D.DATEMISEAJOUR) AS DEPUIS FROM SAP_DDE_PAIEMENT D WHERE "_s +
                   sqlMarquee() + u" GROUP BY D.ID ORDER BY 2, 1"_s))
        ids.push_back(r.integer(u"ID"_s));
    return ids;
}

// Deletes a request, returning an empty string on success or the reason for refusing. A marked
// line gives ModificationEnvoiEnCours, a frozen line gives refusUrssaf as passed, and a lock held
// elsewhere gives EnCoursAilleurs. A refusal returns without committing.
QString supprimerDemande(db::Database &db, int id, const QString &refusUrssaf)
{
    db::Transaction tr(db, db::LockWait::NoWait);
    try {
        // The sending process holds the detail rows for as long as it sends.
        tr.select(kVerrouDetails, {{u"ID"_s, id}});
        // The marked check comes first because a marked line is also frozen; this way its own
        // message wins.
        for (const db::Row &r : tr.select(kVerrouLignes, {{u"ID"_s, id}})) {
            if (marquee(r))
                return ModificationEnvoiEnCours.toString();
            if (figee(r))
                return refusUrssaf;
        }
        tr.executeProcedure(kSupprimerDemande, {{u"IDENTIFIANT"_s, id}});
        tr.commit();
    } catch (const db::DbError &e) {
        // The sending process holds the request's rows.
        if (e.conflit())
            return EnCoursAilleurs.toString();
        throw;
    }
    return {};
}

// Writes the identifier onto this one line, only while the line holds no identifier (NULL or
// empty) and still carries this invoice number. Returns true when a row changed.
bool reparerIdentifiant(db::Database &db, int id, int ordre, const QString &numFact,
                        const QString &identifiant)
{
    db::Transaction tr(db);
    const int n =
        tr.execute(u"UPDATE SAP_DDE_PAIEMENT D SET D.IDDEMANDEPAIEMENT = :IDDP WHERE D.ID = :ID AND "
                   u"D.ORDER_ID = :O AND D.NUMFACTURECLIENT = :NUM AND "
                   u"COALESCE(D.IDDEMANDEPAIEMENT, '') = ''"_s,
                   {{u"IDDP"_s, identifiant}, {u"ID"_s, id}, {u"O"_s, ordre}, {u"NUM"_s, numFact}});
    tr.commit();
    return n > 0;
}

int supprimerLignesLibres(db::Transaction &tr, int id, const std::set<int> &occupees)
{
    int n = 0;
    for (const db::Row &r : lignes(tr, id)) {
        const int ordre = r.integer(u"ORDER_ID"_s);
        if (occupees.count(ordre) || figee(r))
            continue;
        tr.executeProcedure(kSupprimerLigne, {{u"IDENTIFIANT"_s, id}, {u"ORDER_ID"_s, ordre}});
        ++n;
    }
    return n;
}

// --- Save and recomputation -------------------------------------------------------------------------

namespace {

// When FACTDEV has no such row, nothing is locked and only the check against other requests runs.
void reserverFacture(db::Transaction &tr, const QString &numFact, const QString &cliCode, int id)
{
    tr.select(kVerrouFacture, {{u"NUM"_s, numFact}, {u"CLI"_s, cliCode}});
    if (dansUneAutreDemande(tr, numFact, cliCode, id))
        throw Error(FactureDansUneAutreDemande.arg(numFact));
}

} // namespace

// Writes the request's lines in one transaction and returns the order of the last line given, or 0
// when lignes is empty. With remplacer, the stored request is deleted first; its frozen rows are
// kept in memory by invoice number, and a line carrying one of those invoices gets URSSAF's
// columns back.
int enregistrer(db::Database &db, int id, const QString &cliCode, bool remplacer,
                const std::vector<LigneAEcrire> &lignes, const DetailsFacture &details)
{
    db::Transaction tr(db);

    std::set<QString> numeros;
    // Invoice numbers are compared upper-cased, so "fa12" and "FA12" on two lines are refused
    // before anything is written.
    for (const LigneAEcrire &l : lignes)
        if (!numeros.insert(l.numFacture.toUpper()).second)
            throw Error(FactureDejaPresente.toString() + u" : N° "_s + l.numFacture);

    // Rows kept whole, by invoice number, with their detail rows: they are written again with what
    // URSSAF knows of them, never as new unsent rows.
    std::map<QString, db::Row> acceptees;
    std::map<QString, std::vector<db::Row>> detailsAcceptees;
    if (remplacer) {
        verifierModifiable(tr, id);
        for (const db::Row &r : lignesdp::lignes(tr, id)) {
            if (!figee(r))
                continue;
            const QString num = r.text(u"NUMFACTURECLIENT"_s);
            // emplace keeps the first frozen row read for an invoice number if two share it.
            acceptees.emplace(num, r);
            detailsAcceptees[num] =
                tr.select(kDetailsLigne, {{u"ID"_s, id}, {u"O"_s, r.value(u"ORDER_ID"_s)}});
        }
        // The host's procedure removes the request's lines and detail rows; the frozen ones come
        // back below from the copies taken above.
        tr.executeProcedure(kSupprimerDemande, {{u"IDENTIFIANT"_s, id}});
    }

    int dernier = 0;
    std::set<int> ordres;
    std::set<QString> ecrites;
    for (const LigneAEcrire &l : lignes) {
        // An invoice whose row is kept is already this request's own, so it skips the lock and the
        // check against other requests.
        if (!acceptees.count(l.numFacture))
            reserverFacture(tr, l.numFacture, cliCode, id);
        db::Params row = l.colonnes;
        if (const auto it = acceptees.find(l.numFacture); it != acceptees.end()) {
            // URSSAF's columns override the editor's values for that invoice, so the rewritten
            // line keeps its identifier and status.
            for (const QString &c : kColonnesUrssaf)
                row.insert(c, it->second.value(c));
            ecrites.insert(l.numFacture);
        }
        inserer(tr, kTableLignes, row);
        insererDetails(tr, id, l.ordre, details(tr, l.numFacture));
        ordres.insert(l.ordre);
        // dernier ends as the order of the last line in the sequence given, which need not be the
        // largest.
        dernier = l.ordre;
    }

    // A row kept whole whose invoice is no longer on any line stays as it was, at its own line when
    // still free.
    for (const auto &[num, stored] : acceptees) {
        if (ecrites.count(num))
            continue;
        int ordre = stored.integer(u"ORDER_ID"_s);
        // A kept row takes its stored order when that order is free, else the lowest free order
        // counting from 1. Example: stored order 2 with orders {1, 2, 3} taken gives 4.
        for (int libre = 1; ordres.count(ordre); ++libre)
            ordre = libre;
        db::Params row = valeurs(stored);
        row.remove(u"NOMUSAGE"_s);
        row.insert(u"ORDER_ID"_s, ordre);
        inserer(tr, kTableLignes, row);
        // The detail rows keep every stored value, ORDER_ID_DETAIL included; only ORDER_ID follows
        // the line to its new order.
        for (const db::Row &d : detailsAcceptees[num]) {
            db::Params detail = valeurs(d);
            detail.insert(u"ORDER_ID"_s, ordre);
            inserer(tr, kTableDetails, detail);
        }
        ordres.insert(ordre);
    }
    tr.commit();
    return dernier;
}

// In one transaction, rewrites the unfrozen lines the editor holds and removes the stored unfrozen
// lines it no longer holds. Frozen rows stay as stored.
void recalculer(db::Database &db, int id, const std::vector<LigneAEcrire> &occupees,
                const DetailsFacture &details)
{
    db::Transaction tr(db);
    verifierModifiable(tr, id);
    // The stored rows are indexed by order, so each editor line can be compared with what its
    // order holds now.
    std::map<int, db::Row> stockees;
    for (db::Row &r : lignesdp::lignes(tr, id))
        stockees.emplace(r.integer(u"ORDER_ID"_s), std::move(r));
    std::set<int> ordres;
    // ordres is filled before the loop so that supprimerLignesLibres spares every order the editor
    // holds, frozen ones included.
    for (const LigneAEcrire &l : occupees)
        ordres.insert(l.ordre);
    for (const LigneAEcrire &l : occupees) {
        const auto stored = stockees.find(l.ordre);
        // A row with URSSAF stays as it is; on the line of another invoice, the editor moved it, and
        // rewriting that line would lose its identifier.
        if (stored != stockees.end() && figee(stored->second)) {
            const QString num = stored->second.text(u"NUMFACTURECLIENT"_s);
            if (num != l.numFacture)
                throw Error(LigneDeplacee.arg(num));
            continue;
        }
        // The editor took this line as frozen, yet its order holds no frozen row: the row has
        // moved, so the save stops rather than rewrite it.
        if (l.figee)
            throw Error(LigneDeplacee.arg(l.numFacture));
        // The line is deleted, then inserted again: the new row's values come whole from
        // l.colonnes, and its details are read afresh for the invoice.
        tr.executeProcedure(kSupprimerLigne, {{u"IDENTIFIANT"_s, id}, {u"ORDER_ID"_s, l.ordre}});
        inserer(tr, kTableLignes, l.colonnes);
        insererDetails(tr, id, l.ordre, details(tr, l.numFacture));
    }
    // The lines the editor emptied (a line removed moves the next ones up) leave no stored row behind.
    supprimerLignesLibres(tr, id, ordres);
    tr.commit();
}

// --- The request list ---------------------------------------------------------------------------

std::vector<db::Row> liste(db::Database &db, const FiltreDemandes &filtre, int debut, int nombre)
{
    // Only filters that are not blank add a condition, and the typed text goes to the server
    // untrimmed, as a parameter.
    QStringList conditions;
    db::Params params;
    if (!filtre.client.trimmed().isEmpty()) {
        conditions << kFiltreClient;
        params.insert(u"CLIENT"_s, filtre.client);
    }
    if (!filtre.nom.trimmed().isEmpty()) {
        conditions << kFiltreNom;
        params.insert(u"NOM"_s, filtre.nom);
    }
    if (!filtre.prenoms.trimmed().isEmpty()) {
        conditions << kFiltrePrenoms;
        params.insert(u"PRENOMS"_s, filtre.prenoms);
    }
    const QString where = conditions.isEmpty() ? QString() : u"WHERE "_s + conditions.join(u" AND "_s);
    QString page;
    // A negative nombre reads every row, and debut 0 skips none. Example: nombre 50 and debut 100
    // give rows 101 to 150 in ID, ORDER_ID order.
    if (nombre >= 0) {
        page += u"FIRST (:NOMBRE) "_s;
        params.insert(u"NOMBRE"_s, nombre);
    }
    if (debut > 0) {
        page += u"SKIP (:DEBUT) "_s;
        params.insert(u"DEBUT"_s, debut);
    }
    return db.select(kListe.arg(page, where), params);
}

// Rereads the list rows for the given keys, in the keys' order, with one prepared statement. A key
// whose row is gone is skipped, so the result can be shorter than the key list.
std::vector<db::Row> liste(db::Database &db, const std::vector<CleDemande> &cles)
{
    std::vector<db::Row> out;
    out.reserve(cles.size());
    db::Transaction tr(db);
    db::Statement ligne = tr.prepare(kLigneListe);
    for (const auto &[id, ordre] : cles) {
        auto rows = ligne.select({{u"ID"_s, id}, {u"ORDRE"_s, ordre}});
        if (!rows.empty())
            out.push_back(std::move(rows.front()));
    }
    tr.commit();
    return out;
}

namespace {

// The position of each searchable column, in kIndex's order after the two key columns.
enum ColonneDemande { DClient, DNom, DPrenoms, NbColonnesDemande };
// The sizes of the search's parameters (CAST ... AS VARCHAR(n)).
constexpr int kTaillesFiltre[NbColonnesDemande] = {100, 80, 80};

} // namespace

struct IndexDemandes::Impl
{
    // The cursor over kIndex opens here; lire then reads it in chunks.
    explicit Impl(db::Database &database) : lecture(database, kIndex) {}

    db::SnapshotCursor lecture;
    std::vector<CleDemande> cles;
    ColonneTexte colonnes[NbColonnesDemande];
    // The engine's UPPER and LOWER of every character of Windows-1252: the search folds what was
    // typed on the server, so the same folding is applied to it here. Empty when not one to one.
    QHash<QChar, QChar> majuscule, minuscule;
};

// Asks the engine, one Windows-1252 byte at a time from 1 upward, for its upper and lower case of
// that character. A byte the engine refuses, or folds to anything but one character, stays out of
// both tables; a search that types it is then left to the server.
IndexDemandes::IndexDemandes(db::Database &database) : d(std::make_unique<Impl>(database))
{
    db::Transaction tr(database);
    db::Statement casse = tr.prepare(kCasse);
    for (int b = 1; b < 0x100; ++b) {
        const QString c = db::decodeWin1252(QByteArray(1, char(b)));
        // Decoding gives U+FFFD for a byte with no character, and such a byte has no folding to
        // ask for.
        if (c == QChar(0xFFFD))
            continue;
        try {
            const auto rows = casse.select({{u"C"_s, c}});
            const QString maj = rows.empty() ? QString() : rows.front().text(u"MAJUSCULE"_s);
            const QString min = rows.empty() ? QString() : rows.front().text(u"MINUSCULE"_s);
            if (maj.size() == 1 && min.size() == 1) {
                d->majuscule.insert(c[0], maj[0]);
                d->minuscule.insert(c[0], min[0]);
            }
        } catch (const db::DbError &) {
        }
    }
}

IndexDemandes::~IndexDemandes() = default;

// Reads up to nombre more rows and returns true once the cursor is exhausted. At that point each
// text column is squeezed to its final size.
bool IndexDemandes::lire(int nombre)
{
    if (d->lecture.atEnd())
        return true;
    for (const db::Row &row : d->lecture.fetch(nombre)) {
        // Columns 0 and 1 are ID and ORDER_ID; columns 2 to 4 go to the text columns in
        // ColonneDemande order.
        d->cles.emplace_back(row.value(0).toInt(), row.value(1).toInt());
        for (int c = 0; c < NbColonnesDemande; ++c)
            d->colonnes[c].ajouter(row.value(2 + c));
    }
    if (!d->lecture.atEnd())
        return false;
    for (ColonneTexte &c : d->colonnes)
        c.finir();
    return true;
}

bool IndexDemandes::complet() const
{
    return d->lecture.atEnd();
}

int IndexDemandes::taille() const
{
    return int(d->cles.size());
}

// Answers a search in memory, or returns nullopt when it must go to the server: the index is not
// fully read, no folding table could be built, a filter is longer than its parameter, or a typed
// character has no known folding. Each filter is folded as the server would fold it, and a row is
// kept only when it contains every non-blank filter.
std::optional<std::vector<CleDemande>> IndexDemandes::cles(const FiltreDemandes &filtre) const
{
    if (!complet() || d->majuscule.isEmpty())
        return std::nullopt;
    struct Filtre
    {
        int colonne;
        QString texte;
    };
    std::vector<Filtre> filtres;
    const auto ajouter = [&](const QString &texte, int colonne, const QHash<QChar, QChar> &casse) {
        // Blank filters are skipped, as liste skips them; with every filter blank, every key is
        // returned.
        if (texte.trimmed().isEmpty())
            return true;
        // Within these bounds the engine receives the very characters typed, one byte each, folds
        // them one by one and compares bytes: the same as comparing the folded texts here.
        if (texte.size() > kTaillesFiltre[colonne])
            return false;
        Filtre f{colonne, texte};
        for (QChar &c : f.texte) {
            const auto it = casse.constFind(c);
            if (it == casse.constEnd())
                return false;
            c = *it;
        }
        filtres.push_back(std::move(f));
        return true;
    };
    if (!ajouter(filtre.client, DClient, d->majuscule) || !ajouter(filtre.nom, DNom, d->minuscule) ||
        !ajouter(filtre.prenoms, DPrenoms, d->minuscule))
        return std::nullopt;
    std::vector<CleDemande> out;
    // A NULL column contains nothing, so any filter on it drops the row, just as POSITION on NULL
    // fails the server's condition.
    for (int i = 0; i < int(d->cles.size()); ++i) {
        bool garde = true;
        for (const Filtre &f : filtres)
            if (!d->colonnes[f.colonne].contient(i, f.texte)) {
                garde = false;
                break;
            }
        if (garde)
            out.push_back(d->cles[size_t(i)]);
    }
    return out;
}

// The block's updates are committed together, or none of them when the block fails.
void resynchroniserDates(db::Database &db)
{
    db::Transaction tr(db);
    tr.executeRaw(kResynchroniserDates);
    tr.commit();
}

void ecrireDates(db::Database &db, int id, int ordre, const QVariant &dateFacture, const QVariant &debut,
                 const QVariant &fin)
{
    db::Transaction tr(db);
    tr.execute(kEcrireDates,
               {{u"DF"_s, dateFacture}, {u"D1"_s, debut}, {u"D2"_s, fin}, {u"ID"_s, id}, {u"O"_s, ordre}});
    tr.commit();
}

// Gets a new request id from the host's procedure, read from its output X.
int nouvelId(db::Database &db)
{
    return db.executeProcedure(kNouvelId).integer(u"X"_s);
}

// Returns the host procedure's MODIF_POSSIBLE output for this request, as text and unchanged.
QString modifPossible(db::Database &db, int id)
{
    return db.executeProcedure(kModifPossible, {{u"IDDEMANDEPAIEMENT"_s, id}}).text(u"MODIF_POSSIBLE"_s);
}

bool factureOuverteSansDemande(db::Database &db, const QString &cliCode)
{
    return db.selectOne(kFactureOuverteSansDemande, {{u"CLI"_s, cliCode}}).has_value();
}

// Returns URSSAF's answer log for an invoice, newest first. Each row gains LIB_STATUT, the label
// of its STATUT code, which the log stores as text; it is NULL when the code is not a number or
// not in the status table. Example: STATUT " 10" trims to 10 and takes code 10's label.
std::vector<db::Row> historique(db::Database &db, const QString &numFact)
{
    db::Transaction tr(db);
    std::map<int, QString> libelles;
    for (const db::Row &r : tr.select(u"SELECT CODE, STATUT FROM SAP_REF_STATUT_DDE_PAIEMENT"_s))
        libelles[r.integer(u"CODE"_s)] = r.text(u"STATUT"_s);
    std::vector<db::Row> out;
    const auto rows = tr.select(
        u"SELECT R.ID, R.IDCLIENT, R.IDDEMANDEDEPAIEMENT, R.NUMFACTURETIERS, R.STATUT, R.ERRCODE, "
        u"R.ERRMESSAGE, R.ERRDESCRIPTION, R.DATASEND, R.STATUT_RETOUR, R.STATUT_RETOUR_LIB, R.DATE_RETOUR, "
        u"C.NOMNAISSANCE, C.PRENOMS FROM SAP_DDE_PAIEMENT_RETOUR R LEFT OUTER JOIN CLI_SAP C ON C.CLI_CODE = "
        u"R.IDCLIENT WHERE R.NUMFACTURETIERS = :NUM ORDER BY R.DATE_RETOUR DESC"_s,
        {{u"NUM"_s, numFact}});
    // Every row shares one column list, taken from the first row with LIB_STATUT appended.
    auto names = std::make_shared<QStringList>(rows.empty() ? QStringList() : rows.front().columns());
    names->append(u"LIB_STATUT"_s);
    for (const db::Row &r : rows) {
        QVariantList values;
        for (int i = 0; i < r.size(); ++i)
            values << r.value(i);
        bool ok = false;
        const int code = r.text(u"STATUT"_s).trimmed().toInt(&ok);
        const auto it = ok ? libelles.find(code) : libelles.end();
        values << (it == libelles.end() ? QVariant() : QVariant(it->second));
        out.emplace_back(names, values);
    }
    return out;
}

// Checks whether a request line holds this invoice number together with the invoice's own client.
bool factureDansUneDemande(db::Database &db, const QString &numFact)
{
    return db
        .selectOne(u"SELECT FIRST 1 F.DF_NUM FROM FACTDEV F WHERE F.DF_NUM = :NUM AND EXISTS (SELECT 1 FROM "
                   u"SAP_DDE_PAIEMENT D WHERE D.CLI_CODE = F.CLI_CODE AND D.NUMFACTURECLIENT = F.DF_NUM)"_s,
                   {{u"NUM"_s, numFact}})
        .has_value();
}

// Checks whether a request other than id holds this invoice for this client. reserverFacture runs
// it after taking the invoice lock.
bool dansUneAutreDemande(db::Transaction &tr, const QString &numFact, const QString &cliCode, int id)
{
    return tr
        .selectOne(
            u"SELECT FIRST 1 D.ID FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = :NUM AND D.CLI_CODE = "
            u":CLI AND D.ID <> :ID"_s,
            {{u"NUM"_s, numFact}, {u"CLI"_s, cliCode}, {u"ID"_s, id}})
        .has_value();
}

// Returns one row per status: S is the code, L the greatest of its labels as text, and N the
// count. NULL statuses form a group of their own.
std::vector<db::Row> comptesParStatut(db::Database &db)
{
    return db.select(u"SELECT D.STATUTDEMANDE AS S, MAX(D.LIBSTATUTDEMANDE) AS L, COUNT(*) AS N FROM "
                     u"SAP_DDE_PAIEMENT D GROUP BY D.STATUTDEMANDE ORDER BY D.STATUTDEMANDE"_s);
}

// Keeps lines that were sent (status 10 or more) or are known to URSSAF and whose invoice date
// lies in [debut, finExclue).
std::vector<db::Row> demandesSuivies(db::Database &db, const QDateTime &debut, const QDateTime &finExclue)
{
    // The end day counts whole: an invoice date carrying a time of day on the last day is in the period.
    return db.select(
        u"SELECT D.*, S.NOMUSAGE FROM SAP_DDE_PAIEMENT D LEFT JOIN CLI_SAP S ON S.CLI_CODE = "
        u"D.CLI_CODE WHERE D.DATEFACTURE >= :DATE_DEBUT AND D.DATEFACTURE < :DATE_FIN_EXCLUE AND "
        u"(D.STATUTDEMANDE >= 10 OR "_s +
            sqlAvecUrssaf() + u") ORDER BY D.DATEFACTURE, D.NUMFACTURECLIENT DESC"_s,
        {{u"DATE_DEBUT"_s, debut}, {u"DATE_FIN_EXCLUE"_s, finExclue}});
}

// Returns the earliest invoice date among lines known to URSSAF whose status is not final, with a
// NULL status counted as 0, or a null date when there are none. Example: finals {40, 50} gives NOT
// IN (40, 50).
QDate premiereFactureEnCours(db::Database &db, const QList<int> &finals)
{
    // The list of final statuses is the caller's constants, written in the text, never a value from outside.
    QStringList codes;
    for (const int s : finals)
        codes << QString::number(s);
    const auto row =
        db.selectOne(u"SELECT MIN(D.DATEFACTURE) AS PREMIERE FROM SAP_DDE_PAIEMENT D WHERE "
                     u"COALESCE(D.STATUTDEMANDE, 0) NOT IN (%1) AND "_s.arg(codes.join(u", "_s)) +
                     sqlAvecUrssaf());
    return row ? row->date(u"PREMIERE"_s) : QDate();
}

// Returns the identifier, status and sending date of each line at status 10 or more that carries
// an identifier.
std::vector<db::Row> demandesAcceptees(db::Database &db)
{
    return db.select(
        u"SELECT D.IDDEMANDEPAIEMENT, D.STATUTDEMANDE, D.DATE_ENVOI_DEMANDE FROM SAP_DDE_PAIEMENT D "
        u"WHERE D.STATUTDEMANDE >= 10 AND "_s +
        sqlAvecUrssaf());
}

bool existeAvecUrssaf(db::Database &db)
{
    return db.selectOne(u"SELECT FIRST 1 D.ID FROM SAP_DDE_PAIEMENT D WHERE "_s + sqlAvecUrssaf())
        .has_value();
}

std::vector<db::Row> lignes(db::Database &db, int id)
{
    db::Transaction tr(db);
    return lignes(tr, id);
}

// Returns every line carrying this URSSAF identifier, read in the caller's transaction.
std::vector<db::Row> parIdentifiant(db::Transaction &tr, const QString &idDemandePaiement)
{
    return tr.select(u"SELECT * FROM SAP_DDE_PAIEMENT WHERE IDDEMANDEPAIEMENT = :IDDP"_s,
                     {{u"IDDP"_s, idDemandePaiement}});
}

std::vector<db::Row> details(db::Transaction &tr, int id, int ordre)
{
    return tr.select(kDetailsLigne, {{u"ID"_s, id}, {u"O"_s, ordre}});
}

// Returns the marked line for this invoice number and total only when exactly one matches. FIRST 2
// is enough to tell one match from several; none or several give nullopt.
std::optional<CleDemande> marqueePourFacture(db::Transaction &tr, const QString &numFacture, double total)
{
    const std::vector<db::Row> rows =
        tr.select(u"SELECT FIRST 2 D.ID, D.ORDER_ID FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = :NUM "
                  u"AND D.MNTFACTURETTC = :TOTAL AND "_s +
                      sqlMarquee(),
                  {{u"NUM"_s, numFacture}, {u"TOTAL"_s, total}});
    if (rows.size() != 1)
        return std::nullopt;
    return CleDemande{rows.front().integer(u"ID"_s), rows.front().integer(u"ORDER_ID"_s)};
}

// Passes CleDemande's first and second as ID and ORDER_ID, with the identifier, to the host's
// procedure.
void donnerIdentifiant(db::Transaction &tr, const CleDemande &ligne, const QString &idDemandePaiement)
{
    tr.executeProcedure(
        u"SAP_MAJ_DDE_PAIEMENT_ERREUR"_s,
        {{u"ID"_s, ligne.first}, {u"ORDER_ID"_s, ligne.second}, {u"IDDEMANDEPAIEMENT"_s, idDemandePaiement}});
}

// URSSAF's whole state for one request goes to the host's procedure, keyed by the identifier alone
// and without a line key.
void ecrireEtat(db::Transaction &tr, const EtatUrssaf &etat)
{
    tr.executeProcedure(u"SAP_MAJ_DDE_PAIEMENT"_s, {{u"IDDEMANDEPAIEMENT"_s, etat.idDemandePaiement},
                                                    {u"STATUT"_s, etat.statut},
                                                    {u"LIBELLE_STATUT"_s, etat.libelle},
                                                    {u"CODEREJET"_s, etat.codeRejet},
                                                    {u"COMMENTAIREREJET"_s, etat.commentaireRejet},
                                                    {u"MNTVIREMENT"_s, etat.mntVirement},
                                                    {u"DATEVIREMENT"_s, etat.dateVirement},
                                                    {u"DATEMISEAJOUR"_s, etat.dateMiseAJour}});
}

void ecrireReponseEnvoi(db::Transaction &tr, const QString &cliCode, const QString &numFacture,
                        const QDateTime &dateEnvoi, const QString &statut, const QString &libelle,
                        const QString &idDemandePaiement)
{
    tr.executeProcedure(u"MAJ_CLI_SAP_DEMANDE_PAIEMENT"_s, {{u"CLI_CODE"_s, cliCode},
                                                            {u"ID_DP"_s, idDemandePaiement},
                                                            {u"DF_NUM"_s, numFacture},
                                                            {u"STATUT_DEMANDE"_s, statut},
                                                            {u"DATE_ENVOI_DP"_s, dateEnvoi},
                                                            {u"LIB_STATUT_DEMANDE"_s, libelle}});
}

// Gets the next answer-log id from the host's procedure, given the client's code.
int nouvelIdRetour(db::Transaction &tr, const QString &cliCode)
{
    return tr.executeProcedure(u"ID_SAP_DP_RETOUR"_s, {{u"CLI_CODE"_s, cliCode}}).integer(u"ID"_s);
}

// Every text value is passed through secrets::masked before the insert; numbers, dates and other
// types are written unchanged.
void ajouterRetour(db::Transaction &tr, const db::Params &row)
{
    db::Params masque = row;
    for (auto it = masque.begin(); it != masque.end(); ++it)
        if (it->typeId() == QMetaType::QString)
            *it = secrets::masked(it->toString());
    inserer(tr, u"SAP_DDE_PAIEMENT_RETOUR"_s, masque);
}

} // namespace velora::lignesdp
