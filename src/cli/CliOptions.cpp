/*
 * Reads the command line. Global options are taken out of the arguments wherever they stand, the
 * first other word is the command's name, and lireOptions then reads the command's own words
 * against its table. Each OptionCli pairs a word with a target: a flag set by its presence, a
 * string, a date, a bounded integer, an environment entry or a reader that returns its own error.
 * Secrets come, in order, from an option, a file, a variable or a file named by a variable.
 */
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

const OptionCli *trouver(const std::vector<OptionCli> &options, const QString &nom)
{
    const auto it =
        std::find_if(options.begin(), options.end(), [&](const OptionCli &o) { return o.nom == nom; });
    return it == options.end() ? nullptr : &*it;
}

} // namespace

// Tries each accepted form on the trimmed text; a day written with one digit fails dd/MM/yyyy but
// reads with d/M/yyyy. An invalid QDate means none matched.
QDate readDate(const QString &text)
{
    for (const QString &format : {u"dd/MM/yyyy"_s, u"d/M/yyyy"_s, u"yyyy-MM-dd"_s}) {
        const QDate d = QDate::fromString(text.trimmed(), format);
        if (d.isValid())
            return d;
    }
    return {};
}

// Removes and returns the first word that is neither a global option nor its value, e.g. `export`
// from `--database x.db export`; the table is built on a scratch GlobalOptions and no value is
// read. Empty when no such word is left.
QString takeCommandName(QStringList &args)
{
    GlobalOptions scratch;
    const std::vector<OptionCli> globales = optionsGlobales(scratch);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const OptionCli *option = trouver(globales, args.at(i));
        if (!option)
            return args.takeAt(i);
        if (!std::holds_alternative<bool *>(option->cible))
            ++i; // its value
    }
    return {};
}

QString readSecretFile(const QString &path, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"Impossible de lire le fichier %1 « %2 » (%3) : vérifiez son chemin et vos droits de "
                    u"lecture."_s.arg(what, path, file.errorString()));
    // At most 64 KiB are read and only the first line is kept, so a newline ending the file, Unix
    // or Windows, is not part of the secret.
    QString text = QString::fromUtf8(file.read(64 * 1024));
    const qsizetype end = text.indexOf(u'\n');
    if (end >= 0)
        text.truncate(end);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// Precedence: the option, its file, the variable, then the file named by the variable with _FILE
// appended; a variable that is set but empty still counts, while an empty _FILE variable does not.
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

namespace {

// Stores the value of a valued option as its kind reads it; the usage error when it does not read.
std::optional<QString> lireValeur(const OptionCli &option, const QString &valeur, const LigneOptions *ligne)
{
    // The wrong-form message comes from the line's `invalide` callback; without a line or callback
    // it is an empty message.
    const auto invalide = [&] {
        return ligne && ligne->invalide ? ligne->invalide(option.nom, valeur) : QString();
    };
    // Flags are set, strings stored as given, dates and integers checked first, variables inserted
    // into their map; a reader does its own check. nullopt means the value was accepted.
    return std::visit(
        [&](const auto &cible) -> std::optional<QString> {
            using T = std::decay_t<decltype(cible)>;
            if constexpr (std::is_same_v<T, bool *>) {
                *cible = true;
            } else if constexpr (std::is_same_v<T, QString *> ||
                                 std::is_same_v<T, std::optional<QString> *>) {
                *cible = valeur;
            } else if constexpr (std::is_same_v<T, std::optional<QDate> *>) {
                const QDate date = readDate(valeur);
                if (!date.isValid())
                    return invalide();
                *cible = date;
            } else if constexpr (std::is_same_v<T, Variable>) {
                cible.env->insert(cible.nom, valeur);
            } else if constexpr (std::is_same_v<T, Entier>) {
                bool ok = false;
                const int n = valeur.toInt(&ok);
                // Inclusive range: with min 1 and max 12, "12" is stored, while "13" or "x" leaves
                // the target unchanged and gives the usage error.
                if (!ok || n < cible.min || n > cible.max)
                    return invalide();
                *cible.cible = n;
            } else {
                return cible(valeur);
            }
            return std::nullopt;
        },
        option.cible);
}

} // namespace

// Stops at the first problem and returns its message, nullopt on success; flags are set on sight,
// and a valued option takes the next word.
std::optional<QString> lireOptions(const QStringList &args, const LigneOptions &ligne)
{
    // Missing-value message: the option's own `attend`, else the line's `sansValeur`, else empty.
    const auto sansValeur = [&](const QString &nom, const OptionCli *option) {
        return option && !option->attend.isEmpty() ? option->attend
                                                   : (ligne.sansValeur ? ligne.sansValeur(nom) : QString());
    };
    QStringList vues;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &mot = args.at(i);
        const OptionCli *option = trouver(ligne.options, mot);
        // In `paires` mode a last word always lacks its value, whatever it is: `--a 1 --b` fails
        // on `--b`.
        if (ligne.paires && i + 1 >= args.size())
            return sansValeur(mot, option);
        if (!option) {
            // A word starting with "--" is never positional, so a mistyped option is reported as
            // unknown.
            if (ligne.positionnel && !mot.startsWith(u"--"_s)) {
                if (const QString erreur = ligne.positionnel(mot); !erreur.isEmpty())
                    return erreur;
                continue;
            }
            return ligne.inconnue ? ligne.inconnue(mot) : QString();
        }
        // Repeats are refused only with `deuxFois`; otherwise each occurrence is applied in turn.
        if (ligne.deuxFois && vues.contains(mot))
            return ligne.deuxFois(mot);
        vues << mot;
        if (std::holds_alternative<bool *>(option->cible)) {
            *std::get<bool *>(option->cible) = true;
            continue;
        }
        if (i + 1 >= args.size())
            return sansValeur(mot, option);
        if (auto erreur = lireValeur(*option, args.at(++i), &ligne))
            return erreur;
    }
    return std::nullopt;
}

// Entries point into `options` and their readers capture it, so it must outlive the table; most
// entries store their value in `options.env` under a VELORA_SAP_ name.
std::vector<OptionCli> optionsGlobales(GlobalOptions &options)
{
    const auto attend = [](const QString &nom) { return u"L'option %1 attend une valeur."_s.arg(nom); };
    const auto variable = [&](const QString &nom, const char *variable, const QString &usage) {
        return OptionCli{nom, Variable{&options.env, QString::fromLatin1(variable)}, attend(nom), usage};
    };
    // In the order of the usage text. The password in clear is not shown there: any user sees it in
    // the process list.
    return {
        variable(u"--database"_s, "VELORA_SAP_DATABASE", u"--database CHEMIN"_s),
        variable(u"--db-user"_s, "VELORA_SAP_DB_USER", u"--db-user NOM"_s),
        variable(u"--db-password"_s, "VELORA_SAP_DB_PASSWORD", {}),
        {u"--db-password-file"_s, Lecteur([&options](const QString &fichier) -> std::optional<QString> {
             // An unreadable file becomes the option's message instead of an exception leaving the
             // parser.
             try {
                 options.env.insert(u"VELORA_SAP_DB_PASSWORD"_s,
                                    readSecretFile(fichier, u"du mot de passe de la base"_s));
             } catch (const Error &e) {
                 return e.message();
             }
             return std::nullopt;
         }),
         u"L'option --db-password-file attend un chemin de fichier."_s,
         u"--db-password-file FICHIER (ou VELORA_SAP_DB_PASSWORD)"_s},
        variable(u"--urssaf-url"_s, "VELORA_SAP_URSSAF_URL", u"--urssaf-url URL"_s),
        variable(u"--folder"_s, "VELORA_SAP_FOLDER", u"--folder DOSSIER"_s),
        {u"--answers"_s, Lecteur([&options](const QString &liste) -> std::optional<QString> {
             const auto parsed = parseAnswers(liste);
             if (!parsed)
                 return u"L'option --answers n'accepte que oui, non, o ou n, séparés par des virgules."_s;
             options.answers = *parsed;
             return std::nullopt;
         }),
         u"L'option --answers attend une liste de réponses (oui,non,…)."_s, u"--answers oui,non,..."_s},
        {u"--yes"_s, &options.yes, {}, u"--yes"_s},
        {u"--date-avoir"_s, Lecteur([&options](const QString &texte) -> std::optional<QString> {
             const QDate date = readDate(texte);
             if (!date.isValid())
                 return u"--date-avoir : « %1 » n'est pas une date : écrivez-la jj/mm/aaaa."_s.arg(texte);
             if (!DateDansLimites(date))
                 return u"--date-avoir : "_s + TexteDateHorsLimites.toString();
             options.dateAvoir = date;
             return std::nullopt;
         }),
         u"L'option --date-avoir attend une date (jj/mm/aaaa)."_s, u"--date-avoir JJ/MM/AAAA"_s},
        {u"--numeros-avoirs"_s, Lecteur([&options](const QString &liste) -> std::optional<QString> {
             QStringList numeros;
             // Items are trimmed, so "AV-0001, AV-0002" gives two numbers; an empty item, from
             // ",," or a trailing comma, rejects the whole list.
             for (const QString &n : liste.split(u','))
                 numeros << n.trimmed();
             if (numeros.contains(QString()))
                 return u"--numeros-avoirs : un numéro est vide ; écrivez les numéros séparés par des "
                        u"virgules (AV-0001,AV-0002)."_s;
             options.numerosAvoirs = numeros;
             return std::nullopt;
         }),
         u"L'option --numeros-avoirs attend des numéros d'avoir séparés par des virgules."_s,
         u"--numeros-avoirs N1,N2,..."_s},
    };
}

// Unlike lireOptions, unknown words are kept, in order, for the command, and a repeated option is
// applied again; returns the first error, empty on success.
QString takeGlobalOptions(QStringList &args, GlobalOptions &options)
{
    const std::vector<OptionCli> globales = optionsGlobales(options);
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const OptionCli *option = trouver(globales, args.at(i));
        if (!option) {
            rest << args.at(i);
            continue;
        }
        if (std::holds_alternative<bool *>(option->cible)) {
            *std::get<bool *>(option->cible) = true;
            continue;
        }
        if (i + 1 >= args.size())
            return option->attend;
        if (const auto erreur = lireValeur(*option, args.at(++i), nullptr))
            return *erreur;
    }
    // Only reached on success, so an error leaves `args` as given.
    args = rest;
    // The password's file may also come from the environment, when neither the password itself
    // nor its option is given.
    if (!options.env.contains(u"VELORA_SAP_DB_PASSWORD"_s)) {
        // After the loop, so a password given by --db-password or --db-password-file wins over
        // this file.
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

// Message, if any, then the usage text on standard error; the caller can return the ExitUsage
// status it gets.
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

// A command that ran but showed an error on the port still gives ExitError.
int exitStatus(bool ran, const CliPort &port)
{
    return ran && !port.errorShown() ? ExitOk : ExitError;
}

} // namespace velora::cli
