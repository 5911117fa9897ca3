#pragma once
// What the three URSSAF exchanges (registration, submission, search) share: the context they run in,
// the access of the program run (its tokens and its pace), the call itself, the reading of the
// answer and the messages of the statuses that end an exchange.

#include "urssaf/DebitUrssaf.h"
#include "urssaf/JetonUrssaf.h"
#include "urssaf/JsonText.h"
#include "urssaf/UClasses.h"

#include <QList>
#include <QPair>

#include <memory>
#include <optional>

namespace velora {

// The tokens and the pace of the calls: shared by every context built from it, so that the actions of
// one program run reuse the same token and keep under the same limits.
class AccesUrssaf
{
public:
    JetonsUrssaf jetons;
    RythmeUrssaf rythme;
};

// The context of the exchanges. Contexts built with the same `acces` share its tokens and pace; without
// one, the context gets an access of its own.
UrssafContext contexteUrssaf(HttpClient &http, const QString &baseUrl, const QString &logFolder,
                             UserInterfacePort &ui, TMdBaseFactDev &data, const Clock &clock,
                             std::shared_ptr<AccesUrssaf> acces = {});

// accestoken's contract, through the context's token cache (JetonsUrssaf::acces).
QString jetonAcces(UrssafContext &context, const QString &clientId, const QString &clientSecret);

namespace echange {

// Time-out of the submission and search requests. URSSAF answers within seconds; a server that
// accepted the connection and then went silent must not freeze the program for ever.
inline constexpr int kDelaiDemandesMs = 5 * 60 * 1000;

// An answer larger than this is not one of the service's: it is refused unread.
inline constexpr qsizetype kMaxAnswerBytes = 4 * 1024 * 1024;

// One POST of a JSON body to a path of the service, with the bearer token added before `headers`.
struct Appel
{
    QLatin1StringView path;
    QString token;
    QString body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int timeoutMs = kDelaiDemandesMs;
};

// Makes the call and returns URSSAF's answer. The call keeps the pace of the context's access; the
// current token of the access replaces `token`, and a 401 renews it once; under a PatienceDebit a 429
// is waited out and the call made again. A transport failure throws HttpTransportError.
// envoye: the same call already started by commencer(), whose answer is the first one read.
// requeteEnvoyee (when given) tells afterwards whether the request may have reached the server.
HttpResponse envoyer(UrssafContext &context, const Appel &appel,
                     std::unique_ptr<HttpPending> envoye = nullptr, bool *requeteEnvoyee = nullptr);

// envoyer(), a transport failure shown as an error that ends the action (SilentAbort); the token never
// reaches the message.
HttpResponse post(UrssafContext &context, const Appel &appel, std::unique_ptr<HttpPending> envoye = nullptr,
                  bool *requeteEnvoyee = nullptr);

// Starts the call that envoyer() would make first (same token, same pace) and returns at once, so that
// the caller can store an answer while this one travels; envoyer(…, envoye) then reads it.
std::unique_ptr<HttpPending> commencer(UrssafContext &context, const Appel &appel);

// The answer's JSON, or nullopt with the reason in French when it is empty, too large or not JSON.
std::optional<JsonValue> readAnswer(const QByteArray &body, QString *reason);

// A member read as text: strings decoded (without quotes), null or missing empty, other values as
// their JSON text.
QString plainText(const JsonValue *value);
// A member in its JSON text ("\"ERR_X\"" for a string); empty when missing or null.
QString quotedText(const JsonValue &object, std::string_view name);
// The member at a given position (from 0) when it carries that name, otherwise nullptr.
const JsonValue *memberAt(const JsonValue &object, std::size_t position, std::string_view name);

// The error lines of a 400/500 answer: code, message and description of each error object (the
// answer may be one object or an array of them), an empty line between two errors.
QStringList errorLines(const JsonValue &answer);

// What the user is told of an answer that ends the exchange whatever it asked: too many calls (429)
// or a security refusal (401, 403, 512), after `prefixe`; `action` says what was not allowed ("faire
// une inscription client"). nullopt for any other status.
inline constexpr QStringView kPrefixeErreur = u"Le service API Urssaf indique une erreur : ";
std::optional<QString> messageRefus(int status, QStringView action, QStringView prefixe = kPrefixeErreur);

// messageRefus() shown as an error, then the action ends (SilentAbort); nothing for other statuses.
void arreterSiRefus(UrssafContext &context, int status, QStringView action,
                    QStringView prefixe = kPrefixeErreur);

} // namespace echange

} // namespace velora
