#pragma once
// The payment request rows (SAP_DDE_PAIEMENT, their detail rows and URSSAF's return rows) and the
// rules that keep an invoice from reaching URSSAF twice:
// - a row that holds URSSAF's identifier is with URSSAF, whatever its status column says: it is never
//   rewritten, put in a body again or deleted, and the follow-up asks for it;
// - before a body leaves, its rows are claimed for this process: marked "Envoi en cours" (status
//   code unchanged, the claim's time in DATEMISEAJOUR) in one committed statement, while the
//   request's detail rows stay locked by the sending process until it is done. A marked row that no
//   process holds is a send whose outcome is unknown: URSSAF is asked before it is sent again.

#include "db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velora::lignesdp {

inline constexpr QStringView EnvoiEnCours = u"Envoi en cours";
inline constexpr QStringView EnCoursAilleurs = u"Cette demande est en cours d'envoi depuis un autre poste";
inline constexpr QStringView ModificationEnvoiEnCours =
    u"Cette demande est en cours d'envoi ou son envoi n'a pas abouti : elle ne peut être ni modifiée ni "
    u"supprimée. Transmettez-la de nouveau ou lancez « Obtenir les informations sur mes demandes de "
    u"paiement », qui demandera d'abord à l'URSSAF si elle l'a reçue.";
inline constexpr QStringView FactureDejaPresente =
    u"Cette facture est déjà présente dans une demande de paiement";
inline constexpr QStringView FactureDansUneAutreDemande =
    u"La facture N° %1 vient d'être intégrée à une autre demande de paiement : retirez-la de cette demande, "
    u"puis enregistrez de nouveau.";
inline constexpr QStringView LigneDeplacee =
    u"La facture N° %1 a changé de ligne depuis le dernier enregistrement de la demande : enregistrez la "
    u"demande, puis recalculez-la";
inline constexpr QStringView EnvoiIncertain =
    u"L'URSSAF a peut-être enregistré la demande de paiement de la facture N° %1 sans que sa réponse "
    u"soit connue : elle ne sera pas envoyée une seconde fois. Transmettez-la de nouveau ou lancez "
    u"« Obtenir les informations sur mes demandes de paiement », qui demanderont d'abord à l'URSSAF si "
    u"elle l'a reçue.";

// Conditions on a request row aliased D.
QString sqlAvecUrssaf(); // holds URSSAF's identifier
QString sqlMarquee();    // claimed for a send and without identifier

// "No request row names invoice <alias>.DF_NUM": for the queries of the host's invoices.
QString sqlSansDemande(const QString &aliasFacture);

bool avecUrssaf(const db::Row &row);
bool marquee(const db::Row &row);
// Kept whole by a save or a recomputation: with URSSAF, at one of URSSAF's statuses, or claimed.
bool figee(const db::Row &row);

// The rows of request `id`, in ORDER_ID order, read in `tr`.
std::vector<db::Row> lignes(db::Transaction &tr, int id);
// Throws velora::Error (ModificationEnvoiEnCours) when a row of request `id` is claimed; the
// request's rows are locked in `tr` first, so that no claim comes between the check and the write.
void verifierModifiable(db::Transaction &tr, int id);

// Request `id` taken for sending by this process, until destroyed.
class ReservationEnvoi
{
public:
    // Locks the request's detail rows without waiting: throws velora::Error (EnCoursAilleurs) when
    // another process holds them.
    ReservationEnvoi(db::Database &db, int id);
    ~ReservationEnvoi();
    ReservationEnvoi(const ReservationEnvoi &) = delete;
    ReservationEnvoi &operator=(const ReservationEnvoi &) = delete;

    int id() const { return m_id; }
    // The request's rows as they are now.
    std::vector<db::Row> lignes();
    // Marked rows: this process holds the request, so nobody is sending them; their fate is unknown.
    std::vector<db::Row> aRetrouver();
    // The claim: every row of `factures` still without identifier and unmarked is marked in one
    // statement, committed at once. Returns the count marked.
    int marquer(const QStringList &factures, const QDateTime &maintenant);
    // Rows URSSAF did not receive: back to their status label, sendable again.
    void liberer(const QStringList &factures);

private:
    db::Database &m_db;
    int m_id;
    std::unique_ptr<db::Transaction> m_verrou;
};

// A request found again at URSSAF: the identifier and status stored on its marked row with the
// return row, in one transaction (the invoice validated for 10, 20, 30 and 50). False when the row is
// no longer marked or the identifier is already on another row.
struct Retrouvee
{
    int id = 0;
    int ordre = 0;
    QString cliCode;
    QString numFacture;
    QString idDemandePaiement;
    int statut = 10;
    QString libelle;
    QString dataSend;
};
bool attacher(db::Database &db, const Retrouvee &r, int idRetour, const QDateTime &maintenant);

// Requests with marked rows, oldest first.
std::vector<int> demandesMarquees(db::Database &db);

// Removes request `id` with its detail rows in one transaction, after checking, within it, that none
// of its rows is with URSSAF, at one of URSSAF's statuses or claimed. Returns the refusal's text
// (empty when removed).
QString supprimerDemande(db::Database &db, int id, const QString &refusUrssaf);

// The history's repair: `identifiant` put on row (id, ordre) of invoice `numFact` when it has none.
bool reparerIdentifiant(db::Database &db, int id, int ordre, const QString &numFact,
                        const QString &identifiant);

// Within a rewrite of request `id` in `tr`: removes its stored rows, with their detail rows, whose line
// holds no invoice any more (`occupees`: the lines that do), unless kept whole (figee). Returns how
// many went.
int supprimerLignesLibres(db::Transaction &tr, int id, const std::set<int> &occupees);

// --- Save and recomputation ---------------------------------------------------------------------
// A line of the editor as written: the request row's columns (ID and ORDER_ID included), built from
// the editing buffer and the host's invoice.
struct LigneAEcrire
{
    int ordre = 0;
    QString numFacture;
    db::Params colonnes;
    // The editor shows the line as with URSSAF (a recomputation never rewrites it).
    bool figee = false;
};
// The detail rows of invoice `numFacture`, read within the write's transaction: their columns but
// ID, ORDER_ID and ORDER_ID_DETAIL, which the write sets.
using DetailsFacture = std::function<std::vector<db::Params>(db::Transaction &tr, const QString &numFacture)>;

// Writes `lignes` as request `id` of client `cliCode`, in one transaction; an invoice on two lines is
// refused. For a stored request (`remplacer`), a request being sent is refused, and its rows are
// removed and written again within the same transaction: a row kept whole (figee) keeps its status,
// identifier and URSSAF columns, and stays, with its detail rows, when no line names it any more.
// An invoice another request took meanwhile is refused. Returns the ORDER_ID of the last line
// written (0 when none).
int enregistrer(db::Database &db, int id, const QString &cliCode, bool remplacer,
                const std::vector<LigneAEcrire> &lignes, const DetailsFacture &details);
// Rewrites the lines of stored request `id` that are not kept whole (`occupees`: every line that
// holds an invoice) and removes the stored rows whose line is now empty, in one transaction. A line
// kept whole that moved (LigneDeplacee) and a request being sent are refused.
void recalculer(db::Database &db, int id, const std::vector<LigneAEcrire> &occupees,
                const DetailsFacture &details);

// --- The request list --------------------------------------------------------------------------
// The list's three search fields.
struct FiltreDemandes
{
    QString client;  // the client's URSSAF identifier
    QString nom;     // the usage name
    QString prenoms; // the first names of the request row
};

// A row of the list: ID and ORDER_ID.
using CleDemande = std::pair<int, int>;

// The request rows (with NOMUSAGE of the client) that the search finds, in ID then ORDER_ID order,
// from row `debut` (from 0), at most `nombre` of them (all when negative).
std::vector<db::Row> liste(db::Database &db, const FiltreDemandes &filtre, int debut, int nombre);
// The same rows by their keys, in the keys' order; a row removed since is left out.
std::vector<db::Row> liste(db::Database &db, const std::vector<CleDemande> &cles);

// The keys of the list's rows with the texts its search compares, folded by the engine itself, so
// that a keystroke is answered from memory: the engine cannot use an index for a text found anywhere
// in a column, and a text that matches no row made it read the whole history before saying so. Read
// a slice at a time.
class IndexDemandes
{
public:
    explicit IndexDemandes(db::Database &database);
    ~IndexDemandes();
    IndexDemandes(const IndexDemandes &) = delete;
    IndexDemandes &operator=(const IndexDemandes &) = delete;

    // Reads up to `nombre` more rows; true once every row is read (the read's transaction then ends).
    bool lire(int nombre);
    bool complet() const;
    int taille() const;
    // The keys of the rows the search finds, in the list's order; nullopt when a text holds a
    // character outside Windows-1252 or is longer than the query's parameter, which the engine must
    // answer with its own conversion or refusal.
    std::optional<std::vector<CleDemande>> cles(const FiltreDemandes &filtre) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The dates of every row that is not kept whole brought in line with the host's invoices, in one
// statement.
void resynchroniserDates(db::Database &db);
// Row (id, ordre)'s invoice date and period written, in one transaction: the row-by-row reference the
// statement above must equal.
void ecrireDates(db::Database &db, int id, int ordre, const QVariant &dateFacture, const QVariant &debut,
                 const QVariant &fin);

// A new request's ID, from the host's generator.
int nouvelId(db::Database &db);
// "T" when request `id` may still be changed (one of its rows is below status 10), as the host says.
QString modifPossible(db::Database &db, int id);
// Client `cliCode` has an unpaid, uncancelled invoice that no request of theirs names.
bool factureOuverteSansDemande(db::Database &db, const QString &cliCode);

// --- URSSAF's answers -----------------------------------------------------------------------------
// Each runs in the caller's transaction, so that an answer's writes are stored together.

// The rows holding URSSAF's identifier `idDemandePaiement`.
std::vector<db::Row> parIdentifiant(db::Transaction &tr, const QString &idDemandePaiement);
// The detail rows of line (id, ordre), in their order.
std::vector<db::Row> details(db::Transaction &tr, int id, int ordre);
// The one row marked as being sent of invoice `numFacture` for that total, when there is exactly one:
// only such a row may have reached URSSAF without its answer.
std::optional<CleDemande> marqueePourFacture(db::Transaction &tr, const QString &numFacture, double total);
// URSSAF's identifier put on line (id, ordre), whose answer was lost.
void donnerIdentifiant(db::Transaction &tr, const CleDemande &ligne, const QString &idDemandePaiement);

// A request's state as URSSAF's search reports it.
struct EtatUrssaf
{
    QString idDemandePaiement;
    int statut = 0;
    QString libelle;
    QString codeRejet;
    QString commentaireRejet;
    double mntVirement = 0;
    QDateTime dateVirement; // invalid: none
    QDateTime dateMiseAJour;
};
void ecrireEtat(db::Transaction &tr, const EtatUrssaf &etat);

// The submission's answer for invoice `numFacture` of client `cliCode` written on its row: the host
// refuses (db::DbError) when no row of that invoice is waiting for it.
void ecrireReponseEnvoi(db::Transaction &tr, const QString &cliCode, const QString &numFacture,
                        const QDateTime &dateEnvoi, const QString &statut, const QString &libelle,
                        const QString &idDemandePaiement);
// A new return row's ID for client `cliCode`, from the host's procedure.
int nouvelIdRetour(db::Transaction &tr, const QString &cliCode);
// A return row, any registered secret masked in its texts.
void ajouterRetour(db::Transaction &tr, const db::Params &row);

// --- Reads for the other windows and commands ---------------------------------------------------
// The answers recorded for invoice `numFact`, newest first, with the client's NOMNAISSANCE and
// PRENOMS and LIB_STATUT, the label of their STATUT.
std::vector<db::Row> historique(db::Database &db, const QString &numFact);
// Invoice `numFact` stands in a request of its client.
bool factureDansUneDemande(db::Database &db, const QString &numFact);
// Invoice `numFact` of client `cliCode` stands in a request other than `id`, as `tr` sees it.
bool dansUneAutreDemande(db::Transaction &tr, const QString &numFact, const QString &cliCode, int id);
// Rows count by status: S (status), L (a label), N.
std::vector<db::Row> comptesParStatut(db::Database &db);
// The rows the follow-up lists for invoices dated from `debut` to before `finExclue`: those with
// URSSAF (its identifier, or status 10 or more), with the client's NOMUSAGE, by invoice date then
// invoice number descending.
std::vector<db::Row> demandesSuivies(db::Database &db, const QDateTime &debut, const QDateTime &finExclue);
// The oldest invoice date of a row with URSSAF's identifier whose status is not one of `finals`.
QDate premiereFactureEnCours(db::Database &db, const QList<int> &finals);
// Some row holds URSSAF's identifier.
bool existeAvecUrssaf(db::Database &db);
// The rows of request `id`, in ORDER_ID order, in a read of their own.
std::vector<db::Row> lignes(db::Database &db, int id);
// IDDEMANDEPAIEMENT, STATUTDEMANDE, DATE_ENVOI_DEMANDE of every row URSSAF accepted (status 10 or
// more, with its identifier).
std::vector<db::Row> demandesAcceptees(db::Database &db);

} // namespace velora::lignesdp
