// velora-sap-cli requests, run as a script would, on a copy of the demo database against an
// in-process sandbox: a request created from invoice numbers, every unsent request sent with its
// progress on standard error, the list and the history afterwards, and the usage errors.
#include "db/Database.h"
#include "sandbox/Sandbox.h"
#include "support/CliProgram.h"
#include "support/CliRunner.h"
#include "support/DemoDatabase.h"
#include "support/UrssafFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;
using namespace velora::sandbox;

namespace {
// Runs velora-sap-cli requests as a child process against an in-process sandbox and checks its
// output, exit status and database rows. initTestCase copies the demo database once, writes the
// sandbox credentials into SERV_PERS and passes the sandbox and database to
// test::connaitreClientsInscrits. The tests that use m_base share that copy and run in declaration
// order, so sameInvoiceTwice deletes the request it creates before createSendListAndHistory counts
// the unsent requests. The failure test uses its own copy.
const QString kId = u"c4b1e7a2-5d3f-4e6a-9b08-1f2e3d4c5b6a"_s;
const QString kSecret = u"cl1-secret-8f7e-4d3c-a2b1-0e9f8d7c6b"_s;
} // namespace

// The database is chosen through VELORA_SAP_DATABASE rather than --database, and defaults to the
// shared m_base.
class TestCliRequests : public QObject
{
    Q_OBJECT

    Sandbox m_sandbox{SandboxOptions{kId, kSecret}};
    QTemporaryDir m_dir;
    // Demo database shared by the tests; rows written by one test remain for the next.
    QString m_base;

    struct Run
    {
        int exitCode = -1;
        QStringList out;
        QString err;
    };
    Run run(const QStringList &args, const QString &base = {})
    {
        test::CliRunner cli;
        cli.isolate(m_dir.path())
            .set(u"VELORA_SAP_URSSAF_URL"_s, m_sandbox.baseUrl())
            .set(u"VELORA_SAP_DATABASE"_s, base.isEmpty() ? m_base : base);
        const test::CliRun r = cli.run(args);
        return {r.exitCode, r.lines(), r.err};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(test::cliProgram()));
        m_sandbox.start();
        m_base = test::demoDatabase(m_dir).database;
        auto db = db::Database::open({m_base});
        db->execute(u"UPDATE SERV_PERS SET CLIENT_ID = :I, CLIENT_SECRET = :S"_s,
                    {{u"I"_s, kId}, {u"S"_s, kSecret}});
        test::connaitreClientsInscrits(m_sandbox, *db);
    }

    // An invoice stands once in a request: typed twice, the second is refused and one row is written.
    void sameInvoiceTwice()
    {
        // The duplicate is refused, yet the request is created. The output is exactly the error
        // line followed by "DEMANDE: <id>", and the exit status is 1.
        Run r = run({u"requests"_s, u"create"_s, u"CL00006"_s, u"--invoices"_s, u"FA-00135,FA-00135"_s});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.size() == 2, qPrintable(r.out.join(u'\n')));
        QCOMPARE(r.out.at(0), u"ERREUR: Cette facture est déjà présente dans une demande de paiement"_s);
        QVERIFY(r.out.at(1).startsWith(u"DEMANDE: "_s));
        // mid(9) drops the 9 characters of "DEMANDE: ".
        const QString id = r.out.at(1).mid(9);
        {
            // The scope closes the connection before the next CLI run.
            auto db = db::Database::open({m_base});
            QCOMPARE(
                db->select(u"SELECT ORDER_ID FROM SAP_DDE_PAIEMENT WHERE ID = :ID"_s, {{u"ID"_s, id.toInt()}})
                    .size(),
                size_t(1));
        }
        // Deleted so that the next test sees only the demo's unsent requests plus its own.
        r = run({u"--yes"_s, u"requests"_s, u"delete"_s, id});
        QCOMPARE(r.exitCode, 0);
    }

    void createSendListAndHistory()
    {
        // FA-99999 names no invoice: refused, then the selection nobody answers here.
        Run r = run({u"requests"_s, u"create"_s, u"CL00006"_s, u"--invoices"_s, u"FA-00135,FA-99999"_s});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.size() == 2, qPrintable(r.out.join(u'\n')));
        QVERIFY(r.out.at(0).startsWith(u"ERREUR: Aucune référence à cette facture"_s));
        QVERIFY(r.out.at(1).startsWith(u"DEMANDE: "_s));
        const QString id = r.out.at(1).mid(9);

        // --yes answers "Toutes", so all unsent requests go out. Progress goes to standard error,
        // as "n sur 4".
        r = run({u"--yes"_s, u"requests"_s, u"send"_s, u"--all"_s});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.first(),
                 u"QUESTION: Voulez-vous transmettre toutes les demandes non envoyées ou uniquement celle "
                 u"sélectionnée dans le tableau [Toutes/Sélection] -> Toutes"_s);
        QVERIFY(r.out.at(1).startsWith(u"LOG: "_s));
        // Requests 28, 31, 32 and the new one.
        QVERIFY2(r.err.contains(u"Envoi de la demande 1 sur 4 …"_s), qPrintable(r.err));
        QVERIFY(r.err.contains(u"Envoi de la demande 4 sur 4 …"_s));

        r = run({u"requests"_s, u"list"_s, u"--client"_s, u"a8e6"_s});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.first().startsWith(u"ID\tORDER_ID\tCLI_CODE"_s));
        const QString ligne = r.out.filter(u"FA-00135"_s).value(0);
        // The new request's row carries ORDER_ID 1 and the client code.
        QVERIFY2(ligne.startsWith(id + u"\t1\tCL00006"_s), qPrintable(ligne));
        QVERIFY2(ligne.endsWith(u"\t10\tIntégrée"_s), qPrintable(ligne));

        r = run({u"requests"_s, u"history"_s, u"FA-00135"_s});
        QCOMPARE(r.exitCode, 0);
        // A header plus exactly one history row, with status 200.
        QCOMPARE(r.out.size(), 2);
        QVERIFY(r.out.at(1).startsWith(u"FA-00135\t200\t"_s));

        // In URSSAF's system now: neither deleted nor sent again.
        r = run({u"--yes"_s, u"requests"_s, u"delete"_s, id});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.last().startsWith(u"ERREUR: Suppression impossible"_s));
        r = run({u"requests"_s, u"send"_s, id});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.last().startsWith(u"ERREUR: Votre demande de paiement a déjà été envoyée"_s));
    }

    // The demo's three unsent requests sent with "Toutes" while the service answers in error: a run
    // that sent nothing, or only part, ends with an error saying so, and exit status 1.
    void sendAllWhenTheServiceFails_data()
    {
        // Number of first submissions answered with a 500 error. Three of three means nothing was
        // sent, and one of three leaves 2 sent.
        QTest::addColumn<int>("enPanne"); // the first submissions answered 500
        QTest::addColumn<QString>("erreur");
        QTest::newRow("every call")
            << 3
            << u"ERREUR: Aucune demande de paiement n'a été transmise : le service API Urssaf "
               u"a répondu en erreur (statut 500) pour chacune"_s;
        QTest::newRow("one call of three") << 1 << u"ERREUR: 2 demande(s) de paiement transmise(s)"_s;
    }

    void sendAllWhenTheServiceFails()
    {
        QFETCH(int, enPanne);
        QFETCH(QString, erreur);
        // A separate copy, so the demo's three unsent requests are intact and m_base is untouched.
        QTemporaryDir dir;
        const QString base = test::demoDatabase(dir, u"panne.fdb"_s).database;
        db::Database::open({base})->execute(u"UPDATE SERV_PERS SET CLIENT_ID = :I, CLIENT_SECRET = :S"_s,
                                            {{u"I"_s, kId}, {u"S"_s, kSecret}});
        m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind::ServerErrorJson, enPanne});
        const Run r = run({u"--yes"_s, u"requests"_s, u"send"_s, u"--all"_s}, base);
        QCOMPARE(r.exitCode, 1);
        // Exactly one ERREUR line summarises the run, whatever the number of failures.
        const QStringList erreurs = r.out.filter(u"ERREUR: "_s);
        QCOMPARE(erreurs.size(), 1);
        QVERIFY2(erreurs.first().startsWith(erreur), qPrintable(erreurs.first()));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{u"requests"_s};
        QTest::newRow("send without target") << QStringList{u"requests"_s, u"send"_s};
        QTest::newRow("send both") << QStringList{u"requests"_s, u"send"_s, u"3"_s, u"--all"_s};
        QTest::newRow("delete not a number") << QStringList{u"requests"_s, u"delete"_s, u"x"_s};
        QTest::newRow("create without invoices") << QStringList{u"requests"_s, u"create"_s, u"CL00006"_s};
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        // Every malformed command line exits 2.
        QCOMPARE(run(args).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliRequests)
#include "tst_CliRequests.moc"
