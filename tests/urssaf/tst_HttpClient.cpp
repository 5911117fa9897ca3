// The curl client against a real HTTP server on the loopback interface.
#include "urssaf/HttpClient.h"

#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {

// A cpp-httplib server on 127.0.0.1, on a port chosen by the system, for the lifetime of the object.
class LoopbackServer
{
public:
    // Public so initTestCase and refusedUrlSendsNothing can register handlers on it directly.
    httplib::Server server;

    void start()
    {
        // Port 0 semantics: the system picks a free port; a result of 0 or less fails the test,
        // and QVERIFY then returns from start().
        m_port = server.bind_to_any_port("127.0.0.1");
        QVERIFY(m_port > 0);
        // listen_after_bind blocks until stop(), hence its own thread.
        m_thread = std::thread([this] { server.listen_after_bind(); });
        // Polled so the first request cannot reach the port before the server accepts.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~LoopbackServer()
    {
        // stop() must come before join(), or listen_after_bind never returns and the join blocks
        // forever.
        server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    QString url(const char *path) const { return u"http://127.0.0.1:%1"_s.arg(m_port) + QLatin1String(path); }

private:
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Returns 201 and echoes the method, the Authorization and X-Custom headers and the body,
        // so the test sees exactly what the client sent.
        m_srv.server.Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
            res.status = 201;
            res.set_header("X-Method", req.method);
            res.set_header("X-Auth", req.get_header_value("Authorization"));
            res.set_header("X-Custom", req.get_header_value("X-Custom"));
            res.set_content(req.body, "application/json");
        });
        m_srv.server.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("absent", "text/plain");
        });
        m_srv.server.Get("/slow", [](const httplib::Request &, httplib::Response &res) {
            // 1500 ms is longer than the 300 ms time-out and the 1400 ms bound of
            // timeoutIsATransportError.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        // An answer without end, as a hostile server may send.
        m_srv.server.Get("/endless", [](const httplib::Request &, httplib::Response &res) {
            // Each call writes another 64 KiB of '[' and keeps going while the write succeeds, so
            // the answer never ends and only the client's size limit can stop it.
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink &sink) {
                static const std::string block(64 * 1024, '[');
                return sink.write(block.data(), block.size());
            });
        });
        m_srv.server.Get("/moved", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/missing", 302);
        });
        m_srv.server.Get("/away", [](const httplib::Request &req, httplib::Response &res) {
            // The target comes from the "to" query parameter, so each row of the redirect test
            // picks its own.
            res.set_redirect(
                req.has_param("to") ? req.get_param_value("to") : std::string("http://example.com/x"), 302);
        });
        // Answers once the test opens the gate (or after 10 s, saying so).
        m_srv.server.Get("/gate", [this](const httplib::Request &, httplib::Response &res) {
            // Waits until m_gateOpen or 10 s; the predicate also covers a gate opened before the
            // wait began and spurious wake-ups.
            std::unique_lock lock(m_gateMutex);
            const bool opened =
                m_gateChanged.wait_for(lock, std::chrono::seconds(10), [this] { return m_gateOpen; });
            res.set_content(opened ? "opened" : "gate never opened", "text/plain");
        });
        m_srv.start();
        m_client = makeCurlHttpClient();
    }

    // Each test starts with the gate shut, and cleanup opens it so a handler still waiting returns
    // and the server can stop.
    void init() { setGate(false); }
    void cleanup() { setGate(true); }

    // start() returns while the server still holds the answer; wait() then gets it, or stops it.
    void startedTransfers()
    {
        HttpRequest req;
        req.url = m_srv.url("/gate");
        // start() must return while the handler is still blocked on the shut gate; opening it
        // afterwards lets wait() receive "opened".
        std::unique_ptr<HttpPending> pending = m_client->start(req);
        setGate(true);
        QCOMPARE(pending->wait().body, QByteArray("opened"));

        setGate(false);
        // The stop flag is already set, so wait() must throw at once instead of waiting for the
        // shut gate.
        const std::atomic_bool stop{true};
        QVERIFY_THROWS_EXCEPTION(HttpTransferCancelled, m_client->start(req)->wait(&stop));

        // Given up without waiting: stopped, not waited for until the server answers.
        QElapsedTimer t;
        t.start();
        // Dropping the pending transfer must abort it; 5000 ms is well under the gate's 10 s, so a
        // drop that waited for the answer would fail.
        m_client->start(req).reset();
        QVERIFY(t.elapsed() < 5000);

        // A failure comes out of wait(), as send() would throw it.
        HttpRequest refused;
        refused.url = u"http://127.0.0.1:1/x"_s;
        QVERIFY_THROWS_EXCEPTION(HttpTransportError, m_client->start(refused)->wait());
    }

    void statusReasonHeadersAndBody()
    {
        HttpRequest req;
        req.method = "POST";
        req.url = m_srv.url("/echo");
        req.headers = {{"Content-Type", "application/json"}, {"X-Custom", "valeur"}};
        req.body = R"([{"idClient":"é"}])";
        req.user = u"client-id"_s;
        req.password = u"secret:à"_s;
        const HttpResponse r = m_client->send(req);
        QCOMPARE(r.status, 201);
        // The reason phrase comes from the server's status line, here 201.
        QCOMPARE(r.reasonPhrase, QByteArray("Created"));
        QCOMPARE(r.body, req.body);
        // Header lookup ignores case, and an absent header reads as empty.
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("X-METHOD"), QByteArray("POST"));
        QCOMPARE(r.header("X-Custom"), QByteArray("valeur"));
        QCOMPARE(r.header("X-Auth"), "Basic " + QByteArray("client-id:secret:à").toBase64());
        QVERIFY(r.header("X-Absent").isEmpty());
    }

    void errorStatusIsAnAnswer()
    {
        HttpRequest req;
        req.url = m_srv.url("/missing");
        const HttpResponse r = m_client->send(req);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.reasonPhrase, QByteArray("Not Found"));
        QCOMPARE(r.body, QByteArray("absent"));
    }

    void redirectsOnlyWhenAsked()
    {
        HttpRequest req;
        req.url = m_srv.url("/moved");
        // Redirects are not followed by default, so the 302 itself is the answer.
        QCOMPARE(m_client->send(req).status, 302);
        req.followRedirects = true;
        const HttpResponse r = m_client->send(req);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.body, QByteArray("absent"));
        // After following, the result is the final 404 of /missing, with no Location header left
        // from the 302.
        QCOMPARE(r.header("Location"), QByteArray());
    }

    void redirectToPlainHttpElsewhereIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("http elsewhere") << u"http://example.com/x"_s;
        QTest::newRow("local file") << u"file:///etc/passwd"_s;
        QTest::newRow("ftp") << u"ftp://127.0.0.1/x"_s;
        QTest::newRow("loopback-looking name") << u"http://127.0.0.1.evil.example/x"_s;
    }

    void redirectToPlainHttpElsewhereIsRefused()
    {
        QFETCH(QString, target);
        HttpRequest req;
        // The target is percent-encoded so its own ':' '/' and '?' stay inside the "to" parameter.
        req.url = m_srv.url("/away?to=") + QString::fromLatin1(QUrl::toPercentEncoding(target));
        req.followRedirects = true;
        try {
            m_client->send(req);
            QFAIL("redirect to a non-loopback http address was followed");
        } catch (const HttpTransportError &e) {
            QVERIFY2(e.message().startsWith(u"Adresse refusée"_s), qPrintable(e.message()));
        }
    }

    void timeoutIsATransportError()
    {
        HttpRequest req;
        req.url = m_srv.url("/slow");
        // 300 ms against the handler's 1500 ms sleep; the elapsed bound of 1400 ms proves the wait
        // ended at the time-out.
        req.timeoutMs = 300;
        QElapsedTimer t;
        t.start();
        try {
            m_client->send(req);
            QFAIL("no time-out");
        } catch (const HttpTransportError &e) {
            QVERIFY2(e.message().contains(u"n'a pas répondu"_s), qPrintable(e.message()));
            QVERIFY(e.message().contains(u"réessayez"_s));
            QVERIFY(e.requestSent()); // the server had the request when the wait ended
        }
        QVERIFY(t.elapsed() < 1400);
    }

    void answerPastTheLimitIsAbandonedWhileReceived()
    {
        HttpRequest req;
        req.url = m_srv.url("/endless");
        // A long time-out, so only the size limit can end the transfer.
        req.timeoutMs = 60000;
        try {
            m_client->send(req);
            QFAIL("an endless answer was read to its end");
        } catch (const HttpTransportError &e) {
            // The client must give up while the body is still arriving, with a message naming its
            // 4 Mo limit.
            QVERIFY2(e.message().contains(u"dépasse 4 Mo"_s), qPrintable(e.message()));
            QVERIFY(e.requestSent());
        }
    }

    void connectionRefusedIsATransportError()
    {
        // Nothing listens on port 1 (tcpmux) of a workstation: the connection is refused at once.
        HttpRequest req;
        req.url = u"http://127.0.0.1:1/x"_s;
        req.timeoutMs = 5000;
        try {
            m_client->send(req);
            QFAIL("no error");
        } catch (const HttpTransportError &e) {
            QVERIFY2(e.message().startsWith(u"Connexion impossible au serveur 127.0.0.1 : "_s),
                     qPrintable(e.message()));
            QVERIFY(e.message().endsWith(u"Vérifiez votre connexion Internet puis réessayez."_s));
            QVERIFY(!e.requestSent()); // nothing reached a server
        }
    }

    // https passes for any host; http only for loopback: 127/8, localhost in any case, and ::1;
    // names that merely begin like them, other schemes, a missing scheme and an empty URL are
    // refused.
    void urlPolicy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << u"https://api.urssaf.fr/atp/v1/tiersPrestations"_s << true;
        QTest::newRow("http loopback v4") << u"http://127.0.0.1:8080/x"_s << true;
        QTest::newRow("http 127/8") << u"http://127.12.0.3/x"_s << true;
        QTest::newRow("http localhost") << u"http://LOCALHOST:1/x"_s << true;
        QTest::newRow("http ::1") << u"http://[::1]:9/x"_s << true;
        QTest::newRow("http remote") << u"http://api.urssaf.fr/x"_s << false;
        QTest::newRow("http lan") << u"http://192.168.1.2/x"_s << false;
        QTest::newRow("loopback-looking name") << u"http://127.0.0.1.evil.example/x"_s << false;
        QTest::newRow("localhost subdomain") << u"http://localhost.evil.example/x"_s << false;
        QTest::newRow("ftp") << u"ftp://127.0.0.1/x"_s << false;
        QTest::newRow("no scheme") << u"api.urssaf.fr/x"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void urlPolicy()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isUrlAllowed(url), allowed);
    }

    void refusedUrlSendsNothing()
    {
        int hits = 0;
        // Registered on the running server; hits counts every request that reaches it.
        m_srv.server.Get("/count", [&hits](const httplib::Request &, httplib::Response &res) {
            ++hits;
            res.set_content("x", "text/plain");
        });
        HttpRequest req;
        // The loopback server, but reached through a name that is not loopback: refused before sending.
        req.url = u"http://api.urssaf.fr/count"_s;
        QVERIFY_THROWS_EXCEPTION(HttpTransportError, m_client->send(req));
        // Zero hits shows the refusal happened before any connection.
        QCOMPARE(hits, 0);
    }

private:
    // The flag changes under the mutex the gate handler waits with, and notify_all follows, so a
    // waiter sees the new value rather than missing it.
    void setGate(bool open)
    {
        {
            std::lock_guard lock(m_gateMutex);
            m_gateOpen = open;
        }
        m_gateChanged.notify_all();
    }

    // Members are destroyed in reverse order: m_client first, then m_srv stops and joins its
    // thread, and only then go the condition variable and mutex the gate handler uses.
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_gateOpen = false;
    LoopbackServer m_srv;
    std::unique_ptr<HttpClient> m_client;
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_HttpClient.moc"
