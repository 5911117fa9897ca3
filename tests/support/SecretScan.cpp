/*
 * Searches the files of a folder tree and the messages a scripted port recorded for any of a list
 * of secrets, returning only where the first was found.
 */
#include "support/SecretScan.h"

#include <QDirIterator>
#include <QFile>

namespace velora::test {

QString fileHoldingSecret(const QString &folder, const QStringList &secrets)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file that cannot be opened counts as a finding, since its content could not be
        // checked.
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("illisible : ") + f.fileName();
        const QByteArray bytes = f.readAll();
        for (const QString &secret : secrets)
            if (bytes.contains(secret.toUtf8()))
                return f.fileName();
    }
    return {};
}

QString messageHoldingSecret(const ScriptedPort &port, const QStringList &secrets)
{
    for (qsizetype i = 0; i < port.shown.size(); ++i)
        for (const QString &secret : secrets)
            if (port.shown.at(i).text.contains(secret))
                return QStringLiteral("message %1 (%2)").arg(QString::number(i + 1), port.shown.at(i).kind);
    return {};
}

} // namespace velora::test
