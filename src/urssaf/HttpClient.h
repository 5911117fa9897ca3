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

// The transfer itself failed (no connection, time-out, TLS, refused address): no HTTP answer.
class HttpTransportError : public Error
{
public:
    using Error::Error;
};

// The user stopped the transfer before its answer came (HttpRequest::annulation).
class HttpTransferCancelled : public HttpTransportError
{
public:
    using HttpTransportError::HttpTransportError;
};

class HttpClient
{
public:
    virtual ~HttpClient() = default;
    // Sends the request and returns whatever HTTP answer came back, whatever its status.
    // Throws HttpTransportError when no answer could be obtained.
    virtual HttpResponse send(const HttpRequest &request) = 0;
};

// Plain http:// is accepted only towards loopback addresses; anything else must be https://,
// with the peer's certificate verified.
bool isUrlAllowed(const QString &url);

std::unique_ptr<HttpClient> makeCurlHttpClient();

} // namespace velora
