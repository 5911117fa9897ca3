#pragma once
// Thin layer over the Firebird client library's object API: one connection, explicit transactions,
// statements with :NAME parameters, rows read by column name, stored procedures by name.
//
//   auto db = Database::open({path});
//   Transaction tr(*db);
//   tr.execute("UPDATE CLI_SAP SET ACTIF = :A WHERE CLI_CODE = :C", {{"A", "T"}, {"C", code}});
//   tr.commit();                      // otherwise rolled back when tr goes out of scope
//
// Values: QString, int, qint64, double, bool, QDate, QDateTime, QByteArray (binary BLOB);
// a null QVariant, an invalid QDate or QDateTime is written as NULL. NULL and the zero date
// 30/12/1899 read back as "no date" (invalid QDate / QDateTime).

#include "base/Error.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velora::db {

struct ConnectionParams
{
    QString database; // a file (embedded engine) or host[/port]:path (server)
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString charset = QStringLiteral("WIN1252");

    bool isRemote() const; // host[/port]:path form
};

// An error of the database: the server's own message, its SQL code and its GDS code.
// What the user reads when another workstation holds the rows a write needs.
inline constexpr QStringView TexteConflitModification =
    u"Un autre poste modifie ces données en ce moment : réessayez dans un instant";

class DbError : public Error
{
public:
    DbError(const QString &message, int sqlCode = 0, qint64 gdsCode = 0, bool conflit = false)
        : Error(message), m_sqlCode(sqlCode), m_gdsCode(gdsCode), m_conflit(conflit)
    {
    }
    int sqlCode() const { return m_sqlCode; }
    qint64 gdsCode() const { return m_gdsCode; }
    // Another transaction changed or holds the same rows (update conflict, deadlock, lock time-out):
    // the statement was undone and may be tried again.
    bool conflit() const { return m_conflit; }

private:
    int m_sqlCode;
    qint64 m_gdsCode;
    bool m_conflit;
};

// Parameters by name, without the colon. Names are compared case-insensitively.
using Params = QVariantMap;

struct RowStore;

// One row of a result. The rows of a result share one compact store of the values as the engine
// sent them; a value becomes a QVariant (a QString, a QDateTime …) only when it is read.
class Row
{
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, QVariantList values);
    Row(const Row &other) noexcept;
    Row(Row &&other) noexcept;
    Row &operator=(const Row &other) noexcept;
    Row &operator=(Row &&other) noexcept;
    ~Row();

    bool has(const QString &column) const { return indexOf(column) >= 0; }
    const QStringList &columns() const;
    int size() const;

    // Each throws DbError when the column does not exist.
    QVariant value(const QString &column) const;
    QVariant value(int index) const; // an index out of range reads as a null QVariant
    bool isNull(const QString &column) const;
    QString text(const QString &column) const; // NULL reads as ""
    int integer(const QString &column) const;  // NULL reads as 0
    qint64 bigint(const QString &column) const;
    double number(const QString &column) const; // NULL reads as 0
    QDate date(const QString &column) const;    // NULL / zero date: invalid
    QDateTime dateTime(const QString &column) const;

private:
    friend class Statement;
    friend class Cursor;
    friend class Transaction;
    Row(const RowStore *store, const unsigned char *record) noexcept; // shares the store

    int indexOf(const QString &column) const;
    int require(const QString &column) const;

    // Two words: a result's rows are many, and the store counts who shares it.
    const RowStore *m_store = nullptr;
    const unsigned char *m_record = nullptr;
};

class Database;
class Transaction;
class Cursor;
struct Prepared;

// The count of rows a statement changed. The engine is asked only when the count is read, so a
// caller that ignores it does not pay for it; it converts to int wherever an int is expected.
class AffectedRows
{
public:
    AffectedRows() = default;
    operator int() const;
    int count() const { return int(*this); }

    struct State;

private:
    friend class Statement;
    explicit AffectedRows(std::shared_ptr<State> state) : m(std::move(state)) {}
    std::shared_ptr<State> m;
};

// A statement prepared once and run as many times as needed within one transaction. The connection
// keeps what it prepared, by text, so preparing the same text again later costs next to nothing.
class Statement
{
public:
    ~Statement();
    Statement(Statement &&) noexcept;
    Statement &operator=(Statement &&) noexcept;

    // Runs a statement that returns no rows (or only the first one); returns the affected row count.
    AffectedRows execute(const Params &params = {});
    // The same with the parameters' values in a row, in the order their names first appear in the
    // statement (parameterNames() without repeats): rows of values to insert need no names matched.
    AffectedRows executeRow(const QVariantList &values);
    // Runs a query and reads every row.
    std::vector<Row> select(const Params &params = {});
    // Runs a query and calls `each` for every row until it returns false.
    void forEach(const Params &params, const std::function<bool(const Row &)> &each);
    // For EXECUTE PROCEDURE and statements with RETURNING: the single output row.
    Row executeReturning(const Params &params = {});

    // Runs a query and leaves its cursor open, to read the rows a batch at a time.
    Cursor open(const Params &params = {});

    QStringList parameterNames() const;

private:
    friend class Transaction;
    friend class Cursor;
    struct Impl;
    explicit Statement(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// The open cursor of a query, read as the caller needs: a window shows the first rows at once and
// reads on as the user scrolls. Its transaction must outlive it.
class Cursor
{
public:
    Cursor();
    ~Cursor();
    Cursor(Cursor &&) noexcept;
    Cursor &operator=(Cursor &&) noexcept;

    // Up to `count` more rows; fewer, then none, once the query has no more.
    std::vector<Row> fetch(int count);
    bool atEnd() const;

private:
    friend class Statement;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Whether a statement that meets a row another transaction holds waits for it (at most a minute) or
// fails at once.
enum class LockWait { Wait, NoWait };

// Rolls back on destruction unless committed.
class Transaction
{
public:
    explicit Transaction(Database &db, LockWait wait = LockWait::Wait);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();
    bool isActive() const;

    Statement prepare(const QString &sql);
    std::vector<Row> select(const QString &sql, const Params &params = {});
    std::optional<Row> selectOne(const QString &sql, const Params &params = {});
    QVariant scalar(const QString &sql, const Params &params = {});
    AffectedRows execute(const QString &sql, const Params &params = {});

    // Stored procedures by name. Inputs are matched by parameter name; a missing input is NULL and
    // an unknown one is an error. An executable procedure returns its output row; a selectable one
    // (SUSPEND) is read as a query.
    Row executeProcedure(const QString &name, const Params &inputs = {});
    std::vector<Row> selectProcedure(const QString &name, const Params &inputs = {});

    // Runs raw SQL text without parameter parsing (DDL, PSQL bodies).
    void executeRaw(const QString &sql);

    Database &database() { return m_db; }

private:
    friend class Statement;
    friend class Database;
    Database &m_db;
    void *m_handle = nullptr; // Firebird::ITransaction*
};

class Database
{
public:
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    static std::unique_ptr<Database> open(const ConnectionParams &params);
    // Creates an empty database (16 KiB pages, WIN1252 by default) and returns it opened, with
    // synchronous writes off for a fast first filling.
    static std::unique_ptr<Database> create(const ConnectionParams &params);
    // Closes the connection and opens it again with synchronous writes switched back on.
    static std::unique_ptr<Database> reopenWithForcedWrites(std::unique_ptr<Database> db);

    const ConnectionParams &params() const { return m_params; }

    // One statement in a transaction of its own, committed at once.
    std::vector<Row> select(const QString &sql, const Params &params = {});
    std::optional<Row> selectOne(const QString &sql, const Params &params = {});
    int execute(const QString &sql, const Params &params = {});
    Row executeProcedure(const QString &name, const Params &inputs = {});

    bool tableExists(const QString &table);
    QStringList columnsOf(const QString &table);

    // Text conversion of the connection's character set.
    QByteArray encode(const QString &text) const;
    QString decode(const QByteArray &bytes) const;

private:
    friend class Transaction;
    friend class Statement;
    struct Impl;
    explicit Database(const ConnectionParams &params);
    ConnectionParams m_params;
    std::unique_ptr<Impl> d;
};

// Replaces every :NAME outside quotes and comments by "?" and gives the names in order.
// A name may repeat. Exposed for the tests.
struct ParsedSql
{
    QString sql;
    QStringList names;
};
ParsedSql parseNamedParameters(const QString &sql);

// Whether a statement defines or changes the schema: it sees committed metadata only, and the
// statements kept prepared may hold the objects it changes.
bool isDdl(const QString &statement);

} // namespace velora::db
