// velora-sap-cli: the core without windows, for setting a machine up, running the sandbox and the
// main jobs in scripts.
#include "base/Secrets.h"
#include "cli/CliOptions.h"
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
    {"sandbox", "sandbox [--port N] [--client-id ID --client-secret-file F] [--latency MS]", runSandbox},
    {"settings", "settings show | set [--connexion on|off] [--client-id ID] [--client-secret-file F] | test",
     runSettings},
    {"register", "register CODE_CLIENT --from FICHIER", runRegister},
    {"requests", "requests list|create|recompute|send|delete|history …", runRequests},
    {"planning",
     "planning list --from DATE --to DATE | export [--week DATE] | export --ics [--worker INT_CODE] [--from "
     "DATE --to DATE]",
     runPlanning},
    {"invoices", "invoices eligible CODE_CLIENT [--from DATE] [--to DATE] | check NUMERO", runInvoices},
    {"follow-up", "follow-up [--from DATE] [--to DATE] | --since-last", runFollowUp},
    {"dashboard", "dashboard: the dashboard's figures, then the 13 months of its chart", runDashboard},
};

// The global options as the table shows them, filled to lines of at most 100 characters.
QString usageGlobales()
{
    constexpr qsizetype Largeur = 100;
    GlobalOptions scratch;
    QStringList shown;
    for (const OptionCli &o : optionsGlobales(scratch))
        if (!o.usage.isEmpty())
            shown << o.usage;
    QString text;
    QString line = QStringLiteral("Options globales (avant ou après la commande) :");
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString item = shown.at(i) + (i + 1 < shown.size() ? QStringLiteral(",") : QString());
        if (line.size() + 1 + item.size() > Largeur) {
            text += line + u'\n';
            line = QStringLiteral(" ");
        }
        line += u' ' + item;
    }
    return text + line + u'\n';
}

int usage()
{
    QTextStream err(stderr);
    err << "Usage : velora-sap-cli [options globales] COMMANDE [options]\n";
    for (const Command &c : commands)
        err << "  " << c.summary << "\n";
    err << usageGlobales()
        << "Les secrets se donnent par un fichier (--...-file) ou une variable d'environnement : une option\n"
           "en clair (--db-password, --client-secret) est visible de tous dans la liste des processus.\n";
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
    // Memory holds the client secret and the access token: no core dump may write them to disk.
    velora::secrets::disableCoreDumps();
    const std::unique_ptr<QCoreApplication> app = application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OSTREL-Devis-Factures"));
    QStringList args = app->arguments().mid(1);
    // Global options may stand before the command as well as after it.
    const QString name = takeCommandName(args);
    if (name.isEmpty())
        return usage();
    for (const Command &c : commands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    return usage();
}
