/*
 * Chooses how a test reaches a database file: the path alone, or, when VELORA_TEST_SERVER is set,
 * that server address before the file's absolute path, with credentials from the environment.
 */
#include "support/TestConnection.h"

#include <QDir>

namespace velora::test {

bool throughServer()
{
    return !qEnvironmentVariableIsEmpty("VELORA_TEST_SERVER");
}

db::ConnectionParams connectionTo(const QString &file)
{
    if (!throughServer())
        return {file};
    db::ConnectionParams p;
    p.database = qEnvironmentVariable("VELORA_TEST_SERVER") + u':' + QDir(file).absolutePath();
    const QString user = qEnvironmentVariable("VELORA_SAP_DB_USER");
    // An empty variable leaves the default user of ConnectionParams in place.
    if (!user.isEmpty())
        p.user = user;
    p.password = qEnvironmentVariable("VELORA_SAP_DB_PASSWORD");
    return p;
}

} // namespace velora::test
