#pragma once
// The SQL scripts that build a database: statements ended by the current terminator (";" by default,
// changed by SET TERM), comments skipped.

#include "db/Database.h"

#include <functional>

namespace velora {

// Runs a script, each DDL statement committed so the next one can use it. Rows of literals
// (INSERT … VALUES) go through one prepared statement per table. `progress` receives the count of
// statements run so far.
void runScript(db::Database &database, const QString &script, const std::function<void(int)> &progress = {});

// Splits a script into its statements.
QStringList splitScript(const QString &script);

} // namespace velora
