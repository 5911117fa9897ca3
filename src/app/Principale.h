#pragma once
// What the main window's tiles check before they open a task window. The window only forwards:
// each function shows its own message and ends the action with SilentAbort when it stops.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velora {

class TMdBaseFactDev;
class UserInterfacePort;

struct ClientChoisi
{
    QString code; // CLI_CODE
    QString nom;  // CLI_RAISOC
};

// Tiles 1 and 2: the host application must hold at least one client.
void ControleClients(TMdBaseFactDev &md, UserInterfacePort &ui);

// Tile 1 up to the registration window: client check, the picker (nullopt: the user cancelled),
// a client not registered yet, and the user's confirmation. Returns the client to register, its
// name read again from CLIENT.
ClientChoisi PreparerInscriptionClient(TMdBaseFactDev &md, UserInterfacePort &ui,
                                       const std::function<std::optional<ClientChoisi>()> &selectClient);

// Tile 3: at least one request accepted by URSSAF.
void ControleSuiviDemandes(TMdBaseFactDev &md, UserInterfacePort &ui);

// The user manual on the publisher's web server (`publisherUrl` without a trailing slash).
QUrl adresseManuel(const QString &publisherUrl);

} // namespace velora
