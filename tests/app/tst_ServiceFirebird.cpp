// The start of the database service: what is asked of the service control manager, how long it is
// waited for, and what the user is told, against a scripted service control manager.
#include "app/ServiceFirebird.h"
#include "support/FakeServices.h"

#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

// Registers IssueService so it can serve as a QTest data column.
Q_DECLARE_METATYPE(velora::IssueService)

class TestServiceFirebird : public QObject
{
    Q_OBJECT

private slots:
    void demarrage_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<uint>("ouverture"); // error of OpenService
        QTest::addColumn<uint>("demarrage"); // error of StartService
        // Scripted answers to successive status queries; as the rows show, the fields read
        // state/check point/wait hint/exit code, with 1 stopped, 2 starting and 4 running.
        QTest::addColumn<QStringList>("statuts");
        QTest::addColumn<int>("interrogationEnErreur"); // that query fails with error 6
        // Longest total wait, in milliseconds, before giving up.
        QTest::addColumn<int>("maximum");
        QTest::addColumn<IssueService>("issue");
        QTest::addColumn<uint>("erreur");
        QTest::addColumn<int>("demarrages");
        // Each pause asked of the fake, in milliseconds, in order.
        QTest::addColumn<QList<int>>("sommeils");
        QTest::addColumn<QString>("dit"); // part of the message; empty: nothing to say

        using I = IssueService;
        const QStringList arrete{u"1"_s};
        const QList<int> aucun;
        // Without a service control manager nothing is opened, started or waited for, and nothing
        // is said.
        QTest::newRow("no service control manager")
            << false << 0u << 0u << arrete << 0 << 30000 << I::NonApplicable << 0u << 0 << aucun << QString();
        QTest::newRow("already running") << true << 0u << 0u << QStringList{u"4"_s} << 0 << 30000
                                         << I::DejaEnMarche << 0u << 0 << aucun << QString();
        QTest::newRow("not installed")
            << true << 1060u << 0u << arrete << 0 << 30000 << I::NonInstalle << 1060u << 0 << aucun
            << u"n'est pas installé sur cet ordinateur : "
               u"installez Firebird 3"_s;
        QTest::newRow("marked for deletion") << true << 1072u << 0u << arrete << 0 << 30000 << I::NonInstalle
                                             << 1072u << 0 << aucun << u"installez Firebird 3"_s;
        QTest::newRow("service control manager refused")
            << true << 5u << 0u << arrete << 0 << 30000 << I::AccesRefuse << 5u << 0 << aucun
            << u"lancez Velora SAP en tant qu'administrateur"_s;
        // Here OpenService succeeds and StartService is refused: one start was tried, and the
        // message points to the administrator starting the service rather than to running as
        // administrator.
        QTest::newRow("stopped, no right to start it")
            << true << 0u << 5u << arrete << 0 << 30000 << I::AccesRefuse << 5u << 1 << aucun
            << u"ou demandez à l'administrateur de l'ordinateur de démarrer ce service"_s;
        QTest::newRow("disabled") << true << 0u << 1058u << arrete << 0 << 30000 << I::Desactive << 1058u << 1
                                  << aucun << u"est désactivé"_s;
        // A start refused because the service already runs still counts as running, with its error
        // kept in erreur and nothing said.
        QTest::newRow("started by another meanwhile") << true << 0u << 1056u << arrete << 0 << 30000
                                                      << I::DejaEnMarche << 1056u << 1 << aucun << QString();
        // Each pause is the wait hint capped at one second: the hint of 2000 gives 1000, the hint
        // of 300 gives 300.
        QTest::newRow("started: the wait hint, at most a second")
            << true << 0u << 0u << QStringList{u"1"_s, u"2/0/2000"_s, u"2/1/300"_s, u"4"_s} << 0 << 30000
            << I::Demarre << 0u << 1 << QList<int>{1000, 300} << u"a été démarré"_s;
        // A zero hint gives a pause of 100 ms.
        QTest::newRow("no wait hint: a tenth of a second")
            << true << 0u << 0u << QStringList{u"1"_s, u"2/0/0"_s, u"4"_s} << 0 << 30000 << I::Demarre << 0u
            << 1 << QList<int>{100} << u"a été démarré"_s;
        // A service still reported stopped right after StartService is waited for like a starting
        // one rather than taken as failed.
        QTest::newRow("still stopped just after the start")
            << true << 0u << 0u << QStringList{u"1"_s, u"1"_s, u"4"_s} << 0 << 30000 << I::Demarre << 0u << 1
            << QList<int>{100} << u"a été démarré"_s;
        QTest::newRow("still stopped, never started, just after the start")
            << true << 0u << 0u << QStringList{u"1/0/0/1077"_s, u"1/0/0/1077"_s, u"4"_s} << 0 << 30000
            << I::Demarre << 0u << 1 << QList<int>{100} << u"a été démarré"_s;
        // Falling back to stopped after starting ends in Echec carrying the reported exit code,
        // 1067 here, which the message quotes.
        QTest::newRow("stops again: its exit code")
            << true << 0u << 0u << QStringList{u"1"_s, u"2/0/500"_s, u"1/0/0/1067"_s} << 0 << 30000
            << I::Echec << 1067u << 1 << QList<int>{500} << u"(erreur Windows 1067)"_s;
        // Found already starting, the service is not started again (no start call) but is waited
        // for until it runs.
        QTest::newRow("starting by another: only waited for")
            << true << 0u << 0u << QStringList{u"2/0/500"_s, u"4"_s} << 0 << 30000 << I::DejaEnMarche << 0u
            << 0 << QList<int>{500} << QString();
        // The first query comes before the start, the second returns the pending state and a 500
        // ms pause, the third fails; that failure's error 6 becomes the result.
        QTest::newRow("query fails during the wait")
            << true << 0u << 0u << QStringList{u"1"_s, u"2/0/500"_s} << 3 << 30000 << I::Echec << 6u << 1
            << QList<int>{500} << u"(erreur Windows 6)"_s;
        // A check point lower than the previous one ends the wait at once as a timeout, after a
        // single pause.
        QTest::newRow("check point goes down")
            << true << 0u << 0u << QStringList{u"1"_s, u"2/5/500"_s, u"2/3/500"_s} << 0 << 30000
            << I::DelaiDepasse << 0u << 1 << QList<int>{500} << u"n'a pas fini de démarrer"_s;
        // With a 5500 ms limit and 1000 ms hints, five full pauses and a final one of 500 ms fill
        // the limit exactly; the last pause is trimmed to what remains.
        QTest::newRow("never runs: bounded wait")
            << true << 0u << 0u << QStringList{u"1"_s, u"2/0/1000"_s} << 0 << 5500 << I::DelaiDepasse << 0u
            << 1 << QList<int>{1000, 1000, 1000, 1000, 1000, 500} << u"après 5 secondes"_s;
    }

    void demarrage()
    {
        QFETCH(bool, present);
        QFETCH(uint, ouverture);
        QFETCH(uint, demarrage);
        QFETCH(QStringList, statuts);
        QFETCH(int, interrogationEnErreur);
        QFETCH(int, maximum);
        QFETCH(IssueService, issue);
        QFETCH(uint, erreur);
        QFETCH(int, demarrages);
        QFETCH(QList<int>, sommeils);
        QFETCH(QString, dit);

        test::FakeServices api;
        api.present = present;
        api.erreurOuverture = ouverture;
        api.erreurDemarrage = demarrage;
        api.statuts = statuts;
        api.interrogationEnErreur = interrogationEnErreur;
        api.erreurInterrogation = 6;
        // Every progress report as (time waited so far, limit), in call order.
        QList<std::pair<int, int>> progression;
        // kServiceFirebird names the service that api.service must receive,
        // FirebirdServerDefaultInstance.
        const ResultatService r = demarrerService(
            api, QString(), QLatin1String(kServiceFirebird),
            [&](int attendu, int max) {
                progression.append({attendu, max});
            },
            maximum);

        QCOMPARE(r.issue, issue);
        QCOMPARE(r.erreur, erreur);
        QCOMPARE(api.demarrages, demarrages);
        QCOMPARE(api.sommeils, sommeils);
        QCOMPARE(api.fermetures, api.ouvertures); // every handle opened is closed
        if (present) {
            QCOMPARE(api.machine, QString()); // this machine
            QCOMPARE(api.service, u"FirebirdServerDefaultInstance"_s);
        }
        // Progress from the start on, each step once, ending at the time waited.
        if (sommeils.isEmpty()) {
            QVERIFY(progression.isEmpty());
        } else {
            // One report before the first pause and one after each, so six pauses give seven
            // reports, the last carrying the total time slept.
            QCOMPARE(progression.size(), sommeils.size() + 1);
            QCOMPARE(progression.first(), std::make_pair(0, maximum));
            QCOMPARE(progression.last(), std::make_pair(api.attendu(), maximum));
        }
        // enMarche is true exactly for Demarre and DejaEnMarche, whatever error code the result
        // also carries.
        QCOMPARE(r.enMarche(), issue == IssueService::Demarre || issue == IssueService::DejaEnMarche);
        if (dit.isEmpty()) {
            // Rows with an empty expected text, such as NonApplicable or DejaEnMarche, expect no
            // message at all.
            QVERIFY2(r.message().isEmpty(), qPrintable(r.message()));
        } else {
            QVERIFY2(r.message().startsWith(u"Le service Firebird « FirebirdServerDefaultInstance »"_s),
                     qPrintable(r.message()));
            QVERIFY2(r.message().contains(dit), qPrintable(r.message()));
        }
    }

    void serveurLocal_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("local");
        QTest::newRow("localhost") << u"localhost:C:\\DATA\\KORAL.GDB"_s << true;
        QTest::newRow("LOCALHOST with a port") << u"LOCALHOST/3050:C:\\DATA\\KORAL.GDB"_s << true;
        QTest::newRow("loopback address") << u"127.0.0.1:/srv/k.fdb"_s << true;
        QTest::newRow("another server") << u"serveur:D:\\KORAL.GDB"_s << false;
        QTest::newRow("drive letter") << u"C:\\DATA\\KORAL.GDB"_s << false;
        QTest::newRow("file") << u"/srv/k.fdb"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void serveurLocal()
    {
        QFETCH(QString, database);
        QFETCH(bool, local);
        QCOMPARE(passeParServeurLocal(database), local);
    }
};

QTEST_GUILESS_MAIN(TestServiceFirebird)
#include "tst_ServiceFirebird.moc"
