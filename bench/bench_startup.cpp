// Start-up against the publisher's server: the start-up checks as velora-sap-cli check runs them
// (database, shared folder, version check), timed when the server accepts the connection but never
// answers, when nothing listens on its port, and on the demo database otherwise; then the desktop
// program started offscreen on the demo until its main window is drawn, and its --tour.
//
//   cmake --build build --target bench_startup velora-sap velora-sap-cli && build/bench/bench_startup
#include <QCoreApplication>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Accepts every connection and never says a word, in a thread of its own.
class SilentServer : public QThread
{
public:
    quint16 port = 0;
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port = server.serverPort();
        QList<QTcpSocket *> kept;
        ready = true;
        while (!isInterruptionRequested()) {
            if (server.waitForNewConnection(50))
                while (QTcpSocket *s = server.nextPendingConnection())
                    kept << s;
        }
        qDeleteAll(kept);
    }
    std::atomic<bool> ready{false};
};

QString sibling(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

double run(const QString &program, const QStringList &args, const QProcessEnvironment &env,
           QString *output = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double e = double(t.nsecsElapsed()) / 1e6;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return e;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString cli = sibling(u"../src/velora-sap-cli"_s);
    const QString gui = sibling(u"../src/velora-sap"_s);
    const QString demo = dir.filePath(u"demo.fdb"_s);
    run(cli, {u"db"_s, u"init"_s, demo, u"--demo"_s, u"--reference"_s, u"small"_s},
        QProcessEnvironment::systemEnvironment());

    SilentServer silent;
    silent.start();
    while (!silent.ready)
        QThread::msleep(5);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, dir.path());
    env.insert(u"VELORA_SAP_FOLDER"_s, dir.filePath(u"partage"_s));
    env.insert(u"VELORA_SAP_DATABASE"_s, demo);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);

    const struct
    {
        QString what;
        QString url;
    } cases[] = {{u"server accepts, never answers"_s, u"http://127.0.0.1:%1"_s.arg(silent.port)},
                 {u"nothing listens on the port"_s, u"http://127.0.0.1:9"_s}};
    for (const auto &c : cases) {
        env.insert(u"VELORA_SAP_PUBLISHER_URL"_s, c.url);
        QString text;
        const double e = run(cli, {u"check"_s, u"--database"_s, demo}, env, &text);
        out << "start-up checks, " << c.what << ": " << QString::number(e, 'f', 0) << " ms\n";
    }
    env.insert(u"VELORA_SAP_PUBLISHER_URL"_s, u"http://127.0.0.1:9"_s);
    {
        // The desktop program as a user starts it, until its main window is drawn: it says so on its
        // standard output and leaves. Median of 3 launches.
        QProcessEnvironment montre = env;
        montre.insert(u"VELORA_SAP_EXIT_WHEN_SHOWN"_s, u"1"_s);
        std::vector<double> fois;
        QString interne;
        for (int i = 0; i < 3; ++i) {
            QProcess p;
            p.setProcessEnvironment(montre);
            QElapsedTimer t;
            t.start();
            p.start(gui, {});
            QByteArray lu;
            while (!lu.contains("main window shown") && p.waitForReadyRead(30000))
                lu += p.readAllStandardOutput();
            fois.push_back(double(t.nsecsElapsed()) / 1e6);
            p.waitForFinished(-1);
            interne = QString::fromUtf8(lu).trimmed();
            if (!lu.contains("main window shown"))
                qFatal("the main window was not shown: %s", p.readAllStandardError().constData());
        }
        std::sort(fois.begin(), fois.end());
        out << "desktop program on the demo, launch to main window drawn (median of 3): "
            << QString::number(fois[1], 'f', 0) << " ms (" << QString::number(fois.front(), 'f', 0) << "–"
            << QString::number(fois.back(), 'f', 0) << "); the program's own count from main(): " << interne
            << "\n";
    }
    const double tour = run(gui, {u"--tour"_s, dir.filePath(u"tour"_s)}, env);
    out << "desktop program, every window of the tour drawn and saved (upper bound of the main window's "
           "appearance): "
        << QString::number(tour, 'f', 0) << " ms\n";
    silent.requestInterruption();
    silent.wait();
    return 0;
}
