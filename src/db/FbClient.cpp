#include "db/FbClient.h"

#include "db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Qt::StringLiterals;

namespace velora::db {

namespace {

#if defined(Q_OS_WIN)
const QString kLibraryName = u"fbclient.dll"_s;
#else
const QString kLibraryName = u"libfbclient.so.2"_s;
#endif

// A folder named in the variable or the registry holds the library under its usual name.
QString inFolderOrFile(const QString &path)
{
    return QFileInfo(path).isDir() ? QDir(path).filePath(kLibraryName) : path;
}

// The library's two entry points, or nullopt when the file does not open or lacks them.
std::optional<FbClientApi> open(const QString &file)
{
    FbClientApi api;
#if defined(Q_OS_WIN)
    const bool bare = !file.contains(u'/') && !file.contains(u'\\');
    const std::wstring name = QDir::toNativeSeparators(file).toStdWString();
    // A full path: the client's own DLLs (ICU, the C runtime) are looked for beside it.
    HMODULE h = bare ? LoadLibraryW(name.c_str())
                     : LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!h)
        return std::nullopt;
    auto symbol = [h](const char *n) { return reinterpret_cast<void *>(GetProcAddress(h, n)); };
#else
    void *h = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return std::nullopt;
    auto symbol = [h](const char *n) { return dlsym(h, n); };
#endif
    api.getMasterInterface =
        reinterpret_cast<decltype(api.getMasterInterface)>(symbol("fb_get_master_interface"));
    api.sqlcode = reinterpret_cast<decltype(api.sqlcode)>(symbol("isc_sqlcode"));
    if (!api.getMasterInterface || !api.sqlcode) {
        // Some other library of that name: it stays loaded (unloading what may have started threads
        // is riskier than a few pages of memory) and the next candidate is tried.
        return std::nullopt;
    }
    api.path = file;
    return api;
}

QMutex mutex;
std::optional<FbClientApi> loaded;

} // namespace

QString fbClientMissingMessage()
{
#if defined(Q_OS_WIN)
    return u"Le client Firebird (fbclient.dll) est introuvable : installez Firebird 3 (client) ou indiquez "
           u"son "
           "chemin dans VELORA_SAP_FBCLIENT."_s;
#else
    return u"Le client Firebird (libfbclient.so.2) est introuvable : installez le paquet libfbclient2 ou "
           "indiquez son chemin dans VELORA_SAP_FBCLIENT."_s;
#endif
}

QStringList fbClientCandidates()
{
    QStringList list;
    const QString named = qEnvironmentVariable("VELORA_SAP_FBCLIENT");
    if (!named.isEmpty())
        list << inFolderOrFile(named);
#if defined(Q_OS_WIN)
    const QSettings instances(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances"_s,
                              QSettings::NativeFormat);
    const QString instance = instances.value(u"DefaultInstance"_s).toString();
    if (!instance.isEmpty()) {
        // Firebird 3 keeps the client at the top of its folder; 2.5 kept it in bin\.
        list << QDir(instance).filePath(kLibraryName) << QDir(instance).filePath(u"bin/"_s + kLibraryName);
    }
    if (QCoreApplication::instance())
        list << QDir(QCoreApplication::applicationDirPath()).filePath(kLibraryName);
#endif
    list << kLibraryName;
    return list;
}

std::optional<FbClientApi> openFbClient(const QStringList &candidates)
{
    for (const QString &file : candidates)
        if (auto api = open(file))
            return api;
    return std::nullopt;
}

bool fbClientAvailable(QString *error)
{
    QMutexLocker lock(&mutex);
    if (!loaded)
        loaded = openFbClient(fbClientCandidates());
    if (!loaded && error)
        *error = fbClientMissingMessage();
    return loaded.has_value();
}

const FbClientApi &fbClient()
{
    QString error;
    if (!fbClientAvailable(&error))
        throw DbError(error);
    return *loaded;
}

} // namespace velora::db
