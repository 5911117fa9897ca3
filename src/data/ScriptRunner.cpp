#include "data/ScriptRunner.h"

#include <QRegularExpression>

#include <unordered_map>

namespace velora {

namespace {

// Calls `each` with every statement of a script, comments removed, SET TERM honoured. Plain text is
// copied in runs, not character by character: reference scripts run to megabytes.
template <typename F> void forEachStatement(const QString &script, F &&each)
{
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString terminator = QStringLiteral(";");
    QString current;
    const QChar *text = script.constData();
    const qsizetype n = script.size();
    qsizetype i = 0;
    qsizetype run = 0; // start of the plain text not yet copied

    auto copyRun = [&](qsizetype end) {
        if (end > run)
            current.append(text + run, end - run);
    };
    auto flush = [&]() {
        QString s = current.trimmed();
        current.clear();
        if (s.isEmpty())
            return;
        if (s.startsWith(u"SET", Qt::CaseInsensitive)) {
            const auto m = setTerm.match(s);
            if (m.hasMatch()) {
                terminator = m.captured(1);
                return;
            }
        }
        each(std::move(s));
    };

    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            ++i;
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            copyRun(i);
            const qsizetype end = script.indexOf(u'\n', i);
            i = end < 0 ? n : end;
            run = i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            copyRun(i);
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current.append(u' ');
            run = i;
        } else if (c == terminator.front() &&
                   QStringView(text + i, std::min(n - i, terminator.size())) == terminator) {
            copyRun(i);
            flush();
            i += terminator.size();
            run = i;
        } else {
            ++i;
        }
    }
    copyRun(n);
    flush();
}

// INSERT … VALUES (literals): the statement's head and its values, so rows of reference data can go
// through one prepared statement instead of being parsed one by one by the engine. Anything else —
// an expression, a function, a sub-select — is left to the engine as written.
bool parseLiteralInsert(const QString &statement, QString &head, QVariantList &values)
{
    if (!statement.startsWith(u"INSERT", Qt::CaseInsensitive))
        return false;
    const qsizetype n = statement.size();
    const QChar *text = statement.constData();
    // VALUES followed by "(", with nothing quoted or parameter-like before it.
    qsizetype v = -1;
    for (qsizetype i = 6; i + 6 <= n; ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u':' || c == u'?')
            return false;
        if ((c == u'V' || c == u'v') && (text[i - 1].isSpace() || text[i - 1] == u')') &&
            QStringView(text + i, 6).compare(u"VALUES", Qt::CaseInsensitive) == 0) {
            v = i;
            break;
        }
    }
    if (v < 0)
        return false;
    qsizetype i = v + 6;
    while (i < n && text[i].isSpace())
        ++i;
    if (i >= n || text[i] != u'(')
        return false;
    ++i;
    values.clear();
    for (;;) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            return false;
        const QChar c = text[i];
        if (c == u'\'') {
            QString s;
            ++i;
            qsizetype run = i;
            for (;;) {
                if (i >= n)
                    return false;
                if (text[i] == u'\'') {
                    s.append(text + run, i - run);
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        s.append(u'\'');
                        i += 2;
                        run = i;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            values.append(s);
        } else if (c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && i + 1 < n &&
                                   (text[i + 1].isDigit() || text[i + 1] == u'.'))) {
            const qsizetype start = i;
            ++i;
            while (i < n && (text[i].isDigit() || text[i] == u'.'))
                ++i;
            if (i < n && (text[i].isLetter() || text[i] == u'_'))
                return false; // 1E5, or not a number at all
            values.append(QString(text + start, i - start));
        } else if ((c == u'N' || c == u'n') && i + 4 <= n &&
                   QStringView(text + i, 4).compare(u"NULL", Qt::CaseInsensitive) == 0 &&
                   (i + 4 == n || !(text[i + 4].isLetterOrNumber() || text[i + 4] == u'_'))) {
            values.append(QVariant());
            i += 4;
        } else {
            return false;
        }
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            return false;
        if (text[i] == u',') {
            ++i;
            continue;
        }
        if (text[i] != u')')
            return false;
        ++i;
        break;
    }
    while (i < n && text[i].isSpace())
        ++i;
    if (i != n || values.isEmpty())
        return false;
    head = statement.left(v).trimmed();
    return true;
}

} // namespace

QStringList splitScript(const QString &script)
{
    QStringList statements;
    forEachStatement(script, [&](QString statement) {
        statements.append(std::move(statement));
        return true;
    });
    return statements;
}

void runScript(db::Database &database, const QString &script, const std::function<void(int)> &progress)
{
    static const QRegularExpression commit(QStringLiteral("^\\s*COMMIT(\\s+WORK)?\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    auto tr = std::make_unique<db::Transaction>(database);
    // Rows of literals go through statements prepared once per transaction, by their head.
    std::unordered_map<QString, db::Statement> inserts;
    auto renew = [&] {
        inserts.clear();
        tr->commit();
        tr = std::make_unique<db::Transaction>(database);
    };
    int done = 0;
    QString head;
    QVariantList values;
    forEachStatement(script, [&](const QString &statement) {
        bool ran = false;
        if (parseLiteralInsert(statement, head, values)) {
            auto it = inserts.find(head);
            if (it == inserts.end()) {
                QString sql = head + QStringLiteral(" VALUES (");
                for (int i = 0; i < values.size(); ++i)
                    sql += (i ? QStringLiteral(", :P") : QStringLiteral(":P")) + QString::number(i);
                sql += u')';
                try {
                    it = inserts.emplace(head, tr->prepare(sql)).first;
                } catch (const db::DbError &) {
                    it = inserts.end(); // the engine reads it as written, with its own message
                }
            }
            if (it != inserts.end() && it->second.parameterNames().size() == values.size()) {
                try {
                    it->second.executeRow(values);
                    ran = true;
                } catch (const db::DbError &) {
                    // A literal our conversion does not read (a date in another format, say), or
                    // a row the engine refused, which a failed statement leaves undone: the engine
                    // gets the text below and says what it thinks of it.
                }
            }
        }
        if (!ran) {
            if (commit.match(statement).hasMatch()) {
                renew();
            } else {
                const bool ddl = db::isDdl(statement);
                if (ddl) // DDL sees committed metadata only, and the next statement may need it
                    renew();
                try {
                    tr->executeRaw(statement);
                } catch (const db::DbError &e) {
                    throw db::DbError(e.message() + QStringLiteral("\nInstruction : ") + statement.left(300),
                                      e.sqlCode(), e.gdsCode());
                }
                if (ddl)
                    renew();
            }
        }
        ++done;
        if (progress && done % 500 == 0)
            progress(done);
        return true;
    });
    inserts.clear();
    tr->commit();
    if (progress)
        progress(done);
}

} // namespace velora
