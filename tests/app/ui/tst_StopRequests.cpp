// The desktop program on a copy of the demo database, its main window shown: SIGTERM or SIGINT
// closes it as its close box does (it ended only on SIGKILL, the Firebird client having taken the
// signals), and a request during start-up abandons the start-up.
#include "support/DemoDatabase.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace Qt::StringLiterals;

// Starts the desktop program as a child process, waits until it reports its main window, then
// sends the data row's signal and requires a normal exit with code 0 within 20 seconds.
class TestStopRequests : public QObject
{
    Q_OBJECT

    QProcessEnvironment environment(const QTemporaryDir &dir, const QString &database) const
    {
        // Each insert below overrides the inherited system environment; HOME and XDG_CONFIG_HOME
        // point into the temporary directory, so the program's settings are written there and
        // vanish with it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, dir.path());
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        env.insert(u"VELORA_SAP_SETTINGS_SCOPE"_s, u"arret"_s);
        env.insert(u"VELORA_SAP_FOLDER"_s, dir.filePath(u"partage"_s));
        env.insert(u"VELORA_SAP_DATABASE"_s, database);
        // A loopback address, so no request made to this URL leaves the machine.
        env.insert(u"VELORA_SAP_PUBLISHER_URL"_s, u"http://127.0.0.1:9"_s);
        // The offscreen platform lets the window be created and shown without a display.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // The wait loop in closesLikeTheCloseBox looks for "main window shown" on standard output;
        // this variable is set so that line is expected.
        env.insert(u"VELORA_SAP_TELL_WHEN_SHOWN"_s, u"1"_s);
        return env;
    }

private slots:
    void closesLikeTheCloseBox_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void closesLikeTheCloseBox()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const auto params = velora::test::demoDatabase(dir);
        QProcess program;
        program.setProcessEnvironment(environment(dir, params.database));
        program.start(qEnvironmentVariable("VELORA_TEST_DESKTOP_PROGRAM"), QStringList{});
        QVERIFY(program.waitForStarted());
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // Reads output in slices of up to 500 ms until the marker appears, 60 s pass, or the
        // program stops running; a program that dies early ends the loop at once, and the QVERIFY2
        // below prints whatever it wrote.
        while (!out.contains("main window shown") && t.elapsed() < 60000 &&
               program.state() == QProcess::Running) {
            program.waitForReadyRead(500);
            out += program.readAllStandardOutput();
        }
        QVERIFY2(out.contains("main window shown"), out.constData());
        ::kill(pid_t(program.processId()), signal);
        const bool ended = program.waitForFinished(20000);
        // A program still running after 20 s is killed so that it does not outlive the test; the
        // check below still fails.
        if (!ended)
            program.kill();
        QVERIFY2(ended, "the program did not end on the stop request");
        // A process ended by the signal itself would report CrashExit, so NormalExit with code 0
        // shows the program closed itself.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStopRequests)
#include "tst_StopRequests.moc"
