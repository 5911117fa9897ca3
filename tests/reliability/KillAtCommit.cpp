// Preloaded (LD_PRELOAD) into velora-sap-cli by the crash tests. The engine ends a transaction that
// wrote (a commit, or a rollback) by writing the page of the transaction inventory that holds its
// state (VELORA_COMMIT_OFFSETS: the byte offsets of those pages in the database file, comma-separated).
// The library counts these writes and, when VELORA_KILL_AT_COMMIT=N is set, kills the process with
// SIGKILL just before the Nth: every earlier transaction is then on disk and that one is not, the
// exact state a crash between two commits leaves, which a timer would hit only by luck.
// VELORA_COMMIT_COUNT=FILE receives the count when the program ends normally, so that a test knows how many
// such points a command has.
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> g_commits{0};

long killAt()
{
    static const long n = [] {
        const char *v = std::getenv("VELORA_KILL_AT_COMMIT");
        return v ? std::atol(v) : 0L;
    }();
    return n;
}

bool isCommitPage(off_t offset)
{
    const char *list = std::getenv("VELORA_COMMIT_OFFSETS");
    if (!list)
        return false;
    for (const char *p = list; *p;) {
        char *end = nullptr;
        const long long value = std::strtoll(p, &end, 10);
        if (end == p)
            return false;
        if (value == offset)
            return true;
        p = *end == ',' ? end + 1 : end;
    }
    return false;
}

bool isDatabase(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return std::strstr(target, ".fdb") != nullptr;
}

void counted(int fd, off_t offset)
{
    if (!isCommitPage(offset) || !isDatabase(fd))
        return;
    const long n = ++g_commits;
    if (killAt() > 0 && n >= killAt())
        kill(getpid(), SIGKILL);
}

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void reportCount()
{
    if (const char *file = std::getenv("VELORA_COMMIT_COUNT")) {
        if (FILE *f = std::fopen(file, "w")) {
            std::fprintf(f, "%ld\n", g_commits.load());
            std::fclose(f);
        }
    }
}

} // namespace

extern "C" {

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    counted(fd, off_t(offset));
    return real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    counted(fd, off_t(offset));
    return real(fd, buf, count, offset);
}

ssize_t pwritev(int fd, const struct iovec *iov, int iovcnt, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int, off_t)>("pwritev");
    counted(fd, offset);
    return real(fd, iov, iovcnt, offset);
}

} // extern "C"
