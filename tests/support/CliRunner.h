#pragma once
// The headless program run as a child process, as the tests of the command line run it: its path,
// its arguments, its environment, what it reads on standard input, how long it may take; what it
// leaves: its exit status and what it printed.

#include "support/CliProgram.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velora::test {

struct CliRun
{
    int exitCode = -1;    // -1 when it crashed, was killed or did not end in time
    bool crashed = false; // ended by a signal (a crash, or killed by the test)
    bool finished = false;
    QString out; // standard output, as printed
    QString err; // standard error
    // Standard output as lines, empty ones left out.
    QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

class CliRunner
{
public:
    QString program = cliProgram();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QByteArray input; // written to its standard input, which is then closed
    int timeoutMs = 120000;

    // Settings of a home of its own (not the machine user's), and the shared folder DIR/partage.
    CliRunner &isolate(const QString &dir);
    CliRunner &set(const QString &variable, const QString &value);

    // Runs the program to its end (killed after timeoutMs).
    CliRun run(const QStringList &args) const;
    // Starts it, for a test that watches or stops the run on the way; finish() then collects it.
    bool start(QProcess &process, const QStringList &args) const;
    CliRun finish(QProcess &process) const;
};

} // namespace velora::test
