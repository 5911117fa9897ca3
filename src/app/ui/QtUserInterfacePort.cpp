#include "app/ui/QtUserInterfacePort.h"

#include "app/Clock.h"
#include "app/ui/FMessageInfo.h"
#include "app/ui/FMessageInfoAsk.h"
#include "app/ui/FMessagesErreur.h"
#include "app/ui/UComponents.h"
#include "clients/ui/FAideClient.h"
#include "data/MBaseFactDev.h"
#include "invoices/ui/FMemoImport.h"
#include "invoices/ui/FNumFact.h"
#include "invoices/ui/FSelectionDateFact.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora::ui {

// Shown around a long blocking call: the caller's text and a busy bar that turns into a progress
// bar once progress is reported. The call blocks the event loop, so every change repaints at once.
class WaitWindow : public QDialog
{
public:
    explicit WaitWindow(QWidget *parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(u"FrmAttenteChargement"_s);
        setWindowTitle(u"Veuillez patienter quelques instants..."_s);
        setFixedSize(486, 89);
        setStyleSheet(u"QDialog { background-color: white; }"_s);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 10, 16, 12);
        LblAttente = new QLabel(this);
        LblAttente->setObjectName(u"LblAttente"_s);
        LblAttente->setAlignment(Qt::AlignCenter);
        LblAttente->setWordWrap(true);
        LblAttente->setFont(uiFont(9));
        m_bar = new QProgressBar(this);
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(8);
        layout->addWidget(LblAttente, 1);
        layout->addWidget(m_bar);
    }

    void setText(const QString &text)
    {
        LblAttente->setText(text);
        paintNow();
    }

    void setProgress(int done, int total)
    {
        if (total > 0) {
            m_bar->setRange(0, total);
            m_bar->setValue(qBound(0, done, total));
        } else {
            m_bar->setRange(0, 0);
        }
        paintNow();
    }

    void paintNow()
    {
        repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    QLabel *LblAttente = nullptr;

private:
    QProgressBar *m_bar = nullptr;
};

QtUserInterfacePort::QtUserInterfacePort() = default;
QtUserInterfacePort::~QtUserInterfacePort() = default;

QWidget *QtUserInterfacePort::currentWindow()
{
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    if (QWidget *w = QApplication::activeWindow())
        return w;
    return nullptr;
}

bool QtUserInterfacePort::messageInfo(const QString &message)
{
    return TFrmMessageInfo::execute(message, currentWindow());
}

bool QtUserInterfacePort::messageErreur(const QString &message)
{
    return TFrmMessagesErreur::execute(message, currentWindow());
}

bool QtUserInterfacePort::messageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                                         const QString &bouton2)
{
    return TFrmMessageInfoAsk::execute(ligne1, ligne2, bouton1, bouton2, currentWindow());
}

std::optional<QDate> QtUserInterfacePort::selectDateFact(const QDate &proposed, const QString &type)
{
    static const Clock systemClock;
    QDate date = proposed;
    if (!SelectDateFact(date, type, *this, m_clock ? *m_clock : systemClock, currentWindow()))
        return std::nullopt;
    return date;
}

QString QtUserInterfacePort::saisieNumFact(const QString &type)
{
    if (!m_md)
        return {};
    return SaisieNumFact(*this, m_md->db(), type, currentWindow());
}

void QtUserInterfacePort::showLog(const QString &title, const QString &path)
{
    // A file that cannot be read throws before the window exists: the caller's action shows it.
    TFrmMemoImport viewer(currentWindow(), title, path);
    viewer.exec();
}

void QtUserInterfacePort::beginWait(const QString &text)
{
    if (m_waitDepth++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_wait = std::make_unique<WaitWindow>(currentWindow());
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_wait->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_wait->move(frame.topLeft());
        }
        m_wait->show();
    }
    m_wait->setText(text);
}

void QtUserInterfacePort::progress(int done, int total, const QString &text)
{
    if (!m_wait)
        return;
    if (!text.isEmpty())
        m_wait->LblAttente->setText(text);
    m_wait->setProgress(done, total);
}

void QtUserInterfacePort::endWait()
{
    if (m_waitDepth == 0)
        return;
    if (--m_waitDepth == 0) {
        m_wait.reset();
        QGuiApplication::restoreOverrideCursor();
    }
}

void QtUserInterfacePort::balloon(const QString &field, const QString &text)
{
    QWidget *window = currentWindow();
    if (!window)
        return;
    QWidget *target = window->findChild<QWidget *>(field);
    if (!target)
        target = window;
    QToolTip::showText(target->mapToGlobal(QPoint(0, target->height())), text, target);
}

std::optional<ClientChoisi> QtUserInterfacePort::selectClient()
{
    db::Database *database = m_database ? m_database : (m_md ? &m_md->db() : nullptr);
    if (!database)
        return std::nullopt;
    return SelectClient(*database, currentWindow());
}

void QtUserInterfacePort::requestTermination()
{
    m_terminationRequested = true;
    QCoreApplication::exit(1);
}

} // namespace velora::ui
