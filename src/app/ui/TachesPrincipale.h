#pragma once
// The task windows the main window opens, plugged in as the program runs them: the desktop program
// and the end-to-end tests build the main window from the same list.

#include "app/ui/FPrincipale.h"

#include <QPointer>

namespace velora {
class AppSettings;
class HttpClient;
class TMdBaseFactDev;
class UserInterfacePort;
} // namespace velora

namespace velora::ui {

// `principale` designates the main window once it exists: the task windows open over it.
TFrmPrincipale::Taches tachesDisponibles(TMdBaseFactDev &md, UserInterfacePort &port, HttpClient &http,
                                         AppSettings &settings, QPointer<QWidget> &principale);

} // namespace velora::ui
