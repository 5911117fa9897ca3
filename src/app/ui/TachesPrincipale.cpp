/*
 * Builds the table of actions the main window calls. Each entry opens one task window over
 * `principale`, or reads or marks the follow-up changes. The lambdas capture md, port, http,
 * settings and principale by reference, so all of these must outlive the returned table. The
 * Urssaf tasks build a fresh UrssafContext on each call, all from the one AccesUrssaf.
 */
#include "app/ui/TachesPrincipale.h"

#include "app/Principale.h"
#include "base/Clock.h"
#include "clients/ui/FInscrireClient.h"
#include "dashboard/ui/FTableauDeBord.h"
#include "data/AppSettings.h"
#include "data/MBaseFactDev.h"
#include "invoices/ui/FInfosDdePaiement.h"
#include "planning/ui/FPlanning.h"
#include "requests/ui/FDdePaiement.h"
#include "settings/ui/FParametrageSAP.h"
#include "urssaf/Echange.h"

namespace velora::ui {

TFrmPrincipale::Taches tachesDisponibles(TMdBaseFactDev &md, UserInterfacePort &port, HttpClient &http,
                                         AppSettings &settings, QPointer<QWidget> &principale)
{
    TFrmPrincipale::Taches taches;
    // One access for the whole run: every action reuses its token and keeps under its pace.
    const auto acces = std::make_shared<AccesUrssaf>();
    // Captures `acces` by value. Each task holding a copy of this lambda keeps the shared access
    // alive after this function returns.
    const auto contexte = [&md, &port, &http, &settings, acces] {
        return contexteUrssaf(http, settings.urssafBaseUrl(), settings.sharedFolder(), port, md, md.clock(),
                              acces);
    };
    taches.inscrireClient = [&md, contexte, &principale](const ClientChoisi &client) {
        UrssafContext urssaf = contexte();
        ouvrirInscriptionClient(md, urssaf, client, principale);
    };
    taches.ddePaiement = [&md, contexte, &principale] { ouvrirDdePaiement(md, contexte(), principale); };
    // The settings task gets the HTTP client and base URL directly, not an UrssafContext, so it
    // does not share `acces`.
    taches.parametrage = [&md, &port, &http, &settings, &principale] {
        ouvrirParametrage(md, port, http, settings.urssafBaseUrl(), principale);
    };
    taches.planning = [&md, &port, &settings, &principale] {
        ouvrirPlanning(md, port, md.clock(), settings.sharedFolder(), principale);
    };
    taches.infosDdePaiement = [contexte, &principale] { ouvrirInfosDdePaiement(contexte(), principale); };
    taches.tableauDeBord = [&md, &port, &principale] {
        ouvrirTableauDeBord(md, port, md.clock(), principale);
    };
    taches.changementsSuivi = [&md, &settings] {
        // The date comes from the data module's clock, so the follow-up is dated by whatever clock
        // the module holds.
        return ChangementsSuivi(md, settings, settings.databasePath(), md.clock().now());
    };
    taches.suiviConsulte = [&md, &settings] {
        MarquerSuiviConsulte(md, settings, settings.databasePath(), md.clock().now());
    };
    return taches;
}

} // namespace velora::ui
