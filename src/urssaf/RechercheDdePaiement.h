#pragma once
// Follow-up of the payment requests sent to URSSAF: their current status, rejection and transfer,
// written back into the request rows and the host's invoices.

#include "urssaf/UClasses.h"

#include <QDateTime>
#include <QString>

#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace velora {

// What the answers of a follow-up did, for what the user is told at its end.
struct BilanSuivi
{
    std::map<int, int> changements; // new status -> requests that moved to it
    int sansChangement = 0;         // requests answered with the status they had
    // Payments whose transfer is not the amount asked: stored, the invoice not marked paid.
    struct Ecart
    {
        QString facture;
        double demande = 0;
        double vire = 0;
    };
    std::vector<Ecart> ecarts;
    // Invoices whose cancellation stopped on the way (a credit-note number or date not given, no
    // financial year), and those whose credit note the user declined: nothing of it was made.
    QStringList annulationsArretees;
    QStringList annulationsRefusees;
    // Search calls answered with a list of errors, and the requests they named.
    int appelsEnErreur = 0;
    int demandesSansReponse = 0;
    QList<int> statutsEnErreur;
    int appels = 0;

    int repondues() const;
};

// The identifiers a follow-up asks URSSAF about, in their order, ten per search call.
class DemandesASuivre
{
public:
    DemandesASuivre() = default;
    explicit DemandesASuivre(QStringList identifiants) : m_identifiants(std::move(identifiants)) {}

    const QStringList &identifiants() const { return m_identifiants; }
    int total() const { return int(m_identifiants.size()); }
    int demandees() const { return int(m_suivante); }
    bool resteATraiter() const { return m_suivante < m_identifiants.size(); }
    // The next `nombre` identifiers, counted as asked.
    QStringList suivantes(int nombre);

private:
    QStringList m_identifiants;
    qsizetype m_suivante = 0;
};

// Asks URSSAF over the period for at most 10 of the requests of `demandes` not asked yet, counts them
// as asked and applies the answer (ReadJSONOP). The caller calls it again as long as
// demandes.resteATraiter(). Writes its log (log_search_demandes): the body, then what a refusal says.
// Rate limit, empty search (400), security refusal and transport failure end the action
// (SilentAbort after the message); an unreadable answer throws velora::Error.
void ObtenirDdePaiement(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                        const QDateTime &DateFin, DemandesASuivre &demandes);

// ObtenirDdePaiement again and again until every request of `demandes` was asked (once at least), with the same
// requests, bodies, logs, messages and rows; but each call after the first goes out as soon as the
// answer before it has been read, and travels while that answer is stored (unless that answer
// cancels an invoice: the user is asked about a credit note first). avantAppel runs before each
// call takes its identifiers. What the answers did is added to `bilan`; the run ends with an error
// naming what it could not do (calls answered with errors, cancellations stopped), also when it is
// stopped on the way.
void SuivreDdePaiements(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                        const QDateTime &DateFin, DemandesASuivre &demandes,
                        const std::function<void()> &avantAppel,
                        BilanSuivi *bilan = nullptr);

// Applies the JSON text of a 200 search answer, element after element, each request on its own:
// its state through MAJ_Dde_Paiement, committed, then its invoice validated (10, 20, 30, 50),
// cancelled (40, 110) or paid (70), committed. A cancellation stopped on the way (a credit-note
// number or date not given) undoes that cancellation only: the other requests are stored, and the
// user is told at the end which invoice is left for the next follow-up. A transfer that is not the
// amount asked (the request's total less its deposit, to the cent) is stored with the status, but the
// invoice is not marked paid and the user is told. An element without identifier or status code,
// with a transfer amount that is negative, not finite or beyond any invoice, with a transfer date
// that is not a date or more than a year ahead, or paid without a transfer date, throws
// velora::Error before anything of the answer is written; a write that fails ends the action, the
// requests stored before it staying stored.
void ReadJSONOP(UrssafContext &context, const QString &StrJson);

} // namespace velora
