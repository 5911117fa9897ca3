/*
 * Copies the template database named by VELORA_TEST_TEMPLATE into a test's temporary directory and
 * returns a connection to the copy. It also supplies a fixed registration text of key=value lines.
 */
#include "support/DemoDatabase.h"
#include "support/TestConnection.h"

#include <QFile>

namespace velora::test {

db::ConnectionParams demoDatabase(const QTemporaryDir &dir, const QString &name)
{
    const QString source = qEnvironmentVariable("VELORA_TEST_TEMPLATE");
    // An empty variable or a missing file throws, naming the value found.
    if (source.isEmpty() || !QFile::exists(source))
        throw Error(QStringLiteral("Base modèle introuvable (VELORA_TEST_TEMPLATE=%1) : lancez le test via ctest, "
                                   "qui la crée d'abord.")
                        .arg(source));
    const QString target = dir.filePath(name);
    // QFile::copy does not overwrite an existing file, so any earlier copy under the same name is
    // removed first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw Error(QStringLiteral("Copie impossible de %1 vers %2").arg(source, target));
    // The copy keeps the template's permissions; this makes it readable and writable by its owner
    // whatever those were.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return connectionTo(target);
}

QString inscriptionSantoni()
{
    // One KEY=value field per line, each ending with a newline.
    return QStringLiteral("CIVILITE=1\n"
                          "NOMNAISSANCE=SANTONI\n"
                          "NOMUSAGE=SANTONI\n"
                          "PRENOMS=Loïc\n"
                          "DATENAISSANCE=03/09/1968\n"
                          "LIBPAYSNAISSANCE=FRANCE\n"
                          "LIBELLECOMMUNENAISSANCE=PARIS\n"
                          "TELEPHONEPORTABLE=0611223344\n"
                          "ADRESSEMAIL=loic.santoni@orange.fr\n"
                          "CONFIRMER_MAIL=loic.santoni@orange.fr\n"
                          "NUMEROVOIE=12\n"
                          "CODETYPEVOIE=AV\n"
                          "LIBELLEVOIE=de Paris\n"
                          "CODEPOSTAL=94300\n"
                          "IBAN=FR7630006000011234567890189\n"
                          "BIC=BNPAFRPP\n"
                          "TITULAIRE=Loïc Santoni\n");
}

} // namespace velora::test
