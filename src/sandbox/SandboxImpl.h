#pragma once
// What the sandbox's files share: the JSON helpers, the requests it holds and its state behind
// one mutex. Private to src/sandbox.

#include "sandbox/Sandbox.h"

#include "base/Error.h"
#include "urssaf/ControleAvantEnvoi.h"
#include "urssaf/JsonText.h"

#include <httplib.h>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velora::sandbox {

using namespace Qt::StringLiterals;

constexpr const char *jsonType = "application/json";

// Forward path of an accepted request and the time each status lasts before the next.
struct Step
{
    int status;
    qint64 lastsSecs;
};
constexpr Step forwardSteps[] = {
    {10, 10 * 60},       // checked, then submitted to the person
    {20, 48 * 3600},     // the person has 48 hours to validate or contest
    {30, 24 * 3600},     // validated; collected the next day
    {50, 3 * 24 * 3600}, // collected; transfer three days later
    {70, -1},
};

inline QString statusLabel(int status)
{
    switch (status) {
    case 10:
        return u"Intégrée"_s;
    case 20:
        return u"En attente de validation"_s;
    case 30:
        return u"Validée"_s;
    case 40:
        return u"Refusée"_s;
    case 50:
        return u"Prélevée"_s;
    case 60:
        return u"En refus de prélèvement"_s;
    case 70:
        return u"Payée"_s;
    case 110:
        return u"Annulée"_s;
    }
    return {};
}

inline std::string str(const QString &s)
{
    return s.toStdString();
}

inline QString qstr(const std::string &s)
{
    return QString::fromStdString(s);
}

inline std::string dump(const JsonValue &value)
{
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

inline JsonValue error(const char *code, const QString &message, const QString &description = {})
{
    JsonValue e = JsonValue::object();
    e["code"] = code;
    e["message"] = str(message);
    e["description"] = str(description.isEmpty() ? message : description);
    return e;
}

inline JsonValue technicalError()
{
    return error("ERREUR_TECHNIQUE", u"Une erreur technique est survenue"_s,
                 u"Le service est momentanément indisponible, veuillez réessayer ultérieurement."_s);
}

inline void answer(httplib::Response &res, int status, const JsonValue &body)
{
    res.status = status;
    res.set_content(dump(body), jsonType);
}

// A member that is a non-empty string, or a number.
inline bool present(const JsonValue &object, const char *name)
{
    const JsonValue *m = jsonMember(object, name);
    if (!m || m->is_null())
        return false;
    if (m->is_string())
        return !m->get_ref<const std::string &>().empty();
    return true;
}

inline QString text(const JsonValue &object, const char *name)
{
    const JsonValue *m = jsonMember(object, name);
    if (!m)
        return {};
    return m->is_string() ? qstr(m->get<std::string>()) : jsonValueText(*m);
}

inline std::optional<double> number(const JsonValue &object, const char *name)
{
    const JsonValue *m = jsonMember(object, name);
    if (!m || !m->is_number())
        return std::nullopt;
    return m->get<double>();
}

inline QDate date(const JsonValue &object, const char *name)
{
    return QDate::fromString(text(object, name).left(10), u"yyyy-MM-dd"_s);
}

inline QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct Request
{
    QString id;
    QString idClient;
    QString numFacture;
    JsonValue echo;
    double mntTTC = 0;
    double mntAcompte = 0;
    QDateTime submittedAt;
    int status = 10;
    QDateTime changedAt;
    QString rejetCode;
    QString rejetCommentaire;
    QDate virementDate;
    bool virementDone = false;
};

struct ArmedFault
{
    Fault fault;
    int left = 0;
};

struct Sandbox::Impl
{
    SandboxOptions options;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex; // guards everything below
    std::optional<QDateTime> frozenAt;
    qint64 offsetSecs = 0;
    QHash<QString, QDateTime> tokens; // token -> expiry
    QSet<QString> clients;
    QSet<QString> contacts; // "mail|phone" already used by a registration
    std::vector<Request> requests;
    // Every invoice a submission body carried, accepted or not, by its number.
    std::map<QString, int> submitted;
    std::map<Endpoint, ArmedFault> faults;
    std::vector<ReceivedRequest> received;
    std::map<Endpoint, RateLimit> limits;
    std::map<Endpoint, std::deque<QDateTime>> calls; // of the current window, per limited endpoint
    int refusedByLimit = 0;

    // The clock and the statuses (SandboxClock.cpp); "Locked": the caller holds the mutex.
    QDateTime nowLocked() const;
    void resetLocked();
    // Moves a request to its next forward status, noting the transfer when it is reached.
    void stepLocked(Request &r, const QDateTime &at);
    // Lets the clock move the requests along their schedule.
    void followClockLocked();
    Request *findLocked(const QString &id);
    int advanceLocked(const QString &id, const QString &status);

    // What every service call goes through (Sandbox.cpp).
    // Counts one call of a limited endpoint; the seconds to wait when it is over the limit.
    std::optional<qint64> overLimit(Endpoint endpoint);
    // Takes one use of the fault armed for an endpoint.
    std::optional<Fault> takeFault(Endpoint endpoint);
    bool authorised(const httplib::Request &req);
    // What was received, for tests that compare the bytes sent.
    void record(const httplib::Request &req);
    // Runs a service endpoint: latency, armed fault, bearer token, then the handler.
    void serve(Endpoint endpoint, const httplib::Request &req, httplib::Response &res,
               void (Impl::*handler)(const httplib::Request &, httplib::Response &));
    void routes();

    // The service's endpoints, one file each.
    void token(const httplib::Request &req, httplib::Response &res);
    void registration(const httplib::Request &req, httplib::Response &res);
    JsonValue checkInvoiceLocked(const JsonValue &invoice, const QDate &today);
    void submission(const httplib::Request &req, httplib::Response &res);
    JsonValue describeLocked(const Request &r) const;
    void search(const httplib::Request &req, httplib::Response &res);

    // Administration endpoints (SandboxClock.cpp).
    void adminFault(const httplib::Request &req, httplib::Response &res);
    void adminAdvance(const httplib::Request &req, httplib::Response &res);
    void adminState(httplib::Response &res);
};

} // namespace velora::sandbox
