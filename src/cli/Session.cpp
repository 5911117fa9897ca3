/*
 * Builds the things a command works with lazily, each only once. Asking for one first builds what
 * it depends on: data() pulls in the database, the settings and the port, and urssaf() pulls in
 * the data module and the HTTP client. run() and status() both go through the port, so errors
 * shown during the work decide the exit status.
 */
#include "cli/Session.h"

#include "base/UserInterfacePort.h"
#include "cli/Commands.h"
#include "data/MBaseFactDev.h"
#include "urssaf/Echange.h"
#include "urssaf/HttpClient.h"
#include "urssaf/UClasses.h"

#include <cstdio>

namespace velora::cli {

Session::Session(GlobalOptions global, FabriquePort fabrique)
    : m_global(std::move(global)), m_fabrique(std::move(fabrique)), m_out(stdout)
{
}

// The members go in the reverse of their order: the URSSAF context before the data module, both
// before the port they speak through.
Session::~Session() = default;

CliPort &Session::port()
{
    // The port comes from the command's factory and receives the global options' answers before
    // anything else uses it.
    if (!m_port) {
        m_port = m_fabrique(m_out);
        applyAnswers(m_global, *m_port);
    }
    return *m_port;
}

AppSettings &Session::settings()
{
    if (!m_settings) {
        // The port is built before the settings, keeping the desktop program's order.
        port();
        m_settings = std::make_unique<CliSettings>(m_global);
    }
    return m_settings->app();
}

const std::optional<db::ConnectionParams> &Session::database()
{
    // The outer optional records that the lookup ran, so a missing database is reported only once
    // and cached as an empty inner value.
    if (!m_database) {
        settings();
        m_database = requiredDatabase(*m_settings, port());
    }
    return *m_database;
}

TMdBaseFactDev &Session::data()
{
    if (!m_data) {
        const std::optional<db::ConnectionParams> &params = database();
        // database() has already said that no database is named, so this abort stays silent.
        if (!params)
            throw SilentAbort();
        m_data = std::make_unique<TMdBaseFactDev>(*params, port(), m_clock, settings().supportAddress());
    }
    return *m_data;
}

HttpClient &Session::http()
{
    if (!m_http)
        m_http = makeCurlHttpClient();
    return *m_http;
}

UrssafContext &Session::urssaf()
{
    if (!m_urssaf) {
        TMdBaseFactDev &md = data();
        m_urssaf = std::make_unique<UrssafContext>(
            contexteUrssaf(http(), settings().urssafBaseUrl(), settings().sharedFolder(), port(), md, m_clock));
    }
    return *m_urssaf;
}

bool Session::run(const std::function<void()> &work)
{
    return runAction(port(), work);
}

int Session::status(bool ran)
{
    return exitStatus(ran, port());
}

int Session::runOnDatabase(const std::function<void()> &work)
{
    // Without a database the work is never run and the command returns the usage status.
    if (!database())
        return ExitUsage;
    return status(run(work));
}

} // namespace velora::cli
