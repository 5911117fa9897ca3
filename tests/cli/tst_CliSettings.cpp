// velora-sap-cli settings, run as a user would run it: one database copy, the steps of the table in
// order, the connection test against an in-process sandbox. The secret never reaches the output.
#include "sandbox/Sandbox.h"
#include "support/CliProgram.h"
#include "support/DemoDatabase.h"
#include "urssaf/UClasses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;

namespace {

// The id is 36 characters long, the length the settings check asks for, so kId.left(35) in the
// steps table is one short. The in-process sandbox is built with this id and kSecret.
const QString kId = u"3f2c8a41-5b7e-4d09-9c1a-0e6b2d4f8a17"_s;
// Every row of steps() searches both streams for this and kOtherSecret, so neither may appear in
// any expected message.
const QString kSecret = u"s3cr3t-9d4e-41aa-8b2c-7f0e5a6c3b21xx"_s;
// Stored by the "another secret" and "secret file from the environment" rows. The sandbox refuses
// it, which gives the 401 of "test refused".
const QString kOtherSecret = u"0ther-9d4e-41aa-8b2c-7f0e5a6c3b21xyz"_s;

} // namespace

class TestCliSettings : public QObject
{
    Q_OBJECT

    sandbox::Sandbox m_sandbox{sandbox::SandboxOptions{kId, kSecret}};
    // Holds the single database copy and the two secret files. Every row writes the same settings
    // in that copy, so the rows depend on each other.
    QTemporaryDir m_dir;
    QString m_database;

private slots:
    // Runs once before all rows: it checks that the program exists, copies the demo database,
    // writes both secret files and starts the sandbox whose baseUrl() every row passes on.
    void initTestCase()
    {
        QVERIFY(QFile::exists(test::cliProgram()));
        m_database = test::demoDatabase(m_dir).database;
        QFile secret(m_dir.filePath(u"secret.txt"_s));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        // secret.txt ends with a newline and other.txt does not, so the file rows cover both
        // forms. The accepted test after "set from a file" shows the newline is not kept as part
        // of the secret.
        secret.write(kSecret.toUtf8() + "\n");
        secret.close();
        QFile other(m_dir.filePath(u"other.txt"_s));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(kOtherSecret.toUtf8());
        other.close();
        m_sandbox.start();
    }

    // Rows run in table order against the same stored settings, so each row's expectation depends
    // on what earlier rows stored. Moving or removing a row changes later results.
    void steps_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("expected"); // lines of standard output, in order
        QTest::addColumn<int>("tokenRequests");
        // Nothing has been set in the fresh copy yet, so the connection is off and neither
        // credential is filled.
        QTest::newRow("show, switched off")
            << QStringList{u"show"_s} << 0
            << QStringList{u"Connexion URSSAF : Désactivé"_s, u"Client-id : (non renseigné)"_s,
                           u"Client-secret : (non renseigné)"_s}
            << 0;
        QTest::newRow("test while off")
            << QStringList{u"test"_s} << 1
            << QStringList{u"ERREUR: Vous devez activer la connexion « Identifiants de connexion au service Urssaf pour l'API Tiers de prestation » et renseigner vos identifiants avant de tester votre connexion à l'API."_s}
            << 0;
        // kId.left(35) is one character short of the 36 the message names. The status is 1, not
        // the usage status 2, and no token is requested.
        QTest::newRow("35-character id")
            << QStringList{u"set"_s, u"--connexion"_s, u"on"_s, u"--client-id"_s, kId.left(35)} << 1
            << QStringList{u"ERREUR: Le nombre de caractères du client-id saisi est incorrect (36 caractères attendus) : vérifiez votre saisie."_s}
            << 0;
        // Giving the secret both ways at once is a usage error: status 2 and empty standard
        // output. steps() then checks the usage text on standard error.
        QTest::newRow("two secrets") << QStringList{u"set"_s, u"--client-secret"_s, u"x"_s,
                                                    u"--client-secret-file"_s, u"f"_s}
                                     << 2 << QStringList() << 0;
        QTest::newRow("set from a file") << QStringList{u"set"_s,
                                                        u"--connexion"_s,
                                                        u"on"_s,
                                                        u"--client-id"_s,
                                                        kId,
                                                        u"--client-secret-file"_s,
                                                        m_dir.filePath(u"secret.txt"_s)}
                                         << 0 << QStringList{u"Paramétrage enregistré."_s} << 0;
        // The stored secret shows as eight asterisks, while kSecret has 36 characters, so the mask
        // reveals neither its content nor its length.
        QTest::newRow("show, secret masked")
            << QStringList{u"show"_s} << 0
            << QStringList{u"Connexion URSSAF : Activé"_s, u"Client-id : "_s + kId,
                           u"Client-secret : ********"_s}
            << 0;
        // The program contacts the sandbox here: one token request with kId and the secret read
        // from secret.txt.
        QTest::newRow("test accepted")
            << QStringList{u"test"_s} << 0
            << QStringList{u"INFO: Connexion à l'API Tiers de prestation réussie."_s} << 1;
        // Replaces the stored secret with kOtherSecret. The next row brings kSecret back through
        // the environment before any test runs.
        QTest::newRow("another secret")
            << QStringList{u"set"_s, u"--client-secret-file"_s, m_dir.filePath(u"other.txt"_s)} << 0
            << QStringList{u"Paramétrage enregistré."_s} << 0;
        // Secrets kept out of the process list: from the environment, or a file it names.
        QTest::newRow("secret from the environment")
            << QStringList{u"ENV:VELORA_SAP_CLIENT_SECRET="_s + kSecret, u"set"_s} << 0
            << QStringList{u"Paramétrage enregistré."_s} << 0;
        // Accepted because the previous row stored kSecret from VELORA_SAP_CLIENT_SECRET.
        QTest::newRow("test with it")
            << QStringList{u"test"_s} << 0
            << QStringList{u"INFO: Connexion à l'API Tiers de prestation réussie."_s} << 1;
        // Stores kOtherSecret again, this time read from the file that the environment variable
        // names.
        QTest::newRow("secret file from the environment")
            << QStringList{u"ENV:VELORA_SAP_CLIENT_SECRET_FILE="_s + m_dir.filePath(u"other.txt"_s), u"set"_s}
            << 0 << QStringList{u"Paramétrage enregistré."_s} << 0;
        // Status 2 with no standard output. This row sets no credential, so "test refused" still
        // tests kOtherSecret.
        QTest::newRow("database password file unreadable")
            << QStringList{u"--db-password-file"_s, m_dir.filePath(u"absent.txt"_s), u"show"_s} << 2
            << QStringList() << 0;
        // kOtherSecret, stored three rows earlier, is refused by the sandbox. A token request was
        // still made, and the message carries the 401 status.
        QTest::newRow("test refused")
            << QStringList{u"test"_s} << 1
            << QStringList{u"ERREUR: Identifiants URSSAF refusés : vérifiez le client-id et le client-secret "
                           u"dans "
                           u"le paramétrage. Détail : Erreur code : 401 Unauthorized"_s}
            << 1;
    }

    // Runs one table row as a separate process. It checks the exit status, the exact
    // standard-output lines, the usage text on status 2, that neither secret appears on either
    // stream, and the number of token requests.
    void steps()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);
        QFETCH(int, tokenRequests);
        m_sandbox.reset();

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Iterates over a copy because matching items are removed from args inside the loop. Each
        // "ENV:NAME=value" item becomes an environment variable instead of an argument.
        for (const QString &a : QStringList(args))
            if (a.startsWith(u"ENV:"_s)) {
                args.removeOne(a);
                // section(u'=', 1) keeps everything after the first '=', so a value that contains
                // '=' stays whole. For example, "ENV:A=b=c" sets A to "b=c".
                env.insert(a.mid(4).section(u'=', 0, 0), a.mid(4).section(u'=', 1));
            }
        env.insert(u"HOME"_s, m_dir.path()); // no settings file of the machine's user
        env.insert(u"XDG_CONFIG_HOME"_s, m_dir.path());
        // Points the program's URSSAF calls at the sandbox started in initTestCase.
        env.insert(u"VELORA_SAP_URSSAF_URL"_s, m_sandbox.baseUrl());
        cli.setProcessEnvironment(env);
        cli.start(test::cliProgram(),
                  QStringList{u"settings"_s} + args + QStringList{u"--database"_s, m_database});
        QVERIFY(cli.waitForFinished(60000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        // On a wrong status, the failure message prints both streams.
        QVERIFY2(cli.exitCode() == exitCode, qPrintable(out + err));
        // Empty lines are dropped, so blank lines in the output never count against expected.
        QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, expected);
        if (exitCode == 2)
            QVERIFY(err.contains(u"Usage"_s) && err.contains(u"--client-secret-file"_s));
        // This check runs on every row, including the rows that pass a secret through a file or
        // the environment.
        QVERIFY(!out.contains(kSecret) && !err.contains(kSecret));
        QVERIFY(!out.contains(kOtherSecret) && !err.contains(kOtherSecret));
        // Counts the token requests the sandbox has received since reset() at the start of this
        // row.
        QCOMPARE(int(m_sandbox.received().size()), tokenRequests);
    }

    // The stand-in's accepted secret, kept out of the process list too.
    void sandboxSecretFromFileOrEnvironment_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("variable");
        QTest::newRow("file") << QStringList{u"--client-secret-file"_s, m_dir.filePath(u"secret.txt"_s)}
                              << QString();
        QTest::newRow("environment") << QStringList() << u"VELORA_SAP_SANDBOX_CLIENT_SECRET"_s;
    }

    // Starts the program's own sandbox command as a child process, giving it the accepted secret
    // by file or by environment variable. It then checks that kId with kSecret gets a token and
    // kId with kOtherSecret does not.
    void sandboxSecretFromFileOrEnvironment()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, variable);
        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!variable.isEmpty())
            env.insert(variable, kSecret);
        server.setProcessEnvironment(env);
        server.start(test::cliProgram(), QStringList{u"sandbox"_s, u"--client-id"_s, kId} + args);
        // The first line the child writes is its base URL. On failure, its standard error is shown
        // along with it.
        QVERIFY(server.waitForReadyRead(30000));
        const QString url = QString::fromUtf8(server.readLine()).trimmed();
        QVERIFY2(url.startsWith(u"http://127.0.0.1:"_s), qPrintable(url + server.readAllStandardError()));
        // The secret must not appear among the arguments the child was started with.
        QVERIFY(!server.arguments().join(u' ').contains(kSecret));
        const auto http = makeCurlHttpClient();
        QVERIFY(!isTokenError(accestoken(*http, url, kId, kSecret)));
        QVERIFY(isTokenError(accestoken(*http, url, kId, kOtherSecret)));
        // terminate() asks the child to stop, and the wait keeps it from outliving the test.
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestCliSettings)
#include "tst_CliSettings.moc"
