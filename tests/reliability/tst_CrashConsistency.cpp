// velora-sap-cli stopped by SIGKILL in the middle of each command that writes, then the database
// reopened and searched for what a write cut in two leaves behind: rows that only make sense together
// found apart, a number generator behind the numbers in use, a database that is neither absent nor
// whole. A kill lands before each commit of the command in turn (the preloaded KillAtCommit library
// counts the engine's commits and stops the program just before the chosen one), and once while the
// command waits for the slowed sandbox's answer. The planning's changes have no command of their own:
// this program makes them through the same core when started with --planning-change, and is killed
// the same way.
#include "base/Clock.h"
#include "data/MBaseFactDev.h"
#include "db/Database.h"
#include "planning/MPlanning.h"
#include "sandbox/Sandbox.h"
#include "support/CliProgram.h"
#include "support/CliRunner.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"
#include "support/UrssafFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace velora;

namespace {

// Each query returns the rows that break its rule; a sound database gives none.
struct Invariant
{
    const char *name;
    const char *sql;
};

const Invariant kInvariants[] = {
    {"request row without its detail rows",
     "SELECT D.ID, D.ORDER_ID, D.NUMFACTURECLIENT FROM SAP_DDE_PAIEMENT D WHERE NOT EXISTS "
     "(SELECT 1 FROM SAP_DDE_PAIEMENT_DETAIL_2 T WHERE T.ID = D.ID AND T.ORDER_ID = D.ORDER_ID)"},
    {"detail rows without their request row",
     "SELECT T.ID, T.ORDER_ID, T.ORDER_ID_DETAIL FROM SAP_DDE_PAIEMENT_DETAIL_2 T WHERE NOT EXISTS "
     "(SELECT 1 FROM SAP_DDE_PAIEMENT D WHERE D.ID = T.ID AND D.ORDER_ID = T.ORDER_ID)"},
    {"request number shared by two clients",
     "SELECT D.ID FROM SAP_DDE_PAIEMENT D GROUP BY D.ID HAVING COUNT(DISTINCT D.CLI_CODE) > 1"},
    {"URSSAF request identifier stored without its return row",
     "SELECT D.ID, D.ORDER_ID, D.IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT D "
     "WHERE COALESCE(D.IDDEMANDEPAIEMENT, '') <> '' AND NOT EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT_RETOUR R "
     "WHERE R.IDDEMANDEDEPAIEMENT = D.IDDEMANDEPAIEMENT AND R.IDCLIENT = D.CLI_CODE)"},
    {"URSSAF client identifier stored without its registration answer",
     "SELECT S.CLI_CODE, S.ID_CLIENT_URSSAF FROM CLI_SAP S WHERE COALESCE(S.ID_CLIENT_URSSAF, '') <> '' "
     "AND NOT EXISTS (SELECT 1 FROM SAP_INSCLI_RETOUR R WHERE R.CLI_CODE = S.CLI_CODE AND R.STATUT_RETOUR = "
     "200)"},
    {"invoice validated while none of its requests is in URSSAF's system",
     "SELECT F.DF_NUM FROM FACTDEV F WHERE F.DF_TYPE = 'FA' AND F.DF_VALIDE = 'T' "
     "AND EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = F.DF_NUM) "
     "AND NOT EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = F.DF_NUM "
     "AND COALESCE(D.IDDEMANDEPAIEMENT, '') <> '' AND D.STATUTDEMANDE >= 10)"},
    {"invoice paid while none of its requests says paid",
     "SELECT F.DF_NUM FROM FACTDEV F WHERE F.DF_TYPE = 'FA' AND F.DF_REGLEE = 'T' "
     "AND EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = F.DF_NUM) "
     "AND NOT EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT D WHERE D.NUMFACTURECLIENT = F.DF_NUM "
     "AND D.STATUTDEMANDE = 70)"},
    {"credit note without its lines",
     "SELECT F.DF_NUM, F.DF_TYPE FROM FACTDEV F WHERE F.DF_TYPE IN ('AV', 'AA') AND NOT EXISTS "
     "(SELECT 1 FROM LIGNE_DF L WHERE L.DF_NUM = F.DF_NUM AND L.DF_TYPE = F.DF_TYPE)"},
    {"cancelled invoice without its credit note",
     "SELECT F.DF_NUM FROM FACTDEV F WHERE F.DF_TYPE = 'FA' AND F.DF_ANNULEE = 'T' AND NOT EXISTS "
     "(SELECT 1 FROM FACTDEV A WHERE A.DF_TYPE = 'AV' AND A.DF_NUM = F.DF_FA_AV_ASS)"},
    {"credit note of an invoice still standing",
     "SELECT A.DF_NUM FROM FACTDEV A WHERE A.DF_TYPE = 'AV' AND NOT EXISTS (SELECT 1 FROM FACTDEV F "
     "WHERE F.DF_TYPE = 'FA' AND F.DF_NUM = A.DF_FA_AV_ASS AND F.DF_ANNULEE = 'T')"},
    {"cancelled deposit without its credit note",
     "SELECT A.DF_NUM FROM FACTACT A WHERE A.DF_ANNULEE = 'T' AND NOT EXISTS "
     "(SELECT 1 FROM FACTDEV F WHERE F.DF_TYPE = 'AA' AND F.DF_NUM = A.DF_AC_AV_ASS)"},
    {"request number generator behind the requests",
     "SELECT M.MAXI, GEN_ID(GEN_SAP_DDE_PAIEMENT, 0) AS GENERATEUR FROM "
     "(SELECT MAX(ID) AS MAXI FROM SAP_DDE_PAIEMENT) M WHERE M.MAXI > GEN_ID(GEN_SAP_DDE_PAIEMENT, 0)"},
    {"registration answer generator behind its rows",
     "SELECT M.MAXI, GEN_ID(GEN_SAP_INSCLI_RETOUR, 0) AS GENERATEUR FROM "
     "(SELECT MAX(ID) AS MAXI FROM SAP_INSCLI_RETOUR) M WHERE M.MAXI > GEN_ID(GEN_SAP_INSCLI_RETOUR, 0)"},
    {"submission answer generator behind its rows",
     "SELECT M.MAXI, GEN_ID(GEN_SAP_DP_RETOUR, 0) AS GENERATEUR FROM "
     "(SELECT MAX(ID) AS MAXI FROM SAP_DDE_PAIEMENT_RETOUR) M WHERE M.MAXI > GEN_ID(GEN_SAP_DP_RETOUR, 0)"},
    {"appointment ending before it starts",
     "SELECT P.KEY_FIELD, P.STARTTIME, P.ENDTIME FROM PLANNING P WHERE P.ENDTIME < P.STARTTIME"},
    // An exclusion names an occurrence by its start: a series moved to another time takes its
    // exclusions along, or the removed occurrences come back.
    {"series exclusion away from the series' time of day",
     "SELECT P.KEY_FIELD, P.STARTTIME, P.RECURRENCY FROM PLANNING P WHERE P.RECURRENCY CONTAINING "
     "'#EXDATES:' "
     "AND SUBSTRING(P.RECURRENCY FROM POSITION('#EXDATES:' IN P.RECURRENCY) + 18 FOR 4) <> "
     "LPAD(EXTRACT(HOUR FROM P.STARTTIME), 2, '0') || LPAD(EXTRACT(MINUTE FROM P.STARTTIME), 2, '0')"},
};

// Every broken rule as "rule: values of the row", one line each.
QStringList violations(const QString &path)
{
    QStringList found;
    try {
        auto database = db::Database::open({path});
        for (const Invariant &invariant : kInvariants) {
            for (const db::Row &row : database->select(QString::fromLatin1(invariant.sql))) {
                QStringList values;
                for (int i = 0; i < row.size(); ++i)
                    values << row.value(i).toString();
                found << QString::fromLatin1(invariant.name) + u": "_s + values.join(u" | "_s);
            }
        }
    } catch (const Error &e) {
        found << u"the database cannot be read: "_s + e.message();
    }
    return found;
}

// The answer the program waits for comes this late, so that a kill on the sandbox's receipt of the
// request lands in the middle of the exchange (URSSAF has the request, the program not its answer).
constexpr int kLatencyMs = 2000;

// What the database holds before the command: the demo data, or the demo data whose unsent requests
// were sent and then answered by URSSAF (one paid, one refused, one validated), for the follow-up.
enum class Depart { Demo, RequestsAnswered };

// Two series each lose their first occurrence and move an hour later, a single appointment moves to
// the next day, one is added and one deleted: each change is a commit of its own.
int changePlanning(const QString &database)
{
    test::ScriptedPort port;
    const Clock clock;
    TMdBaseFactDev data({database}, port, clock);
    TMdPlanning planning(data, port);
    planning.open();
    const std::vector<RendezVous> rows = planning.rendezVous();
    int series = 0;
    bool single = false;
    for (const RendezVous &r : rows) {
        if (r.recurrent() && series < 2 && r.ENDTIME.time() < QTime(23, 0)) {
            planning.exclureOccurrence(r.KEY_FIELD, r.STARTTIME, r.ENDTIME);
            planning.deplacer(r.KEY_FIELD, r.STARTTIME, r.STARTTIME.addSecs(3600));
            ++series;
        } else if (!r.recurrent() && !single) {
            planning.deplacer(r.KEY_FIELD, r.STARTTIME, r.STARTTIME.addDays(1));
            single = true;
        }
    }
    RendezVous added;
    added.STARTTIME = QDateTime(QDate::currentDate().addDays(3), QTime(10, 0));
    added.ENDTIME = added.STARTTIME.addSecs(5400);
    added.CLI_CODE = u"CL00001"_s;
    added.SUBJECT = u"Ménage"_s;
    planning.enregistrer(added);
    planning.supprimer(rows.back().KEY_FIELD);
    return 0;
}

const QString kPlanningChange = u"--planning-change"_s;

} // namespace

Q_DECLARE_METATYPE(Depart)
Q_DECLARE_METATYPE(velora::sandbox::Endpoint)

class TestCrashConsistency : public QObject
{
    Q_OBJECT

    sandbox::Sandbox m_sandbox;
    QTemporaryDir m_dir;
    QString m_commitOffsets; // VELORA_COMMIT_OFFSETS of the demo database

    struct Run
    {
        bool killed = false;
        int exitCode = -1;
        QString out;
        int commits = -1; // counted by the preloaded library on a run to the end
    };

    static QString killLibrary()
    {
        return QCoreApplication::applicationDirPath() + u"/libvelora_killatcommit.so"_s;
    }

    test::CliRunner runner(const QString &database) const
    {
        test::CliRunner cli;
        cli.isolate(m_dir.path())
            .set(u"VELORA_SAP_URSSAF_URL"_s, m_sandbox.baseUrl())
            .set(u"VELORA_SAP_DATABASE"_s, database)
            .set(u"LD_PRELOAD"_s, killLibrary())
            .set(u"VELORA_COMMIT_OFFSETS"_s, m_commitOffsets)
            // A sanitized build wants its runtime first among the preloaded libraries.
            .set(u"ASAN_OPTIONS"_s,
                 cli.env.value(u"ASAN_OPTIONS"_s) + u":verify_asan_link_order=0:detect_leaks=0"_s);
        return cli;
    }

    // Runs the command on `database`; killAtCommit > 0 stops it just before that commit,
    // `exchange` (a path of the sandbox) stops it as soon as the sandbox has received that request.
    Run run(const QString &database, const QStringList &args, int killAtCommit = 0,
            const QByteArray &exchange = {}, sandbox::Endpoint endpoint = {})
    {
        test::CliRunner runner = this->runner(database);
        const QString countFile = m_dir.filePath(u"commits.txt"_s);
        QFile::remove(countFile);
        if (killAtCommit > 0)
            runner.set(u"VELORA_KILL_AT_COMMIT"_s, QString::number(killAtCommit));
        else
            runner.set(u"VELORA_COMMIT_COUNT"_s, countFile);
        if (args.value(0) == kPlanningChange)
            runner.program = QCoreApplication::applicationFilePath();
        QProcess cli;
        if (!exchange.isEmpty()) {
            sandbox::Fault slow;
            slow.kind = sandbox::FaultKind::Slow;
            slow.latencyMs = kLatencyMs;
            m_sandbox.armFault(endpoint, slow);
        }
        Run r;
        if (!runner.start(cli, args))
            return r;
        if (!exchange.isEmpty()) {
            const auto received = [&] {
                for (const auto &request : m_sandbox.received())
                    if (request.path == exchange)
                        return true;
                return false;
            };
            QElapsedTimer waited;
            waited.start();
            while (!received() && cli.state() == QProcess::Running && waited.elapsed() < 60000)
                QThread::msleep(1);
            cli.kill();
        }
        const test::CliRun ended = runner.finish(cli);
        if (!ended.finished)
            return r;
        r.killed = ended.crashed;
        r.exitCode = ended.exitCode;
        r.out = ended.out + ended.err;
        QFile count(countFile);
        if (count.open(QIODevice::ReadOnly))
            r.commits = count.readAll().trimmed().toInt();
        return r;
    }

    // The sandbox as each run must find it: for the follow-up, the requests sent while preparing
    // it; otherwise nothing but the clients the demo data registered.
    void resetSandbox(const QString &database, Depart depart)
    {
        if (depart == Depart::RequestsAnswered)
            return;
        m_sandbox.reset();
        test::connaitreClientsInscrits(m_sandbox, *db::Database::open({database}));
    }

    // The database the runs of one command start from, copied for each run.
    QString prepare(const QString &name, Depart depart)
    {
        const QString path = test::demoDatabase(m_dir, name + u".fdb"_s).database;
        db::Database::open({path})->execute(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', "
                                            u"CLIENT_ID = 'client-id', CLIENT_SECRET = 'client-secret'"_s);
        if (depart == Depart::RequestsAnswered) {
            resetSandbox(path, Depart::Demo);
            const Run sent = run(path, {u"--yes"_s, u"requests"_s, u"send"_s, u"--all"_s});
            if (sent.exitCode != 0)
                qWarning("%s", qPrintable(sent.out));
            const auto sentRows = db::Database::open({path})->select(
                u"SELECT IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE STATUTDEMANDE = 10 AND "
                u"DATE_ENVOI_DEMANDE >= CURRENT_DATE ORDER BY NUMFACTURECLIENT"_s);
            const QStringList statuses = {u"70"_s, u"40"_s, u"30"_s};
            for (std::size_t i = 0; i < sentRows.size(); ++i)
                m_sandbox.advance(sentRows[i].text(u"IDDEMANDEPAIEMENT"_s), statuses.value(qsizetype(i) % 3));
        }
        return path;
    }

    QString copyOf(const QString &source, const QString &name)
    {
        const QString target = m_dir.filePath(name);
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return {};
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(test::cliProgram()));
        QVERIFY2(QFile::exists(killLibrary()), qPrintable(killLibrary()));
        QVERIFY(m_dir.isValid());
        m_sandbox.start();
        const QString demo = test::demoDatabase(m_dir, u"demo.fdb"_s).database;
        QCOMPARE(violations(demo), QStringList());
        // The pages of the transaction inventory: a commit writes the one holding its state.
        QStringList offsets;
        for (const db::Row &r : db::Database::open({demo})->select(
                 u"SELECT CAST(P.RDB$PAGE_NUMBER AS BIGINT) * M.MON$PAGE_SIZE AS DECALAGE "
                 u"FROM RDB$PAGES P CROSS JOIN MON$DATABASE M WHERE P.RDB$PAGE_TYPE = 3"_s))
            offsets << QString::number(r.bigint(u"DECALAGE"_s));
        QVERIFY(!offsets.isEmpty());
        m_commitOffsets = offsets.join(u',');
        QFile inscription(m_dir.filePath(u"inscription.txt"_s));
        QVERIFY(inscription.open(QIODevice::WriteOnly));
        inscription.write(test::inscriptionSantoni().toUtf8());
    }

    void killedWhileWriting_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Depart>("depart");
        QTest::addColumn<QString>("setup");              // run on the database first; may be empty
        QTest::addColumn<QByteArray>("exchange");        // the request the command waits on; empty: none
        QTest::addColumn<sandbox::Endpoint>("endpoint"); // the endpoint of that request
        // A query that finds the command's work after a run to the end: the kill points are worth
        // something only if the command really writes.
        QTest::addColumn<QString>("effect");

        const QByteArray registration = "/atp/v1/tiersPrestations/particulier";
        const QByteArray submission = "/atp/v1/tiersPrestations/demandePaiement";
        const QByteArray search = "/atp/v1/tiersPrestations/demandePaiement/rechercher";
        const auto Token = sandbox::Endpoint::Token; // unused when there is no exchange to wait on

        QTest::newRow("register")
            << QStringList{u"--yes"_s, u"register"_s, u"CL00010"_s, u"--from"_s,
                           m_dir.filePath(u"inscription.txt"_s)}
            << Depart::Demo << QString() << registration << sandbox::Endpoint::Registration
            << u"SELECT 1 FROM CLI_SAP WHERE CLI_CODE = 'CL00010' AND ID_CLIENT_URSSAF <> ''"_s;
        QTest::newRow("requests create")
            << QStringList{u"requests"_s, u"create"_s, u"CL00006"_s, u"--invoices"_s, u"FA-00135"_s}
            << Depart::Demo << QString() << QByteArray() << Token
            << u"SELECT 1 FROM SAP_DDE_PAIEMENT WHERE NUMFACTURECLIENT = 'FA-00135'"_s;
        // The stored amount no longer matches the invoice: the recomputation writes it again.
        QTest::newRow("requests recompute")
            << QStringList{u"requests"_s, u"recompute"_s, u"31"_s} << Depart::Demo
            << u"UPDATE SAP_DDE_PAIEMENT SET MNTFACTURETTC = 0.01 WHERE ID = 31"_s << QByteArray() << Token
            << u"SELECT 1 FROM SAP_DDE_PAIEMENT WHERE ID = 31 AND MNTFACTURETTC > 0.01"_s;
        QTest::newRow("requests send all")
            << QStringList{u"--yes"_s, u"requests"_s, u"send"_s, u"--all"_s} << Depart::Demo << QString()
            << submission << sandbox::Endpoint::Submission
            << u"SELECT 1 FROM SAP_DDE_PAIEMENT WHERE ID = 31 AND IDDEMANDEPAIEMENT <> ''"_s;
        QTest::newRow("requests delete")
            << QStringList{u"--yes"_s, u"requests"_s, u"delete"_s, u"31"_s} << Depart::Demo << QString()
            << QByteArray() << Token
            << u"SELECT 1 FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT WHERE ID = 31)"_s;
        QTest::newRow("planning change")
            << QStringList{kPlanningChange} << Depart::Demo << QString() << QByteArray() << Token
            << u"SELECT 1 FROM PLANNING WHERE CLI_CODE = 'CL00001' AND COALESCE(RECURRENCY, '') = '' "
               u"AND STARTTIME > CURRENT_TIMESTAMP"_s;
        // One request paid, one refused: an invoice marked paid, another cancelled by a credit note.
        QTest::newRow("follow-up")
            << QStringList{u"--yes"_s, u"follow-up"_s} << Depart::RequestsAnswered << QString() << search
            << sandbox::Endpoint::Search
            << u"SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM FACTDEV A WHERE A.DF_TYPE = 'AV') "
               u"AND EXISTS (SELECT 1 FROM SAP_DDE_PAIEMENT D JOIN FACTDEV F ON F.DF_NUM = "
               u"D.NUMFACTURECLIENT "
               u"AND F.DF_TYPE = 'FA' WHERE D.STATUTDEMANDE = 70 AND F.DF_REGLEE = 'T' "
               u"AND D.DATE_ENVOI_DEMANDE >= CURRENT_DATE)"_s;
    }

    void killedWhileWriting()
    {
        QFETCH(QStringList, args);
        QFETCH(Depart, depart);
        QFETCH(QString, setup);
        QFETCH(QByteArray, exchange);
        QFETCH(sandbox::Endpoint, endpoint);
        QFETCH(QString, effect);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString start = prepare(tag, depart);
        if (!setup.isEmpty())
            db::Database::open({start})->execute(setup);
        QCOMPARE(violations(start), QStringList());

        // To the end first: how many commits the command makes, and that it leaves the rules whole.
        const QString whole = copyOf(start, tag + u"-whole.fdb"_s);
        resetSandbox(start, depart);
        const Run complete = run(whole, args);
        QVERIFY2(!complete.killed && complete.commits > 0,
                 qPrintable(u"commits %1\n%2"_s.arg(complete.commits).arg(complete.out)));
        QCOMPARE(violations(whole), QStringList());
        QVERIFY2(!db::Database::open({whole})->select(effect).empty(), qPrintable(complete.out));

        int killed = 0;
        for (int commit = 1; commit <= complete.commits; ++commit) {
            const QString copy = copyOf(start, tag + u"-%1.fdb"_s.arg(commit));
            resetSandbox(start, depart);
            const Run cut = run(copy, args, commit);
            // The engine writes the transaction page on its own too (its last commit, a sweep), more or
            // less often from run to run and under load: a point the command ran past is then a run to
            // the end, which must have done its work like the first one.
            if (cut.killed) {
                ++killed;
            } else {
                QVERIFY2(cut.exitCode == 0 && !db::Database::open({copy})->select(effect).empty(),
                         qPrintable(
                             u"commit %1 of %2 was not reached and the run did not end well\n%3"_s.arg(commit)
                                 .arg(complete.commits)
                                 .arg(cut.out)));
            }
            const QStringList broken = violations(copy);
            QVERIFY2(broken.isEmpty(), qPrintable(u"killed before commit %1 of %2:\n%3"_s.arg(commit)
                                                      .arg(complete.commits)
                                                      .arg(broken.join(u'\n'))));
            QFile::remove(copy);
        }
        // Most points must be real kills, or the test would only be checking finished runs.
        QVERIFY2(killed * 2 > complete.commits,
                 qPrintable(u"only %1 of %2 points were kills"_s.arg(killed).arg(complete.commits)));

        if (!exchange.isEmpty()) {
            const QString copy = copyOf(start, tag + u"-exchange.fdb"_s);
            resetSandbox(start, depart);
            const Run cut = run(copy, args, 0, exchange, endpoint);
            QVERIFY2(cut.killed, qPrintable(cut.out));
            const QStringList broken = violations(copy);
            QVERIFY2(broken.isEmpty(),
                     qPrintable(u"killed while waiting for URSSAF:\n"_s + broken.join(u'\n')));
        }
    }

    // A bulk send whose answers come late, killed before each of its commits and while it waits for
    // URSSAF, then run again to the end: no invoice reaches URSSAF twice, and every invoice URSSAF
    // accepted carries its identifier.
    void sendAllKilledThenRunAgain()
    {
        const QStringList args{u"--yes"_s, u"requests"_s, u"send"_s, u"--all"_s};
        const QByteArray submission = "/atp/v1/tiersPrestations/demandePaiement";
        const QString start = prepare(u"send-again"_s, Depart::Demo);
        const QString whole = copyOf(start, u"send-again-whole.fdb"_s);
        resetSandbox(start, Depart::Demo);
        const Run complete = run(whole, args);
        QVERIFY2(!complete.killed && complete.commits > 0, qPrintable(complete.out));
        QVERIFY(!m_sandbox.accepted().empty());

        sandbox::Fault late;
        late.kind = sandbox::FaultKind::Slow;
        late.latencyMs = 200;
        late.count = 1000;
        int killed = 0;
        // 0: killed once URSSAF has the request, before its answer.
        for (int commit = 0; commit <= complete.commits; ++commit) {
            const QString copy = copyOf(start, u"send-again-%1.fdb"_s.arg(commit));
            resetSandbox(start, Depart::Demo);
            if (commit == 0) {
                const Run cut = run(copy, args, 0, submission, sandbox::Endpoint::Submission);
                QVERIFY2(cut.killed, qPrintable(cut.out));
                // URSSAF finishes recording what it received.
                QThread::msleep(kLatencyMs + 500);
            } else {
                m_sandbox.armFault(sandbox::Endpoint::Submission, late);
                killed += run(copy, args, commit).killed ? 1 : 0;
            }
            m_sandbox.armFault(sandbox::Endpoint::Submission, late);
            const Run again = run(copy, args);
            QVERIFY2(!again.killed, qPrintable(again.out));
            for (const auto &[num, n] : m_sandbox.submissionCounts())
                QVERIFY2(n == 1,
                         qPrintable(u"commit %1: %2 submitted %3 times\n%4"_s.arg(commit).arg(num).arg(n).arg(
                             again.out)));
            auto database = db::Database::open({copy});
            for (const auto &[id, num] : m_sandbox.accepted()) {
                const auto row = database->selectOne(
                    u"SELECT IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE NUMFACTURECLIENT = :N"_s,
                    {{u"N"_s, num}});
                QVERIFY2(row && row->text(u"IDDEMANDEPAIEMENT"_s) == id,
                         qPrintable(u"commit %1: %2 accepted as %3, stored as « %4 »\n%5"_s.arg(commit).arg(
                             num, id, row ? row->text(u"IDDEMANDEPAIEMENT"_s) : u"-"_s, again.out)));
            }
            database.reset();
            const QStringList broken = violations(copy);
            QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
            QFile::remove(copy);
        }
        QVERIFY2(killed * 2 > complete.commits,
                 qPrintable(u"only %1 of %2 points were kills"_s.arg(killed).arg(complete.commits)));
        qInfo("%d commits, %d kills", complete.commits, killed);
    }

    // The build is killed at moments spread over its usual length: at its path there is then either
    // nothing or the whole database, never a part of one; and what was left beside it goes with the
    // next build.
    void dbInitKilled()
    {
        const QString path = m_dir.filePath(u"init/base.fdb"_s);
        QElapsedTimer clock;
        clock.start();
        QProcess whole;
        whole.start(test::cliProgram(), {u"db"_s, u"init"_s, path, u"--reference"_s, u"small"_s});
        QVERIFY(whole.waitForFinished(120000));
        QCOMPARE(whole.exitCode(), 0);
        const qint64 length = clock.elapsed();
        const auto contents = [](const QString &file) {
            auto database = db::Database::open({file});
            QStringList counts;
            for (const db::Row &r : database->select(
                     u"SELECT TRIM(RDB$RELATION_NAME) AS NOM FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                     u"ORDER BY 1"_s)) {
                const QString table = r.text(u"NOM"_s);
                counts << table + u'=' +
                              database->select(u"SELECT COUNT(*) AS N FROM "_s + table).front().text(u"N"_s);
            }
            counts << u"procedures="_s +
                          database
                              ->select(
                                  u"SELECT COUNT(*) AS N FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0"_s)
                              .front()
                              .text(u"N"_s);
            return counts;
        };
        const QStringList expected = contents(path);
        QVERIFY(expected.size() > 20);
        QVERIFY(QFile::remove(path));

        constexpr int kPoints = 4;
        for (int i = 1; i <= kPoints; ++i) {
            const qint64 delay = length * i / (kPoints + 1);
            QProcess cli;
            cli.start(test::cliProgram(), {u"db"_s, u"init"_s, path, u"--reference"_s, u"small"_s});
            QVERIFY(cli.waitForStarted());
            if (!cli.waitForFinished(int(delay))) {
                cli.kill();
                QVERIFY(cli.waitForFinished());
            }
            if (QFile::exists(path)) {
                QCOMPARE(contents(path), expected);
                QVERIFY(QFile::remove(path));
            }
        }
        // The next build clears what the interrupted ones left beside the path.
        QProcess again;
        again.start(test::cliProgram(), {u"db"_s, u"init"_s, path, u"--reference"_s, u"small"_s});
        QVERIFY(again.waitForFinished(120000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden), QStringList{u"base.fdb"_s});
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && kPlanningChange == QLatin1StringView(argv[1]))
        return changePlanning(qEnvironmentVariable("VELORA_SAP_DATABASE"));
    TestCrashConsistency test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_CrashConsistency.moc"
