// velora-sap-cli with its database on a Firebird server, against an in-process sandbox: a client
// registered and a payment request created and sent, the rows read back through the server; the
// password reaches the program through its environment variable only, and a wrong one is refused
// in French without being shown.
#include "db/Database.h"
#include "sandbox/Sandbox.h"
#include "support/CliProgram.h"
#include "support/CliRunner.h"
#include "support/DemoDatabase.h"
#include "support/TestConnection.h"
#include "support/UrssafFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;
using namespace velora::sandbox;

namespace {

// Both credentials are given to the sandbox, which accepts them, and initTestCase writes the same
// pair into SERV_PERS, so the program's token requests through the server database succeed.
const QString kId = u"c4b1e7a2-5d3f-4e6a-9b08-1f2e3d4c5b6a"_s;
const QString kSecret = u"cl1-secret-8f7e-4d3c-a2b1-0e9f8d7c6b"_s;

} // namespace

// All test functions share one sandbox, one temporary directory and one set of connection
// parameters; initTestCase must run first, since it starts the sandbox and fills m_base.
class TestCliThroughServer : public QObject
{
    Q_OBJECT

    Sandbox m_sandbox{SandboxOptions{kId, kSecret}};
    // Passed to test::demoDatabase and to CliRunner::isolate, so the database copy and the
    // program's isolated files live under one directory that QTemporaryDir removes with the
    // fixture.
    QTemporaryDir m_dir;
    // Filled by initTestCase; isRemote() is checked there, so every query below goes through the
    // Firebird server.
    db::ConnectionParams m_base;

    // What one finished program run left. A run that did not finish returns the default, whose
    // exitCode of -1 fails every comparison with 0 or 1.
    struct Run
    {
        int exitCode = -1;
        QStringList out;
        // Standard output followed by standard error. It is searched for messages and the
        // password, and it is printed when a check fails.
        QString all;
    };
    // The password is the one the program reads, VELORA_SAP_DB_PASSWORD; the Firebird client's
    // own variables are removed so that they cannot stand in for it.
    test::CliRunner runner(const std::optional<QString> &password) const
    {
        test::CliRunner cli;
        cli.env.remove(u"ISC_USER"_s);
        cli.env.remove(u"ISC_PASSWORD"_s);
        // The sandbox's URL and the database taken from m_base go in after isolation, so the
        // program reaches only this test's sandbox and server database.
        cli.isolate(m_dir.path())
            .set(u"VELORA_SAP_URSSAF_URL"_s, m_sandbox.baseUrl())
            .set(u"VELORA_SAP_DATABASE"_s, m_base.database);
        // There are three cases. nullopt keeps the inherited VELORA_SAP_DB_PASSWORD, the real one
        // that initTestCase requires. An empty string removes the variable, as the "none" row
        // needs. Any other value replaces it.
        if (password) {
            if (password->isEmpty())
                cli.env.remove(u"VELORA_SAP_DB_PASSWORD"_s);
            else
                cli.set(u"VELORA_SAP_DB_PASSWORD"_s, *password);
        }
        return cli;
    }

    // This runs the program and blocks until it finishes. The default nullopt means the run uses
    // the real password from the test's own environment.
    Run run(const QStringList &args, const std::optional<QString> &password = std::nullopt)
    {
        const test::CliRun r = runner(password).run(args);
        if (!r.finished)
            return {};
        return {r.exitCode, r.lines(), r.out + r.err};
    }

private slots:
    void initTestCase()
    {
        // Stops at once outside the server wrapper, because everything below assumes a running
        // private server.
        QVERIFY2(test::throughServer(),
                 "VELORA_TEST_SERVER absent : ce test passe par le serveur Firebird privé que démarre "
                 "scripts/with-firebird-server (lancez-le par ctest).");
        // It must be set, so that nullopt runs can log in and passwordRefused's final check has a
        // real value to look for.
        QVERIFY(!qEnvironmentVariableIsEmpty("VELORA_SAP_DB_PASSWORD"));
        QVERIFY(QFile::exists(test::cliProgram()));
        m_sandbox.start();
        m_base = test::demoDatabase(m_dir);
        QVERIFY(m_base.isRemote());
        auto db = db::Database::open(m_base);
        // There is no WHERE clause, so every SERV_PERS row gets the sandbox's credentials.
        db->execute(u"UPDATE SERV_PERS SET CLIENT_ID = :I, CLIENT_SECRET = :S"_s,
                    {{u"I"_s, kId}, {u"S"_s, kSecret}});
        test::connaitreClientsInscrits(m_sandbox, *db);
    }

    void registration()
    {
        const QString path = m_dir.filePath(u"client.txt"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(test::inscriptionSantoni().toUtf8());
        f.close();

        // The registration data reaches the program only through the file written just above,
        // named after --from.
        const Run r = run({u"--yes"_s, u"register"_s, u"CL00010"_s, u"--from"_s, path});
        QVERIFY2(r.exitCode == 0, qPrintable(r.all));
        const QString prefix = u"Client CL00010 inscrit : identifiant URSSAF "_s;
        // The last output line must be the prefix followed by the URSSAF identifier.
        // mid(prefix.size()) keeps only the identifier, and it is then compared with the stored
        // column.
        QVERIFY2(r.out.last().startsWith(prefix), qPrintable(r.all));
        const QString id = r.out.last().mid(prefix.size());

        auto db = db::Database::open(m_base);
        const auto client =
            db->selectOne(u"SELECT ID_CLIENT_URSSAF, NOMNAISSANCE FROM CLI_SAP WHERE CLI_CODE = 'CL00010'"_s);
        QVERIFY(client);
        QCOMPARE(client->text(u"ID_CLIENT_URSSAF"_s), id);
        QCOMPARE(client->text(u"NOMNAISSANCE"_s), u"SANTONI"_s);
        // Windows-1252 text through the wire, both ways.
        QCOMPARE(
            db->selectOne(u"SELECT PRENOMS FROM CLI_SAP WHERE CLI_CODE = 'CL00001'"_s)->text(u"PRENOMS"_s),
            u"Éloïse Marie"_s);
        // œ and € exist in Windows-1252 but not in Latin-1, so this write and the read back catch
        // a connection that uses the wrong character set.
        db->execute(u"UPDATE CLI_SAP SET LIBELLEVOIE = :V WHERE CLI_CODE = 'CL00010'"_s,
                    {{u"V"_s, u"de l'Église Saint-Éloi œ €"_s}});
        QCOMPARE(db->selectOne(u"SELECT LIBELLEVOIE FROM CLI_SAP WHERE CLI_CODE = 'CL00010'"_s)
                     ->text(u"LIBELLEVOIE"_s),
                 u"de l'Église Saint-Éloi œ €"_s);
        // Exactly one return row for the newly registered client.
        QCOMPARE(db->selectOne(u"SELECT COUNT(*) AS N FROM SAP_INSCLI_RETOUR WHERE CLI_CODE = 'CL00010'"_s)
                     ->integer(u"N"_s),
                 1);
    }

    void paymentRequest()
    {
        Run r = run({u"requests"_s, u"create"_s, u"CL00006"_s, u"--invoices"_s, u"FA-00135"_s});
        QVERIFY2(r.exitCode == 0, qPrintable(r.all));
        QVERIFY2(r.out.last().startsWith(u"DEMANDE: "_s), qPrintable(r.all));
        // "DEMANDE: " is 9 characters (8 for "DEMANDE:" plus the space), so mid(9) leaves only the
        // numeric request id. That id is passed to send and then to toInt() for the query.
        const QString id = r.out.last().mid(9);

        r = run({u"requests"_s, u"send"_s, id});
        QVERIFY2(r.exitCode == 0, qPrintable(r.all));

        auto db = db::Database::open(m_base);
        const auto rows = db->select(u"SELECT NUMFACTURECLIENT, IDDEMANDEPAIEMENT, DATE_ENVOI_DEMANDE "
                                     u"FROM SAP_DDE_PAIEMENT WHERE ID = :ID"_s,
                                     {{u"ID"_s, id.toInt()}});
        // A non-numeric id would make toInt() return 0, and no row would then match.
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].text(u"NUMFACTURECLIENT"_s), u"FA-00135"_s);
        // Sending is what fills the URSSAF request id and the send date, so both prove that the
        // second run did the send.
        QVERIFY(!rows[0].text(u"IDDEMANDEPAIEMENT"_s).isEmpty());
        QVERIFY(rows[0].dateTime(u"DATE_ENVOI_DEMANDE"_s).isValid());
        QCOMPARE(db->selectOne(u"SELECT COUNT(*) AS N FROM SAP_DDE_PAIEMENT_RETOUR WHERE NUMFACTURETIERS = "
                               u"'FA-00135' AND IDDEMANDEDEPAIEMENT = :I"_s,
                               {{u"I"_s, rows[0].text(u"IDDEMANDEPAIEMENT"_s)}})
                     ->integer(u"N"_s),
                 1);
    }

    // Two workstations at once on one request: while the first waits for URSSAF's answer, the
    // second neither sends nor deletes it; the invoice reaches URSSAF once.
    void oneRequestFromTwoProcesses_data()
    {
        // id names a request in the demo database. second holds the arguments of the program run
        // that competes with the first.
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("second");
        // Each row uses its own request, 32 and 31, so both start unsent, as the query in
        // oneRequestFromTwoProcesses requires.
        QTest::newRow("send twice") << 32 << QStringList{u"requests"_s, u"send"_s, u"32"_s};
        QTest::newRow("delete while sending")
            << 31 << QStringList{u"--yes"_s, u"requests"_s, u"delete"_s, u"31"_s};
    }

    void oneRequestFromTwoProcesses()
    {
        QFETCH(int, id);
        QFETCH(QStringList, second);
        auto db = db::Database::open(m_base);
        // Precondition: the request has never been sent, so its URSSAF id is null or empty.
        const auto row = db->selectOne(
            u"SELECT NUMFACTURECLIENT FROM SAP_DDE_PAIEMENT WHERE ID = :ID AND COALESCE(IDDEMANDEPAIEMENT, '') = ''"_s,
            {{u"ID"_s, id}});
        QVERIFY(row);
        const QString num = row->text(u"NUMFACTURECLIENT"_s);
        const int avant = m_sandbox.submissions(num);
        // Counts every request the sandbox has received on the submission path, for any invoice.
        // deja takes the count before the first process starts, so an increase shows that
        // process's submission has arrived.
        const auto soumises = [this] {
            int n = 0;
            for (const ReceivedRequest &r : m_sandbox.received())
                n += r.path == "/atp/v1/tiersPrestations/demandePaiement";
            return n;
        };
        const int deja = soumises();
        // Slows the sandbox's answer to the submission, so the first process is still waiting when
        // the second one runs.
        m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind::Slow, 1, 0, 3000, 0, {}});

        QProcess first;
        // Started without waiting, with the real password. The test waits for it later with
        // waitForFinished.
        QVERIFY(runner(std::nullopt).start(first, {u"requests"_s, u"send"_s, QString::number(id)}));
        // Waits up to 60 s for the sandbox to receive the first process's submission. From then on
        // that request is in flight.
        QTRY_VERIFY_WITH_TIMEOUT(soumises() > deja, 60000);
        // The competing run happens while the first process is held by the slowed answer.
        const Run r = run(second);
        QVERIFY(first.waitForFinished(120000));
        const QString out = QString::fromUtf8(first.readAllStandardOutput() + first.readAllStandardError());
        QVERIFY2(first.exitCode() == 0, qPrintable(out));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.all.contains(u"Cette demande est en cours d'envoi depuis un autre poste"_s),
                 qPrintable(r.all));
        // Whichever second command ran, the invoice was submitted exactly once, and the request
        // still ends with its URSSAF id from the first run.
        QCOMPARE(m_sandbox.submissions(num) - avant, 1);
        const auto after = db->selectOne(
            u"SELECT IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE ID = :ID AND NUMFACTURECLIENT = :N"_s,
            {{u"ID"_s, id}, {u"N"_s, num}});
        QVERIFY(after && !after->text(u"IDDEMANDEPAIEMENT"_s).isEmpty());
    }

    void passwordRefused_data()
    {
        QTest::addColumn<QString>("password"); // empty: none given
        QTest::newRow("wrong") << u"pas-le-bon-mot-de-passe"_s;
        // An empty QString makes runner remove VELORA_SAP_DB_PASSWORD entirely.
        QTest::newRow("none") << QString();
    }

    void passwordRefused()
    {
        QFETCH(QString, password);
        const Run r = run({u"requests"_s, u"list"_s}, password);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.all.contains(u"Utilisateur ou mot de passe de la base de données refusé"_s),
                 qPrintable(r.all));
        // Neither the refused password nor the real one from the environment may appear in any
        // output.
        if (!password.isEmpty())
            QVERIFY2(!r.all.contains(password), qPrintable(r.all));
        QVERIFY(!r.all.contains(qEnvironmentVariable("VELORA_SAP_DB_PASSWORD")));
    }
};

QTEST_GUILESS_MAIN(TestCliThroughServer)
#include "tst_CliThroughServer.moc"
