#pragma once
// The database tests run twice: on the embedded engine, then, under the name `<test>_server`,
// through a private Firebird server (scripts/with-firebird-server). In the second pass
// VELORA_TEST_SERVER holds the server's host/port; the files stay where the test made them, since
// the server runs as the same user, and the user and password come from the program's own variables
// VELORA_SAP_DB_USER and VELORA_SAP_DB_PASSWORD.

#include "db/Database.h"

namespace velora::test {

// True in the pass through the server.
bool throughServer();

// How to reach the database file `file`: the file itself, or host/port:file with the server's user
// and password in the pass through the server.
db::ConnectionParams connectionTo(const QString &file);

} // namespace velora::test
