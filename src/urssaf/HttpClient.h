#pragma once
// A small synchronous HTTP client. Exchanges are written against this interface; the program uses
// CurlHttpClient, the tests the same one against the local sandbox.

#include "base/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <memory>

namespace velora {

struct HttpRequest
{
    QByteArray method = "GET";
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // HTTP basic authentication, when user is not empty.
    QString user;
    QString password;
    int timeoutMs = 30000;
    bool followRedirects = false;
    // An answer body growing past this is abandoned while it is received.
    qsizetype maxAnswerBytes = 4 * 1024 * 1024;
    // When set, the transfer stops soon after the flag turns true (HttpTransferCancelled). The flag
    // must outlive the call.
    const std::atomic_bool *annulation = nullptr;
};

struct HttpResponse
{
    int status = 0;          // 200, 401, …
    QByteArray reasonPhrase; // "OK", "Unauthorized", …
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

// The transfer itself failed (no connection, time-out, TLS, refused address, answer too large): no
// HTTP answer.
class HttpTransportError : public Error
{
public:
    // requestSent: the request left, at least in part, so the server may have acted on it; reason:
    // what went wrong in a few words ("délai de 60 secondes dépassé").
    explicit HttpTransportError(const QString &message, bool requestSent = false, const QString &reason = {})
        : Error(message), m_requestSent(requestSent), m_reason(reason)
    {
    }
    bool requestSent() const { return m_requestSent; }
    const QString &reason() const { return m_reason; }

private:
    bool m_requestSent;
    QString m_reason;
};

// The user stopped the transfer before its answer came (HttpRequest::annulation).
class HttpTransferCancelled : public HttpTransportError
{
public:
    using HttpTransportError::HttpTransportError;
};

// A request under way (HttpClient::start).
class HttpPending
{
public:
    virtual ~HttpPending() = default;
    // The answer, or what send() would have thrown. A flag turning true meanwhile stops the transfer
    // (HttpTransferCancelled); it must outlive the call. A request given up without wait() is stopped.
    virtual HttpResponse wait(const std::atomic_bool *annulation = nullptr) = 0;
};

class HttpClient
{
public:
    virtual ~HttpClient() = default;
    // Sends the request and returns whatever HTTP answer came back, whatever its status.
    // Throws HttpTransportError when no answer could be obtained.
    virtual HttpResponse send(const HttpRequest &request) = 0;
    // Sends the request while the caller goes on with other work (storing one answer while the next
    // one is on its way). A client that cannot do both at once sends it here, before returning.
    virtual std::unique_ptr<HttpPending> start(const HttpRequest &request);
};

// Plain http:// is accepted only towards loopback addresses; anything else must be https://,
// with the peer's certificate verified.
bool isUrlAllowed(const QString &url);

std::unique_ptr<HttpClient> makeCurlHttpClient();

// client.send(request) on a thread of its own: a start() for clients whose send() may run anywhere.
std::unique_ptr<HttpPending> startOnThread(HttpClient &client, const HttpRequest &request);

} // namespace velora
