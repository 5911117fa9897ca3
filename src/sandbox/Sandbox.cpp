// The HTTP server, its routes, what every service call goes through (latency, fault, limit,
// token), and the public face of the sandbox.
#include "sandbox/SandboxImpl.h"

using namespace Qt::StringLiterals;

namespace velora::sandbox {

void Sandbox::Impl::routes()
{
    // Wraps a member handler so that each service route runs through serve() before its handler.
    // The administration routes below are registered directly, so they are never recorded,
    // delayed, limited, faulted or checked for a token.
    auto service = [this](Endpoint e, void (Impl::*h)(const httplib::Request &, httplib::Response &)) {
        return [this, e, h](const httplib::Request &req, httplib::Response &res) { serve(e, req, res, h); };
    };
    server.Post("/api/oauth/v1/token", service(Endpoint::Token, &Impl::token));
    server.Post("/atp/v1/tiersPrestations/particulier", service(Endpoint::Registration, &Impl::registration));
    server.Post("/atp/v1/tiersPrestations/demandePaiement", service(Endpoint::Submission, &Impl::submission));
    server.Post("/atp/v1/tiersPrestations/demandePaiement/rechercher",
                service(Endpoint::Search, &Impl::search));
    // resetLocked expects the mutex to be held. The inner scope releases the lock before the
    // answer is written.
    server.Post("/sandbox/reset", [this](const httplib::Request &, httplib::Response &res) {
        {
            std::lock_guard lock(mutex);
            resetLocked();
        }
        answer(res, 200, JsonValue::object());
    });
    server.Post("/sandbox/advance",
                [this](const httplib::Request &req, httplib::Response &res) { adminAdvance(req, res); });
    server.Post("/sandbox/fault",
                [this](const httplib::Request &req, httplib::Response &res) { adminFault(req, res); });
    // An absent or unparsable body falls back to an empty object, so "idClient" reads empty and a
    // fresh identifier is made.
    server.Post("/sandbox/clients", [this](const httplib::Request &req, httplib::Response &res) {
        const JsonValue body = parseJson(QByteArray::fromStdString(req.body)).value_or(JsonValue::object());
        QString id = text(body, "idClient");
        if (id.isEmpty())
            id = newId();
        {
            std::lock_guard lock(mutex);
            clients.insert(id);
        }
        answer(res, 200, JsonValue{{"idClient", str(id)}});
    });
    server.Post("/sandbox/expire-tokens", [this](const httplib::Request &, httplib::Response &res) {
        {
            std::lock_guard lock(mutex);
            tokens.clear();
        }
        answer(res, 200, JsonValue::object());
    });
    server.Post("/sandbox/limit", [this](const httplib::Request &req, httplib::Response &res) {
        const JsonValue body = parseJson(QByteArray::fromStdString(req.body)).value_or(JsonValue::object());
        // Built once for the life of the program. Token has no entry, so the token endpoint cannot
        // be limited from here, and an unknown or absent "endpoint" gets the 400 below.
        static const std::map<std::string, Endpoint> endpoints = {{"particulier", Endpoint::Registration},
                                                                  {"demandePaiement", Endpoint::Submission},
                                                                  {"rechercher", Endpoint::Search}};
        const auto endpoint = endpoints.find(str(text(body, "endpoint")));
        if (endpoint == endpoints.end()) {
            answer(res, 400, JsonValue{{"error", "endpoint: particulier|demandePaiement|rechercher"}});
            return;
        }
        RateLimit limit;
        // A missing "calls" gives 0, which overLimit treats as no limit; a missing "windowMs"
        // gives 60000. Erasing the call history makes the new limit start from an empty window.
        limit.calls = static_cast<int>(number(body, "calls").value_or(0));
        limit.windowMs = static_cast<qint64>(number(body, "windowMs").value_or(60000));
        {
            std::lock_guard lock(mutex);
            limits[endpoint->second] = limit;
            calls.erase(endpoint->second);
        }
        answer(res, 200, JsonValue{{"calls", limit.calls}, {"windowMs", limit.windowMs}});
    });
    server.Get("/sandbox/state",
               [this](const httplib::Request &, httplib::Response &res) { adminState(res); });
    // Any exception a handler throws becomes the service's 500 technical-error object instead of
    // httplib's own answer.
    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        answer(res, 500, technicalError());
    });
}

// The order is deliberate. Recording comes first, so even refused calls appear in received(). The
// limit is checked before the fault, so a call refused by the limit leaves the armed fault for the
// next call. The fault is taken before the token check, so it fires even without a valid token.
// Faults that return early skip the handler, so the call changes nothing; Slow, TruncatedJson and
// Reset fall through and the handler runs.
void Sandbox::Impl::serve(Endpoint endpoint, const httplib::Request &req, httplib::Response &res,
                          void (Impl::*handler)(const httplib::Request &, httplib::Response &))
{
    record(req);
    if (options.latencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options.latencyMs));
    if (endpoint != Endpoint::Token) {
        if (const std::optional<qint64> wait = overLimit(endpoint)) {
            res.set_header("Retry-After", std::to_string(*wait));
            answer(res, 429, error("TROP_DE_REQUETES", u"Trop de requêtes, réessayez plus tard"_s));
            return;
        }
    }
    const std::optional<Fault> fault = takeFault(endpoint);
    if (fault) {
        switch (fault->kind) {
        case FaultKind::TooManyRequests:
            res.set_header("Retry-After", std::to_string(fault->retryAfterSeconds));
            answer(res, 429, error("TROP_DE_REQUETES", u"Trop de requêtes, réessayez plus tard"_s));
            return;
        case FaultKind::Unauthorized:
            answer(res, 401, JsonValue{{"error", "invalid_token"}});
            return;
        case FaultKind::Forbidden:
            answer(res, 403, JsonValue{{"error", "access_denied"}});
            return;
        case FaultKind::ServerErrorJson:
            answer(res, 500, technicalError());
            return;
        case FaultKind::ServerErrorText:
            res.status = 500;
            res.set_content("Internal Server Error", "text/plain");
            return;
        case FaultKind::EmptyBody:
            // A fault armed with status 0 answers 200.
            res.status = fault->status ? fault->status : 200;
            res.set_content("", jsonType);
            return;
        case FaultKind::HtmlBody:
            res.status = fault->status ? fault->status : 200;
            res.set_content("<html><head><title>502 Bad Gateway</title></head>"
                            "<body><h1>Bad Gateway</h1></body></html>",
                            "text/html");
            return;
        case FaultKind::RawBody:
            res.status = fault->status ? fault->status : 200;
            res.set_content(fault->body.toStdString(), jsonType);
            return;
        case FaultKind::Slow:
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->latencyMs));
            break;
        case FaultKind::TruncatedJson:
        case FaultKind::Reset:
            break;
        }
    }
    // The token endpoint is where tokens come from, so it alone is served without one.
    if (endpoint != Endpoint::Token && !authorised(req)) {
        answer(res, 401,
               JsonValue{{"error", "invalid_token"}, {"error_description", "Jeton absent ou expiré"}});
        return;
    }
    (this->*handler)(req, res);
    // Keeps the first half of the handler's body: for example, a 41-byte answer keeps 20 bytes.
    if (fault && fault->kind == FaultKind::TruncatedJson)
        res.body.resize(res.body.size() / 2);
    if (fault && fault->kind == FaultKind::Reset) {
        // Processed, then the connection goes before any byte of the answer's body.
        res.body.clear();
        res.set_content_provider(1024, jsonType, [](size_t, size_t, httplib::DataSink &) { return false; });
    }
}

// Converts everything before taking the mutex, so the lock covers only the push.
void Sandbox::Impl::record(const httplib::Request &req)
{
    ReceivedRequest r;
    r.method = QByteArray::fromStdString(req.method);
    r.path = QByteArray::fromStdString(req.path);
    for (const auto &[name, value] : req.headers)
        r.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    r.body = QByteArray::fromStdString(req.body);
    std::lock_guard lock(mutex);
    received.push_back(std::move(r));
}

// rfind with position 0 tests that the header starts with "Bearer ", case-sensitively. The token
// must be known and its expiry must be strictly after the sandbox clock. Advancing the clock past
// the expiry, or clearing the map, makes it fail.
bool Sandbox::Impl::authorised(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.rfind(prefix, 0) != 0)
        return false;
    const QString token = qstr(header.substr(prefix.size()));
    std::lock_guard lock(mutex);
    const auto it = tokens.constFind(token);
    return it != tokens.constEnd() && *it > nowLocked();
}

// Each call uses up one of the remaining count, and the entry goes when none are left. With count
// 2, the first call leaves 1 and the second erases it. A fault armed with count 0 still fires
// once.
std::optional<Fault> Sandbox::Impl::takeFault(Endpoint endpoint)
{
    std::lock_guard lock(mutex);
    const auto it = faults.find(endpoint);
    if (it == faults.end())
        return std::nullopt;
    const Fault f = it->second.fault;
    if (--it->second.left <= 0)
        faults.erase(it);
    return f;
}

// Keeps the times of the calls let through within the window, read on the sandbox clock. Times
// that have left the window are dropped first. A refused call is not stored, so it does not push
// the window back. The wait is rounded up to whole seconds, at least 1. Example: calls 2, windowMs
// 60000, calls at 0 s and 10 s, a third at 30 s; the oldest leaves at 60 s, so ms is 30000 and the
// answer is 30.
std::optional<qint64> Sandbox::Impl::overLimit(Endpoint endpoint)
{
    std::lock_guard lock(mutex);
    const auto it = limits.find(endpoint);
    if (it == limits.end() || it->second.calls <= 0)
        return std::nullopt;
    const QDateTime now = nowLocked();
    std::deque<QDateTime> &made = calls[endpoint];
    while (!made.empty() && made.front().addMSecs(it->second.windowMs) <= now)
        made.pop_front();
    if (int(made.size()) < it->second.calls) {
        made.push_back(now);
        return std::nullopt;
    }
    ++refusedByLimit;
    const qint64 ms = now.msecsTo(made.front().addMSecs(it->second.windowMs));
    return std::max<qint64>(1, (ms + 999) / 1000);
}

// Options are set before routes() because serve reads them on every call.
Sandbox::Sandbox(SandboxOptions options) : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
    d->routes();
}

Sandbox::~Sandbox()
{
    stop();
}

// A second start while running does nothing. bind_to_any_port returns the chosen port, while
// bind_to_port only says yes or no, so it is mapped to the asked port or -1. With port 0 asked,
// the error message shows 0.
void Sandbox::start()
{
    if (d->thread.joinable())
        return;
    const int port = d->options.port == 0
                         ? d->server.bind_to_any_port("127.0.0.1")
                         : (d->server.bind_to_port("127.0.0.1", d->options.port) ? d->options.port : -1);
    if (port <= 0)
        throw Error(u"Le bac à sable URSSAF ne peut pas écouter sur le port %1 : choisissez un autre port "
                    u"avec --port ou libérez celui-ci."_s.arg(d->options.port));
    d->port = port;
    // Connections made before the accept loop runs wait in the listen backlog.
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs: wait for it, so a quick stop cannot hang.
    for (int i = 0; i < 500 && !d->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// stop() then join() lets the accept loop end before the thread is joined. Port 0 afterwards makes
// baseUrl show 0.
void Sandbox::stop()
{
    if (!d->thread.joinable())
        return;
    d->server.stop();
    d->thread.join();
    d->port = 0;
}

// Follows the thread, not the server: true from start() until stop().
bool Sandbox::isRunning() const
{
    return d->thread.joinable();
}

quint16 Sandbox::port() const
{
    return static_cast<quint16>(d->port);
}

QString Sandbox::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(d->port);
}

void Sandbox::reset()
{
    std::lock_guard lock(d->mutex);
    d->resetLocked();
}

// Replaces any fault already armed for the endpoint, with its full count.
void Sandbox::armFault(Endpoint endpoint, const Fault &fault)
{
    std::lock_guard lock(d->mutex);
    d->faults[endpoint] = ArmedFault{fault, fault.count};
}

QDateTime Sandbox::now() const
{
    std::lock_guard lock(d->mutex);
    return d->nowLocked();
}

// followClockLocked runs after every clock change, as it does in statusOf, before anything reads
// the requests.
void Sandbox::setNow(const QDateTime &at)
{
    std::lock_guard lock(d->mutex);
    d->frozenAt = at;
    d->followClockLocked();
}

// On a frozen clock the frozen instant moves; otherwise an offset added to real time grows.
// Negative seconds move the clock back.
void Sandbox::advanceClock(qint64 seconds)
{
    std::lock_guard lock(d->mutex);
    if (d->frozenAt)
        d->frozenAt = d->frozenAt->addSecs(seconds);
    else
        d->offsetSecs += seconds;
    d->followClockLocked();
}

// The identifier is made outside the lock. An empty argument always gives a new one.
QString Sandbox::addClient(const QString &idClient)
{
    const QString id = idClient.isEmpty() ? newId() : idClient;
    std::lock_guard lock(d->mutex);
    d->clients.insert(id);
    return id;
}

// Clearing the call history, as /sandbox/limit does, keeps calls counted under the old limit from
// counting under the new one.
void Sandbox::setRateLimit(Endpoint endpoint, const RateLimit &limit)
{
    std::lock_guard lock(d->mutex);
    d->limits[endpoint] = limit;
    d->calls.erase(endpoint);
}

// find rather than operator[] leaves the map untouched. An invoice never submitted gives 0.
int Sandbox::submissions(const QString &numFacture) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->submitted.find(numFacture);
    return it == d->submitted.end() ? 0 : it->second;
}

std::map<QString, int> Sandbox::submissionCounts() const
{
    std::lock_guard lock(d->mutex);
    return d->submitted;
}

std::vector<std::pair<QString, QString>> Sandbox::accepted() const
{
    std::lock_guard lock(d->mutex);
    std::vector<std::pair<QString, QString>> out;
    for (const auto &r : d->requests)
        out.emplace_back(r.id, r.numFacture);
    return out;
}

int Sandbox::rateLimited() const
{
    std::lock_guard lock(d->mutex);
    return d->refusedByLimit;
}

void Sandbox::expireTokens()
{
    std::lock_guard lock(d->mutex);
    d->tokens.clear();
}

// Counts the recorded token calls. Recording happens before faults and limits, so faulted answers
// count too.
int Sandbox::tokenRequests() const
{
    std::lock_guard lock(d->mutex);
    return int(std::count_if(d->received.begin(), d->received.end(),
                             [](const ReceivedRequest &r) { return r.path == "/api/oauth/v1/token"; }));
}

int Sandbox::advance(const QString &idDemandePaiement, const QString &status)
{
    std::lock_guard lock(d->mutex);
    return d->advanceLocked(idDemandePaiement, status);
}

// Runs followClockLocked first, so the status matches the sandbox clock even from a const method.
// An unknown identifier gives an empty string.
QString Sandbox::statusOf(const QString &idDemandePaiement) const
{
    std::lock_guard lock(d->mutex);
    d->followClockLocked();
    const Request *r = d->findLocked(idDemandePaiement);
    return r ? QString::number(r->status) : QString();
}

// Names match regardless of case, and the first match wins. An absent header and an empty value
// both give an empty array.
QByteArray ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Returns a copy taken under the lock, so the caller may keep it while the server thread records
// more.
std::vector<ReceivedRequest> Sandbox::received() const
{
    std::lock_guard lock(d->mutex);
    return d->received;
}

} // namespace velora::sandbox
