/*
 * Writes dated exchange logs. The constructor makes sure the folder exists and fixes one file
 * path. Each header or line is first masked with this log's own secrets, then appended by
 * LogLineArticle, which masks it again with the process-wide list and reopens and closes the file
 * for every line.
 */
#include "base/ExchangeLog.h"

#include "base/Error.h"
#include "base/Secrets.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace velora {

QString exchangeLogFileName(const QString &prefix, const QDateTime &startedAt)
{
    const QDate d = startedAt.date();
    const QTime t = startedAt.time();
    // "%2d" for the second, unlike the other fields: the historical name has a blank there.
    return prefix + QString::asprintf("-%.4d%.2d%.2d-%.2d%.2d%2d.log", d.year(), d.month(), d.day(), t.hour(),
                                      t.minute(), t.second());
}

void LogLineArticle(const QString &path, const QString &line)
{
    QFile file(path);
    // The file is opened anew for each line, so no handle is held between lines and a failure is
    // reported on the line that meets it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw Error(u"Impossible d'écrire dans le fichier journal « %1 » (%2) : vérifiez que le dossier "
                    u"existe et que vous avez le droit d'y écrire."_s.arg(path, file.errorString()));
    }
    // The system encoding is the ANSI code page on Windows and UTF-8 elsewhere.
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes = encoder.encode(secrets::masked(line));
    bytes += "\r\n";
    // A short write and a failed flush both throw, so a caller never carries on as if the line
    // were logged.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw Error(u"Impossible d'écrire dans le fichier journal « %1 » (%2) : vérifiez la place "
                    u"disponible sur le disque."_s.arg(path, file.errorString()));
    }
    file.close();
}

ExchangeLog::ExchangeLog(const QString &folder, const QString &prefix, const QDateTime &startedAt)
{
    QDir dir(folder);
    // mkpath also creates missing parent folders; an existing folder is used as it is.
    if (!dir.exists() && !QDir().mkpath(folder)) {
        throw Error(u"Impossible de créer le dossier des journaux d'échange « %1 » : vérifiez vos droits "
                    u"sur ce dossier ou choisissez un autre dossier partagé dans le paramétrage."_s.arg(
                        QDir::toNativeSeparators(folder)));
    }
    m_path = dir.filePath(exchangeLogFileName(prefix, startedAt));
}

void ExchangeLog::writeHeader(const QDateTime &now, const QString &title) const
{
    const QString dashes(75, u'-');
    writeLine(dashes);
    writeLine(now.toString(u"dd/MM/yyyy HH:mm:ss"_s) + title);
    writeLine(dashes);
}

void ExchangeLog::writeLine(const QString &line) const
{
    QString text = line;
    // This runs before LogLineArticle's process-wide masking, so a secret shorter than 8
    // characters, which secrets::hide drops, is still masked in this log.
    for (const QString &secret : m_secrets)
        text.replace(secret, u"********"_s);
    LogLineArticle(m_path, text);
}

void ExchangeLog::hideSecret(const QString &secret)
{
    // Blank texts are not kept here; secrets::hide is still called and applies its own 8-character
    // minimum.
    if (!secret.trimmed().isEmpty())
        m_secrets.append(secret);
    secrets::hide(secret);
}

} // namespace velora
