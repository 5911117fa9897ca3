// velora-sap-cli db init as a script runs it: a database appears at its path only once complete, and
// an existing one is replaced only when no program has it open.
#include "data/ScriptRunner.h"
#include "db/Database.h"
#include "support/CliProgram.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestCliDbInit : public QObject
{
    Q_OBJECT

    // A database holding one row that a rebuild would not have.
    static void marked(const QString &path)
    {
        auto db = db::Database::create({path});
        velora::runScript(*db, "CREATE TABLE MARQUE (X INTEGER);");
        db->execute("INSERT INTO MARQUE (X) VALUES (42)");
    }

    static bool stillMarked(const QString &path)
    {
        auto db = db::Database::open({path});
        return db->tableExists("MARQUE");
    }

private slots:
    // The program is killed at a chosen step of the build: nothing is left at the final path, and a
    // database being replaced stays as it was.
    void killedWhileBuilding_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("after the tables") << "schema/tables.sql" << false;
        QTest::newRow("after the communes") << "reference/full/10_sap_commune.sql" << false;
        QTest::newRow("replacing, after the procedures") << "schema/procedures.sql" << true;
    }

    void killedWhileBuilding()
    {
        QFETCH(QString, step);
        QFETCH(bool, replacing);
        QTemporaryDir dir;
        const QString path = dir.filePath("base.fdb");
        if (replacing)
            marked(path);
        QProcess cli;
        QStringList args{"db", "init", path, "--reference", "full"};
        if (replacing)
            args << "--force";
        cli.start(test::cliProgram(), args);
        QVERIFY(cli.waitForStarted());
        QString out;
        while (!out.contains(step)) {
            QVERIFY2(cli.state() == QProcess::Running || cli.bytesAvailable(), qPrintable(out));
            cli.waitForReadyRead(1000);
            out += QString::fromUtf8(cli.readAllStandardOutput());
            QVERIFY2(!out.contains("Base créée"), "the build ended before the chosen step");
        }
        cli.kill();
        QVERIFY(cli.waitForFinished());
        if (replacing)
            QVERIFY(stillMarked(path));
        else
            QVERIFY(!QFile::exists(path));
    }

    void replacesOnlyWhenClosed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("base.fdb");
        marked(path);
        {
            auto open = db::Database::open({path}); // another program's connection, for the child
            QProcess cli;
            cli.start(test::cliProgram(), {"db", "init", path, "--reference", "small", "--force"});
            QVERIFY(cli.waitForFinished(120000));
            const QString out = QString::fromUtf8(cli.readAllStandardOutput());
            QCOMPARE(cli.exitCode(), 1);
            QVERIFY2(out.contains("est ouverte par un autre programme"), qPrintable(out));
            QVERIFY(open->tableExists("MARQUE"));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"base.fdb"});

        QProcess cli;
        cli.start(test::cliProgram(), {"db", "init", path, "--reference", "small", "--force"});
        QVERIFY(cli.waitForFinished(120000));
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY(!stillMarked(path));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"base.fdb"});
    }
};

QTEST_GUILESS_MAIN(TestCliDbInit)
#include "tst_CliDbInit.moc"
