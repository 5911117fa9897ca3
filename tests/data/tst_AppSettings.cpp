// The configuration: the host's values, our own group and the environment's precedence.
#include "data/AppSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

// Every test reads AppSettings over its own INI file and an explicitly built QProcessEnvironment,
// so neither the machine's stored settings nor its real environment variables can change a result.
class TestAppSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counter behind fresh(): each call yields s1.ini, s2.ini and so on in the temporary folder,
    // so a row or test never sees keys written by an earlier one.
    int m_n = 0;
    std::unique_ptr<QSettings> fresh()
    {
        return std::make_unique<QSettings>(m_dir.filePath(u"s%1.ini"_s.arg(++m_n)), QSettings::IniFormat);
    }

private slots:
    void cheminBDD_data()
    {
        QTest::addColumn<QVariant>("data"); // invalid: the host's key does not exist
        QTest::addColumn<QString>("expected");
        // The rows expect the host's value to be upper-cased and, when it names a folder, to get
        // KORAL.GDB appended after a backslash; a value already ending in koral.gdb is only
        // upper-cased.
        QTest::newRow("folder") << QVariant(u"C:\\OSTREL-Devis-Factures\\Data"_s)
                                << u"C:\\OSTREL-DEVIS-FACTURES\\DATA\\KORAL.GDB"_s;
        QTest::newRow("file in any case") << QVariant(u"d:\\base\\koral.gdb"_s) << u"D:\\BASE\\KORAL.GDB"_s;
        // The backslash before the file name is added even when the folder already ends in one, so
        // "c:\data\" becomes "C:\DATA\\KORAL.GDB".
        QTest::newRow("trailing backslash doubled")
            << QVariant(u"c:\\data\\"_s) << u"C:\\DATA\\\\KORAL.GDB"_s;
        QTest::newRow("no key") << QVariant() << QString();
    }

    void cheminBDD()
    {
        QFETCH(QVariant, data);
        QFETCH(QString, expected);
        auto s = fresh();
        // The "no key" row leaves the file empty instead of storing an invalid QVariant, so the
        // host's key is truly absent and both paths come back empty.
        if (data.isValid())
            s->setValue(u"Version/Data"_s, data);
        // With an empty environment the path comes only from the host's key, and both accessors
        // must agree.
        AppSettings settings(*s, QProcessEnvironment());
        QCOMPARE(settings.cheminBDD(), expected);
        QCOMPARE(settings.databasePath(), expected);
    }

    // The host's file reached as the host reaches it on Windows, through the local server; the
    // embedded engine elsewhere or when the setting says so; a path that names a server stays as is.
    void chaineConnexion_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("reglage"); // AccesBDD
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<QString>("expected");
        const QString drive = u"C:\\OSTREL-DEVIS-FACTURES\\DATA\\KORAL.GDB"_s;
        const QString unc = u"\\\\SERVEUR\\PARTAGE\\KORAL.GDB"_s;
        const QString server = u"serveur/3051:D:\\BASES\\KORAL.GDB"_s;
        const QString fichier = u"/srv/velora/koral.fdb"_s;
        // On Windows with no setting, a drive-letter path in either slash style is prefixed with
        // "localhost:" so the engine goes through the local server.
        QTest::newRow("windows, drive letter") << true << QString() << drive << u"localhost:"_s + drive;
        QTest::newRow("windows, drive letter with slashes")
            << true << QString() << u"c:/data/KORAL.GDB"_s << u"localhost:c:/data/KORAL.GDB"_s;
        // UNC shares, paths already starting with "localhost:" and paths naming another host
        // before a colon are kept unchanged; an empty path stays empty rather than becoming
        // "localhost:".
        QTest::newRow("windows, UNC kept") << true << QString() << unc << unc;
        QTest::newRow("windows, already localhost")
            << true << QString() << u"localhost:"_s + drive << u"localhost:"_s + drive;
        QTest::newRow("windows, another server kept") << true << QString() << server << server;
        QTest::newRow("windows, empty stays empty") << true << QString() << QString() << QString();
        // The setting selects the embedded engine whatever its case, accent included; an
        // unrecognised setting falls back to the Windows default of the local server.
        QTest::newRow("windows, embedded by setting") << true << u"embarque"_s << drive << drive;
        QTest::newRow("windows, EMBARQUÉ any case") << true << u"EMBARQUÉ"_s << drive << drive;
        QTest::newRow("windows, unknown setting: server")
            << true << u"autre"_s << drive << u"localhost:"_s + drive;
        // Elsewhere the default is the embedded engine, even for a Windows-style path; " Serveur "
        // with spaces and a capital still selects the server, so the setting is expected trimmed
        // and case-insensitive.
        QTest::newRow("debian, file embedded") << false << QString() << fichier << fichier;
        QTest::newRow("debian, windows path embedded") << false << QString() << drive << drive;
        QTest::newRow("debian, server by setting")
            << false << u" Serveur "_s << fichier << u"localhost:"_s + fichier;
        // Under the server setting, a path already naming a host before its colon is not prefixed
        // again.
        QTest::newRow("debian, server by setting, already host:path")
            << false << u"serveur"_s << u"db.local:/srv/k.fdb"_s << u"db.local:/srv/k.fdb"_s;
        QTest::newRow("debian, server by setting, empty") << false << u"serveur"_s << QString() << QString();
    }

    void chaineConnexion()
    {
        QFETCH(bool, windows);
        QFETCH(QString, reglage);
        QFETCH(QString, chemin);
        QFETCH(QString, expected);
        // accesBase turns the setting and the system into an access mode and chaineConnexion
        // applies that mode to the path; each row checks the two together.
        const AccesBase acces = accesBase(reglage, windows ? Systeme::Windows : Systeme::Autre);
        QCOMPARE(velora::chaineConnexion(chemin, acces), expected);
    }

    // The rule reaches the connection through the settings; a path given in the environment is
    // taken as written.
    void connexionParLesReglages()
    {
        auto s = fresh();
        s->setValue(u"Version/Data"_s, u"c:\\data"_s);
        AppSettings stored(*s, QProcessEnvironment());
        // The mode is written through one AppSettings and read through a new one over the same
        // QSettings, so the test proves it is stored, not merely held in memory.
        stored.setAccesBase(AccesBase::ServeurLocal);
        const db::ConnectionParams p = AppSettings(*s, QProcessEnvironment()).connectionParams();
        // "c:\data" gives "C:\DATA\KORAL.GDB" by the cheminBDD rule, then the stored server mode
        // prefixes "localhost:", which isRemote recognises.
        QCOMPARE(p.database, u"localhost:C:\\DATA\\KORAL.GDB"_s);
        QVERIFY(p.isRemote());

        QProcessEnvironment env;
        // Although the stored mode still asks for the local server, a database given in the
        // environment gets no prefix.
        env.insert(u"VELORA_SAP_DATABASE"_s, u"/tmp/essai.fdb"_s);
        QCOMPARE(AppSettings(*s, env).connectionParams().database, u"/tmp/essai.fdb"_s);

        stored.setAccesBase(AccesBase::Embarque);
        // Switching the stored mode to embedded removes the prefix from databasePath.
        QCOMPARE(AppSettings(*s, QProcessEnvironment()).databasePath(), u"C:\\DATA\\KORAL.GDB"_s);
    }

    void chemins_data()
    {
        // how many of the eleven exist before (-1: no host key, -2: no host key but our own group)
        QTest::addColumn<int>("present");
        QTest::addColumn<bool>("someEmpty");
        QTest::addColumn<int>("filled"); // how many hold the default afterwards
        // The counts follow one rule: when all eleven keys exist nothing is written, even empty
        // values stay; otherwise every missing or empty key receives the default.
        QTest::newRow("none: all written") << 0 << false << 11;
        QTest::newRow("eleven with empty ones: untouched") << 11 << true << 0;
        QTest::newRow("ten with empty ones: completed") << 10 << true << 6; // five empty, one missing
        // Without the host's Version/Data key completerChemins creates no Chemins key, whether or
        // not our own group already exists.
        QTest::newRow("no host key: nothing created") << -1 << false << 0;
        QTest::newRow("only our own group: nothing created") << -2 << false << 0;
    }

    void chemins()
    {
        QFETCH(int, present);
        QFETCH(bool, someEmpty);
        QFETCH(int, filled);
        auto s = fresh();
        if (present >= 0)
            s->setValue(u"Version/Data"_s, u"c:\\x"_s);
        // The -2 row stores only the URSSAF address; the checks below expect every key in the file
        // to lie under VeloraSAP/.
        if (present == -2)
            AppSettings(*s, QProcessEnvironment()).setUrssafBaseUrl(u"http://127.0.0.1:9000"_s);
        const QStringList names = AppSettings::cheminsNames();
        // With someEmpty, odd indices are stored empty: for ten present keys, indices 1, 3, 5, 7
        // and 9.
        for (int i = 0; i < present; ++i)
            s->setValue(u"Chemins/"_s + names[i],
                        someEmpty && i % 2 ? QString() : u"d:\\docs\\"_s + names[i]);
        AppSettings(*s, QProcessEnvironment()).completerChemins();
        // Synced and read back through a separate QSettings on the same file, so the counts
        // reflect what reached the disk.
        s->sync();
        QSettings reread(s->fileName(), QSettings::IniFormat);
        int defaults = 0;
        for (int i = 0; i < names.size(); ++i) {
            const QString v = reread.value(u"Chemins/"_s + names[i]).toString();
            if (v == AppSettings::cheminParDefaut())
                ++defaults;
            else if (i < present && !(someEmpty && i % 2))
                QCOMPARE(v, u"d:\\docs\\"_s + names[i]); // a value already there is kept
        }
        QCOMPARE(defaults, filled);
        if (present < 0) {
            for (const QString &key : reread.allKeys())
                QVERIFY2(key.startsWith(u"VeloraSAP/"_s), qPrintable(key));
            // Completing the paths did not create a host key either: the database path is still
            // empty.
            QVERIFY(AppSettings(reread, QProcessEnvironment()).cheminBDD().isEmpty());
        }
    }

    void environmentWins()
    {
        auto s = fresh();
        AppSettings stored(*s, QProcessEnvironment());
        stored.setUrssafBaseUrl(u"https://sandbox.example/"_s);
        stored.setDatabaseUser(u"GERANT"_s);
        stored.setSharedFolder(u"/srv/partage"_s);
        s->setValue(u"Version/Data"_s, u"c:\\data"_s);

        QProcessEnvironment env;
        AppSettings fromSettings(*s, env);
        // The stored address loses its trailing slash when read back; charset and publisher
        // address come from built-in defaults since nothing stores them.
        QCOMPARE(fromSettings.urssafBaseUrl(), u"https://sandbox.example"_s);
        QCOMPARE(fromSettings.databaseUser(), u"GERANT"_s);
        QCOMPARE(fromSettings.sharedFolder(), u"/srv/partage"_s);
        QCOMPARE(fromSettings.databaseCharset(), u"WIN1252"_s);
        QCOMPARE(fromSettings.publisherUrl(), u"https://www.velora-logiciels.fr"_s);

        env.insert(u"VELORA_SAP_URSSAF_URL"_s, u"http://127.0.0.1:9000"_s);
        env.insert(u"VELORA_SAP_DB_USER"_s, u"ADMIN"_s);
        env.insert(u"VELORA_SAP_FOLDER"_s, u"/tmp/dossier"_s);
        env.insert(u"VELORA_SAP_DATABASE"_s, u"localhost:/var/db/base.fdb"_s);
        env.insert(u"VELORA_SAP_DB_PASSWORD"_s, u"s3cret"_s);
        // Each variable above takes precedence over the matching stored value; the password exists
        // only in the environment.
        AppSettings fromEnv(*s, env);
        QCOMPARE(fromEnv.urssafBaseUrl(), u"http://127.0.0.1:9000"_s);
        const db::ConnectionParams p = fromEnv.connectionParams();
        QCOMPARE(p.database, u"localhost:/var/db/base.fdb"_s);
        QCOMPARE(p.user, u"ADMIN"_s);
        QCOMPARE(p.password, u"s3cret"_s);
        QCOMPARE(fromEnv.sharedFolder(), u"/tmp/dossier"_s);
        // The password never reaches the settings file.
        s->sync();
        // The raw bytes of the file are searched after sync, so a write of the password by any of
        // the AppSettings objects would show up.
        QFile f(s->fileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("s3cret"));
    }

    // With an empty file and environment the built-in defaults apply and the password stays empty.
    void defaultsWithoutSettings()
    {
        auto s = fresh();
        AppSettings settings(*s, QProcessEnvironment());
        QCOMPARE(settings.urssafBaseUrl(), u"https://api.urssaf.fr"_s);
        QCOMPARE(settings.databaseUser(), u"SYSDBA"_s);
        QVERIFY(settings.sharedFolder().endsWith(u"OSTREL-Devis-Factures"_s));
        QVERIFY(settings.connectionParams().password.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_AppSettings.moc"
