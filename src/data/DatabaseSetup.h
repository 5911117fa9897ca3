#pragma once
// Creation of a database file that satisfies the host application's contract: schema, stored
// procedures, reference data and, on request, the demo company. The SQL is embedded in the program.

#include "db/Database.h"

#include <functional>

namespace velora {

struct DatabaseSetupOptions
{
    bool demo = false;
    bool smallReference = false; // a few hundred communes instead of all of them
    bool overwrite = false;      // replace an existing file
};

// Creates the file and returns the open database. `progress` receives a line of text per step.
std::unique_ptr<db::Database> createDatabase(const db::ConnectionParams &params,
                                             const DatabaseSetupOptions &options,
                                             const std::function<void(const QString &)> &progress = {});

// The embedded scripts run for these options, in order (resource paths).
QStringList setupScripts(const DatabaseSetupOptions &options);

} // namespace velora
