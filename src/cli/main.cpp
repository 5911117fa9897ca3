// velora-sap-cli: the core without windows, for setting a machine up, running the sandbox and the
// main jobs in scripts.
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iterator>

using namespace velora::cli;

namespace {

const Command commands[] = {
    {"db", "db init PATH [--demo] [--reference full|small] [--force]", runDb},
    {"check", "check: the start-up checks, then a summary of the database", runCheck},
    {"sandbox", "sandbox [--port N] [--client-id ID --client-secret S] [--latency MS]", runSandbox},
    {"settings",
     "settings show | set [--connexion on|off] [--client-id ID] [--client-secret S | --client-secret-file F] "
     "| test",
     runSettings},
    {"register", "register CODE_CLIENT --from FICHIER", runRegister},
    {"follow-up", "follow-up [--from DATE] [--to DATE]", runFollowUp},
    {"dashboard", "dashboard: the dashboard's figures, then the 13 months of its chart", runDashboard},
};

int usage()
{
    QTextStream err(stderr);
    err << "Usage : velora-sap-cli COMMANDE [options]\n";
    for (const Command &c : commands)
        err << "  " << c.summary << "\n";
    return ExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OSTREL-Devis-Factures"));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const Command &c : commands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    return usage();
}
