/*
 * Checks and summaries behind the main window's tiles. Each reads the database through
 * TMdBaseFactDev and speaks to the user through the port or the returned text.
 */
#include "app/Principale.h"

#include "base/UserInterfacePort.h"
#include "clients/MInscrireClient.h"
#include "data/AppSettings.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "invoices/SuiviAutomatique.h"

using namespace Qt::StringLiterals;

namespace velora {

void ControleClients(TMdBaseFactDev &md, UserInterfacePort &ui)
{
    // An empty client query shows the message, then throws SilentAbort so that the caller's action
    // stops with nothing more shown.
    if (md.QrClient().empty()) {
        MessageDlgErreur(ui, inscription::AucunClient.toString());
        throw SilentAbort{};
    }
}

int NombreClientsAInscrire(TMdBaseFactDev &md)
{
    // The client search's own rule: a client with an address and no URSSAF identifier.
    const auto row = md.db().selectOne(
        u"SELECT COUNT(*) AS NOMBRE FROM CLIENT C JOIN CLI_ADR A ON A.CLI_CODE = C.CLI_CODE "
        u"WHERE NOT EXISTS (SELECT 1 FROM CLI_SAP S WHERE S.CLI_CODE = C.CLI_CODE AND "
        u"TRIM(COALESCE(S.ID_CLIENT_URSSAF, '')) <> '')"_s);
    // When no row comes back the count is 0; otherwise it is read through the NOMBRE alias.
    return row ? row->value(u"NOMBRE"_s).toInt() : 0;
}

void ControleSuiviDemandes(TMdBaseFactDev &md, UserInterfacePort &ui)
{
    if (!lignesdp::existeAvecUrssaf(md.db())) {
        MessageDlgErreur(ui,
                         u"Aucune demande de paiement n'a été transmise à l'Urssaf : suivi impossible."_s);
        throw SilentAbort{};
    }
}

QString ChangementsSuivi(TMdBaseFactDev &md, AppSettings &settings, const QString &database,
                         const QDateTime &maintenant)
{
    const auto marque = marqueConsultation(settings, database);
    // On the first call for a database there is no mark, so one is stored now and an empty summary
    // returned; later calls count from this moment.
    if (!marque) {
        MarquerSuiviConsulte(md, settings, database, maintenant);
        return {};
    }
    return resumeChangements(changementsDepuis(md.db(), *marque));
}

void MarquerSuiviConsulte(TMdBaseFactDev &md, AppSettings &settings, const QString &database,
                          const QDateTime &maintenant)
{
    // Takes a new mark at `maintenant` and stores it in the settings under this database.
    memoriserMarque(settings, database, prendreMarque(md.db(), maintenant));
}

QUrl adresseManuel(const QString &publisherUrl)
{
    // The blanks and accents of the file name are percent-encoded by QUrl.
    return QUrl(publisherUrl +
                u"/telecharger/manuels/velora/Les services à la personne - Avance immédiate.pdf"_s);
}

} // namespace velora
