// The sandbox's clock and the statuses it moves requests through, and the administration
// endpoints that drive them.
#include "sandbox/SandboxImpl.h"

using namespace Qt::StringLiterals;

namespace velora::sandbox {

// Sandbox time is the frozen instant when one is set, and otherwise the wall clock shifted by
// offsetSecs. adminAdvance moves whichever of the two is in use, so a frozen clock stays frozen at
// its new instant.
QDateTime Sandbox::Impl::nowLocked() const
{
    return frozenAt ? *frozenAt : QDateTime::currentDateTime().addSecs(offsetSecs);
}

// Returns the sandbox to an empty state. The clock goes back to wall time with no offset, and
// every token, client, contact, request, submission count, armed fault, rate-limit window and
// received record is dropped. `limits` and `options` are left alone, so configured rate limits
// survive a reset.
void Sandbox::Impl::resetLocked()
{
    received.clear();
    frozenAt.reset();
    offsetSecs = 0;
    tokens.clear();
    clients.clear();
    contacts.clear();
    requests.clear();
    submitted.clear();
    faults.clear();
    calls.clear();
    refusedByLimit = 0;
}

// Finds the current status in forwardSteps and moves to the next entry. The bound i + 1 < size
// means 70, the last entry, has no successor. A status outside the table (40, 60, 110) is left
// unchanged.
void Sandbox::Impl::stepLocked(Request &r, const QDateTime &at)
{
    for (std::size_t i = 0; i + 1 < std::size(forwardSteps); ++i) {
        if (forwardSteps[i].status == r.status) {
            r.status = forwardSteps[i + 1].status;
            r.changedAt = at;
            // Reaching 50 sets the expected transfer date three days ahead, matching step 50's
            // duration. Reaching 70 replaces it with the actual day and marks the transfer done,
            // which describeLocked reports with an amount.
            if (r.status == 50)
                r.virementDate = at.date().addDays(3);
            if (r.status == 70) {
                r.virementDate = at.date();
                r.virementDone = true;
            }
            return;
        }
    }
}

// While a request's current step has run its full duration, the request is stepped at the due time
// rather than at now. This way the next duration counts from when the previous step ended.
// Example: a request at 10 changed at 09:00, with the clock moved 50 hours. It goes 10→20 at 09:10
// and 20→30 two days later at 09:10. It stays at 30, since 24 more hours have not elapsed.
void Sandbox::Impl::followClockLocked()
{
    const QDateTime now = nowLocked();
    for (Request &r : requests) {
        for (;;) {
            const auto step = std::find_if(std::begin(forwardSteps), std::end(forwardSteps),
                                           [&](const Step &s) { return s.status == r.status; });
            // A status missing from the table, or the final step with -1, ends the loop. This is
            // what leaves 40, 110 and 70 in place.
            if (step == std::end(forwardSteps) || step->lastsSecs < 0)
                break;
            const QDateTime due = r.changedAt.addSecs(step->lastsSecs);
            if (due > now)
                break;
            stepLocked(r, due);
        }
    }
}

// Returns a pointer into `requests`, valid only until that vector grows.
Request *Sandbox::Impl::findLocked(const QString &id)
{
    for (Request &r : requests)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Returns how many requests changed status. It returns -1 for a status that does not parse, a
// status without a label, or an unknown id. An empty id selects every request, and an empty status
// means one forward step.
int Sandbox::Impl::advanceLocked(const QString &id, const QString &status)
{
    // Scheduled moves come first, so the manual change starts from the status the clock already
    // implies.
    followClockLocked();
    bool ok = true;
    // "0" behaves like an empty status, that is, one step. A number without a label, such as "15",
    // is refused.
    const int target = status.isEmpty() ? 0 : status.toInt(&ok);
    if (!ok || (target != 0 && statusLabel(target).isEmpty()))
        return -1;
    std::vector<Request *> chosen;
    if (id.isEmpty()) {
        for (Request &r : requests)
            chosen.push_back(&r);
    } else if (Request *r = findLocked(id)) {
        chosen.push_back(r);
    } else {
        return -1;
    }
    const QDateTime now = nowLocked();
    int changed = 0;
    for (Request *r : chosen) {
        const int before = r->status;
        // Refused, cancelled and paid requests are final: no target moves them and they are not
        // counted.
        if (r->status == 40 || r->status == 110 || r->status == 70)
            continue; // final
        // 40 and 110 are reached in one jump from any non-final status. They carry a rejection
        // code and comment that describeLocked returns as infoRejet.
        if (target == 40 || target == 110) {
            r->status = target;
            r->changedAt = now;
            r->rejetCode = target == 40 ? u"CONTEST_AUTRE"_s : u"ANNUL_AUTRE"_s;
            r->rejetCommentaire = target == 40 ? u"Demande contestée par le particulier"_s
                                               : u"Demande annulée par le prestataire"_s;
        } else if (target == 0) {
            stepLocked(*r, now);
        } else {
            // Steps forward until the status reaches or passes the target. Example: at 10 with
            // target 60, the request goes 10→20→30→50, then 70, and stops there because 60 is not
            // on the path. A target at or below the current status changes nothing.
            while (r->status < target && r->status != 70)
                stepLocked(*r, now);
        }
        if (r->status != before)
            ++changed;
    }
    return changed;
}

// Arms a fault for one service endpoint, replacing any fault already armed there. takeFault spends
// it `count` times.
void Sandbox::Impl::adminFault(const httplib::Request &req, httplib::Response &res)
{
    static const std::map<std::string, Endpoint> endpoints = {{"token", Endpoint::Token},
                                                              {"particulier", Endpoint::Registration},
                                                              {"demandePaiement", Endpoint::Submission},
                                                              {"rechercher", Endpoint::Search}};
    static const std::map<std::string, FaultKind> kinds = {{"429", FaultKind::TooManyRequests},
                                                           {"401", FaultKind::Unauthorized},
                                                           {"403", FaultKind::Forbidden},
                                                           {"500-json", FaultKind::ServerErrorJson},
                                                           {"500-text", FaultKind::ServerErrorText},
                                                           {"empty", FaultKind::EmptyBody},
                                                           {"html", FaultKind::HtmlBody},
                                                           {"truncated", FaultKind::TruncatedJson},
                                                           {"slow", FaultKind::Slow},
                                                           {"raw", FaultKind::RawBody},
                                                           {"reset", FaultKind::Reset}};
    // A body that does not parse reads as an empty object, so it fails both lookups and gets the
    // 400 listing the accepted values.
    const JsonValue body = parseJson(QByteArray::fromStdString(req.body)).value_or(JsonValue::object());
    const auto endpoint = endpoints.find(str(text(body, "endpoint")));
    const auto kind = kinds.find(str(text(body, "kind")));
    if (endpoint == endpoints.end() || kind == kinds.end()) {
        answer(
            res, 400,
            JsonValue{{"error", "endpoint: token|particulier|demandePaiement|rechercher, "
                                "kind: 429|401|403|500-json|500-text|empty|html|truncated|slow|raw|reset"}});
        return;
    }
    Fault f;
    f.kind = kind->second;
    // Numbers are truncated to int. Missing or non-number members take the defaults shown.
    f.count = static_cast<int>(number(body, "count").value_or(1));
    f.status = static_cast<int>(number(body, "status").value_or(0));
    f.latencyMs = static_cast<int>(number(body, "latencyMs").value_or(2000));
    f.retryAfterSeconds = static_cast<int>(number(body, "retryAfter").value_or(1));
    f.body = text(body, "body").toUtf8();
    {
        // Only the map write needs the lock, since parsing is done before it.
        std::lock_guard lock(mutex);
        faults[endpoint->second] = ArmedFault{f, f.count};
    }
    answer(res, 200, JsonValue{{"armed", f.count}});
}

// A numeric "seconds" member moves the clock. Otherwise "id" and "status" go to advanceLocked.
void Sandbox::Impl::adminAdvance(const httplib::Request &req, httplib::Response &res)
{
    const JsonValue body = parseJson(QByteArray::fromStdString(req.body)).value_or(JsonValue::object());
    std::lock_guard lock(mutex);
    if (const std::optional<double> secs = number(body, "seconds")) {
        // Negative seconds move the clock back, but followClockLocked never moves a request
        // backwards.
        if (frozenAt)
            frozenAt = frozenAt->addSecs(static_cast<qint64>(*secs));
        else
            offsetSecs += static_cast<qint64>(*secs);
        followClockLocked();
        answer(res, 200, JsonValue{{"now", str(nowLocked().toString(Qt::ISODate))}});
        return;
    }
    // advanceLocked returns -1 both for an unknown request and for a bad status, so both answer
    // 404.
    const int changed = advanceLocked(text(body, "id"), text(body, "status"));
    if (changed < 0)
        answer(res, 404, JsonValue{{"error", "unknown request or status"}});
    else
        answer(res, 200, JsonValue{{"changed", changed}});
}

// The snapshot lists the clock, the registered client ids, each request's id, client, invoice
// number and status, and how many submission bodies carried each invoice number.
void Sandbox::Impl::adminState(httplib::Response &res)
{
    std::lock_guard lock(mutex);
    // Catches the statuses up with the clock so they match the "now" it reports.
    followClockLocked();
    JsonValue list = JsonValue::array();
    for (const Request &r : requests)
        list.push_back(JsonValue{{"idDemandePaiement", str(r.id)},
                                 {"idClient", str(r.idClient)},
                                 {"numFactureTiers", str(r.numFacture)},
                                 {"statut", std::to_string(r.status)}});
    JsonValue known = JsonValue::array();
    for (const QString &c : clients)
        known.push_back(str(c));
    JsonValue soumises = JsonValue::object();
    for (const auto &[num, n] : submitted)
        soumises[num.toStdString()] = n;
    answer(res, 200,
           JsonValue{{"now", str(nowLocked().toString(Qt::ISODate))},
                     {"clients", known},
                     {"demandes", list},
                     {"soumissions", soumises}});
}

} // namespace velora::sandbox
