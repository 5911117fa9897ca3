#pragma once
// The data file of `register --from`: one KEY=value line per field of the registration window.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

namespace velora::cli {

using ValeursInscription = std::map<QString, QString>;

// A client's data take a few hundred bytes: anything much larger is not such a file, and is not
// read into memory whole.
inline constexpr qint64 kTailleMaxFichierInscription = 1024 * 1024;

// Reads the file's bytes (UTF-8; `path` only names the file in the messages). Returns a French
// usage message on the first bad line, empty when every line was read into `valeurs`.
QString lireValeursInscription(const QByteArray &contenu, const QString &path, ValeursInscription &valeurs);

} // namespace velora::cli
