#include "base/JournalTechnique.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace velora {

namespace {

// The one setting of the process, made by the shell at start-up: the journal has no owner object,
// since the database layer writes to it from wherever an engine error is met.
std::mutex &verrou()
{
    static std::mutex m;
    return m;
}

QString &dossierJournal()
{
    static QString d;
    return d;
}

} // namespace

void definirJournalTechnique(const QString &dossier)
{
    const std::lock_guard lock(verrou());
    dossierJournal() = dossier;
}

QString cheminJournalTechnique()
{
    const std::lock_guard lock(verrou());
    return dossierJournal().isEmpty() ? QString()
                                      : QDir(dossierJournal()).filePath(NomJournalTechnique.toString());
}

void journalTechnique(const QString &texte)
{
    const QString chemin = cheminJournalTechnique();
    if (chemin.isEmpty())
        return;
    const std::lock_guard lock(verrou());
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile file(chemin);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString ligne = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss ")) +
                          QString(texte).replace(u'\n', QStringLiteral(" | ")) + u'\n';
    file.write(ligne.toUtf8());
}

} // namespace velora
