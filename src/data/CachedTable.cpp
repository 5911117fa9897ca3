/*
 * Turns a log of pending inserts, updates and deletes into SQL statements run together in one
 * transaction. The constructor checks and upper-cases the table and key names. insert, update and
 * remove only append to the log, in call order. applyIn replays the log in that same order.
 * applyUpdates wraps applyIn in its own transaction and clears the log only after the commit
 * succeeds.
 */
#include "data/CachedTable.h"

namespace velora {

namespace {

// Column names come from our own code, never from the user; refuse anything that is not a plain
// SQL identifier all the same, since they are written into the statement text.
QString identifier(const QString &name)
{
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$'))
            throw Error(QStringLiteral("Nom de colonne invalide : %1").arg(name));
    // Upper-casing matches the engine's unquoted identifiers, so "id" and "ID" name the same
    // column. An empty name passes the loop and comes back empty.
    return name.toUpper();
}

} // namespace

CachedTable::CachedTable(QString table, QStringList keyColumns)
    : m_table(identifier(table)), m_keys(std::move(keyColumns))
{
    for (QString &k : m_keys)
        k = identifier(k);
}

void CachedTable::insert(const db::Params &row)
{
    m_changes.push_back({Kind::Insert, {}, row});
}

void CachedTable::update(const db::Params &key, const db::Params &values)
{
    m_changes.push_back({Kind::Update, key, values});
}

void CachedTable::remove(const db::Params &key)
{
    m_changes.push_back({Kind::Delete, key, {}});
}

void CachedTable::applyIn(db::Transaction &tr) const
{
    for (const Change &c : m_changes) {
        db::Params params;
        QStringList where;
        // Key parameters are prefixed OLD_ and value parameters NEW_. A key column that is also
        // written then gets two distinct parameters: the WHERE finds the row by its former value
        // while SET writes the new one.
        for (const QString &k : m_keys) {
            where.append(k + QStringLiteral(" = :OLD_") + k);
            params.insert(QStringLiteral("OLD_") + k, c.key.value(k));
        }
        QStringList columns;
        QStringList values;
        QStringList sets;
        for (auto it = c.values.cbegin(); it != c.values.cend(); ++it) {
            // Value column names are checked here, when the log is applied, not when the change is
            // queued. A bad name throws midway, after earlier changes have already run in the same
            // transaction.
            const QString col = identifier(it.key());
            columns.append(col);
            values.append(QStringLiteral(":NEW_") + col);
            sets.append(col + QStringLiteral(" = :NEW_") + col);
            params.insert(QStringLiteral("NEW_") + col, it.value());
        }
        const QString whereText = where.join(QStringLiteral(" AND "));
        switch (c.kind) {
        case Kind::Insert:
            tr.execute(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(m_table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                params);
            break;
        case Kind::Update:
            // An update with no columns to write is skipped rather than sent with an empty SET.
            if (!sets.isEmpty())
                tr.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                               .arg(m_table, sets.join(QStringLiteral(", ")), whereText),
                           params);
            break;
        case Kind::Delete:
            tr.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, whereText), params);
            break;
        }
    }
}

void CachedTable::applyUpdates(db::Database &database)
{
    // With nothing pending, no transaction is opened.
    if (m_changes.empty())
        return;
    db::Transaction tr(database);
    applyIn(tr); // an error leaves through here: the transaction rolls back, the changes stay
    tr.commit();
    // The log is cleared only once commit has returned, so a commit that throws leaves every
    // change pending for another try.
    commitApplied();
}

} // namespace velora
