#include "base/Secrets.h"

#include <QMutex>
#include <QStringList>

#include <algorithm>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace velora::secrets {

namespace {

constexpr qsizetype kMinimumLength = 8;

QMutex mutex;
QStringList &known()
{
    static QStringList list;
    return list;
}

} // namespace

void hide(const QString &secret)
{
    // URSSAF's secrets and tokens are long; masking a text of a few characters everywhere would
    // garble every log and message instead of protecting anything.
    if (secret.trimmed().size() < kMinimumLength)
        return;
    QMutexLocker lock(&mutex);
    QStringList &list = known();
    if (list.contains(secret))
        return;
    list.append(secret);
    // Longest first, so that a secret holding a shorter one is masked whole.
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString masked(const QString &text)
{
    QMutexLocker lock(&mutex);
    QString out = text;
    for (const QString &secret : known())
        out.replace(secret, QStringLiteral("********"));
    return out;
}

void disableCoreDumps()
{
#if defined(Q_OS_WIN)
    // No Windows Error Reporting dialog nor dump of the process.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#else
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
}

} // namespace velora::secrets
