#pragma once
// One run of a command of the headless program: what every command works with, built when the
// command first asks for it, each once, in the order the desktop program builds it (the port and its
// answers, the settings, the database, the clock, the data module, the HTTP client, the URSSAF
// context). Each command reads its own options first and keeps its own work.

#include "base/Clock.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"

#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace velora {
class HttpClient;
class TMdBaseFactDev;
struct UrssafContext;
} // namespace velora

namespace velora::cli {

class Session
{
public:
    // The port of a command that answers some questions itself or reports progress its own way.
    using FabriquePort = std::function<std::unique_ptr<CliPort>(QTextStream &out)>;
    template <class Port> static FabriquePort fabrique()
    {
        return [](QTextStream &out) { return std::make_unique<Port>(out); };
    }

    explicit Session(GlobalOptions global, FabriquePort fabrique = Session::fabrique<CliPort>());
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const GlobalOptions &global() const { return m_global; }
    QTextStream &out() { return m_out; }
    // The port, with the answers of the global options installed.
    CliPort &port();
    template <class Port> Port &port() { return static_cast<Port &>(port()); }
    AppSettings &settings();
    // The database the options and the settings name; without one, says through the port how to
    // give one and returns nothing (the command then ends with the usage status).
    const std::optional<db::ConnectionParams> &database();
    const Clock &clock() const { return m_clock; }
    // The data module on the database (opened at its first query). Throws SilentAbort when no
    // database is named, after saying so.
    TMdBaseFactDev &data();
    HttpClient &http();
    UrssafContext &urssaf();

    // The command's work run as a window's action: an exception shows its message. False when it
    // did not run to its end.
    bool run(const std::function<void()> &work);
    // 0 when the work ran to its end without showing an error, 1 otherwise.
    int status(bool ran);
    // The work of a command on the database: the usage status without one, else its run's status.
    int runOnDatabase(const std::function<void()> &work);

private:
    GlobalOptions m_global;
    FabriquePort m_fabrique;
    QTextStream m_out;
    Clock m_clock;
    std::unique_ptr<CliPort> m_port;
    std::unique_ptr<CliSettings> m_settings;
    std::optional<std::optional<db::ConnectionParams>> m_database;
    std::unique_ptr<TMdBaseFactDev> m_data;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<UrssafContext> m_urssaf;
};

} // namespace velora::cli
