/*
 * Implements the program's user-interface port with Qt. Each message dialog, picker and invoice
 * window opens over currentWindow(). The waiting window is counted: nested beginWait/endWait pairs
 * share one window and one override cursor, which are created by the first begin and removed by
 * the matching last end. executerEchange runs a transfer on a worker thread while a local event
 * loop turns. It reuses a waiting window that is already open, or opens its own, and allows one
 * exchange at a time. The database, clock and settings come from the setters, and the system clock
 * and host settings are used when none is set.
 */
#include "app/ui/QtUserInterfacePort.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/ui/FAttenteChargement.h"
#include "base/ui/FMemoImport.h"
#include "base/ui/FMessage.h"
#include "base/ui/FMessageInfoAsk.h"
#include "base/ui/UComponents.h"
#include "clients/ui/FAideClient.h"
#include "data/AppSettings.h"
#include "data/MBaseFactDev.h"
#include "invoices/ui/FDdeLstFacturesSP.h"
#include "invoices/ui/FDetailFactureSP.h"
#include "invoices/ui/FNumFact.h"
#include "invoices/ui/FSelectionDateFact.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QToolTip>

#include <exception>

using namespace Qt::StringLiterals;

namespace velora::ui {

const QString QtUserInterfacePort::NoteNonAnnulable =
    u"Un envoi parti ne peut plus être interrompu : attendez la réponse de l'Urssaf."_s;

QtUserInterfacePort::QtUserInterfacePort() = default;
QtUserInterfacePort::~QtUserInterfacePort() = default;

QWidget *QtUserInterfacePort::currentWindow()
{
    // The modal window is tried first, so a dialog opened while another one blocks input stacks
    // over the blocking one.
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    if (QWidget *w = QApplication::activeWindow())
        return w;
    // Null when no window of the program is active, and the dialog then opens without a parent.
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
    // Built once, on the first call. It is used only while setClock has not been given a clock.
    static const Clock systemClock;
    // SelectDateFact edits this local copy. A cancelled selection leaves nothing to return.
    QDate date = proposed;
    if (!SelectDateFact(date, type, *this, m_clock ? *m_clock : systemClock, currentWindow()))
        return std::nullopt;
    return date;
}

QString QtUserInterfacePort::saisieNumFact(const QString &type)
{
    // Without a data module there is no database to read, so an empty string is returned and no
    // window opens.
    if (!m_md)
        return {};
    return SaisieNumFact(*this, m_md->db(), type, currentWindow());
}

void QtUserInterfacePort::showLog(const QString &title, const QString &path)
{
    // A file that cannot be read throws before the window exists: the caller's action shows it.
    TFrmMemoImport viewer(currentWindow(), title, path);
    // Blocks until the viewer closes, and the viewer is destroyed when the method returns.
    viewer.exec();
}

void QtUserInterfacePort::beginWait(const QString &text)
{
    // The post-increment makes only the step from 0 to 1 create the window. For begin, begin, end,
    // end the depth runs 1, 2, 1, 0, so the window is created by the first call and destroyed by
    // the last.
    if (m_waitDepth++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_wait = std::make_unique<TFrmAttenteChargement>(currentWindow());
        // Around an exchange the event loop turns: the other windows must not take input meanwhile.
        m_wait->setWindowModality(Qt::ApplicationModal);
        // Centred on the available area of the primary screen. Without a screen it stays where it
        // was placed.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_wait->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_wait->move(frame.topLeft());
        }
        m_wait->show();
    }
    // Every call sets the text, including nested ones, so the latest caller's text shows.
    m_wait->setTexte(text);
    m_wait->peindre();
}

void QtUserInterfacePort::progress(int done, int total, const QString &text)
{
    // Progress reported while no waiting window is open is ignored.
    if (!m_wait)
        return;
    // An empty text keeps the previous one and updates only the progression.
    if (!text.isEmpty())
        m_wait->setTexte(text);
    m_wait->setProgression(done, total);
    m_wait->peindre();
}

void QtUserInterfacePort::endWait()
{
    // An unmatched endWait is ignored, so the depth never drops below zero.
    if (m_waitDepth == 0)
        return;
    if (--m_waitDepth == 0) {
        // The window goes first, then the one cursor pushed by the first beginWait is popped.
        m_wait.reset();
        QGuiApplication::restoreOverrideCursor();
    }
}

void QtUserInterfacePort::executerEchange(const QString &texte, bool annulable,
                                          const std::function<void(const std::atomic_bool &)> &echange)
{
    // This flag is set before anything else and cleared only by Fin's destructor.
    if (m_echangeEnCours)
        throw Error(
            u"Un échange avec l'Urssaf est déjà en cours : attendez sa fin, puis relancez l'action."_s);
    m_echangeEnCours = true;
    // Fin's destructor runs on every way out, including the rethrow at the end. It removes the
    // cancel offer, puts back the wait cursor replaced below, and closes the waiting window only
    // if this call opened it.
    struct Fin
    {
        QtUserInterfacePort &port;
        bool fenetrePropre;
        ~Fin()
        {
            if (port.m_wait)
                port.m_wait->retirerAnnulation();
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
            if (fenetrePropre)
                port.endWait();
            port.m_echangeEnCours = false;
        }
    } fin{*this, m_waitDepth == 0};
    if (fin.fenetrePropre)
        beginWait(texte);

    // Shared by reference with the cancel button's callback and the worker. It lives until
    // worker->wait() returns.
    std::atomic_bool annulation{false};
    // The arrow beside the hourglass: the window still takes a click on "Annuler".
    QGuiApplication::changeOverrideCursor(annulable ? Qt::BusyCursor : Qt::WaitCursor);
    if (m_wait) {
        if (annulable)
            m_wait->proposerAnnulation([&annulation] { annulation = true; });
        else
            m_wait->interdireAnnulation(NoteNonAnnulable);
        m_wait->peindre();
    }

    // Set on the worker thread and read only after wait(), so the caller receives the transfer's
    // own exception on this thread.
    std::exception_ptr erreur;
    // The lambda captures locals by reference. They outlive the thread because this method waits
    // for it before returning or rethrowing.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            echange(annulation);
        } catch (...) {
            erreur = std::current_exception();
        }
    }));
    QEventLoop boucle;
    // Queued from the worker's thread: it reaches the loop once it runs, however soon the transfer ends.
    QObject::connect(worker.get(), &QThread::finished, &boucle, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    // Returns once the queued quit arrives, or when the application is asked to quit.
    boucle.exec();
    // The loop also ends when the program is asked to quit: a transfer that may stop is stopped, and
    // the worker is always waited for, so nothing it uses is gone before it ends.
    if (!worker->isFinished() && annulable)
        annulation = true;
    worker->wait();
    if (erreur)
        std::rethrow_exception(erreur);
}

void QtUserInterfacePort::balloon(const QString &field, const QString &text)
{
    QWidget *window = currentWindow();
    if (!window)
        return;
    // `field` is an object name, searched among the window's descendants. When no child matches,
    // the balloon points at the window itself.
    QWidget *target = window->findChild<QWidget *>(field);
    if (!target)
        target = window;
    // Placed at the target's bottom-left corner, in screen coordinates.
    QToolTip::showText(target->mapToGlobal(QPoint(0, target->height())), text, target);
}

std::optional<ClientChoisi> QtUserInterfacePort::selectClient(RegleChoixClient regle)
{
    // A database given by setDatabase takes precedence over the data module's. With neither, the
    // result is empty and no window opens.
    db::Database *database = m_database ? m_database : (m_md ? &m_md->db() : nullptr);
    if (!database)
        return std::nullopt;
    return SelectClient(*database, regle, currentWindow());
}

// Resolves the database as selectClient does and returns false without calling `ouvrir` when there
// is none. Settings come from setSettings, or else the host settings are opened for this call
// only.
template <class Ouvrir> bool QtUserInterfacePort::avecContexteFactures(Ouvrir &&ouvrir)
{
    db::Database *database = m_database ? m_database : (m_md ? &m_md->db() : nullptr);
    if (!database)
        return false;
    static const Clock systemClock;
    // Declared before `lus`, which reads it, so it is destroyed after `lus`.
    std::unique_ptr<QSettings> hote;
    std::unique_ptr<AppSettings> lus;
    const AppSettings *settings = m_settings;
    if (!settings) {
        hote = AppSettings::openHostSettings();
        lus = std::make_unique<AppSettings>(*hote);
        settings = lus.get();
    }
    ouvrir(ContexteFactures{*database, *this, m_clock ? *m_clock : systemClock, settings->sharedFolder(),
                            settings->supportAddress()});
    return true;
}

std::optional<FactureChoisie> QtUserInterfacePort::selectFactureDdePaiement(const QString &cliCode)
{
    // Stays empty when no database is available, as well as when the picker returns nothing.
    std::optional<FactureChoisie> choisie;
    avecContexteFactures([&](const ContexteFactures &contexte) {
        choisie = SelectFactureDdePaiement(contexte, cliCode, currentWindow());
    });
    return choisie;
}

void QtUserInterfacePort::detailFactureSP(const FactureAfficher &facture)
{
    // The boolean result is ignored: without a database no window opens.
    avecContexteFactures(
        [&](const ContexteFactures &contexte) { DetailFactureSP(contexte, facture, currentWindow()); });
}

void QtUserInterfacePort::requestTermination()
{
    // Set before exiting, because QCoreApplication::exit does nothing while no event loop runs, so
    // code that has not yet started the loop must check this flag.
    m_terminationRequested = true;
    QCoreApplication::exit(1);
}

} // namespace velora::ui
