#include "urssaf/UClasses.h"

#include "app/Error.h"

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

} // namespace velora
