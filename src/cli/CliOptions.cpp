#include "cli/CliOptions.h"

#include "cli/Commands.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace velora::cli {

QString takeGlobalOptions(QStringList &args, GlobalOptions &options)
{
    static const QList<QPair<QString, QString>> valued = {
        {u"--database"_s, u"VELORA_SAP_DATABASE"_s},       {u"--db-user"_s, u"VELORA_SAP_DB_USER"_s},
        {u"--db-password"_s, u"VELORA_SAP_DB_PASSWORD"_s}, {u"--urssaf-url"_s, u"VELORA_SAP_URSSAF_URL"_s},
        {u"--folder"_s, u"VELORA_SAP_FOLDER"_s},
    };
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == u"--yes"_s) {
            options.yes = true;
            continue;
        }
        if (a == u"--answers"_s) {
            if (i + 1 >= args.size())
                return u"L'option --answers attend une liste de réponses (oui,non,…)."_s;
            const auto parsed = parseAnswers(args.at(++i));
            if (!parsed)
                return u"L'option --answers n'accepte que oui, non, o ou n, séparés par des virgules."_s;
            options.answers = *parsed;
            continue;
        }
        bool taken = false;
        for (const auto &[name, variable] : valued) {
            if (a != name)
                continue;
            if (i + 1 >= args.size())
                return u"L'option %1 attend une valeur."_s.arg(name);
            options.env.insert(variable, args.at(++i));
            taken = true;
            break;
        }
        if (!taken)
            rest << a;
    }
    args = rest;
    return {};
}

int usageError(const char *usage, const QString &message)
{
    QTextStream err(stderr);
    if (!message.isEmpty())
        err << message << "\n";
    err << usage;
    return ExitUsage;
}

std::optional<db::ConnectionParams> requiredDatabase(CliSettings &settings, CliPort &port)
{
    db::ConnectionParams params = settings.app().connectionParams();
    if (params.database.isEmpty()) {
        port.messageErreur(u"Aucune base de données indiquée : utilisez --database CHEMIN ou la variable "
                           u"VELORA_SAP_DATABASE."_s);
        return std::nullopt;
    }
    return params;
}

int exitStatus(bool ran, const CliPort &port)
{
    return ran && !port.errorShown() ? ExitOk : ExitError;
}

} // namespace velora::cli
