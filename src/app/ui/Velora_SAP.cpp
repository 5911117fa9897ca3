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
#include "app/ui/VisiteFenetres.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/Secrets.h"
#include "base/UserInterfacePort.h"
#include "base/ui/UComponents.h"
#include "clients/ui/FInscrireClient.h"
#include "dashboard/ui/FTableauDeBord.h"
#include "data/AppSettings.h"
#include "data/MBaseFactDev.h"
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

// The task windows the main window opens; those not listed wait, disabled, for their window.
TFrmPrincipale::Taches tachesDisponibles(TMdBaseFactDev &md, UserInterfacePort &port, HttpClient &http,
                                         AppSettings &settings, QPointer<QWidget> &principale)
{
    TFrmPrincipale::Taches taches;
    taches.inscrireClient = [&md, &port, &http, &settings, &principale](const ClientChoisi &client) {
        UrssafContext urssaf{http, settings.urssafBaseUrl(), settings.sharedFolder(), port, md, md.clock()};
        ouvrirInscriptionClient(md, urssaf, client, principale);
    };
    taches.ddePaiement = [&md, &port, &http, &settings, &principale] {
        UrssafContext urssaf{http, settings.urssafBaseUrl(), settings.sharedFolder(), port, md, md.clock()};
        ouvrirDdePaiement(md, urssaf, principale);
    };
    taches.parametrage = [&md, &port, &http, &settings, &principale] {
        ouvrirParametrage(md, port, http, settings.urssafBaseUrl(), principale);
    };
    taches.planning = [&md, &port, &settings, &principale] {
        ouvrirPlanning(md, port, md.clock(), settings.sharedFolder(), principale);
    };
    taches.infosDdePaiement = [&md, &port, &http, &settings, &principale] {
        ouvrirInfosDdePaiement(
            UrssafContext{http, settings.urssafBaseUrl(), settings.sharedFolder(), port, md, md.clock()},
            principale);
    };
    taches.tableauDeBord = [&md, &port, &principale] {
        ouvrirTableauDeBord(md, port, md.clock(), principale);
    };
    taches.changementsSuivi = [&md, &settings] {
        return ChangementsSuivi(md, settings, settings.databasePath(), md.clock().now());
    };
    taches.suiviConsulte = [&md, &settings] {
        MarquerSuiviConsulte(md, settings, settings.databasePath(), md.clock().now());
    };
    return taches;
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

    std::unique_ptr<QSettings> qsettings = openSettings();
    AppSettings settings(*qsettings);
    DesktopPort port;
    const Clock clock;
    port.setClock(&clock);
    port.setSettings(&settings);

    if (tourAt >= 0)
        return runTour(
            args.at(tourAt + 1), settings, port, clock, [&port] { port.demarrage = false; },
            [&](TMdBaseFactDev &md, HttpClient &http, QPointer<QWidget> &parent) {
                return tachesDisponibles(md, port, http, settings, parent);
            });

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
    if (!result.mayCreateMainWindow || port.terminationRequested())
        return 1;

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
        if (qEnvironmentVariableIsSet("VELORA_SAP_EXIT_WHEN_SHOWN")) {
            // For the start-up benchmark: the time from launch to the main window drawn, then exit.
            QTimer::singleShot(0, &app, [&] {
                QTextStream(stdout) << "main window shown after " << depuisLancement.elapsed() << " ms"
                                    << Qt::endl;
                app.quit();
            });
        }
        code = app.exec();
    }
    port.setDataModule(nullptr);
    return code;
}
