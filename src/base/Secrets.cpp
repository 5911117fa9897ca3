#include "base/Secrets.h"

#include <QMutex>
#include <QStringList>

#include <algorithm>

#if defined(VELORA_HAVE_KEYCHAIN) && !defined(Q_OS_WIN)
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>
#endif

#if defined(Q_OS_WIN)
#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>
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

#if defined(VELORA_HAVE_KEYCHAIN) && !defined(Q_OS_WIN)
// Runs a key chain job to its end. Any failure (no key chain service, no entry, no event dispatcher
// yet) leaves the job's error set; a service that never answers is given up after 10 s.
bool runJob(QKeychain::Job &job)
{
    if (!QCoreApplication::instance())
        return false;
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}
#endif

} // namespace

QString readStored(const QString &service, const QString &key)
{
#if defined(Q_OS_WIN)
    const std::wstring target = QString(service + u'/' + key).toStdWString();
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred))
        return {};
    const QString secret = QString::fromUtf16(reinterpret_cast<const char16_t *>(cred->CredentialBlob),
                                              qsizetype(cred->CredentialBlobSize / sizeof(char16_t)));
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    return secret;
#elif defined(VELORA_HAVE_KEYCHAIN)
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    return runJob(job) ? job.textData() : QString();
#else
    Q_UNUSED(service);
    Q_UNUSED(key);
    return {};
#endif
}

bool store(const QString &service, const QString &key, const QString &secret)
{
#if defined(Q_OS_WIN)
    std::wstring target = QString(service + u'/' + key).toStdWString();
    std::wstring user = key.toStdWString();
    std::u16string blob = secret.toStdU16String();
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = user.data();
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    cred.CredentialBlobSize = DWORD(blob.size() * sizeof(char16_t));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool ok = CredWriteW(&cred, 0);
    SecureZeroMemory(blob.data(), blob.size() * sizeof(char16_t));
    return ok;
#elif defined(VELORA_HAVE_KEYCHAIN)
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(secret);
    return runJob(job);
#else
    Q_UNUSED(service);
    Q_UNUSED(key);
    Q_UNUSED(secret);
    return false;
#endif
}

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
