/*
 * Replaces a PDF's document information by appending an incremental update. The whole file is
 * read, and the table size, the catalogue, the information object number and the previous table
 * offset are taken from the last trailer. The creation date and producer are copied out of the
 * current information object. A new object with the same number, a one-entry cross-reference
 * section and a trailer chained through /Prev are then written at the old end of file, and the
 * earlier bytes stay as they were.
 */
#include "base/UInfosPdf.h"

#include "base/Error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// A text string of the document information: UTF-16BE with its byte order mark, in hexadecimal, so
// that accents and parentheses need no escaping.
QByteArray textePdf(const QString &texte)
{
    // Each QChar is one UTF-16 code unit written high byte first, so "é" (U+00E9) gives
    // <FEFF00E9>.
    QByteArray octets("\xFE\xFF", 2);
    for (const QChar c : texte) {
        octets.append(char(c.unicode() >> 8));
        octets.append(char(c.unicode() & 0xFF));
    }
    return '<' + octets.toHex().toUpper() + '>';
}

Error illisible(const QString &chemin)
{
    return Error(u"Le fichier %1 n'a pas la forme attendue d'un PDF : exportez de nouveau le planning."_s.arg(
        QDir::toNativeSeparators(chemin)));
}

} // namespace

void completerInfosPdf(const QString &chemin, const InfosPdf &infos)
{
    QFile fichier(chemin);
    // Opened for reading and writing so the same handle reads the content and then appends to it.
    if (!fichier.open(QIODevice::ReadWrite))
        throw Error(
            u"Impossible d'écrire le fichier %1 : il est peut-être ouvert dans une autre application. "
            u"Fermez-le, puis exportez de nouveau le planning."_s.arg(QDir::toNativeSeparators(chemin)));
    const QByteArray contenu = fichier.readAll();

    // The last trailer names the catalogue, the information dictionary and the size of the table.
    const qsizetype trailer = contenu.lastIndexOf("trailer");
    const qsizetype startxref = contenu.lastIndexOf("startxref");
    if (trailer < 0 || startxref < trailer)
        throw illisible(chemin);
    const QString queue = QString::fromLatin1(contenu.mid(trailer));
    const auto nombre = [&](const QString &motif) {
        const QRegularExpressionMatch m = QRegularExpression(motif).match(queue);
        // Takes the first match in the tail from the last trailer, or -1 when there is none. The
        // check below refuses any number that is missing or zero.
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    const qint64 taille = nombre(uR"(/Size\s+(\d+))"_s);
    const qint64 racine = nombre(uR"(/Root\s+(\d+)\s+0\s+R)"_s);
    const qint64 info = nombre(uR"(/Info\s+(\d+)\s+0\s+R)"_s);
    const qint64 tablePrecedente = nombre(uR"(startxref\s+(\d+))"_s);
    if (taille <= 0 || racine <= 0 || info <= 0 || tablePrecedente <= 0)
        throw illisible(chemin);

    // The creation date and the producer of the dictionary being replaced are kept.
    QByteArray conserve;
    // Matched after a newline so that, with info 12, "112 0 obj" is not taken. The last definition
    // in the file is the one used.
    const qsizetype ancien = contenu.lastIndexOf(QByteArray("\n" + QByteArray::number(info) + " 0 obj"));
    if (ancien >= 0) {
        const QByteArray objet = contenu.mid(ancien, contenu.indexOf("endobj", ancien) - ancien);
        for (const char *cle : {"/CreationDate", "/Producer"}) {
            const qsizetype at = objet.indexOf(cle);
            if (at < 0)
                continue;
            // A literal string, possibly with escaped parentheses.
            const qsizetype ouvre = objet.indexOf('(', at);
            qsizetype ferme = ouvre;
            // Steps to each following ")" until one is not preceded by a backslash, so "(a\)b)" is
            // copied whole.
            while (ferme >= 0 && ferme + 1 < objet.size()) {
                ferme = objet.indexOf(')', ferme + 1);
                if (ferme < 0 || objet.at(ferme - 1) != '\\')
                    break;
            }
            if (ouvre >= 0 && ferme > ouvre)
                conserve += QByteArray(cle) + ' ' + objet.mid(ouvre, ferme - ouvre + 1) + '\n';
        }
    }

    QByteArray mise("\n");
    // The object begins one byte past the old end, after the newline that opens the update. This
    // offset goes into the cross-reference entry.
    const qint64 position = contenu.size() + 1;
    mise += QByteArray::number(info) + " 0 obj\n<<\n";
    mise += "/Title " + textePdf(infos.titre) + '\n';
    mise += "/Author " + textePdf(infos.auteur) + '\n';
    mise += "/Subject " + textePdf(infos.sujet) + '\n';
    mise += "/Creator " + textePdf(infos.createur) + '\n';
    mise += conserve;
    mise += ">>\nendobj\n";
    // The new table begins right after the object text, where "xref" is written next.
    const qint64 table = contenu.size() + mise.size();
    mise += "xref\n" + QByteArray::number(info) + " 1\n" +
            QByteArray::number(position).rightJustified(10, '0') + " 00000 n \n";
    // /Size stays the same because the object number is reused rather than added.
    mise += "trailer\n<<\n/Size " + QByteArray::number(taille) + "\n/Root " + QByteArray::number(racine) +
            " 0 R\n/Info " + QByteArray::number(info) + " 0 R\n/Prev " + QByteArray::number(tablePrecedente) +
            "\n>>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    if (!fichier.seek(contenu.size()) || fichier.write(mise) != mise.size() || !fichier.flush())
        throw Error(
            u"L'écriture du fichier %1 a échoué : vérifiez la place libre et vos droits sur le dossier, "
            u"puis exportez de nouveau le planning."_s.arg(QDir::toNativeSeparators(chemin)));
}

} // namespace velora
