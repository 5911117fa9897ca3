#include "data/DatabaseSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace velora {

namespace {

QStringList scriptsIn(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

QString readScript(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Script interne introuvable : %1. Réinstallez le programme.").arg(path));
    return QString::fromUtf8(f.readAll());
}

} // namespace

QStringList setupScripts(const DatabaseSetupOptions &options)
{
    QStringList scripts;
    scripts << QStringLiteral(":/db/schema/tables.sql") << QStringLiteral(":/db/schema/procedures.sql");
    scripts << scriptsIn(QStringLiteral(":/db/reference/common"));
    scripts << scriptsIn(options.smallReference ? QStringLiteral(":/db/reference/small")
                                                : QStringLiteral(":/db/reference/full"));
    if (options.demo)
        scripts << scriptsIn(QStringLiteral(":/db/demo"));
    return scripts;
}

std::unique_ptr<db::Database> createDatabase(const db::ConnectionParams &params,
                                             const DatabaseSetupOptions &options,
                                             const std::function<void(const QString &)> &progress)
{
    if (!params.isRemote()) {
        const QFileInfo file(params.database);
        if (file.exists()) {
            if (!options.overwrite)
                throw Error(QStringLiteral("Le fichier %1 existe déjà : choisissez un autre chemin ou "
                                           "ajoutez --force pour le remplacer.")
                                .arg(params.database));
            if (!QFile::remove(params.database))
                throw Error(QStringLiteral("Impossible de remplacer %1 : le fichier est peut-être ouvert par "
                                           "un autre programme. Fermez-le puis réessayez.")
                                .arg(params.database));
        }
        if (!QDir().mkpath(file.absolutePath()))
            throw Error(QStringLiteral("Impossible de créer le dossier %1 : vérifiez vos droits d'accès.")
                            .arg(file.absolutePath()));
    }
    auto database = db::Database::create(params);
    for (const QString &script : setupScripts(options)) {
        QElapsedTimer timer;
        timer.start();
        database->executeScript(readScript(script));
        if (progress)
            progress(QStringLiteral("%1 (%2 ms)").arg(script.mid(5)).arg(timer.elapsed()));
    }
    return db::Database::reopenWithForcedWrites(std::move(database));
}

} // namespace velora
