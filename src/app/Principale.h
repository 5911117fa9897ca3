#pragma once
// What the main window's tiles check before they open a task window. The window only forwards:
// each function shows its own message and ends the action with SilentAbort when it stops.

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace velora {

class AppSettings;
class TMdBaseFactDev;
class UserInterfacePort;

// Tiles 1 and 2: the host application must hold at least one client.
void ControleClients(TMdBaseFactDev &md, UserInterfacePort &ui);

// Tile 1's steps before the registration window are ChoisirClientAInscrire (clients/MInscrireClient.h).
// The clients the client search lists as not registered yet, which tile 1 shows.
int NombreClientsAInscrire(TMdBaseFactDev &md);

// Tile 3: at least one request accepted by URSSAF.
void ControleSuiviDemandes(TMdBaseFactDev &md, UserInterfacePort &ui);

// Tile 3's foot: the requests whose status changed since the user last opened the follow-up window
// ("2 payées, 1 refusée"), empty when none did. Without a mark yet for the database, takes one now
// and says nothing: changes are counted from the first start on.
QString ChangementsSuivi(TMdBaseFactDev &md, AppSettings &settings, const QString &database,
                         const QDateTime &maintenant);
// The user has looked at the follow-up: the counts start again from now.
void MarquerSuiviConsulte(TMdBaseFactDev &md, AppSettings &settings, const QString &database,
                          const QDateTime &maintenant);

// The user manual on the publisher's web server (`publisherUrl` without a trailing slash).
QUrl adresseManuel(const QString &publisherUrl);

} // namespace velora
