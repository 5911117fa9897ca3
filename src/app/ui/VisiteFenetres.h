#pragma once
// The tour of the windows (velora-sap --tour DIR): a picture of each window, filled from the
// database, into DIR as PNG, with a log of what was saved.

#include <QString>

#include <functional>

namespace velora {

class AppSettings;
class Clock;

namespace ui {
class QtUserInterfacePort;
}

// Returns the program's exit code: 0 when every picture was saved. `finDemarrage` is called once the
// data module is open, when waits stop showing the start-up window.
int runTour(const QString &dir, AppSettings &settings, ui::QtUserInterfacePort &port, const Clock &clock,
            const std::function<void()> &finDemarrage);

} // namespace velora
