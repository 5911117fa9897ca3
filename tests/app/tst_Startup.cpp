// The start-up sequence against a real version server on loopback and a copy of the demo database.
#include "app/LEA.h"
#include "app/Login.h"
#include "app/Startup.h"
#include "base/Clock.h"
#include "data/AppSettings.h"
#include "data/MBaseFactDev.h"
#include "support/DemoDatabase.h"
#include "support/FakeServices.h"
#include "support/ScriptedPort.h"
#include "urssaf/HttpClient.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {

// Refusal shown when the physical screen is too small; it is shown alone, before any version
// check.
const QString kScreen = u"La résolution de l'écran doit être d'au moins 1024 × 600 pixels."_s;
// Information, not an error, shown when the published version label differs from the expected one;
// start-up then stops.
const QString kUpdate =
    u"Une mise à jour est disponible : lancez l'application Velora Devis-Factures pour l'installer "
    u"avant de continuer."_s;
// Error when the database has no company row.
const QString kNoCompany =
    u"Vous devez effectuer le paramétrage de votre entreprise dans l'application Velora SAP "
    u"avant de pouvoir utiliser l'add-on Services à la personne - Avance immédiate de crédit "
    u"d'impôt."_s;
// Error when the general application parameters row is missing; it names a different application
// than the company message.
const QString kNoParams =
    u"Vous devez effectuer le paramétrage de votre entreprise dans l'application Talvane Pro + "
    u"avant de pouvoir utiliser l'add-on Services à la personne - Avance immédiate de "
    u"crédit d'impôt."_s;

// The publisher's web server: answers /telecharger/version-app.txt with what the test sets.
class VersionServer
{
public:
    // Binds to a free loopback port first so url() is known, then serves from its own thread; the
    // loop holds the constructor until the server runs, so a test's first request is never sent
    // too early.
    VersionServer()
    {
        m_server.Get("/telecharger/version-app.txt",
                     [this](const httplib::Request &, httplib::Response &res) {
                         // The handler runs on the server thread while the test thread calls
                         // serve() and hits(), hence the shared mutex.
                         std::lock_guard lock(m_mutex);
                         ++m_hits;
                         res.status = m_status;
                         res.set_content(m_body.toStdString(), "text/plain");
                     });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // stop() must come before join(), since listen_after_bind() only returns once the server is
    // stopped.
    ~VersionServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }
    // Resets the hit count, so hits() counts only requests made since this body and status were
    // set.
    void serve(const QByteArray &body, int status = 200)
    {
        std::lock_guard lock(m_mutex);
        m_body = body;
        m_status = status;
        m_hits = 0;
    }
    int hits()
    {
        std::lock_guard lock(m_mutex);
        return m_hits;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    QByteArray m_body;
    int m_status = 200;
    int m_hits = 0;
    int m_port = 0;
};

} // namespace

// One version server and one HTTP client serve every test function; each test builds its own Run.
class TestStartup : public QObject
{
    Q_OBJECT

    VersionServer m_server;
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
    // A fixed clock keeps the data module's date-dependent results the same on every run.
    FixedClock m_clock{QDateTime(QDate(2024, 3, 15), QTime(9, 0))};

    // One start-up in a fresh folder with fresh settings.
    struct Run
    {
        // The temporary folder and all it holds go away with the Run.
        QTemporaryDir dir;
        std::unique_ptr<QSettings> qsettings;
        std::unique_ptr<AppSettings> settings;
        test::ScriptedPort port;
        int factoryCalls = 0;
        int connexionCalls = 0;
        QStringList typed; // passwords typed in the login window, in turn
        // Declared last so it is destroyed first, before the port and settings it holds references
        // to; settings likewise comes after qsettings.
        std::unique_ptr<Startup> startup;
    };

    // Without a factory the data module step throws an Error with the text Base introuvable, which
    // start-up reports as ERR -1004.
    std::unique_ptr<Run> prepare(const QString &publisher, const Startup::DataModuleFactory &factory = {})
    {
        auto r = std::make_unique<Run>();
        r->qsettings = std::make_unique<QSettings>(r->dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
        // The host application is installed: its key exists (our own group alone does not count).
        r->qsettings->setValue(u"Version/Data"_s, r->dir.path());
        r->settings = std::make_unique<AppSettings>(*r->qsettings, QProcessEnvironment());
        r->settings->setPublisherUrl(publisher);
        r->settings->setSharedFolder(r->dir.filePath(u"partage"_s));
        r->settings->setSupportAddress(u"aide@exemple.fr"_s);
        // The lambdas keep a raw pointer rather than the unique_ptr, which is moved out on return;
        // the Run stays at the same heap address.
        Run *raw = r.get();
        r->startup = std::make_unique<Startup>(
            r->port, *r->settings, *m_http,
            [raw, factory]() -> std::unique_ptr<TMdBaseFactDev> {
                ++raw->factoryCalls;
                if (factory)
                    return factory();
                throw Error(u"Base introuvable"_s);
            },
            [raw](TMdBaseFactDev &md) {
                // Plays the typed passwords in turn against a LoginAE that reads the stored digest
                // from the data module; the first non-Retry result decides, and when the list runs
                // out the window is closed and fermer's result decides.
                ++raw->connexionCalls;
                LoginAE login(raw->port, [&md] { return lirePwd(md); });
                for (const QString &password : std::as_const(raw->typed)) {
                    const LoginResult result = login.connexion(password);
                    if (result != LoginResult::Retry)
                        return result == LoginResult::Accepted;
                }
                return login.fermer() == LoginResult::Accepted;
            });
        // Keeps the run away from the real service control manager; databaseService switches it
        // back on with a fake one.
        r->startup->setStartDatabaseService(false);
        return r;
    }

private slots:
    void screenSizes_data()
    {
        QTest::addColumn<int>("width"); // as Qt gives it, in device-independent pixels
        QTest::addColumn<int>("height");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("refused");
        QTest::newRow("600x480") << 600 << 480 << 1.0 << true;
        QTest::newRow("800x600") << 800 << 600 << 1.0 << true;
        QTest::newRow("640x480") << 640 << 480 << 1.0 << false;
        QTest::newRow("1024x600") << 1024 << 600 << 1.0 << false;
        QTest::newRow("1280x480") << 1280 << 480 << 1.0 << false;
        QTest::newRow("320x200") << 320 << 200 << 1.0 << false;
        QTest::newRow("1920x1080") << 1920 << 1080 << 1.0 << false;
        // 800×600 at 200 % is 1600×1200 physical pixels and passes, while the same size at ratio 1
        // is refused, so the check works on physical pixels.
        QTest::newRow("1600x1200 at 200 %") << 800 << 600 << 2.0 << false;
        QTest::newRow("1000x750 at 125 %") << 800 << 600 << 1.25 << false;
    }

    void screenSizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qreal, ratio);
        QFETCH(bool, refused);
        // Converts to physical pixels before run(), which receives and records the physical size.
        const QSize pixels = Startup::taillePhysique(QSize(width, height), ratio);
        width = pixels.width();
        height = pixels.height();
        // A matching version file, so an accepted screen goes on to the data module factory.
        m_server.serve("2022-Update-10.10\r\n15/03/2024\r\n");
        auto r = prepare(m_server.url());
        const Startup::Result res = r->startup->run(width, height);
        QVERIFY(!res.mayCreateMainWindow); // the data module factory fails in this test
        QCOMPARE(r->startup->LEcran, width);
        QCOMPARE(r->startup->HEcran, height);
        QVERIFY(r->startup->WErreur);
        QVERIFY(r->port.terminationRequested);
        if (refused) {
            QCOMPARE(r->port.errors(), QStringList{kScreen});
            // A refused screen stops before the version check and before the data module.
            QCOMPARE(m_server.hits(), 0);
            QCOMPARE(r->factoryCalls, 0);
        } else {
            QCOMPARE(r->port.errors().size(), 1);
            // An accepted screen goes through to the throwing default factory, hence ERR -1004.
            QVERIFY(r->port.errors().first().startsWith(u"ERR -1004"_s));
            QCOMPARE(r->factoryCalls, 1);
        }
    }

    void versionFile_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");    // 0: no server at all
        QTest::addColumn<bool>("upToDate"); // start-up goes on to the data module
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<QString>("version");

        // The label start-up expects; the first line of the file is compared with it as it stands.
        const QString label = u"2022-Update-10.10"_s;
        QTest::newRow("matching label")
            << QByteArray("2022-Update-10.10\r\n15/03/2024\r\n") << 200 << true << true << label;
        QTest::newRow("matching label, LF")
            << QByteArray("2022-Update-10.10\n15/03/2024") << 200 << true << true << label;
        // A trailing blank makes the label differ, so the update is asked for.
        QTest::newRow("label and a blank") << QByteArray("2022-Update-10.10 \r\n15/03/2024\r\n") << 200
                                           << false << true << u"2022-Update-10.10 "_s;
        QTest::newRow("newer build") << QByteArray("2022-Update-10.11\r\n02/04/2024\r\n") << 200 << false
                                     << true << u"2022-Update-10.11"_s;
        // A blank first line, an empty file or an HTML page is taken as up to date, while Version
        // still records the first line as read.
        QTest::newRow("blank first line")
            << QByteArray("   \r\n15/03/2024\r\n") << 200 << true << true << u"   "_s;
        QTest::newRow("empty file") << QByteArray() << 200 << true << true << QString();
        QTest::newRow("website disabled") << QByteArray("<h1>Website Disabled</h1>") << 200 << true << true
                                          << u"<h1>Website Disabled</h1>"_s;
        // Only the first line counts; the later label on the third line is ignored.
        QTest::newRow("three lines") << QByteArray("2022-Update-10.10\r\n15/03/2024\r\n2023-Update-1.0\r\n")
                                     << 200 << true << true << label;
        // An HTTP error counts as not downloaded: Version stays empty and start-up goes on.
        QTest::newRow("HTTP error") << QByteArray("2023-Update-1.0") << 404 << true << false << QString();
        QTest::newRow("no server") << QByteArray() << 0 << true << false << QString();
    }

    void versionFile()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, upToDate);
        QFETCH(bool, downloaded);
        QFETCH(QString, version);

        // With status 0 the server still answers, but the URL below points to an unused port so no
        // request reaches it.
        m_server.serve(body, status ? status : 200);
        // Nothing listens on port 1 of the loopback interface.
        auto r = prepare(status ? m_server.url() : u"http://127.0.0.1:1"_s);
        const Startup::Result res = r->startup->run(1920, 1080);
        QVERIFY(!res.mayCreateMainWindow);
        // WTestConn tells whether the download succeeded.
        QCOMPARE(r->startup->WTestConn, downloaded);
        QCOMPARE(r->startup->Version, version);
        // Exactly one wait message, and a wait depth back at 0 shows every wait that was opened
        // was closed.
        QCOMPARE(r->port.waits, QStringList{u"Vérification des mises à jour... veuillez patienter"_s});
        QCOMPARE(r->port.waitDepth, 0);

        QFile file(r->startup->versionFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly)); // written, even when empty
        // After a failed download the file holds nothing.
        QCOMPARE(file.readAll(), downloaded ? body : QByteArray());

        if (upToDate) {
            QCOMPARE(r->port.infos(), QStringList());
            QCOMPARE(r->factoryCalls, 1);
        } else {
            QCOMPARE(r->port.infos(), QStringList{kUpdate});
            QCOMPARE(r->port.errors(), QStringList());
            QCOMPARE(r->factoryCalls, 0);
            QVERIFY(r->port.terminationRequested);
        }
    }

    // The error text starts with ERR -1004 and the exception's own text, adds the administrator
    // hint and the support address from the settings, and the login step is never reached.
    void dataModuleFailureIsErr1004()
    {
        m_server.serve("2022-Update-10.10\r\n");
        auto r = prepare(m_server.url());
        QVERIFY(!r->startup->run(1920, 1080).mayCreateMainWindow);
        QCOMPARE(r->port.errors().size(), 1);
        const QString text = r->port.errors().first();
        QVERIFY2(text.startsWith(u"ERR -1004 (Windows), Base introuvable "_s), qPrintable(text));
        QVERIFY(text.contains(u"administrateur"_s));
        QVERIFY(text.contains(u"aide@exemple.fr"_s));
        QVERIFY(r->port.terminationRequested);
        QCOMPARE(r->connexionCalls, 0);
    }

    // APP_MDP set to T asks for the password; F, lower-case t or an empty value ask nothing.
    void databaseSteps_data()
    {
        QTest::addColumn<QString>("change");    // SQL run on the copy before start-up
        QTest::addColumn<QVariant>("appMdp");   // invalid: leave the row as it is
        QTest::addColumn<QStringList>("typed"); // in the login window
        QTest::addColumn<bool>("mainWindow");
        QTest::addColumn<int>("connexionCalls");
        QTest::addColumn<QStringList>("errors");

        const QString wrong = u"<B>Le mot de passe</B> saisi est incorrect."_s;
        const QStringList none;
        QTest::newRow("no password") << QString() << QVariant(u"F"_s) << none << true << 0 << none;
        // One wrong attempt then the right one: one error and a main window.
        QTest::newRow("password given")
            << QString() << QVariant(u"T"_s) << QStringList{u"mauvais"_s, u"Sésame"_s} << true << 1
            << QStringList{wrong};
        // Letter case matters, so sésame and SÉSAME count as wrong, and the third refusal ends
        // start-up.
        QTest::newRow("password refused")
            << QString() << QVariant(u"T"_s) << QStringList{u"a"_s, u"sésame"_s, u"SÉSAME"_s} << false << 1
            << QStringList{wrong, wrong, wrong};
        // No typed password: the window is closed at once, with no error shown.
        QTest::newRow("login closed") << QString() << QVariant(u"T"_s) << none << false << 1 << none;
        QTest::newRow("lower-case t asks nothing")
            << QString() << QVariant(u"t"_s) << none << true << 0 << none;
        QTest::newRow("empty asks nothing") << QString() << QVariant(u""_s) << none << true << 0 << none;
        // The company check comes before the login, so the password is never asked.
        QTest::newRow("no company") << u"DELETE FROM ENTREPRISE"_s << QVariant(u"T"_s)
                                    << QStringList{u"Sésame"_s} << false << 0 << QStringList{kNoCompany};
        // The row is left alone and then deleted, so the general parameters check fails without a
        // login.
        QTest::newRow("no general parameters") << u"DELETE FROM PARAM_GENE_APPLI"_s << QVariant() << none
                                               << false << 0 << QStringList{kNoParams};
    }

    void databaseSteps()
    {
        QFETCH(QString, change);
        QFETCH(QVariant, appMdp);
        QFETCH(QStringList, typed);
        QFETCH(bool, mainWindow);
        QFETCH(int, connexionCalls);
        QFETCH(QStringList, errors);

        // Each row runs on its own copy of the demo database.
        QTemporaryDir dbDir;
        const QString path = test::demoDatabase(dbDir).database;
        {
            // The enclosing block closes this connection before start-up opens the same file.
            auto db = db::Database::open({path});
            if (appMdp.isValid()) {
                const db::Params values{{u"M"_s, appMdp}, {u"P"_s, HashToString(HashStr(u"Sésame"_s))}};
                // Inserts the row when the table is empty, otherwise updates every row, so the
                // stored digest is the one of Sésame in both cases.
                if (db->select(u"SELECT * FROM PARAM_GENE_APPLI"_s).empty())
                    db->execute(u"INSERT INTO PARAM_GENE_APPLI (APP_MDP, PWD) VALUES (:M, :P)"_s, values);
                else
                    db->execute(u"UPDATE PARAM_GENE_APPLI SET APP_MDP = :M, PWD = :P"_s, values);
            }
            if (!change.isEmpty())
                db->execute(change);
        }

        m_server.serve("2022-Update-10.10\r\n15/03/2024\r\n");
        // The factory needs the Run's port, which exists only after prepare(); run() calls the
        // factory later, once the pointer has been set.
        test::ScriptedPort *port = nullptr;
        auto r = prepare(m_server.url(), [&]() {
            return std::make_unique<TMdBaseFactDev>(db::ConnectionParams{path}, *port, m_clock);
        });
        port = &r->port;
        r->typed = typed;
        const Startup::Result res = r->startup->run(1920, 1080);
        QCOMPARE(res.mayCreateMainWindow, mainWindow);
        // The data module is handed over only together with permission for the main window.
        QCOMPARE(bool(res.dataModule), mainWindow);
        QCOMPARE(r->connexionCalls, connexionCalls);
        QCOMPARE(r->port.errors(), errors);
        QCOMPARE(r->port.terminationRequested, !mainWindow);
        // The host's document folders were completed before the checks.
        QCOMPARE(r->qsettings->value(u"Chemins/Résultats"_s).toString(), AppSettings::cheminParDefaut());
    }

    // A missing database file gives the database's own message naming the file, and no login.
    void databaseCannotBeOpened()
    {
        QTemporaryDir dbDir;
        m_server.serve("2022-Update-10.10\r\n");
        test::ScriptedPort *port = nullptr;
        const QString missing = dbDir.filePath(u"absente.fdb"_s);
        auto r = prepare(m_server.url(), [&]() {
            return std::make_unique<TMdBaseFactDev>(db::ConnectionParams{missing}, *port, m_clock);
        });
        port = &r->port;
        QVERIFY(!r->startup->run(1920, 1080).mayCreateMainWindow);
        QCOMPARE(r->port.errors().size(), 1);
        const QString text = r->port.errors().first();
        QVERIFY2(text.startsWith(u"La base de données « "_s), qPrintable(text));
        QVERIFY2(text.contains(u"est introuvable : vérifiez le chemin de la base"_s), qPrintable(text));
        // The file name is matched ignoring letter case.
        QVERIFY2(text.contains(u"absente.fdb"_s, Qt::CaseInsensitive), qPrintable(text));
        QVERIFY(r->port.terminationRequested);
        QCOMPARE(r->connexionCalls, 0);
    }

    // A database service that could not be started is told of only when the database, reached
    // through this machine's server, does not answer, after the database's own message.
    void databaseService_data()
    {
        QTest::addColumn<uint>("ouverture"); // error of OpenService
        QTest::addColumn<uint>("demarrage"); // error of StartService
        QTest::addColumn<QString>("base");   // "serveur": localhost with nobody listening; "absente"; "demo"
        QTest::addColumn<bool>("mainWindow");
        QTest::addColumn<QString>("errorStart");
        QTest::addColumn<QString>("errorEnd"); // empty: the service is not mentioned
        QTest::addColumn<QStringList>("waits");

        const QString check = u"Vérification des mises à jour... veuillez patienter"_s;
        const QString start = u"Démarrage du serveur de base de données Firebird... veuillez patienter"_s;
        const QString unreachable = u"Le serveur de la base de données « localhost/1:"_s;
        const QString missing = u"La base de données « "_s;
        // The service failure is appended at the end of the unreachable-server message.
        QTest::newRow("not installed, local server silent")
            << 1060u << 0u << u"serveur"_s << false << unreachable
            << u" Le service Firebird « FirebirdServerDefaultInstance » n'est pas installé sur cet "
               u"ordinateur : installez Firebird 3 (le serveur de la base de Velora Devis-Factures), puis "
               u"relancez Velora SAP."_s
            << QStringList{check};
        QTest::newRow("no right to start it, local server silent")
            << 0u << 5u << u"serveur"_s << false << unreachable
            << u"ou demandez à l'administrateur de l'ordinateur de démarrer ce service."_s
            << QStringList{check};
        // A missing local file is not reached through the server, so only the database message is
        // shown.
        QTest::newRow("not installed, embedded file missing")
            << 1060u << 0u << u"absente"_s << false << missing << QString() << QStringList{check};
        // The database opens without the service, so the service failure is never told.
        QTest::newRow("not installed, the database opens")
            << 1060u << 0u << u"demo"_s << true << QString() << QString() << QStringList{check};
        // A started service shows its own wait message, before the version check.
        QTest::newRow("started, waited for with progress")
            << 0u << 0u << u"demo"_s << true << QString() << QString() << QStringList{start, check};
    }

    void databaseService()
    {
        QFETCH(uint, ouverture);
        QFETCH(uint, demarrage);
        QFETCH(QString, base);
        QFETCH(bool, mainWindow);
        QFETCH(QString, errorStart);
        QFETCH(QString, errorEnd);
        QFETCH(QStringList, waits);

        QTemporaryDir dbDir;
        QString database = dbDir.filePath(u"absente.fdb"_s);
        // A localhost/1 prefix makes the connection go through this machine's server.
        if (base == "serveur"_L1)
            database = u"localhost/1:"_s + database; // nothing listens on port 1
        else if (base == "demo"_L1)
            database = test::demoDatabase(dbDir).database;

        m_server.serve("2022-Update-10.10\r\n");
        test::ScriptedPort *port = nullptr;
        auto r = prepare(m_server.url(), [&]() {
            return std::make_unique<TMdBaseFactDev>(db::ConnectionParams{database}, *port, m_clock);
        });
        port = &r->port;
        auto api = std::make_unique<test::FakeServices>();
        // Kept to configure the fake; the object stays on the heap once start-up takes ownership.
        test::FakeServices &services = *api;
        services.erreurOuverture = ouverture;
        services.erreurDemarrage = demarrage;
        // Stopped, then starting with a 200 ms hint, then running: one 200 ms pause when the start
        // succeeds.
        services.statuts = QStringList{u"1"_s, u"2/0/200"_s, u"4"_s};
        r->startup->setApiServices(std::move(api));
        r->startup->setStartDatabaseService(true);

        const Startup::Result res = r->startup->run(1920, 1080);
        QCOMPARE(res.mayCreateMainWindow, mainWindow);
        QCOMPARE(r->port.waits, waits);
        QCOMPARE(r->port.waitDepth, 0);
        // The service counts as running only when both OpenService and StartService succeed.
        QCOMPARE(r->startup->serviceFirebird().enMarche(), ouverture == 0 && demarrage == 0);
        if (mainWindow) {
            QCOMPARE(r->port.errors(), QStringList());
            return;
        }
        QCOMPARE(r->port.errors().size(), 1);
        const QString text = r->port.errors().first();
        QVERIFY2(text.startsWith(errorStart), qPrintable(text));
        // Where no service failure is expected, the message must not mention the Firebird service
        // at all.
        if (errorEnd.isEmpty())
            QVERIFY2(!text.contains(u"service Firebird"_s), qPrintable(text));
        else
            QVERIFY2(text.endsWith(errorEnd), qPrintable(text));
    }

    void databaseWithoutTheHostTables()
    {
        QTemporaryDir dbDir;
        const QString empty = dbDir.filePath(u"vide.fdb"_s);
        // This database opens but lacks the host tables; the error names ENTREPRISE.
        db::Database::create({empty}); // a real database, but not the host application's
        m_server.serve("2022-Update-10.10\r\n");
        test::ScriptedPort *port = nullptr;
        auto r = prepare(m_server.url(), [&]() {
            return std::make_unique<TMdBaseFactDev>(db::ConnectionParams{empty}, *port, m_clock);
        });
        port = &r->port;
        QVERIFY(!r->startup->run(1920, 1080).mayCreateMainWindow);
        QCOMPARE(r->port.errors().size(), 1);
        QVERIFY2(
            r->port.errors().first().startsWith(u"Table inconnue dans la base de données : ENTREPRISE."_s),
            qPrintable(r->port.errors().first()));
    }
};

// No GUI application is needed: screen sizes are passed to run() directly.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_Startup.moc"
