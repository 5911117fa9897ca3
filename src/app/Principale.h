#pragma once
// What the main window's tiles check before they open a task window. The window only forwards:
// each function shows its own message and ends the action with SilentAbort when it stops.

#include <QString>
#include <QUrl>

namespace velora {

class TMdBaseFactDev;
class UserInterfacePort;

// Tiles 1 and 2: the host application must hold at least one client.
void ControleClients(TMdBaseFactDev &md, UserInterfacePort &ui);

// Tile 1's steps before the registration window are ChoisirClientAInscrire (clients/MInscrireClient.h).
// The clients the client search lists as not registered yet, which tile 1 shows.
int NombreClientsAInscrire(TMdBaseFactDev &md);

// Tile 3: at least one request accepted by URSSAF.
void ControleSuiviDemandes(TMdBaseFactDev &md, UserInterfacePort &ui);

// The user manual on the publisher's web server (`publisherUrl` without a trailing slash).
QUrl adresseManuel(const QString &publisherUrl);

} // namespace velora
