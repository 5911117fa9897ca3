/*
 * Checks each code point of a typed text in order and returns the French message for the first one
 * the host database cannot store, or nullopt when every one can.
 */
#include "data/ControleTexte.h"

#include "db/TextCodec.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace velora {

std::optional<QString> TexteNonEnregistrable(const QString &libelleChamp, const QString &text, bool secret)
{
    // toUcs4 joins surrogate pairs, so a character outside the Basic Multilingual Plane is checked
    // and reported as one code point, not as two halves.
    for (const uint u : text.toUcs4()) {
        const char32_t c = u;
        // For a secret, a control character and a character outside the code page give the same
        // message, which shows neither the character nor its code.
        if (secret && (QChar::category(c) == QChar::Other_Control || !db::inWin1252(c)))
            return u"Le champ « %1 » contient un caractère que la base de données ne peut pas enregistrer "
                   u"(caractère invisible, lettre d'un autre alphabet ou symbole) : saisissez-le de nouveau "
                   u"tel "
                   u"que l'URSSAF vous l'a fourni, puis recommencez."_s.arg(libelleChamp);
        if (QChar::category(c) == QChar::Other_Control)
            return u"Le champ « %1 » contient un caractère invisible (code U+%2) qui ne peut pas être "
                   u"enregistré : retirez-le, puis recommencez."_s.arg(
                       libelleChamp, QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
        if (!db::inWin1252(c))
            return u"Le champ « %1 » contient le caractère « %2 », que la base de données ne peut pas "
                   u"enregistrer : remplacez-le (par exemple par la lettre sans accent), puis recommencez."_s
                       .arg(libelleChamp, QString::fromUcs4(&c, 1));
    }
    return std::nullopt;
}

} // namespace velora
