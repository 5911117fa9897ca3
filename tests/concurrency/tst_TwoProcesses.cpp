// Two velora-sap-cli processes writing to one database at the same moment. The embedded engine opens
// a database file for one process at a time: the other must say so in French and change nothing.
// Through a server both work; either way no request is lost, and no invoice lands in two requests.
#include "db/Database.h"
#include "support/CliProgram.h"
#include "support/CliRunner.h"
#include "support/DemoDatabase.h"
#include "support/TestConnection.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;

namespace {

const QString kInUse = u"est utilisée par un autre programme"_s;
const QString kAlreadyAsked =
    u"ERREUR: Aucune facture pour votre client ne peut faire l'objet d'une demande"_s;
// The other one saved first, before this one typed the number.
const QString kAlreadyInRequest = u"ERREUR: Cette facture est déjà présente dans une demande de paiement"_s;
const QString kBeingChanged = u"Un autre poste modifie ces données en ce moment"_s;
const QString kTakenMeanwhile = u"vient d'être intégrée à une autre demande de paiement"_s;

} // namespace

class TestTwoProcesses : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Outcome
    {
        int exitCode = -1;
        QString out;
        QString id; // of the request created, from "DEMANDE: ID"
    };

    static Outcome finish(const test::CliRunner &runner, QProcess &cli)
    {
        const test::CliRun r = runner.finish(cli);
        Outcome o;
        if (!r.finished)
            return o;
        o.exitCode = r.exitCode;
        o.out = r.out + r.err;
        for (const QString &line : o.out.split(u'\n'))
            if (line.startsWith(u"DEMANDE: "_s))
                o.id = line.mid(9).trimmed();
        return o;
    }

private slots:
    void initTestCase() { QVERIFY(QFile::exists(test::cliProgram())); }

    void twoRequestsAtOnce_data()
    {
        QTest::addColumn<QStringList>("first");  // client, invoice
        QTest::addColumn<QStringList>("second"); // client, invoice
        QTest::newRow("two clients") << QStringList{u"CL00006"_s, u"FA-00135"_s}
                                     << QStringList{u"CL00001"_s, u"FA-00138"_s};
        QTest::newRow("one invoice twice")
            << QStringList{u"CL00006"_s, u"FA-00135"_s} << QStringList{u"CL00006"_s, u"FA-00135"_s};
    }

    void twoRequestsAtOnce()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        const bool sameInvoice = first == second;
        // A few rounds: the two processes meet at a different point of their work each time.
        for (int round = 0; round < 3; ++round) {
            const QString name =
                QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u"-%1.fdb"_s.arg(round);
            const db::ConnectionParams base = test::demoDatabase(m_dir, name);
            qint64 lastId = 0;
            {
                auto db = db::Database::open(base);
                lastId = db->selectOne(u"SELECT COALESCE(MAX(ID), 0) AS N FROM SAP_DDE_PAIEMENT"_s)
                             ->bigint(u"N"_s);
            }

            test::CliRunner runner;
            runner.isolate(m_dir.path()).set(u"VELORA_SAP_DATABASE"_s, base.database);
            QProcess a, b;
            runner.start(a, {u"requests"_s, u"create"_s, first[0], u"--invoices"_s, first[1]});
            runner.start(b, {u"requests"_s, u"create"_s, second[0], u"--invoices"_s, second[1]});
            const QList<Outcome> outcomes{finish(runner, a), finish(runner, b)};
            const QList<QStringList> asked{first, second};

            QMap<QString, QString> created; // request id -> invoice
            for (int i = 0; i < 2; ++i) {
                const Outcome &o = outcomes[i];
                if (o.exitCode == 0) {
                    QVERIFY2(!o.id.isEmpty(), qPrintable(o.out));
                    QVERIFY2(!created.contains(o.id), qPrintable(u"request %1 handed out twice"_s.arg(o.id)));
                    created.insert(o.id, asked[i][1]);
                    continue;
                }
                // Refused: in French, saying why, and nothing created.
                QVERIFY2(o.exitCode == 1, qPrintable(o.out));
                QVERIFY2(o.id.isEmpty(), qPrintable(o.out));
                const bool inUse = o.out.contains(kInUse);
                const bool lostTheRace =
                    sameInvoice && (o.out.contains(kAlreadyAsked) || o.out.contains(kAlreadyInRequest) ||
                                    o.out.contains(kBeingChanged) || o.out.contains(kTakenMeanwhile));
                QVERIFY2(inUse || lostTheRace, qPrintable(o.out));
                // A server lets both in; only the embedded engine turns the second one away.
                QVERIFY2(!(inUse && test::throughServer()), qPrintable(o.out));
            }
            QVERIFY2(!created.isEmpty(), qPrintable(outcomes[0].out + outcomes[1].out));
            if (test::throughServer() && !sameInvoice)
                QCOMPARE(created.size(), 2);

            // What the database holds: each request created with its invoice and its lines, nothing
            // else, and no invoice asked twice.
            auto db = db::Database::open(base);
            const auto rows =
                db->select(u"SELECT d.ID, d.NUMFACTURECLIENT, (SELECT COUNT(*) FROM "
                           u"SAP_DDE_PAIEMENT_DETAIL_2 l WHERE l.ID = d.ID AND l.ORDER_ID = "
                           u"d.ORDER_ID) AS LIGNES FROM SAP_DDE_PAIEMENT d WHERE d.ID > :LAST"_s,
                           {{u"LAST"_s, lastId}});
            QCOMPARE(rows.size(), size_t(created.size()));
            QSet<QString> invoices;
            for (const db::Row &r : rows) {
                const QString id = r.text(u"ID"_s);
                QVERIFY2(created.contains(id), qPrintable(u"request %1 nobody reported"_s.arg(id)));
                QCOMPARE(r.text(u"NUMFACTURECLIENT"_s), created.value(id));
                QVERIFY(r.integer(u"LIGNES"_s) > 0);
                invoices.insert(r.text(u"NUMFACTURECLIENT"_s));
            }
            QCOMPARE(invoices.size(), int(rows.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TestTwoProcesses)
#include "tst_TwoProcesses.moc"
