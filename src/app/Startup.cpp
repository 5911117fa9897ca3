#include "app/Startup.h"

#include "base/UserInterfacePort.h"
#include "data/AppSettings.h"
#include "data/MBaseFactDev.h"
#include "urssaf/HttpClient.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace velora {

QString applicationTitle()
{
    return "Velora - Devis-Factures SAP [DEVIS-FACTURES "_L1 + QLatin1String(kBuildLabel) + u']';
}

QString lirePwd(TMdBaseFactDev &md)
{
    const std::vector<db::Row> rows = md.QrParamGene();
    return rows.empty() ? QString() : rows.front().text(u"PWD"_s);
}

Startup::Startup(UserInterfacePort &ui, AppSettings &settings, HttpClient &http,
                 DataModuleFactory createDataModule, Connexion connexion)
    : m_ui(ui), m_settings(settings), m_http(http), m_createDataModule(std::move(createDataModule)),
      m_connexion(std::move(connexion)), m_apiServices(apiServicesDuSysteme())
{
}

Startup::~Startup() = default;

void Startup::startDatabaseService()
{
    // The waiting window opens only when there is a start to wait for.
    bool attente = false;
    m_service = demarrerService(*m_apiServices, QString(), QLatin1String(kServiceFirebird),
                                [&](int attenduMs, int maximumMs) {
                                    if (!attente) {
                                        m_ui.beginWait(u"Démarrage du serveur de base de données Firebird... "
                                                       u"veuillez patienter"_s);
                                        attente = true;
                                    }
                                    m_ui.progress(attenduMs, maximumMs, QString());
                                });
    if (attente)
        m_ui.endWait();
}

void Startup::stop()
{
    WErreur = true;
    m_ui.requestTermination();
}

QString Startup::versionFilePath() const
{
    return QDir(m_settings.sharedFolder()).filePath(u"version-app.txt"_s);
}

bool Startup::DownloadHTTPS()
{
    // The folder is made first so that the file can be written at all; a folder or file that
    // cannot be made counts as a failed download, which skips the version check.
    QDir().mkpath(m_settings.sharedFolder());
    QFile file(versionFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    HttpRequest request;
    request.url = m_settings.publisherUrl() + "/telecharger/version-app.txt"_L1;
    request.followRedirects = true;
    // Connecting and the whole transfer, redirects included: the file is a few bytes, and a server
    // that accepts but never answers must not hold the program's start for long.
    request.timeoutMs = 3000;
    try {
        const HttpResponse r = m_http.send(request);
        if (r.status < 200 || r.status >= 300)
            return false;
        return file.write(r.body) == r.body.size();
    } catch (const HttpTransportError &) {
        return false;
    }
}

bool Startup::versionCheck()
{
    QDir().mkpath(m_settings.sharedFolder());
    QFile file(versionFilePath());
    QString line1;
    if (file.open(QIODevice::ReadOnly)) {
        // Lines end with CR LF or LF; only the first two are read, the second being informative.
        QByteArray first = file.readLine();
        if (first.endsWith('\n'))
            first.chop(1);
        if (first.endsWith('\r'))
            first.chop(1);
        line1 = QString::fromUtf8(first);
    }
    Version = line1;
    const QString trimmed = Version.trimmed();
    if (trimmed.isEmpty() || trimmed == "<h1>Website Disabled</h1>"_L1)
        return true;
    // The whole line, blanks included, must be the build label.
    if (Version != QLatin1String(kBuildLabel)) {
        MessageDlgInfo(m_ui, u"Une mise à jour est disponible : lancez l'application Velora Devis-Factures "
                             u"pour l'installer avant de continuer."_s);
        return false;
    }
    return true;
}

QString Startup::err1004(const QString &message) const
{
    return u"ERR -1004 (Windows), "_s + message +
           u" Vos droits d'utilisateur ne permettent pas d'exécuter l'application. Faites un clic droit "
           u"sur l'icône du programme et choisissez « Exécuter en tant qu'administrateur ». Si le "
           u"problème persiste, contactez le support : "_s +
           m_settings.supportAddress() + u'.';
}

void Startup::OuvertureApplication(TMdBaseFactDev &md, UserInterfacePort &ui)
{
    try {
        md.QrEntreprise();
    } catch (const std::exception &e) {
        MessageDlgErreur(ui, QString::fromUtf8(e.what()));
    }
}

bool Startup::databaseSteps(TMdBaseFactDev &md)
{
    // Step 11, the first access to the database.
    std::vector<db::Row> entreprise;
    try {
        entreprise = md.QrEntreprise();
    } catch (const std::exception &e) {
        // The database layer's message names the file or the missing table and what to check; when
        // the local server's service could not be started, why comes after it.
        QString message = QString::fromUtf8(e.what());
        if (m_service.echec() && passeParServeurLocal(md.connectionParams().database))
            message += u' ' + m_service.message();
        MessageDlgErreur(m_ui, message);
        return false;
    }

    m_settings.completerChemins();

    if (entreprise.empty()) {
        MessageDlgErreur(m_ui, u"Vous devez effectuer le paramétrage de votre entreprise dans l'application "
                               u"Velora SAP avant de pouvoir utiliser l'add-on Services à la personne - "
                               u"Avance immédiate de crédit d'impôt."_s);
        return false;
    }

    const std::vector<db::Row> paramGene = md.QrParamGene();
    if (paramGene.empty()) {
        MessageDlgErreur(m_ui, u"Vous devez effectuer le paramétrage de votre entreprise dans l'application "
                               u"Talvane Pro + avant de pouvoir utiliser l'add-on Services à la personne - "
                               u"Avance immédiate de crédit d'impôt."_s);
        return false;
    }

    if (paramGene.front().text(u"APP_MDP"_s) == "T"_L1 && !m_connexion(md))
        return false; // the login window has already asked the application to terminate
    return true;
}

QSize Startup::taillePhysique(const QSize &logique, qreal ratio)
{
    return ratio > 0 ? QSize(qRound(logique.width() * ratio), qRound(logique.height() * ratio)) : logique;
}

Startup::Result Startup::run(int screenWidth, int screenHeight)
{
    Result result;
    if (m_startService)
        startDatabaseService();

    WErreur = false;
    WTestConn = false;
    LEcran = screenWidth;
    HEcran = screenHeight;

    // Only these two sizes are refused; smaller ones pass.
    if ((LEcran == 600 && HEcran == 480) || (LEcran == 800 && HEcran == 600)) {
        MessageDlgErreur(m_ui, u"La résolution de l'écran doit être d'au moins 1024 × 600 pixels."_s);
        stop();
        return result;
    }

    {
        WaitScope wait(m_ui, u"Vérification des mises à jour... veuillez patienter"_s);
        WTestConn = DownloadHTTPS();
    }
    if (!WErreur && WTestConn && !versionCheck()) {
        stop();
        return result;
    }

    std::unique_ptr<TMdBaseFactDev> md;
    try {
        md = m_createDataModule();
        if (!md)
            throw Error(u"le module de données n'a pas pu être créé."_s);
    } catch (const std::exception &e) {
        MessageDlgErreur(m_ui, err1004(QString::fromUtf8(e.what())));
        stop();
        return result;
    }

    try {
        if (!databaseSteps(*md)) {
            stop();
            return result;
        }
    } catch (const SilentAbort &) {
        stop();
        return result;
    } catch (const std::exception &e) {
        MessageDlgErreur(m_ui, QString::fromUtf8(e.what()));
        stop();
        return result;
    }

    OuvertureApplication(*md, m_ui);
    result.mayCreateMainWindow = true;
    result.dataModule = std::move(md);
    return result;
}

} // namespace velora
