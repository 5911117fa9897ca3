#include "cli/CliOptions.h"

#include "base/Error.h"
#include "base/UStdDate.h"
#include "cli/Commands.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

const QList<QPair<QString, QString>> &valuedOptions()
{
    static const QList<QPair<QString, QString>> valued = {
        {u"--database"_s, u"VELORA_SAP_DATABASE"_s},       {u"--db-user"_s, u"VELORA_SAP_DB_USER"_s},
        {u"--db-password"_s, u"VELORA_SAP_DB_PASSWORD"_s}, {u"--urssaf-url"_s, u"VELORA_SAP_URSSAF_URL"_s},
        {u"--folder"_s, u"VELORA_SAP_FOLDER"_s},
    };
    return valued;
}

const QString kDbPasswordFile = u"--db-password-file"_s;
const QString kDateAvoir = u"--date-avoir"_s;
const QString kNumerosAvoirs = u"--numeros-avoirs"_s;

} // namespace

QDate readDate(const QString &text)
{
    for (const QString &format : {u"dd/MM/yyyy"_s, u"d/M/yyyy"_s, u"yyyy-MM-dd"_s}) {
        const QDate d = QDate::fromString(text.trimmed(), format);
        if (d.isValid())
            return d;
    }
    return {};
}

QString takeCommandName(QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == u"--yes"_s)
            continue;
        const bool valued = a == u"--answers"_s || a == kDbPasswordFile || a == kDateAvoir ||
                            a == kNumerosAvoirs ||
                            std::any_of(valuedOptions().begin(), valuedOptions().end(),
                                        [&](const auto &o) { return o.first == a; });
        if (valued) {
            ++i;
            continue;
        }
        return args.takeAt(i);
    }
    return {};
}

QString readSecretFile(const QString &path, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"Impossible de lire le fichier %1 « %2 » (%3) : vérifiez son chemin et vos droits de "
                    u"lecture."_s.arg(what, path, file.errorString()));
    QString text = QString::fromUtf8(file.read(64 * 1024));
    const qsizetype end = text.indexOf(u'\n');
    if (end >= 0)
        text.truncate(end);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

std::optional<QString> secretFrom(const std::optional<QString> &option, const QString &optionFile,
                                  const QString &variable, const QString &what)
{
    if (option)
        return option;
    if (!optionFile.isEmpty())
        return readSecretFile(optionFile, what);
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(variable))
        return env.value(variable);
    if (const QString file = env.value(variable + u"_FILE"_s); !file.isEmpty())
        return readSecretFile(file, what);
    return std::nullopt;
}

QString takeGlobalOptions(QStringList &args, GlobalOptions &options)
{
    const QList<QPair<QString, QString>> &valued = valuedOptions();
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
        if (a == kDateAvoir) {
            if (i + 1 >= args.size())
                return u"L'option --date-avoir attend une date (jj/mm/aaaa)."_s;
            const QString text = args.at(++i);
            const QDate date = readDate(text);
            if (!date.isValid())
                return u"--date-avoir : « %1 » n'est pas une date : écrivez-la jj/mm/aaaa."_s.arg(text);
            if (!DateDansLimites(date))
                return u"--date-avoir : "_s + TexteDateHorsLimites.toString();
            options.dateAvoir = date;
            continue;
        }
        if (a == kNumerosAvoirs) {
            if (i + 1 >= args.size())
                return u"L'option --numeros-avoirs attend des numéros d'avoir séparés par des virgules."_s;
            QStringList numeros;
            for (const QString &n : args.at(++i).split(u','))
                numeros << n.trimmed();
            if (numeros.contains(QString()))
                return u"--numeros-avoirs : un numéro est vide ; écrivez les numéros séparés par des "
                       u"virgules (AV-0001,AV-0002)."_s;
            options.numerosAvoirs = numeros;
            continue;
        }
        if (a == kDbPasswordFile) {
            if (i + 1 >= args.size())
                return u"L'option %1 attend un chemin de fichier."_s.arg(a);
            try {
                options.env.insert(u"VELORA_SAP_DB_PASSWORD"_s,
                                   readSecretFile(args.at(++i), u"du mot de passe de la base"_s));
            } catch (const Error &e) {
                return e.message();
            }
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
    // The password's file may also come from the environment, when neither the password itself
    // nor its option is given.
    if (!options.env.contains(u"VELORA_SAP_DB_PASSWORD"_s)) {
        if (const QString file = options.env.value(u"VELORA_SAP_DB_PASSWORD_FILE"_s); !file.isEmpty()) {
            try {
                options.env.insert(u"VELORA_SAP_DB_PASSWORD"_s,
                                   readSecretFile(file, u"du mot de passe de la base"_s));
            } catch (const Error &e) {
                return e.message();
            }
        }
    }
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
