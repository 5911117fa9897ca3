#include "cli/CliPort.h"

#include "invoices/MNumFact.h"

#include <QDir>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace velora::cli {

QString oneLine(const QString &text)
{
    // Terminal escape sequences first, whole, then any control or invisible formatting character
    // left (a server's text could otherwise move the cursor, rewrite a line or reverse the text).
    static const QRegularExpression escapes(
        u"\x1b(\\[[0-?]*[ -/]*[@-~]|\\][^\x07\x1b]*(\x07|\x1b\\\\)?|.)?"_s);
    QString cleaned = text;
    cleaned.remove(escapes);
    QStringList parts;
    for (const QString &part : cleaned.split(QRegularExpression(u"\r\n|\n|\r"_s))) {
        QString kept;
        kept.reserve(part.size());
        for (const QChar c : part) {
            const auto category = c.category();
            if (c == u'\t')
                kept += u' ';
            else if (category != QChar::Other_Control && category != QChar::Other_Format)
                kept += c;
        }
        if (!kept.trimmed().isEmpty())
            parts << kept.trimmed();
    }
    return parts.join(u" / "_s);
}

void CliPort::line(const QString &text)
{
    m_out << oneLine(text) << Qt::endl;
}

bool CliPort::messageInfo(const QString &message)
{
    line(u"INFO: "_s + message);
    return true;
}

bool CliPort::messageErreur(const QString &message)
{
    m_errorShown = true;
    line(u"ERREUR: "_s + message);
    return true;
}

bool CliPort::messageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                             const QString &bouton2)
{
    const QString first = bouton1.isEmpty() ? u"Oui"_s : bouton1;
    const QString second = bouton2.isEmpty() ? u"Non"_s : bouton2;
    const bool choice = yes || answers.value(m_asked, false);
    ++m_asked;
    const QString text = ligne2.isEmpty() ? ligne1 : ligne1 + u" | "_s + ligne2;
    line(u"QUESTION: %1 [%2/%3] -> %4"_s.arg(text, first, second, choice ? first : second));
    return choice;
}

std::optional<QDate> CliPort::selectDateFact(const QDate &, const QString &)
{
    return dateFact;
}

QString CliPort::saisieNumFact(const QString &)
{
    // Each number is one typed into the entry: a refused one is told as the window tells it, and the
    // next one is typed; when none is left, the entry is closed.
    while (m_numeroSuivant < numerosAvoirs.size()) {
        const QString numero = numerosAvoirs.at(m_numeroSuivant++);
        if (numero.size() > LongueurNumFact) {
            messageErreur(
                u"Le numéro d'avoir « %1 » est trop long : %2 caractères au plus."_s.arg(numero).arg(
                    LongueurNumFact));
            continue;
        }
        if (controleNumFact) {
            if (const std::optional<QString> refus = controleNumFact(numero)) {
                messageErreur(u"Numéro d'avoir « %1 » : %2"_s.arg(numero, *refus));
                continue;
            }
        }
        return numero;
    }
    return {};
}

void CliPort::logWritten(const QString &path)
{
    line(u"LOG: "_s + QDir::toNativeSeparators(path));
}

void CliPort::balloon(const QString &field, const QString &text)
{
    // The mark a window puts beside a refused field: here a refusal like any other.
    messageErreur(field.isEmpty() ? text : field + u" : "_s + text);
}

std::optional<QList<bool>> parseAnswers(const QString &list)
{
    QList<bool> result;
    if (list.trimmed().isEmpty())
        return result;
    for (const QString &word : list.split(u',')) {
        const QString w = word.trimmed().toLower();
        if (w == u"oui"_s || w == u"o"_s)
            result << true;
        else if (w == u"non"_s || w == u"n"_s)
            result << false;
        else
            return std::nullopt;
    }
    return result;
}

} // namespace velora::cli
