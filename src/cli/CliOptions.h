#pragma once
// The global options of the headless program (--database, --urssaf-url, --folder, --db-user,
// --db-password, --answers, --yes, --date-avoir, --numeros-avoirs). Each may come from its VELORA_SAP_*
// variable; the option wins.

#include "base/JournalTechnique.h"
#include "cli/CliPort.h"
#include "data/AppSettings.h"
#include "db/Database.h"

#include <QDate>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>

#include <memory>
#include <optional>

namespace velora::cli {

struct GlobalOptions
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // options folded in
    QList<bool> answers;
    bool yes = false;
    std::optional<QDate> dateAvoir; // --date-avoir
    QStringList numerosAvoirs;      // --numeros-avoirs
};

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
