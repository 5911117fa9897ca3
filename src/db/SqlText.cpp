// What the layer reads in SQL text before the engine does: named parameters, definitions.
#include "db/Database.h"

#include <QRegularExpression>

namespace velora::db {

// Copies the text into out.sql, replacing each :NAME found outside quotes and comments with a
// positional ? and recording the name upper-cased in order of appearance. A repeated name is
// recorded once per use. For example, "A = :id OR B = :Id" becomes "A = ? OR B = ?" with the names
// ID, ID.
ParsedSql parseNamedParameters(const QString &sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text or identifier; a doubled quote stays inside.
            const QChar q = c;
            out.sql.append(c);
            ++i;
            while (i < n) {
                out.sql.append(sql[i]);
                if (sql[i] == q) {
                    // A doubled quote, as in 'it''s', is copied whole and the scan stays inside
                    // the string. A quote that is never closed takes the rest of the text with it.
                    if (i + 1 < n && sql[i + 1] == q) {
                        out.sql.append(sql[i + 1]);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The line comment is copied up to its newline, which the last branch then copies. A
            // block comment that is never closed runs to the end, so a :NAME inside either kind
            // stays as text.
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out.sql.append(sql.mid(i, stop - i));
            i = stop;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out.sql.append(sql.mid(i, stop - i));
            i = stop;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            out.names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.sql.append(u'?');
            i = j;
        } else {
            out.sql.append(c);
            ++i;
        }
    }
    return out;
}

bool isDdl(const QString &statement)
{
    // Only the first keyword counts, after any whitespace. A statement that opens with a comment
    // does not match.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE|DECLARE|COMMENT|GRANT|REVOKE|SET\\s+GENERATOR)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

} // namespace velora::db
