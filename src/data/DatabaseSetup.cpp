#include "data/DatabaseSetup.h"
#include "data/ScriptRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

bool databaseFileInUse(const QString &path)
{
#if defined(Q_OS_WIN)
    // Any other handle on the file refuses an exclusive open.
    const HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                                 GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(h);
    return false;
#else
    // The engine holds a lock on the file of every database it has open, in this process or in
    // another (a server, the host application, another session).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
#endif
}

namespace {

QString inUseMessage(const QString &path)
{
    return QStringLiteral(
               "Impossible de remplacer %1 : la base de données est ouverte par un autre programme "
               "(Velora Devis-Factures, une autre session de Velora SAP, un serveur Firebird). "
               "Fermez-le puis réessayez.")
        .arg(path);
}

void fill(db::Database &database, const DatabaseSetupOptions &options,
          const std::function<void(const QString &)> &progress)
{
    for (const QString &script : setupScripts(options)) {
        QElapsedTimer timer;
        timer.start();
        runScript(database, readScript(script));
        if (progress)
            progress(QStringLiteral("%1 (%2 ms)").arg(script.mid(5)).arg(timer.elapsed()));
    }
}

} // namespace

std::unique_ptr<db::Database> createDatabase(const db::ConnectionParams &params,
                                             const DatabaseSetupOptions &options,
                                             const std::function<void(const QString &)> &progress)
{
    if (params.isRemote()) { // the server's file system is not ours to prepare
        auto database = db::Database::create(params);
        fill(*database, options, progress);
        return db::Database::reopenWithForcedWrites(std::move(database));
    }

    const QFileInfo file(params.database);
    const QString target = file.absoluteFilePath();
    if (file.exists()) {
        if (!options.overwrite)
            throw Error(QStringLiteral("Le fichier %1 existe déjà : choisissez un autre chemin ou "
                                       "ajoutez --force pour le remplacer.")
                            .arg(params.database));
        if (databaseFileInUse(target))
            throw Error(inUseMessage(params.database));
    }
    if (!QDir().mkpath(file.absolutePath()))
        throw Error(QStringLiteral("Impossible de créer le dossier %1 : vérifiez vos droits d'accès.")
                        .arg(file.absolutePath()));

    // The database is built beside its final place and renamed there once complete, so an
    // interruption leaves nothing at that path, and an existing file stays whole until then.
    // What an interrupted build left there is removed now, unless a build still has it open.
    // The name is compared as text: a wildcard in the file's name must not reach other files.
    const QString prefix = QStringLiteral(".%1.").arg(file.fileName());
    for (const QFileInfo &left :
         file.absoluteDir().entryInfoList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden)) {
        const QString name = left.fileName();
        if (name.startsWith(prefix) && name.size() == prefix.size() + 16 &&
            !databaseFileInUse(left.absoluteFilePath()))
            QFile::remove(left.absoluteFilePath());
    }
    db::ConnectionParams building = params;
    building.database = file.absoluteDir().filePath(
        QStringLiteral(".%1.%2.tmp")
            .arg(file.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
    try {
        auto database = db::Database::create(building);
        fill(*database, options, progress);
        // Synchronous writes are a flag of the file: set it now, it travels with the rename.
        db::Database::reopenWithForcedWrites(std::move(database)).reset();
        if (file.exists() && databaseFileInUse(target))
            throw Error(inUseMessage(params.database));
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(building.database).constData(),
                                QFile::encodeName(target).constData(), error);
        if (error)
            throw Error(QStringLiteral("Impossible de placer la base créée à %1 : %2. Vérifiez vos droits "
                                       "d'accès au dossier puis réessayez.")
                            .arg(params.database, QString::fromLocal8Bit(error.message())));
    } catch (...) {
        QFile::remove(building.database);
        throw;
    }
    return db::Database::open(params);
}

} // namespace velora
