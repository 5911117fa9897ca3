#pragma once
// The system's requests to stop the program, turned into what the close box does: SIGTERM and
// SIGINT on Linux; the end of the session (WM_QUERYENDSESSION / WM_ENDSESSION) and the console's
// Ctrl+C on Windows. The first request closes the windows as their close boxes would (a window
// with unsaved edits still asks); a second one ends the event loops at once, and the open
// transaction, never committed, is rolled back as the connection closes.

#include <QObject>

#include <functional>

namespace velora::ui {

class StopRequests : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; `stop` is called in the main thread with the number of requests so
    // far (1 for the first).
    explicit StopRequests(std::function<void(int)> stop, QObject *parent = nullptr);
    ~StopRequests() override;

    // Puts the handlers back in front: a library loaded since (the Firebird client installs its own
    // for SIGTERM and SIGINT) may have replaced them.
    void reinstall();

    int count() const { return m_count; }

    // What the close box does for every window, the dialogs on top first.
    static void closeWindows();

private:
    Q_INVOKABLE void request();

    std::function<void(int)> m_stop;
    int m_count = 0;
};

} // namespace velora::ui
