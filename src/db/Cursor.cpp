// The open cursor of a query, read a batch of rows at a time.
#include "db/detail/Statements.h"

using namespace Firebird;

namespace velora::db {

using namespace detail;

// Owns the open result set and its own Statement::Impl over the same prepared statement; atEnd
// turns true once fetching stops, whether the rows ran out or an error occurred.
struct Cursor::Impl
{
    std::unique_ptr<Statement::Impl> statement;
    IResultSet *cursor = nullptr;
    bool atEnd = false;

    ~Impl() { close(); }

    // Nulls cursor on every path, so a second call, such as the destructor after fetch reached the
    // end, does nothing. If close throws, release() frees the interface instead.
    void close() noexcept
    {
        if (!cursor)
            return;
        Status st;
        try {
            cursor->close(&st);
        } catch (const FbException &) {
            cursor->release();
        }
        cursor = nullptr;
    }
};

Cursor::Cursor() = default;
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor &&) noexcept = default;
Cursor &Cursor::operator=(Cursor &&) noexcept = default;

Cursor Statement::open(const Params &params)
{
    // Parameters are bound into the statement's input buffer before the cursor opens; if
    // openCursor fails, out is dropped and no statement is attached to it.
    d->bind(params);
    Cursor out;
    out.d = std::make_unique<Cursor::Impl>();
    Status st;
    try {
        out.d->cursor =
            d->p->statement->openCursor(&st, d->transaction, d->p->in, d->p->inBuffer.data(), d->p->out, 0);
    } catch (const FbException &e) {
        rethrow(e);
    }
    // The cursor keeps the prepared statement busy, so no one else runs it while rows remain.
    out.d->statement = std::make_unique<Statement::Impl>(d->db, d->transaction, d->p);
    return out;
}

// A count of zero or less returns no rows and leaves the cursor untouched. All rows read in one
// call share one store, so rows from different calls keep separate stores.
std::vector<Row> Cursor::fetch(int count)
{
    std::vector<Row> rows;
    if (!d || d->atEnd)
        return rows;
    Statement::Impl &s = *d->statement;
    rows.reserve(size_t(std::max(0, count)));
    auto store = makeStore(s.p->layout, 4096);
    Status st;
    try {
        while (int(rows.size()) < count) {
            if (d->cursor->fetchNext(&st, s.p->outBuffer.data()) != IStatus::RESULT_OK) {
                d->atEnd = true;
                d->close();
                break;
            }
            rows.push_back(Row(store.get(), s.storeRow(*store, &st)));
        }
    } catch (const FbException &e) {
        // After an error the cursor is closed and marked ended, so later fetches return nothing
        // instead of touching a dead result set.
        d->atEnd = true;
        d->close();
        rethrow(e);
    }
    return rows;
}

// A default-constructed cursor, which has no Impl, counts as ended.
bool Cursor::atEnd() const
{
    return !d || d->atEnd;
}

} // namespace velora::db
