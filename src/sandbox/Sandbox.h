#pragma once
// A local stand-in for the URSSAF "API Tiers de prestation", served over HTTP on 127.0.0.1 for the
// demo and the tests: the token, registration, submission and search endpoints with the service's
// answer shapes and checks, payment request statuses that move forward on a clock the caller
// controls, and faults armed for the next calls of an endpoint.
//
// Administration endpoints (no authentication; JSON bodies, all members optional):
//   POST /sandbox/reset                       forget every client, request, token and fault
//   POST /sandbox/advance {"id", "status", "seconds"}
//        "seconds": move the clock forward (statuses then follow their schedule);
//        otherwise move one request ("id") or all of them one step forward, or to "status"
//        ("20", "30", "50", "70", or "40" refusal / "110" cancellation)
//   POST /sandbox/fault {"endpoint", "kind", "count", "status", "latencyMs", "retryAfter"}
//        endpoint: token | particulier | demandePaiement | rechercher
//        kind: 429 | 401 | 403 | 500-json | 500-text | empty | html | truncated | slow | raw | reset
//        ("raw": the text of "body" is the answer, with "status")
//   POST /sandbox/clients {"idClient"}        make a client known to the submission endpoint
//   POST /sandbox/expire-tokens               every token handed out stops being accepted
//   POST /sandbox/limit {"endpoint", "calls", "windowMs"}  at most `calls` per window, then 429
//   GET  /sandbox/state                       clock, clients, requests with their statuses, and
//                                             "soumissions": how many times each invoice was submitted

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <map>
#include <utility>
#include <vector>

#include <memory>

namespace velora::sandbox {

enum class Endpoint { Token, Registration, Submission, Search };

enum class FaultKind {
    TooManyRequests, // 429 with a Retry-After header
    Unauthorized,    // 401
    Forbidden,       // 403
    ServerErrorJson, // 500 with the service's ERREUR_TECHNIQUE object
    ServerErrorText, // 500 with a plain text body
    EmptyBody,       // `status` (200 by default) and nothing in the body
    HtmlBody,        // `status` (200 by default) and an HTML page, as a proxy sends
    TruncatedJson,   // the request is processed, but its answer is cut in the middle
    Slow,            // the request is processed and answered after latencyMs
    RawBody,         // `status` (200 by default) and `body` exactly as given: any answer a test needs
    Reset,           // the request is processed, then the connection is dropped without an answer
};

struct Fault
{
    FaultKind kind = FaultKind::ServerErrorJson;
    int count = 1;             // the next `count` calls of the endpoint
    int status = 0;            // EmptyBody and HtmlBody only; 0 means 200
    int latencyMs = 2000;      // Slow only
    int retryAfterSeconds = 1; // TooManyRequests only
    QByteArray body;           // RawBody only
};

// A request as the sandbox received it, for tests that compare the exact bytes sent.
struct ReceivedRequest
{
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

struct SandboxOptions
{
    // Credentials accepted by the token endpoint; when empty, any non-empty pair is accepted.
    QString clientId;
    QString clientSecret;
    int latencyMs = 0; // added to every answer
    quint16 port = 0;  // 0: a free port chosen by the system
    // Lifetime of the tokens handed out, as "expires_in" announces it.
    int tokenLifetimeSecs = 3600;
};

// The service's limit on one endpoint: at most `calls` per `windowMs` of the sandbox's clock;
// beyond, 429 with a Retry-After saying when the oldest call leaves the window.
struct RateLimit
{
    int calls = 0; // 0: no limit
    qint64 windowMs = 60000;
};

class Sandbox
{
public:
    explicit Sandbox(SandboxOptions options = {});
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    // Binds 127.0.0.1 and serves on a thread of its own; throws velora::Error when the port is taken.
    void start();
    void stop();
    bool isRunning() const;
    quint16 port() const;
    QString baseUrl() const; // http://127.0.0.1:PORT

    void reset();
    void armFault(Endpoint endpoint, const Fault &fault);
    // Limits the calls of a service endpoint (not the token one); kept across reset().
    void setRateLimit(Endpoint endpoint, const RateLimit &limit);
    // Answers refused with 429 by the limit since start or the last reset.
    int rateLimited() const;

    // Every token handed out so far stops being accepted (401), as when one expires.
    void expireTokens();
    // Token requests answered (any outcome) since start or the last reset.
    int tokenRequests() const;

    // The sandbox's clock: the real time moved by advanceClock, or frozen by setNow.
    QDateTime now() const;
    void setNow(const QDateTime &at);
    void advanceClock(qint64 seconds);

    // Makes a client known to the submission endpoint (a new identifier when empty); returns it.
    QString addClient(const QString &idClient = {});
    // Moves one request (or all when id is empty) a step forward or to `status`; returns how many
    // requests changed, -1 when the identifier or the status is unknown.
    int advance(const QString &idDemandePaiement = {}, const QString &status = {});
    QString statusOf(const QString &idDemandePaiement) const; // "10", "70", … or empty

    // How many submission bodies carried invoice `numFacture` (accepted or not) since the last reset.
    int submissions(const QString &numFacture) const;
    // The same for every invoice submitted.
    std::map<QString, int> submissionCounts() const;
    // Every request accepted since the last reset: its identifier and invoice number.
    std::vector<std::pair<QString, QString>> accepted() const;

    // Every request served since start or the last reset, administration calls excepted.
    std::vector<ReceivedRequest> received() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velora::sandbox
