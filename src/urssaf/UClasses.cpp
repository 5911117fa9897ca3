/*
 * Implements the shared URSSAF routines: date texts for JSON bodies, reading dates back from
 * answers, naming HTTP statuses, requesting an access token and wording a refused token request.
 * accestoken returns either the token or an "Erreur…" text, and messageErreurJeton reads the
 * status back from that text's fixed "Erreur code : " prefix, so the two must keep the same
 * wording. Every date formatter goes through withTime, so an invalid date gives the empty text.
 */
#include "urssaf/UClasses.h"

#include "base/Error.h"
#include "base/Secrets.h"
#include "urssaf/JsonText.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Year on at least two digits, month and day on two.
QString datePart(const QDate &date)
{
    // %.2d pads to at least two digits: 2024, 3, 5 gives "2024-03-05", while year 5 would give
    // "05".
    return QString::asprintf("%.2d-%.2d-%.2d", date.year(), date.month(), date.day());
}

QString withTime(const QDate &date, QLatin1StringView time)
{
    return date.isValid() ? datePart(date) + time : QString();
}

} // namespace

QString httpStatusText(const HttpResponse &answer)
{
    const QByteArray phrase = answer.reasonPhrase.trimmed();
    // The table is used only when the reason phrase is blank after trimming.
    if (!phrase.isEmpty())
        return QString::fromLatin1(phrase);
    static const QHash<int, QString> standard = {
        {200, u"OK"_s},
        {201, u"Created"_s},
        {202, u"Accepted"_s},
        {204, u"No Content"_s},
        {301, u"Moved Permanently"_s},
        {302, u"Found"_s},
        {303, u"See Other"_s},
        {304, u"Not Modified"_s},
        {307, u"Temporary Redirect"_s},
        {308, u"Permanent Redirect"_s},
        {400, u"Bad Request"_s},
        {401, u"Unauthorized"_s},
        {403, u"Forbidden"_s},
        {404, u"Not Found"_s},
        {405, u"Method Not Allowed"_s},
        {406, u"Not Acceptable"_s},
        {408, u"Request Timeout"_s},
        {409, u"Conflict"_s},
        {410, u"Gone"_s},
        {411, u"Length Required"_s},
        {413, u"Content Too Large"_s},
        {415, u"Unsupported Media Type"_s},
        {422, u"Unprocessable Content"_s},
        {429, u"Too Many Requests"_s},
        {500, u"Internal Server Error"_s},
        {501, u"Not Implemented"_s},
        {502, u"Bad Gateway"_s},
        {503, u"Service Unavailable"_s},
        {504, u"Gateway Timeout"_s},
        {505, u"HTTP Version Not Supported"_s},
    };
    // A status missing from the table gives an empty QString.
    return standard.value(answer.status);
}

QString FormaterDateJSON(const QDate &date)
{
    return withTime(date, "T00:00:00Z"_L1);
}

QString FormaterDateJSON(const QDateTime &value)
{
    return FormaterDateJSON(value.date());
}

QString FormaterDateJSONInfosDdeDebut(const QDateTime &value)
{
    return withTime(value.date(), "T00:00:00Z"_L1);
}

QString FormaterDateJSONInfosDdeFin(const QDateTime &value)
{
    return withTime(value.date(), "T23:59:59Z"_L1);
}

QDate ExtraireDateJSON(const QString &text)
{
    QString t = text.trimmed();
    // Once the text begins with a quote, every double quote in it is removed, not only the outer
    // ones.
    if (t.startsWith(u'"'))
        t.remove(u'"');
    bool okYear = false, okMonth = false, okDay = false;
    // Fixed positions: in "2024-03-05T10:00:00Z", 0–3 is "2024", 5–6 is "03" and 8–9 is "05"; the
    // separators and the time part are not checked.
    const int year = t.mid(0, 4).toInt(&okYear);
    const int month = t.mid(5, 2).toInt(&okMonth);
    const int day = t.mid(8, 2).toInt(&okDay);
    const QDate date(year, month, day);
    // Digits that do not form a real date, such as month 13 or 30 February, make the QDate invalid
    // and end up here.
    if (!okYear || !okMonth || !okDay || !date.isValid())
        throw Error(
            u"La date « %1 » reçue de l'URSSAF n'est pas une date valide : la lecture de la "
            u"réponse est interrompue, relancez la recherche plus tard ou contactez l'Urssaf."_s.arg(text));
    return date;
}

QString accestoken(HttpClient &http, const QString &baseUrl, const QString &client_id,
                   const QString &client_secret, int *expiresIn)
{
    // Zeroed first, so each error return leaves 0 behind.
    if (expiresIn)
        *expiresIn = 0;
    HttpRequest request;
    request.method = "POST";
    request.url = baseUrl + urssafpath::Token;
    request.user = client_id;
    request.password = client_secret;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                       {"Accept-Charset", "utf-8, *;q=0.8"}};
    request.body = "grant_type=client_credentials&scope=homeplus.tiersprestations";
    request.timeoutMs = 60000;
    secrets::hide(client_secret);

    const HttpResponse answer = http.send(request);
    if (answer.status != 200)
        return QStringLiteral("Erreur code : %1 %2").arg(answer.status).arg(httpStatusText(answer));
    const auto json = parseJson(answer.body);
    // Only a JSON string is a token: null, false or a number would pass for one once written out.
    const QString token = json ? jsonIdentifier(*json, "access_token").value_or(QString()) : QString();
    secrets::hide(token);
    if (token.isEmpty())
        return QStringLiteral("Erreur : la réponse du service d'authentification de l'URSSAF est illisible "
                              "(jeton absent). Réessayez dans quelques minutes.");
    if (expiresIn) {
        const JsonValue *lifetime = jsonMember(*json, "expires_in");
        // A positive number is capped at one year of seconds (31,622,400). A numeric string is
        // read with toInt, so non-digit text gives 0 and a negative value is raised to 0. Zero,
        // negative or other values leave 0.
        if (lifetime && lifetime->is_number() && lifetime->get<double>() > 0)
            *expiresIn = int(std::min(lifetime->get<double>(), 366.0 * 24 * 3600));
        else if (lifetime && lifetime->is_string())
            *expiresIn = std::max(0, QString::fromStdString(lifetime->get<std::string>()).toInt());
    }
    return token;
}

} // namespace velora

namespace velora {

QString messageErreurJeton(const QString &tokenError)
{
    static const QLatin1StringView statusPrefix("Erreur code : ");
    if (!tokenError.startsWith(statusPrefix))
        return tokenError; // an unreadable answer, already told in plain words
    // "Erreur code : 429 Too Many Requests" leaves "429 Too Many Requests" after the prefix, and
    // its first word gives 429.
    const int status = tokenError.mid(statusPrefix.size()).section(u' ', 0, 0).toInt();
    QString plain;
    // 400, 401 and 403 are all taken as rejected credentials.
    if (status == 400 || status == 401 || status == 403)
        plain =
            u"Identifiants URSSAF refusés : vérifiez le client-id et le client-secret dans le paramétrage."_s;
    else if (status == 429)
        plain =
            u"Le service d'authentification de l'URSSAF reçoit trop de demandes : réessayez dans quelques "
            u"minutes."_s;
    else
        plain =
            u"Le service d'authentification de l'URSSAF n'a pas délivré d'accès : réessayez plus tard ; si "
            u"le problème persiste, contactez l'Urssaf."_s;
    // The plain advice comes first, then accestoken's own text is kept as the detail.
    return plain + u" Détail : "_s + tokenError;
}

} // namespace velora
