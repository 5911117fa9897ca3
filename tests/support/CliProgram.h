#pragma once
// The headless program the CLI tests run as a child process.

#include <QString>

namespace velora::test {

// VELORA_CLI when set, else the velora-sap-cli built in the same tree as the test.
QString cliProgram();

} // namespace velora::test
