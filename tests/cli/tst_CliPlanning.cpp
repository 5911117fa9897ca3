// velora-sap-cli planning, run as a user would run it, on rules written straight into PLANNING:
// the occurrences of a period, and the week's PDF in the shared folder.
#include "db/Database.h"
#include "support/CliProgram.h"
#include "support/DemoDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestCliPlanning : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_database;

    struct Run
    {
        int code;
        QStringList out;
        QString err;
    };
    Run run(const QStringList &args, const QString &folder = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELORA_SAP_DATABASE", m_database);
        env.insert("VELORA_SAP_FOLDER", folder.isEmpty() ? m_dir.path() : folder);
        p.setProcessEnvironment(env);
        p.start(test::cliProgram(), QStringList{"planning"} + args);
        if (!p.waitForFinished(120000))
            return {-1, {}, {}};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(test::cliProgram()));
        const db::ConnectionParams params = test::demoDatabase(m_dir);
        m_database = params.database;
        auto db = db::Database::open(params);
        db->execute("DELETE FROM PLANNING");
        const auto ajouter = [&](const QString &key, const QString &debut, const QString &fin,
                                 const QString &regle) {
            db->execute("INSERT INTO PLANNING (KEY_FIELD, STARTTIME, ENDTIME, SUBJECT, RECURRENCY) "
                        "VALUES (:K, :D, :F, :S, :R)",
                        {{"K", key},
                         {"D", QDateTime::fromString(debut, "dd/MM/yyyy HH:mm")},
                         {"F", QDateTime::fromString(fin, "dd/MM/yyyy HH:mm")},
                         {"S", QString("RDV " + key)},
                         {"R", regle}});
        };
        ajouter("K1", "03/01/2030 14:00", "03/01/2030 15:30",
                "RRULE:FREQ=WEEKLY;BYDAY=TH#EXDATES:20300117T140000/20300117T153000");
        ajouter("K2", "15/01/2030 10:00", "15/01/2030 11:00", "RRULE:FREQ=MONTHLY;BYDAY=3TU");
        ajouter("K3", "08/01/2030 08:00", "08/01/2030 09:00", "");
        ajouter("K4", "31/12/2029 09:00", "31/12/2029 09:30", "RRULE:FREQ=WEEKLY;COUNT=2;BYDAY=MO");
        ajouter("K5", "06/01/2030 23:00", "07/01/2030 01:00", "");
    }

    void list_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("lignes");
        const QString entete = "DATE\tSTARTTIME\tENDTIME\tKEY_FIELD\tSUBJECT";
        QTest::newRow("three weeks") << QStringList{"list", "--from", "07/01/2030", "--to", "2030-01-27"} << 0
                                     << QStringList{entete,
                                                    "06/01/2030\t23:00\t01:00\tK5\tRDV K5",
                                                    "07/01/2030\t09:00\t09:30\tK4\tRDV K4",
                                                    "08/01/2030\t08:00\t09:00\tK3\tRDV K3",
                                                    "10/01/2030\t14:00\t15:30\tK1\tRDV K1",
                                                    "15/01/2030\t10:00\t11:00\tK2\tRDV K2",
                                                    "24/01/2030\t14:00\t15:30\tK1\tRDV K1"};
        QTest::newRow("one day") << QStringList{"list", "--from", "24/01/2030", "--to", "24/01/2030"} << 0
                                 << QStringList{entete, "24/01/2030\t14:00\t15:30\tK1\tRDV K1"};
        QTest::newRow("no end date") << QStringList{"list", "--from", "07/01/2030"} << 2 << QStringList();
        QTest::newRow("not a date") << QStringList{"list", "--from", "32/01/2030", "--to", "01/02/2030"} << 2
                                    << QStringList();
        QTest::newRow("period backwards")
            << QStringList{"list", "--from", "02/01/2030", "--to", "01/01/2030"} << 2 << QStringList();
        QTest::newRow("unknown action") << QStringList{"show"} << 2 << QStringList();
    }
    void list()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        QTEST(r.code, "code");
        QTEST(r.out, "lignes");
    }

    void exportPdf()
    {
        const Run r = run({"export", "--week", "09/01/2030"});
        QCOMPARE(r.code, 0);
        const QString chemin = QDir(m_dir.path()).filePath("Planning.pdf");
        QCOMPARE(r.out, QStringList{"PDF: " + QDir::toNativeSeparators(chemin)});
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        QVERIFY2(!pdftotext.isEmpty(), "poppler-utils missing: run scripts/setup-deps");
        QProcess texte;
        texte.start(pdftotext, {chemin, "-"});
        QVERIFY(texte.waitForFinished(60000));
        const QString lu = QString::fromUtf8(texte.readAllStandardOutput());
        QVERIFY2(lu.contains("RDV K1") && lu.contains("Du 07/01/2030 au 13/01/2030"), qPrintable(lu));

        const Run absent = run({"export"}, QDir(m_dir.path()).filePath("absent"));
        QCOMPARE(absent.code, 1);
        QVERIFY(absent.out.value(0).startsWith("ERREUR: Le dossier "));
    }
};

QTEST_GUILESS_MAIN(TestCliPlanning)
#include "tst_CliPlanning.moc"
