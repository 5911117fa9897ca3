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

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velora::lignesdp {

inline constexpr QStringView EnvoiEnCours = u"Envoi en cours";
inline constexpr QStringView EnCoursAilleurs = u"Cette demande est en cours d'envoi depuis un autre poste";
inline constexpr QStringView ModificationEnvoiEnCours =
    u"Cette demande est en cours d'envoi ou son envoi n'a pas abouti : elle ne peut être ni modifiée ni "
    u"supprimée. Transmettez-la de nouveau ou lancez « Obtenir les informations sur mes demandes de "
    u"paiement », qui demandera d'abord à l'URSSAF si elle l'a reçue.";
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
// IDDEMANDEPAIEMENT, STATUTDEMANDE, DATE_ENVOI_DEMANDE of every row URSSAF accepted (status 10 or
// more, with its identifier).
std::vector<db::Row> demandesAcceptees(db::Database &db);

} // namespace velora::lignesdp
