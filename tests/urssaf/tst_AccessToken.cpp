// The token request against the local sandbox: the exact request, and every kind of answer.
#include "base/Clock.h"
#include "sandbox/Sandbox.h"
#include "support/HostileAnswers.h"
#include "urssaf/DebitUrssaf.h"
#include "urssaf/JetonUrssaf.h"
#include "urssaf/UClasses.h"

#include <QSet>

#include <QTest>

using namespace velora;
using namespace velora::sandbox;

// Tests the token request against a local sandbox that accepts one client id and secret, with one
// curl client shared by every test function.
class TestAccessToken : public QObject
{
    Q_OBJECT

    Sandbox m_sandbox{SandboxOptions{"client-id-ok", "secret-ok"}};
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();

private slots:
    void initTestCase() { m_sandbox.start(); }
    // Each test function starts on a reset sandbox, which the single-request check of received()
    // relies on.
    void init() { m_sandbox.reset(); }

    void tokenRequestIsExactlyTheExpectedOne()
    {
        const QString token = accestoken(*m_http, m_sandbox.baseUrl(), "client-id-ok", "secret-ok");
        QVERIFY(!isTokenError(token));
        // A token must be the bare value, without the JSON string's quotes.
        QVERIFY(!token.contains('"'));
        const auto sent = m_sandbox.received();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].path, QByteArray("/api/oauth/v1/token"));
        QCOMPARE(sent[0].body, QByteArray("grant_type=client_credentials&scope=homeplus.tiersprestations"));
        // The Basic header is the base64 of "id:secret", here "client-id-ok:secret-ok".
        QCOMPARE(sent[0].header("Authorization"), "Basic " + QByteArray("client-id-ok:secret-ok").toBase64());
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(sent[0].header("Accept"),
                 QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
        QCOMPARE(sent[0].header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
    }

    void refusalsAndUnreadableAnswers_data()
    {
        // A fault of -1 leaves the sandbox answering normally, so the wrong secret alone brings
        // the 401. A 200 with an unreadable body is checked only up to the "Erreur : " prefix.
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong secret") << "wrong" << -1 << "Erreur code : 401 Unauthorized";
        QTest::newRow("forbidden") << "secret-ok" << int(FaultKind::Forbidden)
                                   << "Erreur code : 403 Forbidden";
        QTest::newRow("too many") << "secret-ok" << int(FaultKind::TooManyRequests)
                                  << "Erreur code : 429 Too Many Requests";
        QTest::newRow("server error")
            << "secret-ok" << int(FaultKind::ServerErrorJson) << "Erreur code : 500 Internal Server Error";
        QTest::newRow("200 with html") << "secret-ok" << int(FaultKind::HtmlBody) << "Erreur : ";
        QTest::newRow("200 empty") << "secret-ok" << int(FaultKind::EmptyBody) << "Erreur : ";
        QTest::newRow("200 truncated") << "secret-ok" << int(FaultKind::TruncatedJson) << "Erreur : ";
    }

    void refusalsAndUnreadableAnswers()
    {
        QFETCH(QString, secret);
        QFETCH(int, fault);
        QFETCH(QString, expected);
        if (fault >= 0)
            m_sandbox.armFault(Endpoint::Token, Fault{FaultKind(fault)});
        const QString result = accestoken(*m_http, m_sandbox.baseUrl(), "client-id-ok", secret);
        // Only the prefix is compared, and the whole result is printed when it fails.
        QVERIFY2(result.startsWith(expected), qPrintable(result));
        QVERIFY(isTokenError(result));
    }

    // HTTP/2 carries no reason phrase: the refusal still names its status in words.
    void statusTextWithoutReasonPhrase()
    {
        test::WithoutReasonPhrase http2;
        // The expected text is the same as over the normal client, reason phrase included.
        QCOMPARE(accestoken(http2, m_sandbox.baseUrl(), "client-id-ok", "wrong"),
                 QStringLiteral("Erreur code : 401 Unauthorized"));
    }

    // None of these is a token: the connection must not pass for working.
    void hostileTokens_data()
    {
        QTest::addColumn<QByteArray>("value");
        // One row per hostile identifier, named after it.
        for (const auto &[name, value] : test::hostileIdentifiers())
            QTest::newRow(qPrintable(name)) << value;
    }

    void hostileTokens()
    {
        QFETCH(QByteArray, value);
        // The value goes unquoted into the answer in place of the token, so a row can be any JSON
        // value or broken text.
        m_sandbox.armFault(Endpoint::Token,
                           Fault{FaultKind::RawBody, 1, 200, 0, 0,
                                 "{\"access_token\": " + value + ", \"token_type\": \"Bearer\"}"});
        const QString result = accestoken(*m_http, m_sandbox.baseUrl(), "client-id-ok", "secret-ok");
        // Only the first 80 characters are printed, since hostile values can be long.
        QVERIFY2(isTokenError(result), qPrintable(result.left(80)));
    }

    void plainWordsForARefusedToken_data()
    {
        QTest::addColumn<QString>("technical");
        QTest::addColumn<QString>("shown");
        QTest::newRow("401")
            << "Erreur code : 401 Unauthorized"
            << "Identifiants URSSAF refusés : vérifiez le client-id et le client-secret dans le "
               "paramétrage. Détail : Erreur code : 401 Unauthorized";
        QTest::newRow("429")
            << "Erreur code : 429 Too Many Requests"
            << "Le service d'authentification de l'URSSAF reçoit trop de demandes : réessayez "
               "dans quelques minutes. Détail : Erreur code : 429 Too Many Requests";
        QTest::newRow("503")
            << "Erreur code : 503 Service Unavailable"
            << "Le service d'authentification de l'URSSAF n'a pas délivré d'accès : réessayez "
               "plus tard ; si le problème persiste, contactez l'Urssaf. Détail : Erreur code : "
               "503 Service Unavailable";
    }

    void plainWordsForARefusedToken()
    {
        QFETCH(QString, technical);
        QFETCH(QString, shown);
        // The user's text ends with the technical detail after "Détail : ", as each row shows.
        QCOMPARE(messageErreurJeton(technical), shown);
    }

    // The process keeps a token until a minute before the lifetime the service announced; a refusal
    // is never kept.
    void reusedWhileValid_data()
    {
        QTest::addColumn<int>("lifetime");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("requests"); // token requests for three exchanges
        QTest::newRow("an hour: one token") << 3600 << "secret-ok" << 1;
        // A 61-second lifetime leaves one second of use, enough for three quick calls; 60 seconds
        // leaves none, so each call asks again.
        QTest::newRow("61 seconds: one token") << 61 << "secret-ok" << 1;
        QTest::newRow("a minute: renewed each time") << 60 << "secret-ok" << 3;
        QTest::newRow("refused: asked each time") << 3600 << "wrong" << 3;
    }

    void reusedWhileValid()
    {
        QFETCH(int, lifetime);
        QFETCH(QString, secret);
        QFETCH(int, requests);
        // A sandbox of its own, since the token lifetime is given when it is built.
        Sandbox sandbox{SandboxOptions{"client-id-ok", "secret-ok", 0, 0, lifetime}};
        sandbox.start();
        JetonsUrssaf jetons;
        // A real clock, so the three calls follow one another in real time.
        const Clock clock;
        QStringList tokens;
        for (int i = 0; i < 3; ++i)
            tokens << jetons.acces(*m_http, clock, sandbox.baseUrl(), "client-id-ok", secret);
        QCOMPARE(sandbox.tokenRequests(), requests);
        // Refusals all give the same error text, so a refused run has one distinct value however
        // many requests were made.
        QCOMPARE(QSet<QString>(tokens.begin(), tokens.end()).size(), secret == "wrong" ? 1 : requests);
        // Other credentials never get this token.
        if (secret != "wrong")
            QVERIFY(jetons.acces(*m_http, clock, sandbox.baseUrl(), "client-id-ok", "wrong") !=
                    tokens.last());
    }

    // The pace is kept on the clock of the exchanges: a fixed clock is moved by the waits, never slept
    // on, and a clock set back does not hold the run for the time it moved.
    void paceWaitsOnTheGivenClock()
    {
        RythmeUrssaf rythme;
        rythme.definirLimite(urssafpath::DemandePaiement, {2, 60000});
        const QDateTime debut(QDate(2024, 3, 5), QTime(10, 0));
        FixedClock clock(debut);
        for (int i = 0; i < 5; ++i)
            rythme.attendreTour(urssafpath::DemandePaiement, clock);
        // With the limit {2, 60000}, five turns leave the fixed clock two minutes on; the waits
        // move the clock instead of sleeping, so the test takes no real time.
        QCOMPARE(clock.now(), debut.addSecs(120));
        // Set back an hour: the calls counted "later" no longer hold the next ones.
        clock.set(debut.addSecs(-3600));
        rythme.attendreTour(urssafpath::DemandePaiement, clock);
        rythme.attendreTour(urssafpath::DemandePaiement, clock);
        // The two turns after the setback leave the clock where it was set, so no wait was
        // charged.
        QCOMPARE(clock.now(), debut.addSecs(-3600));
    }

    void transportFailureIsAnException()
    {
        // Started then stopped to obtain a URL on which nothing listens.
        Sandbox closed;
        closed.start();
        const QString url = closed.baseUrl();
        closed.stop();
        // A transport failure throws HttpTransportError instead of returning an "Erreur" text the
        // way a refusal does.
        QVERIFY_THROWS_EXCEPTION(HttpTransportError, accestoken(*m_http, url, "a", "b"));
        // Plain http is refused outside loopback before anything is sent.
        QVERIFY_THROWS_EXCEPTION(HttpTransportError, accestoken(*m_http, "http://api.urssaf.fr", "a", "b"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAccessToken)
#include "tst_AccessToken.moc"
