/*
 * Lists the payment requests sent to URSSAF for a period and follows them up with URSSAF.
 * recharger stores the period, reads the rows and builds DemandesASuivre from their non-empty
 * identifiers. Rechercher only reaches recharger once verifierPeriode passes. LancerTraitement
 * gets the credentials and a token, recovers unfinished sends, reloads so that recovered
 * identifiers join the list, then follows the requests with a callback that reports progress and
 * counts calls. Whether it succeeds or stops, it ends with the summary and one more reload.
 */
#include "invoices/MInfosDdePaiement.h"

#include "base/UFormat.h"
#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "invoices/SuiviAutomatique.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/DebitUrssaf.h"
#include "urssaf/Echange.h"
#include "urssaf/JetonUrssaf.h"
#include "urssaf/RechercheDdePaiement.h"
#include "urssaf/UClasses.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Identifiers per search call as the progress text counts them: with 23 requests and 10 already
// asked, the text reads "Demandes 11 à 20 sur 23".
constexpr int kIdentifiantsParAppel = 10;

// Only n above 1 takes the plural, so 0 and 1 both read singular; n is written with the current
// locale's digit grouping.
QString nombre(int n, const QString &singulier, const QString &pluriel)
{
    return u"%1 %2"_s.arg(QLocale().toString(n), n > 1 ? pluriel : singulier);
}

} // namespace

QString resumeSuivi(int suivies, const BilanSuivi &bilan)
{
    // With nothing to follow, the bilan is not read at all.
    if (suivies == 0)
        return u"Aucune demande de paiement à suivre sur la période."_s;
    QStringList parties;
    if (const QString changements = resumeChangements(bilan.changements); !changements.isEmpty())
        parties << changements;
    if (bilan.sansChangement > 0)
        parties << u"%1 sans changement"_s.arg(QLocale().toString(bilan.sansChangement));
    // Unanswered requests are those followed less those answered, clamped at zero: 13 followed
    // with 12 answers gives "1 sans réponse de l'Urssaf".
    if (const int sansReponse = std::max(0, suivies - bilan.repondues()); sansReponse > 0)
        parties << u"%1 sans réponse de l'Urssaf"_s.arg(QLocale().toString(sansReponse));
    QString texte =
        nombre(suivies, u"demande suivie"_s, u"demandes suivies"_s) + u" : "_s + parties.join(u", "_s);
    // Each gap names the invoice and the received and requested amounts in euros, after a heading
    // that is singular for a single gap.
    if (!bilan.ecarts.empty()) {
        QStringList ecarts;
        for (const BilanSuivi::Ecart &e : bilan.ecarts)
            ecarts << u"facture N° %1, %2 reçus pour %3 demandés"_s.arg(
                e.facture, formatNumber(e.vire, FormatMontantEuro),
                formatNumber(e.demande, FormatMontantEuro));
        texte +=
            (bilan.ecarts.size() == 1 ? u" ; virement à vérifier : "_s : u" ; virements à vérifier : "_s) +
            ecarts.join(u" ; "_s);
    }
    return texte;
}

namespace {

} // namespace

QDate debutPeriodeSuivi(const QDate &today)
{
    return SoustractionMoisDate(1, today);
}

VerificationPeriode verifierPeriode(const QDate &debut, const QDate &fin)
{
    // Checks run in a fixed order and the first failure wins: missing start, missing end, start
    // out of limits, end out of limits, end before start. The last one puts the focus on the start
    // field, and a default result (Aucun) means every check passed.
    if (!debut.isValid())
        return {VerificationPeriode::Champ::EdDateDebut, TexteDateDebutObligatoire.toString()};
    if (!fin.isValid())
        return {VerificationPeriode::Champ::EdDateFin, TexteDateFinObligatoire.toString()};
    if (!DateDansLimites(debut))
        return {VerificationPeriode::Champ::EdDateDebut, TexteDateHorsLimites.toString()};
    if (!DateDansLimites(fin))
        return {VerificationPeriode::Champ::EdDateFin, TexteDateHorsLimites.toString()};
    if (fin < debut)
        return {VerificationPeriode::Champ::EdDateDebut, TexteDateFinAnterieure.toString()};
    return {};
}

TMdInfosDdePaiement::TMdInfosDdePaiement(UrssafContext &context) : m_context(context) {}

void TMdInfosDdePaiement::recharger(const QDate &debut, const QDate &fin)
{
    // The period is stored even when a date is invalid, so LancerTraitement later works on
    // whatever was last asked.
    m_debut = debut;
    m_fin = fin;
    TMdBaseFactDev &data = m_context.data;
    // An empty date field lists nothing, as a NULL bound would.
    // A row holding URSSAF's identifier is followed whatever its status column says.
    m_rows = debut.isValid() && fin.isValid()
                 ? lignesdp::demandesSuivies(data.db(), QDateTime(debut, QTime(0, 0)),
                                             QDateTime(fin.addDays(1), QTime(0, 0)))
                 : std::vector<db::Row>{};
    // Identifiers keep the row order, and duplicates are not removed here.
    QStringList identifiants;
    for (const db::Row &row : m_rows) {
        // A row without URSSAF's identifier cannot be asked for.
        const QString id = row.text(u"IDDEMANDEPAIEMENT"_s).trimmed();
        if (!id.isEmpty())
            identifiants << id;
    }
    m_demandes = DemandesASuivre(identifiants);
}

VerificationPeriode TMdInfosDdePaiement::Rechercher(const QDate &debut, const QDate &fin)
{
    const VerificationPeriode controle = verifierPeriode(debut, fin);
    // On a failed check only the dialog is shown; the list and the stored period stay as they
    // were.
    if (!controle.ok()) {
        MessageDlgErreur(m_context.ui, controle.message);
        return controle;
    }
    recharger(debut, fin);
    return controle;
}

void TMdInfosDdePaiement::LancerTraitement()
{
    // Reset first, so that appelsRecherche and resume describe only this run, even when it aborts
    // before any call.
    m_appels = 0;
    m_resume.clear();
    UserInterfacePort &ui = m_context.ui;
    TMdBaseFactDev &data = m_context.data;

    const auto credentials = data.QrServPers();
    const QString clientId = credentials ? credentials->text(u"CLIENT_ID"_s).trimmed() : QString();
    // A missing credentials row and an empty CLIENT_ID both end the action with SilentAbort after
    // the message.
    if (clientId.isEmpty()) {
        MessageDlgErreur(ui, TexteIdentifiantsSuiviAbsents.toString());
        throw SilentAbort{};
    }
    const QString token = jetonAcces(m_context, clientId, credentials->text(u"CLIENT_SECRET"_s).trimmed());
    // jetonAcces returns either the token or an error text; an error text is shown with the abort
    // suffix appended.
    if (isTokenError(token)) {
        MessageDlgErreur(ui, token + TexteAbandonRecherche);
        throw SilentAbort{};
    }

    const QDateTime debut(m_debut, QTime(0, 0));
    // Unlike recharger, the end bound here is midnight of m_fin itself.
    const QDateTime fin(m_fin, QTime(0, 0));
    // Taken before the recovery, so the summary counts the requests listed when the action
    // started, while the progress uses the count after the reload.
    const int suivies = m_demandes.total();
    BilanSuivi bilan;
    try {
        WaitScope attente(ui, TexteAttenteSuivi.toString());
        // The repeated searches keep under URSSAF's limits and wait out a 429 rather than stop.
        PatienceDebit patience(ui);
        // Sends cut before their answer was stored are asked about first: an identifier found is
        // then followed like the others.
        RetrouverEnvoisInacheves(m_context, token);
        // Reloaded so that identifiers found by the recovery are part of m_demandes before the
        // follow-up starts.
        recharger(m_debut, m_fin);
        const int total = m_demandes.total();
        SuivreDdePaiements(
            m_context, token, debut, fin, m_demandes,
            [&] {
                // demandees() counts the identifiers already asked before this call; the call
                // counter goes up even when total is zero.
                const int faits = m_demandes.demandees();
                if (total > 0)
                    patience.progression(faits, total,
                                         u"Demandes %1 à %2 sur %3"_s.arg(faits + 1)
                                             .arg(std::min(faits + kIdentifiantsParAppel, total))
                                             .arg(total));
                ++m_appels;
            },
            &bilan);
    } catch (...) {
        // What was stored before the call that stopped stays stored: the user sees it, and is told
        // what was done. The original failure is the one to report, whatever the reading does.
        try {
            m_resume = resumeSuivi(suivies, bilan);
            MessageDlgInfo(ui, m_resume);
            recharger(m_debut, m_fin);
        } catch (...) {
        }
        throw;
    }
    // A normal end runs the same three steps as the failure path, without the rethrow.
    m_resume = resumeSuivi(suivies, bilan);
    MessageDlgInfo(ui, m_resume);
    recharger(m_debut, m_fin);
}

} // namespace velora
