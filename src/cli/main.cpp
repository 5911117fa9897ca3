// velora-sap-cli: the core without windows, for setting a machine up, running the sandbox and the
// main jobs in scripts.
#include "base/Secrets.h"
#include "cli/CliOptions.h"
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
    {"sandbox", "sandbox [--port N] [--client-id ID --client-secret-file F] [--latency MS]", runSandbox},
    {"settings", "settings show | set [--connexion on|off] [--client-id ID] [--client-secret-file F] | test",
     runSettings},
    {"register", "register CODE_CLIENT --from FICHIER", runRegister},
};

int usage()
{
    QTextStream err(stderr);
    err << "Usage : velora-sap-cli [options globales] COMMANDE [options]\n";
    for (const Command &c : commands)
        err << "  " << c.summary << "\n";
    err << "Options globales (avant ou après la commande) : --database CHEMIN, --db-user NOM,\n"
           "  --db-password-file FICHIER (ou VELORA_SAP_DB_PASSWORD), --urssaf-url URL, --folder DOSSIER,\n"
           "  --answers oui,non,..., --yes\n"
           "Les secrets se donnent par un fichier (--...-file) ou une variable d'environnement : une option\n"
           "en clair (--db-password, --client-secret) est visible de tous dans la liste des processus.\n";
    return ExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
    // Memory holds the client secret and the access token: no core dump may write them to disk.
    velora::secrets::disableCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OSTREL-Devis-Factures"));
    QStringList args = app.arguments().mid(1);
    // Global options may stand before the command as well as after it.
    const QString name = takeCommandName(args);
    if (name.isEmpty())
        return usage();
    for (const Command &c : commands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    return usage();
}
