#include "app/ui/StopRequests.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QWidget>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace velora::ui {

namespace {

StopRequests *current = nullptr;

#if defined(Q_OS_WIN)
BOOL WINAPI onConsoleEvent(DWORD)
{
    // Called on a thread of its own: the request is handed to the main thread.
    if (current)
        QMetaObject::invokeMethod(current, "request", Qt::QueuedConnection);
    return TRUE;
}

// WM_ENDSESSION: the session ends now, whatever the windows answered before.
class EndSessionFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam && current)
            QMetaObject::invokeMethod(current, "request", Qt::QueuedConnection);
        return false;
    }
};
EndSessionFilter endSessionFilter;
#else
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // Only async-signal-safe work here: one byte down the pipe, read by the event loop.
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}
#endif

} // namespace

StopRequests::StopRequests(std::function<void(int)> stop, QObject *parent)
    : QObject(parent), m_stop(std::move(stop))
{
    current = this;
#if defined(Q_OS_WIN)
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    qApp->installNativeEventFilter(&endSessionFilter);
#else
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] >= 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            request();
        });
    }
#endif
    // The session's end as Qt reports it (WM_QUERYENDSESSION on Windows, the session manager on
    // Linux): the windows close as their close boxes do, and one that stays open keeps the session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        request();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow() && !w->windowFlags().testFlag(Qt::ToolTip)) {
                manager.cancel();
                break;
            }
    });
    reinstall();
}

StopRequests::~StopRequests()
{
#if defined(Q_OS_WIN)
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    qApp->removeNativeEventFilter(&endSessionFilter);
#else
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
#endif
    current = nullptr;
}

void StopRequests::reinstall()
{
#if !defined(Q_OS_WIN)
    if (signalPipe[1] < 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
#endif
}

void StopRequests::request()
{
    ++m_count;
    m_stop(m_count);
}

void StopRequests::closeWindows()
{
    // The dialogs on top first: each close is its close box, which may ask about unsaved edits.
    for (int i = 0; i < 32; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->close())
            break;
    }
    QApplication::closeAllWindows();
}

} // namespace velora::ui
