/*
 * Carries the calls to URSSAF: builds a POST carrying the run's bearer token, paces it through the
 * access's RythmeUrssaf and sends it, or waits for a request already started by commencer. The
 * send loop renews the token once after a 401 and, while a PatienceDebit is alive, waits out 429
 * answers up to debit::kAttenteMaxMs in all. post turns a transport failure into an error message
 * with the tokens masked, then SilentAbort. The rest reads the answers: JSON parsing with the
 * reason of a failure, member text, error lines, and the messages for rate-limit and security
 * refusals.
 */
#include "urssaf/Echange.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/UserInterfacePort.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace velora {

UrssafContext contexteUrssaf(HttpClient &http, const QString &baseUrl, const QString &logFolder,
                             UserInterfacePort &ui, TMdBaseFactDev &data, const Clock &clock,
                             std::shared_ptr<AccesUrssaf> acces)
{
    // Contexts built with the same shared access share its tokens and its counted calls; without
    // one, a fresh access is made.
    if (!acces)
        acces = std::make_shared<AccesUrssaf>();
    return UrssafContext{http, baseUrl, logFolder, ui, data, clock, std::move(acces)};
}

namespace {

// The context's access; one of its own for a context assembled without one, rather than a crash.
AccesUrssaf &accesDe(UrssafContext &context)
{
    // Stored in the context, so later calls on it reuse the same tokens and pacing.
    if (!context.acces)
        context.acces = std::make_shared<AccesUrssaf>();
    return *context.acces;
}

} // namespace

QString jetonAcces(UrssafContext &context, const QString &clientId, const QString &clientSecret)
{
    return accesDe(context).jetons.acces(context.http, context.clock, context.baseUrl, clientId,
                                         clientSecret);
}

namespace echange {

namespace {

HttpRequest requete(const UrssafContext &context, const Appel &appel, const QString &jeton)
{
    HttpRequest request;
    request.method = "POST";
    request.url = context.baseUrl + appel.path;
    // The Authorization header comes first, followed by the call's own headers.
    request.headers.append({"Authorization", "Bearer " + jeton.toUtf8()});
    request.headers.append(appel.headers);
    request.body = appel.body.toUtf8();
    request.timeoutMs = appel.timeoutMs;
    return request;
}

} // namespace

std::unique_ptr<HttpPending> commencer(UrssafContext &context, const Appel &appel)
{
    AccesUrssaf &acces = accesDe(context);
    const QString jeton = acces.jetons.actuel(context.http, context.clock, appel.token);
    // The call started here is counted now; envoyer, given this pending request, waits for it
    // without counting it again.
    acces.rythme.attendreTour(appel.path, context.clock);
    return context.http.start(requete(context, appel, jeton));
}

namespace {

// envoyer(), `jeton` holding the token last sent.
HttpResponse envoyerAvec(UrssafContext &context, const Appel &appel, std::unique_ptr<HttpPending> envoye,
                         bool *requeteEnvoyee, QString &jeton)
{
    AccesUrssaf &acces = accesDe(context);
    // True at once when a request was already started by commencer.
    if (requeteEnvoyee)
        *requeteEnvoyee = envoye != nullptr;
    // The token of the program run may have been renewed since the caller got it.
    jeton = acces.jetons.actuel(context.http, context.clock, appel.token);
    bool renouvele = false;
    int refusDebit = 0;
    qint64 attendu = 0;
    for (;;) {
        HttpResponse answer;
        try {
            if (envoye) {
                // std::exchange empties `envoye`, so a repeat after a 401 or a 429 goes through
                // the branch below, which paces and sends a new request.
                answer = std::exchange(envoye, nullptr)->wait();
            } else {
                acces.rythme.attendreTour(appel.path, context.clock);
                // Set before sending; when the transport fails, the catch replaces it with what
                // the error reports.
                if (requeteEnvoyee)
                    *requeteEnvoyee = true;
                answer = context.http.send(requete(context, appel, jeton));
            }
        } catch (const HttpTransportError &e) {
            if (requeteEnvoyee)
                *requeteEnvoyee = e.requestSent();
            throw;
        }
        // An expired or revoked token is renewed once; a second refusal is the caller's to report.
        if (answer.status == 401 && !renouvele) {
            renouvele = true;
            const QString nouveau = acces.jetons.renouveler(context.http, context.clock, jeton);
            // When renewal gives no token or the same one, the loop goes on and the 401 is
            // returned to the caller.
            if (!nouveau.isEmpty() && nouveau != jeton) {
                jeton = nouveau;
                continue;
            }
        }
        // A 429 means the call was not processed: within a bulk run it is waited out and made again.
        if (answer.status == 429) {
            // Without a patience in force, the 429 is returned as it came.
            if (PatienceDebit *patience = PatienceDebit::active()) {
                // The pauses add up: with Retry-After 120, two waits make 240000 ms; a third would
                // reach 360000, past kAttenteMaxMs, so that 429 is returned.
                const qint64 pause = debit::pauseApres429(answer.header("Retry-After"), refusDebit++);
                if (attendu + pause <= debit::kAttenteMaxMs) {
                    attendu += pause;
                    patience->patienter(pause,
                                        u"L'Urssaf demande de patienter (trop de demandes à la fois)"_s,
                                        context.clock);
                    continue;
                }
            }
        }
        return answer;
    }
}

} // namespace

HttpResponse envoyer(UrssafContext &context, const Appel &appel, std::unique_ptr<HttpPending> envoye,
                     bool *requeteEnvoyee)
{
    QString jeton;
    return envoyerAvec(context, appel, std::move(envoye), requeteEnvoyee, jeton);
}

HttpResponse post(UrssafContext &context, const Appel &appel, std::unique_ptr<HttpPending> envoye,
                  bool *requeteEnvoyee)
{
    // Filled by envoyerAvec with the token last sent, possibly renewed, so that it can be masked
    // below.
    QString jeton;
    try {
        return envoyerAvec(context, appel, std::move(envoye), requeteEnvoyee, jeton);
    } catch (const HttpTransportError &e) {
        QString message = e.message();
        if (e.requestSent() && appel.path == urssafpath::DemandePaiement) {
            // The body may have reached URSSAF before the answer was lost: sending it again could
            // make a duplicate, so the follow-up, not a retry, must settle it.
            message =
                u"La transmission de la demande de paiement a été interrompue (%1) : elle a peut-être "
                u"été reçue par l'URSSAF. Elle ne sera pas envoyée une seconde fois : transmettez-la de "
                u"nouveau ou lancez « Obtenir les informations sur mes demandes de paiement » depuis "
                u"l'écran principal, qui demanderont d'abord à l'URSSAF si elle l'a enregistrée."_s.arg(
                    e.reason());
        }
        // Both the caller's token and the one last sent are masked, so neither appears in the
        // message shown.
        for (const QString &secret : {appel.token, jeton})
            if (!secret.isEmpty())
                message.replace(secret, u"********"_s);
        MessageDlgErreur(context.ui, message);
        // The user has been told; the caller ends the action without a second message.
        throw SilentAbort{};
    }
}

std::optional<JsonValue> readAnswer(const QByteArray &body, QString *reason)
{
    // `reason` is written without a null check, so the caller must always pass one.
    if (body.trimmed().isEmpty()) {
        *reason = u"réponse vide"_s;
        return std::nullopt;
    }
    // The size is checked before parsing, so an oversized body is never parsed.
    if (body.size() > kMaxAnswerBytes) {
        *reason = u"réponse de %1 octets, bien trop volumineuse"_s.arg(body.size());
        return std::nullopt;
    }
    std::optional<JsonValue> json = parseJson(body);
    if (!json)
        *reason = body.trimmed().startsWith('<') ? u"page HTML au lieu de données JSON"_s
                                                 : u"données JSON incomplètes ou mal formées"_s;
    return json;
}

QString plainText(const JsonValue *value)
{
    // A missing member and a JSON null both give an empty text; a string gives its bare content,
    // any other value the text of jsonValueText.
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return jsonValueText(*value);
}

QString quotedText(const JsonValue &object, std::string_view name)
{
    const JsonValue *member = jsonMember(object, name);
    // Unlike plainText, a string goes through jsonValueText too instead of being unwrapped.
    return member && !member->is_null() ? jsonValueText(*member) : QString();
}

const JsonValue *memberAt(const JsonValue &object, std::size_t position, std::string_view name)
{
    if (!object.is_object() || position >= object.size())
        return nullptr;
    auto it = object.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(position));
    // Found only when the member at that position has that name: for {"x":1,"id":2}, position 1
    // with "id" gives 2, while position 0 with "id" gives nullptr.
    return it.key() == name ? &it.value() : nullptr;
}

QStringList errorLines(const JsonValue &answer)
{
    QStringList lines;
    auto add = [&](const JsonValue &e) {
        // An empty line separates two errors; each error adds three lines, empty for a member it
        // lacks.
        if (!lines.isEmpty())
            lines << QString();
        lines << quotedText(e, "code") << quotedText(e, "message") << quotedText(e, "description");
    };
    // Three shapes: a top-level array of errors, an object with a non-empty error list, or else
    // the answer itself read as one error.
    if (answer.is_array()) {
        for (const JsonValue &e : answer)
            add(e);
    } else if (const JsonValue *errors = jsonErrors(answer); errors && !errors->empty()) {
        for (const JsonValue &e : *errors)
            add(e);
    } else {
        add(answer);
    }
    return lines;
}

std::optional<QString> messageRefus(int status, QStringView action, QStringView prefixe)
{
    if (status == 429)
        return u"Le service API Urssaf indique une erreur : 429 - trop de connexions, veuillez réessayer "
               u"ultérieurement"_s;
    // 401, 403 and 512 are security refusals: status 403 gives the prefix, "403 - erreur de
    // sécurité" and the action; any other status gives no message.
    if (status == 401 || status == 403 || status == 512)
        return prefixe.toString() + QString::number(status) +
               u" - erreur de sécurité, vous n'êtes pas autorisé à %1, si le problème persiste contactez "
               u"l'Urssaf"_s.arg(action);
    return std::nullopt;
}

void arreterSiRefus(UrssafContext &context, int status, QStringView action, QStringView prefixe)
{
    if (const std::optional<QString> message = messageRefus(status, action, prefixe)) {
        MessageDlgErreur(context.ui, *message);
        throw SilentAbort{};
    }
}

} // namespace echange

} // namespace velora
