#pragma once
// Rows kept in memory until the owner saves them: inserts, updates by the key values before the
// change, deletes by key. Saving is one transaction: all pending changes or none; on failure the
// changes stay pending and the error goes to the caller.

#include "db/Database.h"

namespace velora {

class CachedTable
{
public:
    CachedTable(QString table, QStringList keyColumns);

    const QString &table() const { return m_table; }
    const QStringList &keyColumns() const { return m_keys; }

    void insert(const db::Params &row);
    // `key` gives the key columns' values before the change; `values` the columns to write.
    void update(const db::Params &key, const db::Params &values);
    void remove(const db::Params &key);

    bool hasPending() const { return !m_changes.empty(); }
    int pendingCount() const { return int(m_changes.size()); }
    void cancelUpdates() { m_changes.clear(); }

    // The save pattern: start a transaction, apply every pending change, commit, clear the log.
    void applyUpdates(db::Database &database);
    // The same inside a transaction the caller commits; the log is cleared by commitApplied().
    void applyIn(db::Transaction &transaction) const;
    void commitApplied() { m_changes.clear(); }

private:
    enum class Kind { Insert, Update, Delete };
    struct Change
    {
        Kind kind;
        db::Params key;
        db::Params values;
    };

    QString m_table;
    QStringList m_keys;
    std::vector<Change> m_changes;
};

} // namespace velora
