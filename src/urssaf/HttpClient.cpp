/*
 * Sends HTTP requests through libcurl for the HttpClient interface and turns every failed transfer
 * into an HttpTransportError with a French message for the user. CurlHttpClient::send follows
 * redirects itself, one hop at a time. Each hop goes through sendOnce, which rechecks the address,
 * builds a fresh curl handle and fills a Transfer through the header and body callbacks. All hops
 * share the request's time budget. start() has two forms: the base one sends at once through
 * HttpDone, while CurlHttpClient hands the transfer to HttpOnThread, which swaps the request's
 * cancel flag for its own so that the caller's flag, wait()'s flag or the object's destruction all
 * stop it.
 */
#include "urssaf/HttpClient.h"

#include <QElapsedTimer>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <future>
#include <mutex>

using namespace Qt::StringLiterals;

namespace velora {

// Header names are matched without regard to case, and the first match wins. A missing header and
// one with an empty value both give an empty array, and send() treats either as a redirect without
// Location.
QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

namespace {

// The answer of a request sent before start() returned.
class HttpDone : public HttpPending
{
public:
    // The request is sent here, before start() returns. A thrown error is kept so that wait()
    // rethrows it instead of start(), which puts failures at the same point as with HttpOnThread.
    HttpDone(HttpClient &client, const HttpRequest &request)
    {
        try {
            m_answer = client.send(request);
        } catch (...) {
            m_error = std::current_exception();
        }
    }
    // The cancel flag is ignored because the transfer already ended in the constructor; the answer
    // is moved out rather than copied.
    HttpResponse wait(const std::atomic_bool *) override
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(m_answer);
    }

private:
    HttpResponse m_answer;
    std::exception_ptr m_error;
};

// A transfer on a thread of its own. It stops when this object's flag turns true: when the flag of
// the request or of wait() does, or when the transfer is given up.
class HttpOnThread : public HttpPending
{
public:
    // The thread works on its own copy of the request, whose flag points at m_stop; the caller's
    // flag is kept in m_asked. Only wait() and the destructor turn m_stop on, so the thread reads
    // a flag that lives as long as this object. The client is captured by reference and must
    // outlive the transfer.
    HttpOnThread(HttpClient &client, HttpRequest request) : m_asked(request.annulation)
    {
        request.annulation = &m_stop;
        m_answer = std::async(std::launch::async,
                              [&client, copy = std::move(request)] { return client.send(copy); });
    }
    // Setting m_stop makes onProgress end a transfer that is still running. Waiting for the thread
    // is needed because it reads m_stop, a member that is about to be destroyed.
    ~HttpOnThread() override
    {
        m_stop = true;
        if (m_answer.valid())
            m_answer.wait(); // the thread reads m_stop
    }
    // With no flag to watch, this blocks on the future. Otherwise it polls every 2 ms, turns
    // either flag into m_stop, and keeps waiting until the thread has ended. The transfer then
    // ends in HttpTransferCancelled unless its answer was already complete, and get() rethrows
    // that like any other error of send().
    HttpResponse wait(const std::atomic_bool *annulation) override
    {
        if (annulation || m_asked)
            while (m_answer.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
                if ((annulation && annulation->load()) || (m_asked && m_asked->load()))
                    m_stop = true;
        return m_answer.get();
    }

private:
    const std::atomic_bool *m_asked;
    std::atomic_bool m_stop{false};
    std::future<HttpResponse> m_answer;
};

bool isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    if (h == "localhost"_L1 || h == "::1"_L1)
        return true;
    // 127.0.0.0/8, written as four decimal parts only: "127.1" or "127.0.0.1.example.com" are not.
    const QStringList parts = h.split(u'.');
    if (parts.size() != 4 || parts.first() != "127"_L1)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255 || p.isEmpty() || p.size() > 3 || !p.front().isDigit())
            return false;
    }
    return true;
}

// Used in messages for the user: when QUrl finds no host in a URL, the URL's first 80 characters
// are shown instead.
QString hostOf(const QString &url)
{
    const QUrl u(url);
    return u.host().isEmpty() ? url.left(80) : u.host();
}

} // namespace

bool isUrlAllowed(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == "https"_L1)
        return true;
    return scheme == "http"_L1 && isLoopbackHost(u.host());
}

namespace {

// The state both callbacks fill during one curl_easy_perform. response collects the status line,
// headers and body, and tooLarge lets sendOnce tell a size refusal from other write failures.
struct Transfer
{
    HttpResponse response;
    bool inHeaders = true;
    qsizetype maxBody = 0;
    bool tooLarge = false;
};

// Returning 0 instead of the byte count makes libcurl end the transfer with a write error.
// Example: with maxBody at 4 MiB and 4,190,000 bytes held, a 16,384-byte chunk would pass
// 4,194,304, so it is refused. A body of exactly maxBody is kept.
size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qsizetype n = qsizetype(size * count);
    if (t->response.body.size() + n > t->maxBody) {
        // Stopped here rather than after the whole answer has been read into memory.
        t->tooLarge = true;
        return 0;
    }
    t->response.body.append(data, n);
    return size * count;
}

// Called once per header line, the status line included. Example: "HTTP/1.1 404 Not Found" gives
// sp1 = 8 and sp2 = 12, so status 404 and reason "Not Found". "HTTP/2 200" has no second space, so
// the status runs to the end and no reason is set. Lines without a colon, such as the blank line
// that ends the headers, are skipped.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line: an interim answer (100 Continue) or a redirect hop came before.
        t->response = HttpResponse{};
        const int sp1 = line.indexOf(' ');
        const int sp2 = sp1 < 0 ? -1 : line.indexOf(' ', sp1 + 1);
        if (sp1 > 0) {
            t->response.status = line.mid(sp1 + 1, sp2 < 0 ? -1 : sp2 - sp1 - 1).toInt();
            if (sp2 > 0)
                t->response.reasonPhrase = line.mid(sp2 + 1).trimmed();
        }
    } else if (const int colon = line.indexOf(':'); colon > 0) {
        t->response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

// Asked by libcurl about once a second and at every chunk: a non-zero answer ends the transfer
// with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // The flag is the request's annulation, passed by sendOnce as XFERINFODATA; it is loaded
    // atomically because another thread sets it.
    return static_cast<const std::atomic_bool *>(user)->load() ? 1 : 0;
}

// Deleters that let unique_ptr free the curl handle and the header list on every way out of
// sendOnce, throws included.
struct CurlDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

bool sameOrigin(const QString &a, const QString &b)
{
    const QUrl ua(a), ub(b);
    return ua.scheme().compare(ub.scheme(), Qt::CaseInsensitive) == 0 &&
           ua.host().compare(ub.host(), Qt::CaseInsensitive) == 0 &&
           ua.port(ua.scheme() == "https"_L1 ? 443 : 80) == ub.port(ub.scheme() == "https"_L1 ? 443 : 80);
}

QString refusedMessage(const QString &url)
{
    return u"Adresse refusée : « %1 ». Seules les adresses https:// sont acceptées (http:// uniquement "
           u"vers cet ordinateur). Corrigez l'adresse dans les paramètres puis réessayez."_s.arg(hostOf(url));
}

QString cancelledMessage(const QString &url)
{
    return u"Échange avec le serveur %1 annulé à votre demande, avant sa réponse. "
           u"Relancez l'action quand vous le souhaitez."_s.arg(hostOf(url));
}

class CurlHttpClient : public HttpClient
{
public:
    // curl_global_init must run once per process before any handle is made; std::call_once keeps
    // two clients built at the same time from both running it.
    CurlHttpClient()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    // The transfer runs on another thread so the caller can go on meanwhile; cancellation reaches
    // it through HttpOnThread's flag.
    std::unique_ptr<HttpPending> start(const HttpRequest &request) override
    {
        return startOnThread(*this, request);
    }

    // The request's timeout covers all hops together: each hop gets what is left, at least 1 ms.
    // Example: timeoutMs 60000 and a first hop that answers 302 after 20 s leave 40000 ms for the
    // next hop. Cancellation is checked before each hop. With followRedirects off, a status
    // outside 301/302/303/307/308, or no Location, the answer is returned whatever its status.
    HttpResponse send(const HttpRequest &request) override
    {
        QElapsedTimer elapsed;
        elapsed.start();
        HttpRequest current = request;
        for (int hop = 0;; ++hop) {
            if (request.annulation && request.annulation->load())
                throw HttpTransferCancelled(cancelledMessage(request.url));
            const qint64 left = qMax<qint64>(1, request.timeoutMs - elapsed.elapsed());
            HttpResponse r = sendOnce(current, left);
            const bool redirect =
                r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 || r.status == 308;
            if (!request.followRedirects || !redirect || r.header("Location").isEmpty())
                return r;
            // hop counts from 0, so ten redirects are followed and an eleventh redirect answer
            // ends the exchange.
            if (hop >= 10)
                throw HttpTransportError(
                    u"Le serveur %1 renvoie vers trop d'adresses successives. "
                    u"Réessayez plus tard ; si le problème persiste, contactez le support."_s.arg(
                        hostOf(request.url)));
            // A relative Location is resolved against the URL just called. The result is not
            // checked here but by isUrlAllowed at the start of the next sendOnce.
            const QString next = QUrl(current.url)
                                     .resolved(QUrl::fromEncoded(r.header("Location")))
                                     .toString(QUrl::FullyEncoded);
            if (!sameOrigin(current.url, next)) {
                // Credentials are for the server they were meant for, not for wherever it redirects.
                current.user.clear();
                current.password.clear();
                current.headers.removeIf(
                    [](const auto &h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
            }
            // As browsers do: 303 always, and 301/302 after a POST, go on with a GET without body.
            if (r.status == 303 || ((r.status == 301 || r.status == 302) && current.method == "POST")) {
                // A HEAD stays a HEAD; 307 and 308 keep both method and body.
                if (current.method != "HEAD")
                    current.method = "GET";
                current.body.clear();
            }
            current.url = next;
        }
    }

private:
    // One request on a fresh curl handle, with no redirect followed; a refused address throws
    // before any connection is tried. url, user and password are held as UTF-8 locals that live
    // until curl_easy_perform returns. The body is read from request itself, since
    // CURLOPT_POSTFIELDS does not copy it.
    static HttpResponse sendOnce(const HttpRequest &request, qint64 timeoutMs)
    {
        if (!isUrlAllowed(request.url))
            throw HttpTransportError(refusedMessage(request.url));

        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl)
            throw HttpTransportError(u"Impossible de préparer la connexion au serveur %1. "
                                     u"Fermez des applications puis réessayez."_s.arg(hostOf(request.url)));
        CURL *c = curl.get();
        Transfer transfer;
        transfer.maxBody = request.maxAnswerBytes;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        const QByteArray url = request.url.toUtf8();
        const QByteArray user = request.user.toUtf8();
        const QByteArray password = request.password.toUtf8();

        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L); // redirects are followed above, each one checked
        // The peer certificate is verified, and the value 2 requires the host name to match it.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps libcurl from using signals, which it needs when transfers run on several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Both the whole transfer and the connection phase get the time left for this hop.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(timeoutMs));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
        // The progress callback is installed only when a flag exists; NOPROGRESS must be 0, or
        // libcurl never calls it.
        if (request.annulation) {
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool *>(request.annulation));
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        }
        if (QUrl(request.url).scheme() == "http"_L1)
            curl_easy_setopt(c, CURLOPT_PROXY, ""); // loopback only: never through a proxy

        // GET and HEAD get their own options; other methods are sent as a custom verb. POST always
        // gets a body, even an empty one, and any other method gets one only when it has one. So
        // "PUT" with a body gets both, and "DELETE" without one gets only the verb.
        if (request.method == "GET") {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        } else {
            if (request.method != "POST")
                curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.constData());
            if (request.method == "POST" || !request.body.isEmpty()) {
                curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
                curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
            }
        }

        // Basic authentication is set only when a user is given; send() clears user and password
        // before a hop to another origin.
        if (!request.user.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        }

        curl_slist *list = nullptr;
        bool hasExpect = false;
        // When the caller gives its own Expect header, it is sent as given and no empty Expect is
        // added.
        for (const auto &[name, value] : request.headers) {
            hasExpect = hasExpect || name.compare("Expect", Qt::CaseInsensitive) == 0;
            // "Name;" is curl's way of sending a header with an empty value.
            const QByteArray line =
                value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value);
            list = curl_slist_append(list, line.constData());
        }
        if (!hasExpect)
            list = curl_slist_append(list, "Expect:"); // no 100-continue round trip
        // The list is handed to unique_ptr before it is set, so it is freed after the perform or
        // on a throw.
        std::unique_ptr<curl_slist, SlistDeleter> headers(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

        // CURLE_ABORTED_BY_CALLBACK counts as a cancellation only when the flag is set. On
        // failure, CURLINFO_REQUEST_SIZE gives the bytes sent so far; above 0, requestSent tells
        // callers the server may have acted on the request. A body past maxAnswerBytes is reported
        // before other failures, since curl sees it only as a write error, and it is always marked
        // as sent.
        const CURLcode rc = curl_easy_perform(c);
        if (rc == CURLE_ABORTED_BY_CALLBACK && request.annulation && request.annulation->load())
            throw HttpTransferCancelled(cancelledMessage(request.url));
        if (rc != CURLE_OK) {
            long sent = 0;
            curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &sent);
            if (transfer.tooLarge)
                throw HttpTransportError(
                    u"La réponse du serveur %1 dépasse %2 Mo : elle a été abandonnée pendant sa réception. "
                    u"Réessayez plus tard ; si le problème persiste, contactez le support."_s
                        .arg(hostOf(request.url))
                        .arg(request.maxAnswerBytes / (1024 * 1024)),
                    true,
                    u"réponse de plus de %1 Mo abandonnée"_s.arg(request.maxAnswerBytes / (1024 * 1024)));
            throw HttpTransportError(transportMessage(rc, errorBuffer, request, timeoutMs), sent > 0,
                                     transportReason(rc, errorBuffer, timeoutMs));
        }
        // The status comes from libcurl's own reading of the last response and replaces the one
        // onHeader parsed.
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        transfer.response.status = int(status);
        return transfer.response;
    }

    // The short reason kept with the error. timeoutMs is the time left for this hop, shown in
    // seconds with one decimal only when it is not whole: 60000 gives "60" and 1500 gives "1.5".
    static QString transportReason(CURLcode rc, const char *errorBuffer, qint64 timeoutMs)
    {
        if (rc == CURLE_OPERATION_TIMEDOUT)
            return u"délai de %1 secondes dépassé"_s.arg(double(timeoutMs) / 1000.0, 0, 'f',
                                                         timeoutMs % 1000 ? 1 : 0);
        return errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed()
                              : QString::fromUtf8(curl_easy_strerror(rc));
    }

    // The advice is chosen by class of failure: time-out, TLS problems, a refused protocol, or
    // anything else. The detail is libcurl's error buffer when it is filled, otherwise libcurl's
    // generic text for the code.
    static QString transportMessage(CURLcode rc, const char *errorBuffer, const HttpRequest &request,
                                    qint64 timeoutMs)
    {
        const QString host = hostOf(request.url);
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed()
                                              : QString::fromUtf8(curl_easy_strerror(rc));
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return u"Le serveur %1 n'a pas répondu dans le délai de %2 secondes. "
                   u"Vérifiez votre connexion Internet puis réessayez."_s.arg(host)
                       .arg(double(timeoutMs) / 1000.0, 0, 'f', timeoutMs % 1000 ? 1 : 0);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return u"La connexion sécurisée au serveur %1 a échoué : %2. Vérifiez la date et l'heure de "
                   u"l'ordinateur et votre connexion Internet puis réessayez."_s.arg(host, detail);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return refusedMessage(request.url);
        default:
            return u"Connexion impossible au serveur %1 : %2. "
                   u"Vérifiez votre connexion Internet puis réessayez."_s.arg(host, detail);
        }
    }
};

} // namespace

// The default start() for clients with no thread of their own: the transfer is over before it
// returns.
std::unique_ptr<HttpPending> HttpClient::start(const HttpRequest &request)
{
    return std::make_unique<HttpDone>(*this, request);
}

// HttpOnThread takes its own copy of the request, so request need not outlive this call; the
// client and the request's annulation flag must outlive the transfer.
std::unique_ptr<HttpPending> startOnThread(HttpClient &client, const HttpRequest &request)
{
    return std::make_unique<HttpOnThread>(client, request);
}

std::unique_ptr<HttpClient> makeCurlHttpClient()
{
    return std::make_unique<CurlHttpClient>();
}

} // namespace velora
