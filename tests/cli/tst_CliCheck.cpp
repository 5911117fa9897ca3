// velora-sap-cli check, as a script runs it: the start-up checks, then the database summary.
#include "db/Database.h"
#include "support/CliProgram.h"
#include "support/DemoDatabase.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestCliCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void check_data()
    {
        QTest::addColumn<QString>("database"); // "demo", "empty" or a missing file
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("demo") << "demo" << 0 << "Entreprise : Douce Maison Services (SAP";
        QTest::newRow("missing file") << "absente.fdb" << 1 << "ERREUR: La base de données « ";
        QTest::newRow("not the host's database")
            << "empty" << 1 << "ERREUR: Table inconnue dans la base de données : ENTREPRISE.";
        QTest::newRow("in use by another program") << "in use" << 1 << "est utilisée par un autre programme";
    }

    void check()
    {
        QFETCH(QString, database);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QString path = m_dir.filePath(database);
        std::unique_ptr<db::Database> holder;
        if (database == "demo" || database == "in use")
            path = test::demoDatabase(m_dir).database;
        else if (database == "empty")
            db::Database::create({path});
        if (database == "in use")
            holder = db::Database::open({path}); // the embedded engine lets one program have it

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELORA_SAP_FOLDER", m_dir.filePath("partage"));
        env.insert("HOME", m_dir.path()); // no settings of the machine's user
        // The version check asks a closed loopback port: the check goes on without it.
        env.insert("VELORA_SAP_PUBLISHER_URL", "http://127.0.0.1:9");
        cli.setProcessEnvironment(env);
        // Global options may stand before the command.
        cli.start(test::cliProgram(), {"--database", path, "check"});
        QVERIFY(cli.waitForFinished(60000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY2(out.contains(expected), qPrintable(out));
        QCOMPARE(cli.exitCode(), exitCode);
        // Each message is one line, whatever the database said.
        if (exitCode != 0)
            for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
                QVERIFY2(QRegularExpression("^(ERREUR|INFO|QUESTION|LOG): ").match(line).hasMatch(),
                         qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestCliCheck)
#include "tst_CliCheck.moc"
