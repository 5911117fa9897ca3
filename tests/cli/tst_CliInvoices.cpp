// velora-sap-cli invoices eligible | check, run as a script would, on the demo database with a few
// invoices of its own.
#include "db/Database.h"
#include "invoices/FacturesFixture.h"
#include "support/CliProgram.h"
#include "support/DemoDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::test;

// Runs the invoices subcommands on the demo database plus two invoices added here. C-MAI has a
// line but no matching intervention, while C-JUIN has both.
class TestCliInvoices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set in initTestCase. commandes appends it to every run with --database, after the
    // subcommand's own arguments.
    QString m_database;

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(cliProgram()));
        m_database = demoDatabase(m_dir).database;
        auto db = db::Database::open({m_database});
        // Adds two invoices dated on the last day of May and of June 2024.
        ajouterFacture(*db, {"C-MAI", QDateTime(QDate(2024, 5, 31), QTime(0, 0))});
        ajouterFacture(*db, {"C-JUIN", QDateTime(QDate(2024, 6, 30), QTime(0, 0))});
        // The amounts are quantity times unit price: C-MAI is 2 × 28 = 56.00 and C-JUIN is 1.5 ×
        // 28 = 42.00, the values expected in the listing rows.
        ajouterLigne(*db, "C-MAI", {1, "MENAGE", 2, "T", 28});
        ajouterLigne(*db, "C-JUIN", {1, "MENAGE", 1.5, "T", 28});
        // Only C-JUIN gets an intervention, so checking C-MAI finds one error and checking C-JUIN
        // finds none.
        ajouterIntervention(*db, "C-JUIN", 1, "MENAGE", 1.5, QDateTime(QDate(2024, 6, 3), QTime(0, 0)));
    }

    void commandes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("expected"); // standard output, the log's path as LOG: *

        const QString entete = "DF_NUM\tDF_REF\tDF_DATE\tDF_MONTANT\tDF_VALIDE\tDF_REGLEE\tDF_DATE_REGLEE";
        const QString juin = "C-JUIN\tObjet C-JUIN\t30/06/2024\t42.00\tF\tF\t";
        const QString mai = "C-MAI\tObjet C-MAI\t31/05/2024\t56.00\tF\tF\t";
        // Both invoices fall within 2024 and are listed by number in descending order, so C-MAI
        // comes before C-JUIN.
        QTest::newRow("eligible") << QStringList{"eligible",   "CLX0001", "--from",
                                                 "01/01/2024", "--to",    "31/12/2024"}
                                  << 0 << QStringList{entete, mai, juin}; // by number, descending
        // The ISO dates end on 30/06, and that last day is included.
        QTest::newRow("eligible, ISO dates, last day")
            << QStringList{"eligible", "CLX0001", "--from", "2024-06-01", "--to", "2024-06-30"} << 0
            << QStringList{entete, juin};
        QTest::newRow("eligible, end before start")
            << QStringList{"eligible", "CLX0001", "--from", "01/07/2024", "--to", "30/06/2024"} << 1
            << QStringList{"ERREUR: La date de fin est antérieure à la date de début, veuillez vérifier "
                           "votre saisie"};
        // The engine would refuse it in English: the period's checks say it first.
        QTest::newRow("eligible, year 1")
            << QStringList{"eligible", "CLX0001", "--from", "01/01/0001"} << 1
            << QStringList{
                   "ERREUR: La date doit être comprise entre le 01/01/1900 et le 31/12/2100, veuillez "
                   "vérifier votre saisie"};
        // An unparsable date is a usage error: exit 2 with nothing on standard output, and "Usage"
        // on standard error.
        QTest::newRow("eligible, not a date")
            << QStringList{"eligible", "CLX0001", "--from", "31/02/2024"} << 2 << QStringList{};
        QTest::newRow("check, consistent")
            << QStringList{"check", "C-JUIN"} << 0
            << QStringList{"LOG: *", "INFO: Aucune erreur détectée pour la facture N° C-JUIN"};
        QTest::newRow("check, one error")
            << QStringList{"check", "C-MAI"} << 0
            << QStringList{"LOG: *",
                           "QUESTION: Contrôle terminé avec des erreurs [Visualiser/Fermer] -> Fermer"};
        QTest::newRow("check, unknown invoice")
            << QStringList{"check", "C-AUCUNE"} << 1
            << QStringList{"ERREUR: La facture N° C-AUCUNE n'existe pas : vérifiez son numéro."};
        QTest::newRow("check without number") << QStringList{"check"} << 2 << QStringList{};
    }

    void commandes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.path());
        env.insert("XDG_CONFIG_HOME", m_dir.path());
        env.insert("VELORA_SAP_FOLDER", m_dir.filePath("logs"));
        cli.setProcessEnvironment(env);
        // The --database option comes after the subcommand's arguments.
        cli.start(cliProgram(), QStringList{"invoices"} + args + QStringList{"--database", m_database});
        QVERIFY(cli.waitForFinished(60000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        // Uses QVERIFY2 so a failure shows both output streams.
        QVERIFY2(cli.exitCode() == exitCode, qPrintable(out + err));
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QString log;
        // A LOG line names a file whose name is built from digits that vary per run, so its path
        // is kept aside and the line is replaced with "LOG: *" before the comparison.
        for (QString &l : lines)
            if (l.startsWith("LOG: ")) {
                log = l.mid(5);
                l = "LOG: *";
            }
        QCOMPARE(lines, expected);
        if (exitCode == 2)
            QVERIFY(err.contains("Usage"));
        if (!log.isEmpty()) {
            // The log's file name must match this pattern and sit in the logs folder given by
            // VELORA_SAP_FOLDER.
            QVERIFY(QRegularExpression("^log_erreurs_SP-\\d{8}-\\d{4}[ \\d]\\d\\.log$")
                        .match(QFileInfo(log).fileName())
                        .hasMatch());
            QCOMPARE(QFileInfo(log).absolutePath(), QDir(m_dir.filePath("logs")).absolutePath());
            // Only check rows write a log, so args.at(1) is the invoice number here. The log's
            // last line gives the count: one error for C-MAI, none for C-JUIN.
            QVERIFY(lignesLog(log).last().startsWith(args.at(1) == "C-MAI" ? "1 erreur détectée"
                                                                           : "Aucune erreur détectée"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliInvoices)
#include "tst_CliInvoices.moc"
