/*
 * Runs the local sandbox server until SIGINT or SIGTERM. After the command's options are read, the
 * secret is taken from the option, the file or the environment. The client id and secret must be
 * given together or not at all. The server is then started, and can be told the URSSAF client ids
 * already registered in a database. Its base URL is printed as the first line of standard output.
 * The main thread then checks the signal flag every 100 ms and stops the server once it is set.
 */
#include "base/Error.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "db/Database.h"
#include "sandbox/Sandbox.h"

#include <QTextStream>

#include <chrono>
#include <csignal>
#include <limits>
#include <thread>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

// Written only by onSignal. volatile sig_atomic_t is the type a signal handler may set and the
// main loop may read.
volatile std::sig_atomic_t interrupted = 0;

// Does nothing but set the flag, so the handler calls no function that is unsafe inside a signal.
extern "C" void onSignal(int)
{
    interrupted = 1;
}

int usageError(const QString &message)
{
    return cli::usageError(
        "Usage : velora-sap-cli sandbox [--port N] [--client-id ID --client-secret-file F] [--latency MS]\n"
        "                               [--known-clients BASE]\n"
        "  Le secret accepté se donne par --client-secret-file ou par la variable\n"
        "  VELORA_SAP_SANDBOX_CLIENT_SECRET (ou VELORA_SAP_SANDBOX_CLIENT_SECRET_FILE) ; --client-secret S\n"
        "  reste accepté mais il est visible de tous dans la liste des processus.\n",
        message);
}

} // namespace

int runSandbox(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global; // accepted anywhere on the line, as for every command; unused here
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(error);
    sandbox::SandboxOptions options;
    std::optional<QString> secret;
    QString secretFile;
    QString knownClientsFrom; // a database whose registered clients the stand-in knows already
    // Start from the defaults in SandboxOptions, so an absent option keeps its default.
    int port = options.port;
    int latency = options.latencyMs;
    // The port must be from 0 to 65535, and the latency from 0 up to the largest int. Values
    // outside these ranges get the invalid-number message.
    const LigneOptions ligne{
        {
            {u"--port"_s, Entier{&port, 0, 65535}},
            {u"--latency"_s, Entier{&latency, 0, std::numeric_limits<int>::max()}},
            {u"--client-id"_s, &options.clientId},
            {u"--client-secret"_s, &secret},
            {u"--client-secret-file"_s, &secretFile},
            {u"--known-clients"_s, &knownClientsFrom},
        },
        [](const QString &nom) { return u"sandbox : option inconnue %1."_s.arg(nom); },
        [](const QString &nom) { return u"sandbox : l'option %1 attend une valeur."_s.arg(nom); },
        [](const QString &nom, const QString &valeur) {
            return u"sandbox : la valeur « %1 » de l'option %2 n'est pas un nombre valide."_s.arg(valeur,
                                                                                                  nom);
        },
        {},
        {},
        true,
    };
    if (const auto error = lireOptions(args, ligne))
        return usageError(*error);
    // The range check above keeps the narrowing to quint16 exact.
    options.port = static_cast<quint16>(port);
    options.latencyMs = latency;
    if (secret && !secretFile.isEmpty())
        return usageError(u"sandbox : indiquez --client-secret ou --client-secret-file, pas les deux."_s);
    try {
        // An Error from secretFrom becomes a usage error. When no source gives a secret, it is an
        // empty string.
        options.clientSecret =
            secretFrom(secret, secretFile, u"VELORA_SAP_SANDBOX_CLIENT_SECRET"_s, u"du client-secret"_s)
                .value_or(QString());
    } catch (const Error &e) {
        return usageError(e.message());
    }
    // A client id without a secret, or a secret without an id, is refused.
    if (options.clientId.isEmpty() != options.clientSecret.isEmpty())
        return usageError(
            u"sandbox : indiquez à la fois --client-id et --client-secret, ou aucun des deux."_s);

    sandbox::Sandbox server(options);
    try {
        // A failed start is printed to standard error and returns ExitError before any URL is
        // printed.
        server.start();
    } catch (const Error &e) {
        QTextStream(stderr) << e.message() << "\n";
        return ExitError;
    }
    if (!knownClientsFrom.isEmpty()) {
        try {
            auto database = db::Database::open({knownClientsFrom});
            // Only rows with a non-empty ID_CLIENT_URSSAF are selected, and each is added as a
            // known client.
            for (const db::Row &r :
                 database->select(u"SELECT ID_CLIENT_URSSAF FROM CLI_SAP WHERE ID_CLIENT_URSSAF <> ''"_s))
                server.addClient(r.text(u"ID_CLIENT_URSSAF"_s));
        } catch (const Error &e) {
            QTextStream(stderr) << e.message() << "\n";
            return ExitError;
        }
    }
    // The handlers are installed only once the server has started, so an earlier interrupt keeps
    // its default effect.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTextStream out(stdout);
    out << server.baseUrl() << Qt::endl; // the first line, flushed: scripts wait for it
    // Polling every 100 ms means the server stops at most about that long after the signal.
    while (!interrupted)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return ExitOk;
}

} // namespace velora::cli
