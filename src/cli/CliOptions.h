#pragma once
// The options of the headless program, as tables of typed entries: each names the variable it fills
// and how its value is read. The global options (--database, --urssaf-url, --folder, --db-user,
// --db-password, --answers, --yes, --date-avoir, --numeros-avoirs) may each come from their
// VELORA_SAP_* variable; the option wins.

#include "base/JournalTechnique.h"
#include "cli/CliPort.h"
#include "data/AppSettings.h"
#include "db/Database.h"

#include <QDate>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace velora::cli {

struct GlobalOptions
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // options folded in
    QList<bool> answers;
    bool yes = false;
    std::optional<QDate> dateAvoir; // --date-avoir
    QStringList numerosAvoirs;      // --numeros-avoirs
};

// An environment variable an option fills: the option wins over the variable the user set.
struct Variable
{
    QProcessEnvironment *env;
    QString nom;
};

// A whole number within bounds.
struct Entier
{
    int *cible;
    int min;
    int max;
};

// A value read by the option's own rule: std::nullopt once stored, else the usage error (French; empty
// when the usage text says enough).
using Lecteur = std::function<std::optional<QString>(const QString &valeur)>;

// What an option fills; the kind of value follows from it. A flag (bool) takes no value.
using Cible = std::variant<bool *, QString *, std::optional<QString> *, std::optional<QDate> *, Variable,
                           Entier, Lecteur>;

struct OptionCli
{
    QString nom;    // "--from"
    Cible cible;    // the variable it fills
    QString attend; // the message when its value is missing (empty: the line's own message)
    QString usage;  // the option as the usage text shows it ("--folder DOSSIER"); empty: not shown
};

// A command's options and the messages of its usage errors.
struct LigneOptions
{
    std::vector<OptionCli> options;
    // A word that is not one of the options.
    std::function<QString(const QString &mot)> inconnue;
    // A valued option without its value, when the option has no message of its own.
    std::function<QString(const QString &nom)> sansValeur = {};
    // A date or a number that does not read.
    std::function<QString(const QString &nom, const QString &valeur)> invalide = {};
    // An option given twice; without it, the last one wins.
    std::function<QString(const QString &nom)> deuxFois = {};
    // A word not starting with "--": its use (an error text, empty once taken); without it, an unknown
    // option.
    std::function<QString(const QString &mot)> positionnel = {};
    // Every word is an option's name followed by its value, the value looked for before the name.
    bool paires = false;
};

// Reads the command's own words. Returns the usage error (possibly an empty text) when one is
// refused, std::nullopt when all were read.
std::optional<QString> lireOptions(const QStringList &args, const LigneOptions &ligne);

// The table of the global options, filling `options`.
std::vector<OptionCli> optionsGlobales(GlobalOptions &options);

// Takes the global options out of args, wherever they stand; the command's own remain.
// Returns an error text (French) on a usage error, an empty text otherwise.
QString takeGlobalOptions(QStringList &args, GlobalOptions &options);

// Takes the command's name out of the whole command line: its first word that is neither a global
// option nor an option's value (global options may stand before the command). Empty when none.
QString takeCommandName(QStringList &args);

// A secret read from a file: its first line, without the line break. Throws velora::Error when the
// file cannot be read. Files keep secrets out of the process list, where any user sees options.
QString readSecretFile(const QString &path, const QString &what);

// The secret an option, its "-file" twin or their environment variables give, in that order of
// precedence; std::nullopt when none does. Throws velora::Error when a file cannot be read.
std::optional<QString> secretFrom(const std::optional<QString> &option, const QString &optionFile,
                                  const QString &variable, const QString &what);

// The program's configuration as the options, the environment and the settings give it.
class CliSettings
{
public:
    explicit CliSettings(const GlobalOptions &options)
        : m_file(AppSettings::openHostSettings()), m_app(*m_file, options.env)
    {
        definirJournalTechnique(m_app.sharedFolder());
    }
    AppSettings &app() { return m_app; }

private:
    std::unique_ptr<QSettings> m_file;
    AppSettings m_app;
};

// Installs the answers of the global options into the port.
inline void applyAnswers(const GlobalOptions &options, CliPort &port)
{
    port.answers = options.answers;
    port.yes = options.yes;
    port.dateFact = options.dateAvoir;
    port.numerosAvoirs = options.numerosAvoirs;
}

// Prints `message` (when there is one) and the command's usage text on standard error; returns the
// usage exit status.
int usageError(const char *usage, const QString &message);

// A date of the command line: dd/mm/yyyy (d/m/yyyy too) or ISO yyyy-mm-dd; invalid otherwise.
QDate readDate(const QString &text);

// The database the options and the settings name. When there is none, says how to give one through
// the port and returns nothing: the command then ends with the usage exit status.
std::optional<db::ConnectionParams> requiredDatabase(CliSettings &settings, CliPort &port);

// 0 when the action ran to its end without showing an error, 1 otherwise.
int exitStatus(bool ran, const CliPort &port);

} // namespace velora::cli
