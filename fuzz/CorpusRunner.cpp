// Feeds every file of a target's corpus once through the target's entry, in an ordinary build:
// fuzz_corpus TARGET FOLDER. A fault aborts the program with the input's name on standard error.
#include "FuzzEntries.h"

#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    // Exit code 2 marks a usage error. Exit code 1 marks an empty or unreadable corpus or a fault.
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_corpus TARGET FOLDER\n");
        return 2;
    }
    const velora::fuzz::Entry entry = velora::fuzz::entryNamed(argv[1]);
    if (!entry) {
        std::fprintf(stderr, "unknown target %s\n", argv[1]);
        return 2;
    }
    QStringList files;
    QDirIterator it(QString::fromLocal8Bit(argv[2]), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorting keeps the order of inputs the same on every run, whatever order the folder listing
    // gives.
    files.sort();
    if (files.isEmpty()) {
        std::fprintf(stderr, "no input in %s\n", argv[2]);
        return 1;
    }
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray bytes = f.readAll();
        // The name is printed before the entry runs. An abort inside the entry then leaves the
        // input that caused it as the last line on standard error.
        std::fprintf(stderr, "%s\n", qPrintable(path));
        // Any exception that escapes the entry counts as a fault, and the first one stops the run.
        try {
            entry(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "FAULT: unexpected exception on %s: %s\n", qPrintable(path), e.what());
            return 1;
        } catch (...) {
            std::fprintf(stderr, "FAULT: unexpected exception on %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%lld inputs of %s read\n", static_cast<long long>(files.size()), argv[1]);
    return 0;
}
