// velora-sap-cli: the core without windows, for setting a machine up, running the sandbox and the
// main jobs in scripts.
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <iterator>
#include <memory>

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
    {"requests", "requests list|create|recompute|send|delete|history …", runRequests},
    {"planning", "planning list --from DATE --to DATE | export [--week DATE]", runPlanning},
    {"invoices", "invoices eligible CODE_CLIENT [--from DATE] [--to DATE] | check NUMERO", runInvoices},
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

// Drawing the planning's PDF needs the fonts of a GUI application; the headless program still
// never shows a window.
std::unique_ptr<QCoreApplication> application(int &argc, char **argv)
{
    bool planning = false;
    for (int i = 1; i < argc; ++i) {
        planning = planning || qstrcmp(argv[i], "planning") == 0;
        if (planning && qstrcmp(argv[i], "export") == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QCoreApplication> app = application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OSTREL-Devis-Factures"));
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return usage();
    // Global options may stand before the command: the command is the first word naming one, and
    // the options around it go to it.
    for (qsizetype i = 0; i < args.size(); ++i) {
        for (const Command &c : commands) {
            if (args.at(i) == QLatin1String(c.name)) {
                args.removeAt(i);
                return c.run(args);
            }
        }
    }
    return usage();
}
