#include "cli/Commands.h"

#include "data/DatabaseSetup.h"

#include <QElapsedTimer>
#include <QTextStream>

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
    if (args.value(0) != u"init" || args.size() < 2)
        return usage();
    DatabaseSetupOptions options;
    db::ConnectionParams params;
    params.database = args.at(1);
    params.user = qEnvironmentVariable("VELORA_SAP_DB_USER", QStringLiteral("SYSDBA"));
    params.password = qEnvironmentVariable("VELORA_SAP_DB_PASSWORD");
    for (int i = 2; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == u"--demo") {
            options.demo = true;
        } else if (a == u"--force") {
            options.overwrite = true;
        } else if (a == u"--reference" && i + 1 < args.size()) {
            const QString v = args.at(++i);
            if (v != u"full" && v != u"small")
                return usage();
            options.smallReference = v == u"small";
        } else {
            return usage();
        }
    }
    QTextStream out(stdout);
    try {
        QElapsedTimer timer;
        timer.start();
        createDatabase(params, options, [&](const QString &step) { out << step << Qt::endl; });
        out << "Base créée : " << params.database << " en " << timer.elapsed() << " ms" << Qt::endl;
        return ExitOk;
    } catch (const std::exception &e) {
        out << "ERREUR: " << QString::fromUtf8(e.what()) << Qt::endl;
        return ExitError;
    }
}

} // namespace velora::cli
