/*
 * The db init command creates a database at the given path with the options --demo, --force and
 * --reference full|small, printing each setup step and then the elapsed time. The user comes from
 * VELORA_SAP_DB_USER (SYSDBA when it is unset) and the password from VELORA_SAP_DB_PASSWORD, not
 * from the global options. A refused word prints the usage alone, and a thrown error becomes an
 * ERREUR line with the error exit status.
 */
#include "cli/CliOptions.h"
#include "cli/Commands.h"

#include "data/DatabaseSetup.h"

#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

int usage()
{
    QTextStream(stderr)
        << "Usage : velora-sap-cli db init CHEMIN [--demo] [--reference full|small] [--force]\n";
    return ExitUsage;
}

} // namespace

int runDb(const QStringList &args)
{
    // Both "init" and a path are required; "db" alone or "db init" shows the usage.
    if (args.value(0) != u"init" || args.size() < 2)
        return usage();
    DatabaseSetupOptions options;
    db::ConnectionParams params;
    params.database = args.at(1);
    params.user = qEnvironmentVariable("VELORA_SAP_DB_USER", QStringLiteral("SYSDBA"));
    params.password = qEnvironmentVariable("VELORA_SAP_DB_PASSWORD");
    // Any word refused shows the usage alone.
    const LigneOptions ligne{
        {
            {u"--demo"_s, &options.demo},
            {u"--force"_s, &options.overwrite},
            {u"--reference"_s, Lecteur([&options](const QString &v) -> std::optional<QString> {
                 // Any value other than full or small returns an empty text, which lireOptions
                 // treats as a refusal.
                 if (v != u"full" && v != u"small")
                     return QString();
                 options.smallReference = v == u"small";
                 return std::nullopt;
             })},
        },
    };
    // The message of a refusal is not shown: any value returned prints the usage alone.
    if (lireOptions(args.mid(2), ligne))
        return usage();
    QTextStream out(stdout);
    try {
        QElapsedTimer timer;
        timer.start();
        // Each step that createDatabase reports is printed as its own line while it runs.
        createDatabase(params, options, [&](const QString &step) { out << step << Qt::endl; });
        out << "Base créée : " << params.database << " en " << timer.elapsed() << " ms" << Qt::endl;
        return ExitOk;
    } catch (const std::exception &e) {
        out << "ERREUR: " << QString::fromUtf8(e.what()) << Qt::endl;
        return ExitError;
    }
}

} // namespace velora::cli
