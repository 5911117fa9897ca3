/*
 * Runs the program as a child process with the runner's environment and input, then gathers its
 * end state and output into a CliRun. run() is start() followed by finish(); a test may call the
 * two itself to act on the process in between. isolate() and set() only change env, so they must
 * come before start().
 */
#include "support/CliRunner.h"

namespace velora::test {

CliRunner &CliRunner::isolate(const QString &dir)
{
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir);
    env.insert(QStringLiteral("VELORA_SAP_FOLDER"), dir + QStringLiteral("/partage"));
    return *this;
}

CliRunner &CliRunner::set(const QString &variable, const QString &value)
{
    env.insert(variable, value);
    return *this;
}

bool CliRunner::start(QProcess &process, const QStringList &args) const
{
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted())
        return false;
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input even with nothing written lets a program that reads it see end of
    // file.
    process.closeWriteChannel();
    return true;
}

CliRun CliRunner::finish(QProcess &process) const
{
    CliRun r;
    if (!process.waitForFinished(timeoutMs)) {
        // A run that hangs is stopped, so that the test reports it instead of hanging too.
        process.kill();
        process.waitForFinished();
    } else {
        r.finished = true;
    }
    r.crashed = process.exitStatus() == QProcess::CrashExit;
    // Example: a run killed after timeoutMs has finished false, so exitCode stays -1.
    r.exitCode = r.finished && !r.crashed ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

CliRun CliRunner::run(const QStringList &args) const
{
    QProcess process;
    if (!start(process, args))
        return {};
    return finish(process);
}

} // namespace velora::test
