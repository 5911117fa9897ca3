#include "urssaf/UClasses.h"

#include "base/Error.h"
#include "urssaf/JsonText.h"

#include <QFile>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Year on at least two digits, month and day on two.
QString datePart(const QDate &date)
{
    return QString::asprintf("%.2d-%.2d-%.2d", date.year(), date.month(), date.day());
}

QString withTime(const QDate &date, QLatin1StringView time)
{
    return date.isValid() ? datePart(date) + time : QString();
}

} // namespace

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
    if (t.startsWith(u'"'))
        t.remove(u'"');
    bool okYear = false, okMonth = false, okDay = false;
    const int year = t.mid(0, 4).toInt(&okYear);
    const int month = t.mid(5, 2).toInt(&okMonth);
    const int day = t.mid(8, 2).toInt(&okDay);
    const QDate date(year, month, day);
    if (!okYear || !okMonth || !okDay || !date.isValid())
        throw Error(
            u"La date « %1 » reçue de l'URSSAF n'est pas une date valide : la lecture de la "
            u"réponse est interrompue, relancez la recherche plus tard ou contactez l'Urssaf."_s.arg(text));
    return date;
}

void LogLineArticle(const QString &path, const QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw Error(u"Impossible d'écrire dans le fichier journal « %1 » (%2) : vérifiez que le dossier "
                    u"existe et que vous avez le droit d'y écrire."_s.arg(path, file.errorString()));
    }
    // The system encoding is the ANSI code page on Windows and UTF-8 elsewhere.
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes = encoder.encode(line);
    bytes += "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw Error(u"Impossible d'écrire dans le fichier journal « %1 » (%2) : vérifiez la place "
                    u"disponible sur le disque."_s.arg(path, file.errorString()));
    }
    file.close();
}

QString accestoken(HttpClient &http, const QString &baseUrl, const QString &client_id,
                   const QString &client_secret)
{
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

    const HttpResponse answer = http.send(request);
    if (answer.status != 200)
        return QStringLiteral("Erreur code : %1 %2")
            .arg(answer.status)
            .arg(QString::fromLatin1(answer.reasonPhrase));
    const auto json = parseJson(answer.body);
    const QString token = json && json->is_object() ? jsonMemberId(*json, "access_token") : QString();
    if (token.isEmpty())
        return QStringLiteral("Erreur : la réponse du service d'authentification de l'URSSAF est illisible "
                              "(jeton absent). Réessayez dans quelques minutes.");
    return token;
}

} // namespace velora
