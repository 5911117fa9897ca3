// Velora_SAP: the desktop program. Start-up sequence, optional password, main window, message loop.
//
//   velora-sap              the program
//   velora-sap --tour DIR   a picture of each window into DIR (PNG), then exit (VisiteFenetres)
//
// VELORA_SAP_SETTINGS_SCOPE=name keeps the settings in an INI file of that name, apart from the
// host application's own, so that a demonstration never touches a real installation.
#include "app/HttpClientViaPort.h"
#include "app/Startup.h"
#include "app/ui/FAttenteMaj.h"
#include "app/ui/FLoginAE.h"
#include "app/ui/FPrincipale.h"
#include "app/ui/QtUserInterfacePort.h"
#include "app/ui/StopRequests.h"
#include "app/ui/TachesPrincipale.h"
#include "app/ui/VisiteFenetres.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/JournalTechnique.h"
#include "base/Secrets.h"
#include "base/UserInterfacePort.h"
#include "base/ui/FMessage.h"
#include "base/ui/UComponents.h"
#include "clients/ui/FInscrireClient.h"
#include "dashboard/ui/FTableauDeBord.h"
#include "data/AppSettings.h"
#include "data/MBaseFactDev.h"
#include "db/FbClient.h"
#include "invoices/ui/FInfosDdePaiement.h"
#include "planning/ui/FPlanning.h"
#include "requests/ui/FDdePaiement.h"
#include "settings/ui/FParametrageSAP.h"
#include "urssaf/HttpClient.h"
#include "urssaf/UClasses.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace velora;
using namespace velora::ui;

namespace {

// During start-up the waiting window is the version check's own.
class DesktopPort : public QtUserInterfacePort
{
public:
    bool demarrage = true;

    void beginWait(const QString &text) override
    {
        if (!demarrage) {
            QtUserInterfacePort::beginWait(text);
            return;
        }
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_attente = std::make_unique<TFrmAttenteMaj>();
        m_attente->show();
        m_attente->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    void endWait() override
    {
        if (!m_attente) {
            QtUserInterfacePort::endWait();
            return;
        }
        m_attente.reset();
        QGuiApplication::restoreOverrideCursor();
    }

private:
    std::unique_ptr<TFrmAttenteMaj> m_attente;
};

std::unique_ptr<QSettings> openSettings()
{
    const QString scope = qEnvironmentVariable("VELORA_SAP_SETTINGS_SCOPE");
    if (scope.isEmpty())
        return AppSettings::openHostSettings();
    // A scope name never leaves its folder.
    QString safe = scope;
    safe.replace(QRegularExpression(u"[^A-Za-z0-9_.-]"_s), u"_"_s);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/OSTREL-Devis-Factures"_s;
    QDir().mkpath(folder);
    return std::make_unique<QSettings>(folder + u'/' + safe + u".ini"_s, QSettings::IniFormat);
}

QSize screenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? Startup::taillePhysique(screen->size(), screen->devicePixelRatio()) : QSize(1920, 1080);
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer depuisLancement;
    depuisLancement.start();
    // Memory holds the client secret and the access token: no core dump may write them to disk.
    velora::secrets::disableCoreDumps();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"OSTREL-Devis-Factures"_s);
    QCoreApplication::setApplicationName(u"Velora_SAP"_s);
    applyApplicationStyle(app);
    applyFrenchLocale(app);

    const QStringList args = app.arguments();
    const qsizetype tourAt = args.indexOf(u"--tour"_s);
    if (tourAt >= 0 && tourAt + 1 >= args.size()) {
        QTextStream(stderr) << "Usage : velora-sap [--tour DOSSIER]\n";
        return 2;
    }

    // Without the Firebird client nothing can be done: say which one to install, and stop.
    QString sansClient;
    if (!db::fbClientAvailable(&sansClient)) {
        QTextStream(stderr) << sansClient << Qt::endl;
        TFrmMessagesErreur::execute(sansClient, nullptr);
        return 1;
    }

    std::unique_ptr<QSettings> qsettings = openSettings();
    AppSettings settings(*qsettings);
    definirJournalTechnique(settings.sharedFolder());
    DesktopPort port;
    const Clock clock;
    port.setClock(&clock);
    port.setSettings(&settings);

    // A stop request (SIGTERM, the session's end, Ctrl+C) before the main window abandons the
    // start-up as the user can; afterwards it closes the windows as their close boxes do.
    bool fenetrePrincipale = false;
    StopRequests arrets([&](int fois) {
        if (fois > 1)
            QCoreApplication::exit(1);
        else if (!fenetrePrincipale)
            port.requestTermination();
        else
            StopRequests::closeWindows();
    });

    if (tourAt >= 0)
        return runTour(args.at(tourAt + 1), settings, port, clock, [&port] { port.demarrage = false; });

    std::unique_ptr<HttpClient> http = makeCurlHttpClient();
    Startup startup(
        port, settings, *http,
        [&] {
            return std::make_unique<TMdBaseFactDev>(settings.connectionParams(), port, clock,
                                                    settings.supportAddress());
        },
        [&](TMdBaseFactDev &md) { return Connexion(md, port); });
    const QSize screen = screenSize();
    Startup::Result result = startup.run(screen.width(), screen.height());
    port.demarrage = false;
    if (!result.mayCreateMainWindow || port.terminationRequested() || arrets.count() > 0)
        return 1;
    // The database engine, loaded by now, may have put its own signal handlers in front of ours.
    arrets.reinstall();
    fenetrePrincipale = true;

    std::unique_ptr<TMdBaseFactDev> md = std::move(result.dataModule);
    port.setDataModule(md.get());
    // From the main window on, exchanges run away from the windows and may be cancelled.
    HttpClientViaPort httpFenetres(*http, port);
    int code = 0;
    {
        QPointer<QWidget> parent;
        TFrmPrincipale principale(*md, port, settings.publisherUrl(),
                                  tachesDisponibles(*md, port, httpFenetres, settings, parent));
        parent = &principale;
        principale.show();
        // For the start-up benchmark: the time from launch to the main window drawn, then exit; for
        // the tests that stop the program, the same line alone.
        const bool sortir = qEnvironmentVariableIsSet("VELORA_SAP_EXIT_WHEN_SHOWN");
        if (sortir || qEnvironmentVariableIsSet("VELORA_SAP_TELL_WHEN_SHOWN")) {
            QTimer::singleShot(0, &app, [&] {
                QTextStream(stdout) << "main window shown after " << depuisLancement.elapsed() << " ms"
                                    << Qt::endl;
                if (sortir)
                    app.quit();
            });
        }
        code = app.exec();
    }
    port.setDataModule(nullptr);
    return code;
}
