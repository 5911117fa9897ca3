// settings show | set | test: the URSSAF connection settings without the window.
#include "base/Error.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "data/MBaseFactDev.h"
#include "settings/MParametrage.h"

#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

// The usage text printed with each usage error of this command; it steers the secret towards a
// file or the environment because a value typed on the command line shows in the process list.
const char *const kUsage =
    "Usage : velora-sap-cli settings show\n"
    "        velora-sap-cli settings set [--connexion on|off] [--client-id ID]\n"
    "                                    [--client-secret-file F | --client-secret S]\n"
    "        velora-sap-cli settings test\n"
    "  Donnez le client-secret par --client-secret-file ou par la variable VELORA_SAP_CLIENT_SECRET\n"
    "  (ou VELORA_SAP_CLIENT_SECRET_FILE) : --client-secret est visible de tous dans la liste des\n"
    "  processus.\n";

// Passes this command's usage text along with the message to the shared reporter and returns that
// reporter's exit status.
int usageError(const QString &message)
{
    return cli::usageError(kUsage, message);
}

// What `settings set` asked to change: an empty optional means "keep what is stored", and
// clientSecretFile uses the empty string for "not given".
struct SetOptions
{
    std::optional<bool> connexion;
    std::optional<QString> clientId;
    std::optional<QString> clientSecret;
    QString clientSecretFile;
};

// Fills `o` from the words after `set`. Returns a French message on the first inconsistency, or an
// empty string when the options can be applied.
QString parseSet(const QStringList &args, SetOptions &o)
{
    const LigneOptions ligne{
        {
            {u"--connexion"_s, Lecteur([&o](const QString &valeur) -> std::optional<QString> {
                 // --connexion accepts only on or off; any other word stops parsing with this
                 // message.
                 if (valeur != u"on"_s && valeur != u"off"_s)
                     return u"settings set : --connexion attend on ou off."_s;
                 o.connexion = valeur == u"on"_s;
                 return std::nullopt;
             })},
            {u"--client-id"_s, &o.clientId},
            {u"--client-secret"_s, &o.clientSecret},
            {u"--client-secret-file"_s, &o.clientSecretFile},
        },
        [](const QString &nom) { return u"settings set : option inconnue %1."_s.arg(nom); },
        [](const QString &nom) { return u"settings set : l'option %1 attend une valeur."_s.arg(nom); },
        {},
        {},
        {},
        true,
    };
    // Unknown options and options missing their value are reported here through the two lambdas
    // above.
    if (const auto erreur = lireOptions(args, ligne))
        return *erreur;
    if (o.clientSecret && !o.clientSecretFile.isEmpty())
        return u"settings set : indiquez --client-secret ou --client-secret-file, pas les deux."_s;
    // The environment is read only when no secret was given on the line and the connexion is not
    // being turned off (a nullopt connexion compares unequal to false). The secret variable wins
    // over the file variable: with both set, clientSecret takes VELORA_SAP_CLIENT_SECRET.
    if (!o.clientSecret && o.clientSecretFile.isEmpty() && o.connexion != false) {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (env.contains(u"VELORA_SAP_CLIENT_SECRET"_s))
            o.clientSecret = env.value(u"VELORA_SAP_CLIENT_SECRET"_s);
        else
            o.clientSecretFile = env.value(u"VELORA_SAP_CLIENT_SECRET_FILE"_s);
    }
    // This check comes after the environment step, so a bare `settings set` still succeeds when
    // one of the variables is set.
    if (!o.connexion && !o.clientId && !o.clientSecret && o.clientSecretFile.isEmpty())
        return u"settings set : rien à changer, indiquez au moins une option."_s;
    // Credentials given together with --connexion off are refused. The environment was skipped for
    // off, so only options typed on the line reach this check.
    if (o.connexion == false && (o.clientId || o.clientSecret || !o.clientSecretFile.isEmpty()))
        return u"settings set : --connexion off efface le client-id et le client-secret, ne les indiquez pas "
               u"en même temps."_s;
    return {};
}

} // namespace

int runSettings(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(error);
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    SetOptions set;
    if (action == u"set"_s) {
        if (const QString error = parseSet(args, set); !error.isEmpty())
            return usageError(error);
    } else if (action == u"show"_s || action == u"test"_s) {
        // show and test take no options: the empty table makes any remaining word an
        // unknown-option error naming the action.
        const LigneOptions aucune{{}, [&action](const QString &mot) {
                                      return u"settings %1 : option inconnue %2."_s.arg(action, mot);
                                  }};
        if (const auto error = lireOptions(args, aucune))
            return usageError(*error);
    } else {
        // With no action the usage prints without a message; an unknown action is named in the
        // message.
        return usageError(action.isEmpty() ? QString() : u"settings : action inconnue %1."_s.arg(action));
    }

    Session session(std::move(global));
    // The session has already said how to give a database, so the command just ends with the usage
    // status.
    if (!session.database())
        return ExitUsage;
    CliPort &port = session.port();
    QTextStream &out = session.out();
    TMdParametrage md(session.data(), port);

    // Running the work through session.run makes a thrown error shown the way a window shows it,
    // and `ran` records whether the work reached its end.
    const bool ran = session.run([&] {
        md.open();
        if (action == u"show"_s) {
            const auto shown = [](const QString &value, const QString &text) {
                // An empty value prints as "(non renseigné)". The secret itself is never printed,
                // only asterisks when one is stored.
                return value.isEmpty() ? u"(non renseigné)"_s : text;
            };
            out << "Connexion URSSAF : " << (md.connexion() ? u"Activé"_s : u"Désactivé"_s) << Qt::endl;
            out << "Client-id : " << shown(md.clientId(), md.clientId()) << Qt::endl;
            out << "Client-secret : " << shown(md.clientSecret(), u"********"_s) << Qt::endl;
        } else if (action == u"set"_s) {
            // The connexion is applied first, so `--connexion on --client-id X` passes the check
            // below in a single command.
            if (set.connexion)
                md.setConnexion(*set.connexion);
            const bool credentials = set.clientId || set.clientSecret || !set.clientSecretFile.isEmpty();
            // Credentials are refused while the stored or just-set connexion is off. The return
            // skips save(), so nothing from this run is stored, and the error shown through the
            // port makes the status 1.
            if (credentials && !md.connexion()) {
                port.messageErreur(
                    u"La connexion URSSAF est désactivée : ajoutez --connexion on pour saisir le "
                    u"client-id et le client-secret."_s);
                return;
            }
            if (set.clientId)
                md.setClientId(*set.clientId);
            // A secret file, whether from the option or the environment, takes precedence;
            // parseSet already refused both options given together.
            if (!set.clientSecretFile.isEmpty())
                md.setClientSecret(readSecretFile(set.clientSecretFile, u"du client-secret"_s));
            else if (set.clientSecret)
                md.setClientSecret(*set.clientSecret);
            // The confirmation prints only when the save reports success.
            if (md.save().ok())
                out << "Paramétrage enregistré." << Qt::endl;
        } else {
            // The test uses the session's HTTP client and the URSSAF base URL from the settings.
            md.testConnexion(session.http(), session.settings().urssafBaseUrl());
        }
    });
    // Returns 0 when the work ended without showing an error, and 1 otherwise.
    return session.status(ran);
}

} // namespace velora::cli
