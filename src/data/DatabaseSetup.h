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

// Creates the file and returns the open database. `progress` receives a line of text per step. A
// local file is built under a temporary name in the same folder and renamed into place at the end;
// an existing file is replaced only with `overwrite`, and never while a program has it open.
std::unique_ptr<db::Database> createDatabase(const db::ConnectionParams &params,
                                             const DatabaseSetupOptions &options,
                                             const std::function<void(const QString &)> &progress = {});

// Whether the engine (of this process or another) has the database file open.
bool databaseFileInUse(const QString &path);

// The embedded scripts run for these options, in order (resource paths).
QStringList setupScripts(const DatabaseSetupOptions &options);

} // namespace velora
