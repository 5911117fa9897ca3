#include "support/DemoDatabase.h"
#include "support/TestConnection.h"

#include <QFile>

namespace velora::test {

db::ConnectionParams demoDatabase(const QTemporaryDir &dir, const QString &name)
{
    const QString source = qEnvironmentVariable("VELORA_TEST_TEMPLATE");
    if (source.isEmpty() || !QFile::exists(source))
        throw Error(QStringLiteral("Base modèle introuvable (VELORA_TEST_TEMPLATE=%1) : lancez le test via ctest, "
                                   "qui la crée d'abord.")
                        .arg(source));
    const QString target = dir.filePath(name);
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw Error(QStringLiteral("Copie impossible de %1 vers %2").arg(source, target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return connectionTo(target);
}

} // namespace velora::test
