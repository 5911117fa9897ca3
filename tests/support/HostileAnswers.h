#pragma once
// Values a broken or hostile server may send where an identifier or a token belongs. Each exchange's
// test puts them in its own answer shape and checks that none is ever taken for an identifier, that
// nothing crashes and that the user is told.

#include "urssaf/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace velora::test {

// Far deeper than any answer of the service, and deep enough to overflow a recursive walk.
inline QByteArray deeplyNested(int depth = 80000)
{
    return QByteArray(depth, '[') + "\"x\"" + QByteArray(depth, ']');
}

// (row name, JSON text of the value)
inline QList<QPair<QString, QByteArray>> hostileIdentifiers()
{
    return {
        {QStringLiteral("null"), "null"},
        {QStringLiteral("false"), "false"},
        {QStringLiteral("number"), "12345"},
        {QStringLiteral("object"), R"({"id":"6f1c2d4e"})"},
        {QStringLiteral("array"), R"(["6f1c2d4e"])"},
        {QStringLiteral("empty string"), R"("")"},
        {QStringLiteral("blank string"), R"("   ")"},
        {QStringLiteral("nested 80000 deep"), deeplyNested()},
    };
}

// The real client with the answers as HTTP/2 gives them, where the status line has no reason phrase
// (libcurl negotiates HTTP/2 over HTTPS; the sandbox speaks HTTP/1.1 only).
class WithoutReasonPhrase : public HttpClient
{
public:
    HttpResponse send(const HttpRequest &request) override
    {
        HttpResponse r = m_http->send(request);
        r.reasonPhrase.clear();
        return r;
    }

private:
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
};

// The real client with a short time-out, for a server that keeps the request and never answers.
class ShortTimeout : public HttpClient
{
public:
    explicit ShortTimeout(int timeoutMs) : m_timeoutMs(timeoutMs) {}
    HttpResponse send(const HttpRequest &request) override
    {
        HttpRequest r = request;
        r.timeoutMs = m_timeoutMs;
        return m_http->send(r);
    }

private:
    int m_timeoutMs;
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
};

} // namespace velora::test
