#pragma once
// The connection's own state and the statements it keeps prepared, shared by the files of src/db.

#include "db/detail/Firebird.h"
#include "db/detail/Rows.h"

#include <QHash>

namespace velora::db {

struct ProcedureInfo
{
    QStringList inputs;
    bool selectable = false;
};

// A statement prepared on the connection with everything needed to run it again: the engine's
// handle, its messages' layout and buffers, and where each named parameter goes.
struct Prepared
{
    struct Input
    {
        QString name;
        std::vector<unsigned> positions;
    };

    std::weak_ptr<void> connection; // gone once the database is detached
    Firebird::IStatement *statement = nullptr;
    Firebird::IMessageMetadata *in = nullptr;
    Firebird::IMessageMetadata *out = nullptr;
    unsigned type = 0;
    QStringList names; // per position
    std::vector<Input> inputs;
    // The input each key of the previous run's parameters went to (-1: none), by the keys' order:
    // a statement run in a loop gets the same keys every time, so matching is one comparison each.
    std::vector<QString> lastKeys;
    std::vector<int> lastInputs;
    std::vector<detail::Field> inFields;
    std::vector<detail::Field> outFields;
    std::shared_ptr<const QStringList> columns;
    std::shared_ptr<const RowLayout> layout;
    std::vector<unsigned> lengths; // of the variable values of the row being stored
    std::vector<QByteArray> blobs;
    std::vector<unsigned char> inBuffer;
    std::vector<unsigned char> outBuffer;
    quint64 runs = 0;
    std::weak_ptr<AffectedRows::State> lastCount;

    ~Prepared()
    {
        if (in)
            in->release();
        if (out)
            out->release();
        if (!statement)
            return;
        if (connection.expired()) {
            statement->release();
            return;
        }
        detail::Status st;
        try {
            statement->free(&st);
        } catch (const Firebird::FbException &) {
            statement->release();
        }
    }

    // The count of the previous run, while the engine still knows it, for a caller still holding it.
    void settleCount(Firebird::ThrowStatusWrapper *st);
};

struct AffectedRows::State
{
    std::shared_ptr<Prepared> prepared;
    quint64 run = 0;
    int count = -1;
};

struct Database::Impl
{
    Firebird::IAttachment *attachment = nullptr;
    QHash<QString, ProcedureInfo> procedures; // parameter lists, read once per connection
    // Statements stay prepared on the connection, found again by their text: preparing costs the
    // engine far more than running. One in use elsewhere is not shared; another is prepared.
    QHash<QString, std::shared_ptr<Prepared>> cache;
    std::shared_ptr<void> connection = std::make_shared<int>(0);
    static constexpr qsizetype kCachedStatements = 256;

    std::shared_ptr<Prepared> statementFor(Database &db, Firebird::ITransaction *transaction,
                                           const QString &sql);
    void dropIdleStatements();
};

struct Statement::Impl
{
    Database &db;
    Firebird::ITransaction *transaction;
    std::shared_ptr<Prepared> p;

    Impl(Database &d, Firebird::ITransaction *t, std::shared_ptr<Prepared> prepared)
        : db(d), transaction(t), p(std::move(prepared))
    {
    }

    void bind(const Params &params);
    void bindRow(const QVariantList &values);
    std::shared_ptr<AffectedRows::State> run();
    void writeValue(unsigned index, const QVariant &value, Firebird::ThrowStatusWrapper *st);
    // Copies the fetched row into `store`; returns its record.
    const unsigned char *storeRow(RowStore &store, Firebird::ThrowStatusWrapper *st);
    QByteArray readBlob(const unsigned char *id, Firebird::ThrowStatusWrapper *st);

    // Opens a cursor and hands each fetched row to `each` until it returns false.
    template <typename F> void fetch(const Params &params, F &&each);
};

} // namespace velora::db
