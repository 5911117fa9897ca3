#pragma once
// The start-up sequence, run once before any window: database service, screen, version of the
// build, central data module, the host's document folders, the host's set-up and its password.
// Every failure shows one dialog and ends the program; nothing is retried.

#include "app/ServiceFirebird.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace velora {

class AppSettings;
class HttpClient;
class TMdBaseFactDev;
class UserInterfacePort;

inline constexpr char kBuildLabel[] = "2022-Update-10.10";
QString applicationTitle(); // "Velora - Devis-Factures SAP [DEVIS-FACTURES 2022-Update-10.10]"

// The stored password digest: PWD of the first PARAM_GENE_APPLI row, read again at each call
// (empty when there is no row).
QString lirePwd(TMdBaseFactDev &md);

class Startup
{
public:
    // Creates the central data module (its connection pointed at the host's database) and binds
    // its datasets; an exception is reported as ERR-1004.
    using DataModuleFactory = std::function<std::unique_ptr<TMdBaseFactDev>()>;
    // The login window (Connexion) over the data module's PWD: true when the right password was given.
    using Connexion = std::function<bool(TMdBaseFactDev &)>;

    Startup(UserInterfacePort &ui, AppSettings &settings, HttpClient &http,
            DataModuleFactory createDataModule, Connexion connexion);
    ~Startup();

    // Whether the service start is attempted (on by default; the tests turn it off).
    void setStartDatabaseService(bool on) { m_startService = on; }
    // The service control manager the start goes through (this system's by default).
    void setApiServices(std::unique_ptr<ApiServices> api) { m_apiServices = std::move(api); }
    // What the start of the database service gave. A failure is said only if the database then
    // cannot be reached through this machine's server, beside the database's own message.
    const ResultatService &serviceFirebird() const { return m_service; }

    struct Result
    {
        bool mayCreateMainWindow = false;
        std::unique_ptr<TMdBaseFactDev> dataModule; // handed over when the main window may be created
    };
    Result run(int screenWidth, int screenHeight);
    // The screen's size in physical pixels, which the check of run() is about: a 2560 × 1600 screen
    // scaled at 200 % is 1280 × 800 to Qt, not a small screen.
    static QSize taillePhysique(const QSize &logique, qreal ratio);

    // The version file from the publisher's web server into <shared folder>/version-app.txt.
    bool DownloadHTTPS();
    QString versionFilePath() const;

    // Closes and reopens the company query; an error is shown and start-up goes on.
    static void OuvertureApplication(TMdBaseFactDev &md, UserInterfacePort &ui);

    // The text shown when the central data module cannot be created.
    QString err1004(const QString &message) const;

    // Start-up state, as the sequence left it.
    bool WErreur = false;
    bool WTestConn = false;
    QString Version;
    int LEcran = 0;
    int HEcran = 0;

private:
    void stop(); // WErreur, and the application is asked to terminate
    void startDatabaseService();
    bool versionCheck();
    bool databaseSteps(TMdBaseFactDev &md);

    UserInterfacePort &m_ui;
    AppSettings &m_settings;
    HttpClient &m_http;
    DataModuleFactory m_createDataModule;
    Connexion m_connexion;
    bool m_startService = true;
    std::unique_ptr<ApiServices> m_apiServices;
    ResultatService m_service;
};

} // namespace velora
