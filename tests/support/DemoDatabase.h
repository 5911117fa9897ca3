#pragma once
// The demo database is created once per test run (the db_template fixture) and copied for each
// test that needs one, so every test starts from the same rows.

#include "db/Database.h"

#include <QTemporaryDir>

namespace velora::test {

// Copies the template into `dir` under `name` and returns the connection parameters of the copy
// (through the private server in the server pass: see TestConnection.h).
// Fails the test (QFAIL-style, via an exception) when the template is missing.
db::ConnectionParams demoDatabase(const QTemporaryDir &dir, const QString &name = QStringLiteral("demo.fdb"));

// A `register --from` file for Loïc Santoni (CL00010), who has no registration record in the demo
// data; his first name carries a letter outside ASCII.
QString inscriptionSantoni();

} // namespace velora::test
