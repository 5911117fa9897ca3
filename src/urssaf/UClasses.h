#pragma once
// The URSSAF API client: routines shared by the exchanges (dates of the JSON bodies, exchange log
// lines).

#include "base/ExchangeLog.h"
#include "urssaf/HttpClient.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>

namespace velora {

class AccesUrssaf;
class Clock;
class TMdBaseFactDev;
class UserInterfacePort;

// What an exchange needs from its caller; built by contexteUrssaf (urssaf/Echange.h).
struct UrssafContext
{
    HttpClient &http;
    QString baseUrl;   // https://api.urssaf.fr, or the sandbox's address
    QString logFolder; // the shared folder, where the exchange logs go
    UserInterfacePort &ui;
    TMdBaseFactDev &data;
    const Clock &clock;
    std::shared_ptr<AccesUrssaf> acces; // the tokens and the pace, shared by the copies
};

namespace urssafpath {
inline constexpr QLatin1StringView Token{"/api/oauth/v1/token"};
inline constexpr QLatin1StringView Particulier{"/atp/v1/tiersPrestations/particulier"};
inline constexpr QLatin1StringView DemandePaiement{"/atp/v1/tiersPrestations/demandePaiement"};
inline constexpr QLatin1StringView Rechercher{"/atp/v1/tiersPrestations/demandePaiement/rechercher"};
} // namespace urssafpath

// Requests an access token (client credentials, basic authentication). Returns the token, or a text
// beginning with "Erreur" when the service refused ("Erreur code : 401 Unauthorized") or answered
// something unreadable. A transport failure throws HttpTransportError. The token is never logged.
// expiresIn, when given, receives the lifetime the answer announces in seconds (0 when it says none).
QString accestoken(HttpClient &http, const QString &baseUrl, const QString &client_id,
                   const QString &client_secret, int *expiresIn = nullptr);
inline bool isTokenError(const QString &result)
{
    return result.startsWith(QLatin1String("Erreur"));
}
// The message shown for a refused token request: what happened and what to do, in plain words,
// then accestoken's own text.
QString messageErreurJeton(const QString &tokenError);

// The answer's status text: its reason phrase, or, since HTTP/2 answers carry none, the standard
// text of its status ("Unauthorized" for 401); empty only for a status no standard names.
QString httpStatusText(const HttpResponse &answer);

// Local calendar date of the value, then a fixed time; no time-zone conversion ("Z" is a constant).
// An invalid date gives the empty text.
QString FormaterDateJSON(const QDate &date); // 2024-03-05T00:00:00Z
QString FormaterDateJSON(const QDateTime &value);
QString FormaterDateJSONInfosDdeDebut(const QDateTime &value); // 2024-03-01T00:00:00Z
QString FormaterDateJSONInfosDdeFin(const QDateTime &value);   // 2024-03-31T23:59:59Z

// Calendar date of a date text of an answer, "2024-03-05" or "2024-03-05T10:00:00Z" (surrounding
// double quotes are tolerated). Throws velora::Error when the text holds no valid date.
QDate ExtraireDateJSON(const QString &text);

} // namespace velora
