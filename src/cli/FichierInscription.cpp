/*
 * Parses the `register --from` data file into a key-to-value map. Each KEY=value line is checked
 * against the registration window's typed keys, and parsing stops at the first bad line with a
 * French message.
 */
#include "cli/FichierInscription.h"

#include "clients/ChampsInscription.h"

using namespace Qt::StringLiterals;

namespace velora::cli {

QString lireValeursInscription(const QByteArray &contenu, const QString &path, ValeursInscription &valeurs)
{
    // The size is checked before decoding, so an oversized file is refused without being split
    // into lines.
    if (contenu.size() > kTailleMaxFichierInscription)
        return u"register : le fichier « %1 » dépasse 1 Mio : ce n'est pas un fichier de données client, "
               u"vérifiez son chemin."_s.arg(path);
    const QStringList lignes = QString::fromUtf8(contenu).split(u'\n');
    for (qsizetype n = 0; n < lignes.size(); ++n) {
        QString ligne = lignes.at(n);
        // Strips the carriage return of CRLF line ends.
        if (ligne.endsWith(u'\r'))
            ligne.chop(1);
        if (ligne.trimmed().isEmpty() || ligne.trimmed().startsWith(u'#'))
            continue;
        const qsizetype egal = ligne.indexOf(u'=');
        // A position of 0 means an empty key and -1 means no sign; both make the line unreadable.
        // Only the first '=' splits the line.
        if (egal <= 0)
            return u"register : ligne %1 du fichier « %2 » illisible : « %3 ». Écrivez CLE=valeur, une clé "
                   u"par ligne."_s.arg(QString::number(n + 1), path, ligne);
        // Keys ignore case and surrounding spaces: " iban = X" gives the key IBAN.
        const QString cle = ligne.left(egal).trimmed().toUpper();
        if (!ClesSaisiesInscription().contains(cle))
            return u"register : clé inconnue « %1 » à la ligne %2 du fichier « %3 ». Utilisez une des clés "
                   u"listées ci-dessous."_s.arg(ligne.left(egal).trimmed(), QString::number(n + 1), path);
        if (valeurs.count(cle))
            return u"register : la clé %1 apparaît deux fois dans le fichier « %2 » (ligne %3) : gardez-en "
                   u"une seule."_s.arg(cle, path, QString::number(n + 1));
        // The value is everything after the first '=', kept untrimmed.
        valeurs[cle] = ligne.mid(egal + 1);
    }
    return {};
}

} // namespace velora::cli
