/*
 * Returns VELORA_CLI when set and non-empty, otherwise ../src/velora-sap-cli relative to the test
 * executable's folder.
 */
#include "support/CliProgram.h"

#include <QCoreApplication>

namespace velora::test {

QString cliProgram()
{
    const QString fromEnv = qEnvironmentVariable("VELORA_CLI");
    return fromEnv.isEmpty()
               ? QCoreApplication::applicationDirPath() + QStringLiteral("/../src/velora-sap-cli")
               : fromEnv;
}

} // namespace velora::test
