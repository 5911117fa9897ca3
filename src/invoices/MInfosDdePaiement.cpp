#include "invoices/MInfosDdePaiement.h"

#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/DebitUrssaf.h"
#include "urssaf/JetonUrssaf.h"
#include "urssaf/RechercheDdePaiement.h"
#include "urssaf/UClasses.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

constexpr int kIdentifiantsParAppel = 10;

int nonTraites(const std::vector<TMdBaseFactDev::IdDP> &ids)
{
    return int(std::count_if(ids.begin(), ids.end(), [](const auto &r) { return r.TRAITE == u"F"_s; }));
}

} // namespace

QDate debutPeriodeSuivi(const QDate &today)
{
    return SoustractionMoisDate(1, today);
}

VerificationPeriode verifierPeriode(const QDate &debut, const QDate &fin)
{
    if (!debut.isValid())
        return {VerificationPeriode::Champ::EdDateDebut, TexteDateDebutObligatoire.toString()};
    if (!fin.isValid())
        return {VerificationPeriode::Champ::EdDateFin, TexteDateFinObligatoire.toString()};
    if (fin < debut)
        return {VerificationPeriode::Champ::EdDateDebut, TexteDateFinAnterieure.toString()};
    return {};
}

TMdInfosDdePaiement::TMdInfosDdePaiement(UrssafContext &context) : m_context(context) {}

void TMdInfosDdePaiement::recharger(const QDate &debut, const QDate &fin)
{
    m_debut = debut;
    m_fin = fin;
    TMdBaseFactDev &data = m_context.data;
    // An empty date field lists nothing, as a NULL bound would.
    // A row holding URSSAF's identifier is followed whatever its status column says.
    m_rows = debut.isValid() && fin.isValid()
                 ? lignesdp::demandesSuivies(data.db(), QDateTime(debut, QTime(0, 0)),
                                             QDateTime(fin.addDays(1), QTime(0, 0)))
                 : std::vector<db::Row>{};
    data.CdsIdDP.clear();
    for (const db::Row &row : m_rows) {
        // A row without URSSAF's identifier cannot be asked for.
        const QString id = row.text(u"IDDEMANDEPAIEMENT"_s).trimmed();
        if (!id.isEmpty())
            data.CdsIdDP.push_back({id, u"F"_s});
    }
}

VerificationPeriode TMdInfosDdePaiement::Rechercher(const QDate &debut, const QDate &fin)
{
    const VerificationPeriode controle = verifierPeriode(debut, fin);
    if (!controle.ok()) {
        MessageDlgErreur(m_context.ui, controle.message);
        return controle;
    }
    recharger(debut, fin);
    return controle;
}

void TMdInfosDdePaiement::LancerTraitement()
{
    m_appels = 0;
    UserInterfacePort &ui = m_context.ui;
    TMdBaseFactDev &data = m_context.data;

    const auto credentials = data.QrServPers();
    const QString clientId = credentials ? credentials->text(u"CLIENT_ID"_s).trimmed() : QString();
    if (clientId.isEmpty()) {
        MessageDlgErreur(ui, TexteIdentifiantsSuiviAbsents.toString());
        throw SilentAbort{};
    }
    const QString token = jetonAcces(m_context.http, m_context.baseUrl, clientId,
                                     credentials->text(u"CLIENT_SECRET"_s).trimmed());
    if (isTokenError(token)) {
        MessageDlgErreur(ui, token + TexteAbandonRecherche);
        throw SilentAbort{};
    }

    const QDateTime debut(m_debut, QTime(0, 0));
    const QDateTime fin(m_fin, QTime(0, 0));
    try {
        WaitScope attente(ui, TexteAttenteSuivi.toString());
        // The repeated searches keep under URSSAF's limits and wait out a 429 rather than stop.
        PatienceDebit patience(ui);
        // Sends cut before their answer was stored are asked about first: an identifier found is
        // then followed like the others.
        RetrouverEnvoisInacheves(m_context, token);
        recharger(m_debut, m_fin);
        const int total = int(data.CdsIdDP.size());
        SuivreDdePaiements(m_context, token, debut, fin, [&] {
            const int faits = total - nonTraites(data.CdsIdDP);
            if (total > 0)
                patience.progression(faits, total,
                                     u"Demandes %1 à %2 sur %3"_s.arg(faits + 1)
                                         .arg(std::min(faits + kIdentifiantsParAppel, total))
                                         .arg(total));
            ++m_appels;
        });
    } catch (...) {
        // What was stored before the call that stopped stays stored: the user sees it. The original
        // failure is the one to report, whatever the reading does.
        try {
            recharger(m_debut, m_fin);
        } catch (...) {
        }
        throw;
    }
    recharger(m_debut, m_fin);
}

} // namespace velora
