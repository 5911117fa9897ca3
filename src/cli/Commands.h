#pragma once
// velora-sap-cli: one function per command, dispatched by main.cpp.

#include <QStringList>

namespace velora::cli {

struct Command
{
    const char *name;                    // first word(s) of the command line, e.g. "db", "sandbox"
    const char *summary;                 // one line for the usage text
    int (*run)(const QStringList &args); // args after the name; returns the exit status
};

// Exit statuses of the headless program.
enum ExitStatus { ExitOk = 0, ExitError = 1, ExitUsage = 2 };

int runDb(const QStringList &args);
int runCheck(const QStringList &args);
int runSandbox(const QStringList &args);
int runSettings(const QStringList &args);
int runRegister(const QStringList &args);
int runRequests(const QStringList &args);
int runPlanning(const QStringList &args);
int runInvoices(const QStringList &args);
int runFollowUp(const QStringList &args);
int runDashboard(const QStringList &args);

} // namespace velora::cli
