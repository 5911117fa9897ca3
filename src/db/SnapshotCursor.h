#pragma once
// A query read a slice at a time in a transaction of its own: every slice comes from the rows as
// they stood when it opened, and the transaction ends as soon as the last row is read, so a window
// reading behind the user's back holds nothing open longer than it needs.

#include "db/Database.h"

#include <optional>

namespace velora::db {

class SnapshotCursor
{
public:
    SnapshotCursor(Database &database, const QString &sql, const Params &params = {})
    {
        m_transaction.emplace(database);
        m_cursor = m_transaction->prepare(sql).open(params);
    }
    ~SnapshotCursor() { m_cursor = Cursor(); } // before its transaction
    SnapshotCursor(const SnapshotCursor &) = delete;
    SnapshotCursor &operator=(const SnapshotCursor &) = delete;

    // Up to `count` more rows; the transaction ends with the slice that reaches the last one.
    std::vector<Row> fetch(int count)
    {
        if (!m_transaction)
            return {};
        std::vector<Row> rows = m_cursor.fetch(count);
        if (m_cursor.atEnd()) {
            m_cursor = Cursor();
            m_transaction->commit();
            m_transaction.reset();
        }
        return rows;
    }
    bool atEnd() const { return !m_transaction; }

private:
    std::optional<Transaction> m_transaction;
    Cursor m_cursor;
};

} // namespace velora::db
