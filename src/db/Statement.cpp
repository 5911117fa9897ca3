// Statements: prepared once per connection and kept by their text, run, and their rows stored.
#include "db/detail/Statements.h"

#include <algorithm>

using namespace Firebird;

namespace velora::db {

using namespace detail;

namespace {

// Firebird character set ids we meet in message metadata.
QString charsetName(unsigned id, const QString &connectionCharset)
{
    // Only the low byte of the id is compared. Ids not listed here, as well as NONE and OCTETS,
    // take the connection's character set.
    switch (id & 0xFF) {
    case 0: // NONE: bytes as the connection sends them
    case 1: // OCTETS
        return connectionCharset;
    case 3:
        return QStringLiteral("UNICODE_FSS");
    case 4:
        return QStringLiteral("UTF8");
    case 21:
        return QStringLiteral("ISO8859_1");
    case 53:
        return QStringLiteral("WIN1252");
    default:
        return connectionCharset;
    }
}

// Builds one Field per message column from the engine's metadata. Text columns are decoded in
// their own character set, and BLOB columns in the connection's.
std::vector<Field> fieldsOf(IMessageMetadata *meta, const QString &connectionCharset, ThrowStatusWrapper *st)
{
    std::vector<Field> fields(meta->getCount(st));
    for (unsigned i = 0; i < fields.size(); ++i) {
        Field &f = fields[i];
        // The lowest bit of a Firebird type marks a nullable column. Clearing it lets SQL_VARYING
        // + 1 compare equal to SQL_VARYING.
        f.type = meta->getType(st, i) & ~1u;
        f.offset = meta->getOffset(st, i);
        f.nullOffset = meta->getNullOffset(st, i);
        f.length = meta->getLength(st, i);
        f.scale = meta->getScale(st, i);
        f.subType = meta->getSubType(st, i);
        if (f.type == SQL_TEXT || f.type == SQL_VARYING)
            f.text = textKind(charsetName(meta->getCharSet(st, i), connectionCharset));
        else if (f.type == SQL_BLOB)
            f.text = textKind(connectionCharset);
    }
    return fields;
}

} // namespace

// getAffectedRecords reports only the latest execution. This method must therefore run before the
// next execute, so that a count still unread by its AffectedRows is fixed first. It does nothing
// when that AffectedRows is gone or already holds a count.
void Prepared::settleCount(ThrowStatusWrapper *st)
{
    if (auto pending = lastCount.lock(); pending && pending->count < 0)
        pending->count = int(statement->getAffectedRecords(st));
}

// The count is read from the engine lazily, on the first conversion, and then kept. The result is
// 0 when there is no state, when the statement or connection is gone, or when a later run has
// taken over the engine's count. Returning 0 there avoids reporting another run's number.
AffectedRows::operator int() const
{
    if (!m)
        return 0;
    if (m->count < 0) {
        Prepared &p = *m->prepared;
        if (!p.statement || p.connection.expired() || p.runs != m->run)
            return 0;
        Status st;
        try {
            m->count = int(p.statement->getAffectedRecords(&st));
        } catch (const FbException &e) {
            rethrow(e);
        }
    }
    return m->count;
}

namespace {

// Splits out the named parameters, prepares the statement in dialect 3, then sizes the message
// buffers and per-column scratch from the metadata. Parameters are then grouped by name, so "X =
// :ID OR Y = :ID" gives one input, ID, at positions {0, 1}.
std::shared_ptr<Prepared> prepareStatement(Database &db, IAttachment *attachment, ITransaction *transaction,
                                           const QString &sql, const std::weak_ptr<void> &connection)
{
    const ParsedSql parsed = parseNamedParameters(sql);
    auto p = std::make_shared<Prepared>();
    p->connection = connection;
    p->names = parsed.names;
    Status st;
    try {
        p->statement = attachment->prepare(&st, transaction, 0, db.encode(parsed.sql).constData(),
                                           SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        p->type = p->statement->getType(&st);
        p->in = p->statement->getInputMetadata(&st);
        p->out = p->statement->getOutputMetadata(&st);
        // A message of length 0 still gets a one-byte buffer, so data() points to real storage.
        p->inBuffer.resize(std::max(1u, p->in->getMessageLength(&st)));
        p->outBuffer.resize(std::max(1u, p->out->getMessageLength(&st)));
        p->inFields = fieldsOf(p->in, db.params().charset, &st);
        p->outFields = fieldsOf(p->out, db.params().charset, &st);
        QStringList cols;
        for (unsigned i = 0; i < p->outFields.size(); ++i)
            cols.append(QString::fromUtf8(p->out->getAlias(&st, i)).trimmed().toUpper());
        p->columns = std::make_shared<const QStringList>(std::move(cols));
        p->layout = layoutOf(p->outFields, p->columns);
        p->lengths.resize(p->layout->variableCount);
        p->blobs.resize(p->layout->variableCount);
    } catch (const FbException &e) {
        rethrow(e);
    }
    // The counts differ when the text also holds ? placeholders, since those add inputs that have
    // no name.
    if (p->inFields.size() != size_t(p->names.size()))
        throw DbError(QStringLiteral("Paramètres anonymes (?) non pris en charge ; nommez-les (:NOM)."));
    for (unsigned i = 0; i < unsigned(p->names.size()); ++i) {
        auto it = std::find_if(p->inputs.begin(), p->inputs.end(),
                               [&](const Prepared::Input &in) { return in.name == p->names[int(i)]; });
        if (it == p->inputs.end())
            p->inputs.push_back({p->names[int(i)], {i}});
        else
            it->positions.push_back(i);
    }
    return p;
}

} // namespace

// A cached statement is reused only when the cache holds its sole reference. If a live Statement
// is still using the same SQL, a fresh one is prepared and left out of the cache, so two
// Statements never share buffers or counts.
std::shared_ptr<Prepared> Database::Impl::statementFor(Database &db, ITransaction *transaction,
                                                       const QString &sql)
{
    const auto it = cache.constFind(sql);
    if (it != cache.constEnd() && it.value().use_count() == 1)
        return it.value();
    const bool ddl = isDdl(sql);
    // The definition statement itself is never cached.
    if (ddl) // statements kept prepared would hold the objects the definition changes
        dropIdleStatements();
    auto p = prepareStatement(db, attachment, transaction, sql, connection);
    // When the cache is full and every entry is busy, the insert still happens, so the cache can
    // grow past kCachedStatements.
    if (!ddl && it == cache.constEnd()) {
        if (cache.size() >= kCachedStatements)
            dropIdleStatements();
        cache.insert(sql, p);
    }
    return p;
}

// Removes every entry that no Statement holds. Entries in use stay cached.
void Database::Impl::dropIdleStatements()
{
    for (auto it = cache.begin(); it != cache.end();) {
        if (it.value().use_count() == 1)
            it = cache.erase(it);
        else
            ++it;
    }
}

Statement::Statement(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Statement::~Statement() = default;
Statement::Statement(Statement &&) noexcept = default;
Statement &Statement::operator=(Statement &&) noexcept = default;

QStringList Statement::parameterNames() const
{
    return d->p->names;
}

// The 8-byte BLOB id is copied out of the message rather than read in place. Segments are read in
// chunks of up to 32 KiB until the engine reports no more data. `got` counts the bytes filled in,
// which covers partial segments.
QByteArray Statement::Impl::readBlob(const unsigned char *data, ThrowStatusWrapper *st)
{
    ISC_QUAD id;
    std::memcpy(&id, data, sizeof id);
    IBlob *blob = db.d->attachment->openBlob(st, transaction, &id, 0, nullptr);
    QByteArray bytes;
    char chunk[32768];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(st, sizeof chunk, chunk, &got);
        if (r == IStatus::RESULT_NO_DATA)
            break;
        bytes.append(chunk, int(got));
    }
    blob->close(st);
    return bytes;
}

// Works in two passes. The first pass measures every text and BLOB value, reading BLOBs into
// prep.blobs. The second copies into one record from the store: a null bit per column at its
// start, fixed values at their slots, and variable values packed after fixedSize, with each
// value's end offset written in its slot. For example, VARCHAR 'abc' then CHAR(5) 'ab   ' take 3
// and 2 bytes, ending at fixedSize+3 and fixedSize+5.
const unsigned char *Statement::Impl::storeRow(RowStore &store, ThrowStatusWrapper *st)
{
    Prepared &prep = *p;
    const RowLayout &layout = *prep.layout;
    const unsigned char *message = prep.outBuffer.data();
    const auto isNull = [&](const Field &f) { return load<short>(message + f.nullOffset) != 0; };

    // The sizes of the text and BLOB values first, to take the record's room in one piece.
    size_t size = layout.fixedSize;
    unsigned k = 0;
    for (unsigned i = 0; i < layout.columns.size(); ++i) {
        const RowLayout::Column &c = layout.columns[i];
        const Field &f = c.field;
        if (!c.variable) {
            // A fixed column whose layout gives it no room fails only when a non-null value
            // actually arrives.
            if (c.size == 0 && !isNull(f))
                throw DbError(QStringLiteral("Type de colonne non pris en charge (%1) pour %2.")
                                  .arg(f.type)
                                  .arg(prep.columns->value(int(i))));
            continue;
        }
        unsigned length = 0;
        if (!isNull(f)) {
            const unsigned char *data = message + f.offset;
            if (f.type == SQL_VARYING) {
                length = load<ISC_USHORT>(data);
            } else if (f.type == SQL_TEXT) {
                length = f.length;
                // Trailing spaces are trimmed from CHAR values, so 'ab   ' is stored as 2 bytes.
                while (length > 0 && data[length - 1] == ' ') // CHAR(n) comes padded
                    --length;
            } else {
                prep.blobs[k] = readBlob(data, st);
                length = unsigned(prep.blobs[k].size());
            }
        }
        prep.lengths[k++] = length;
        size += length;
    }

    unsigned char *record = store.allocate(size);
    // The null bits are cleared first because only set bits are written below.
    std::memset(record, 0, (layout.columns.size() + 7) / 8);
    quint32 end = layout.fixedSize;
    k = 0;
    for (unsigned i = 0; i < layout.columns.size(); ++i) {
        const RowLayout::Column &c = layout.columns[i];
        const Field &f = c.field;
        const bool null = isNull(f);
        if (null)
            record[i >> 3] |= (1u << (i & 7));
        if (c.variable) {
            const unsigned length = prep.lengths[k];
            if (length) {
                const unsigned char *from =
                    f.type == SQL_VARYING ? message + f.offset + sizeof(ISC_USHORT)
                    : f.type == SQL_TEXT  ? message + f.offset
                                         : reinterpret_cast<const unsigned char *>(prep.blobs[k].constData());
                std::memcpy(record + end, from, length);
                end += length;
            }
            // Dropping the BLOB bytes once copied keeps a large value from staying in the scratch
            // until the next row.
            if (f.type == SQL_BLOB)
                prep.blobs[k].clear();
            layout.setEnd(record + c.slot, end);
            ++k;
        } else if (!null) {
            std::memcpy(record + c.slot, message + f.offset, c.size);
        }
    }
    return record;
}

// Each fetched row lands in outBuffer, and `each` returns false to stop early. The cursor is
// closed after a normal end and released after an exception. Engine errors go through rethrow, and
// any other exception passes through unchanged.
template <typename F> void Statement::Impl::fetch(const Params &params, F &&each)
{
    bind(params);
    Status st;
    IResultSet *cursor = nullptr;
    try {
        cursor = p->statement->openCursor(&st, transaction, p->in, p->inBuffer.data(), p->out, 0);
        unsigned char *buffer = p->outBuffer.data();
        while (cursor->fetchNext(&st, buffer) == IStatus::RESULT_OK) {
            if (!each(&st))
                break;
        }
        cursor->close(&st);
        cursor = nullptr;
    } catch (const FbException &e) {
        if (cursor)
            cursor->release();
        rethrow(e);
    } catch (...) {
        if (cursor)
            cursor->release();
        throw;
    }
}

AffectedRows Statement::execute(const Params &params)
{
    d->bind(params);
    return AffectedRows(d->run());
}

AffectedRows Statement::executeRow(const QVariantList &values)
{
    d->bindRow(values);
    return AffectedRows(d->run());
}

// The previous run's count is settled before execute replaces it. The new state is tagged with the
// run number, so its AffectedRows can tell when a later run has happened.
std::shared_ptr<AffectedRows::State> Statement::Impl::run()
{
    Prepared &prep = *p;
    Status st;
    try {
        prep.settleCount(&st);
        const bool hasOutput = !prep.outFields.empty();
        prep.statement->execute(&st, transaction, prep.in, prep.inBuffer.data(),
                                hasOutput ? prep.out : nullptr, hasOutput ? prep.outBuffer.data() : nullptr);
    } catch (const FbException &e) {
        rethrow(e);
    }
    auto state = std::make_shared<AffectedRows::State>();
    state->prepared = p;
    // The run counter and lastCount change only after execute succeeds. A failed run leaves the
    // previous AffectedRows valid.
    state->run = ++prep.runs;
    prep.lastCount = state;
    return state;
}

// The single output row is copied into a store of its own. Only runs is advanced here, and no
// AffectedRows state is recorded.
Row Statement::executeReturning(const Params &params)
{
    d->bind(params);
    Prepared &p = *d->p;
    Status st;
    try {
        p.settleCount(&st);
        ++p.runs;
        const bool hasOutput = !p.outFields.empty();
        p.statement->execute(&st, d->transaction, p.in, p.inBuffer.data(), hasOutput ? p.out : nullptr,
                             hasOutput ? p.outBuffer.data() : nullptr);
        if (!hasOutput)
            return Row(p.columns, {});
        auto store = makeStore(p.layout, 0);
        const unsigned char *record = d->storeRow(*store, &st);
        return Row(store.get(), record);
    } catch (const FbException &e) {
        rethrow(e);
    }
}

// The store is reused only when this function holds the sole reference to it. A callback that
// copied its Row keeps that store alive, and a new store is made for the next row.
void Statement::forEach(const Params &params, const std::function<bool(const Row &)> &each)
{
    // A row the callback did not keep leaves its store free for the next one.
    StoreRef store;
    d->fetch(params, [&](ThrowStatusWrapper *st) {
        if (store && store.use_count() == 1)
            store->reuse();
        else
            store = makeStore(d->p->layout, 512);
        const Row row(store.get(), d->storeRow(*store, st));
        return each(row);
    });
}

// Every record goes into one store, starting at 4096. Rows are built only after fetching ends.
std::vector<Row> Statement::select(const Params &params)
{
    // The records first, then the rows at their final count: no vector grown by doubling.
    auto store = makeStore(d->p->layout, 4096);
    size_t count = 0;
    d->fetch(params, [&](ThrowStatusWrapper *st) {
        d->storeRow(*store, st);
        ++count;
        return true;
    });
    std::vector<Row> rows;
    rows.reserve(count);
    store->forEachRecord([&](const unsigned char *record) { rows.push_back(Row(store.get(), record)); });
    return rows;
}

Statement Transaction::prepare(const QString &sql)
{
    if (!m_handle)
        throw DbError(QStringLiteral("La transaction est déjà terminée."));
    auto *transaction = static_cast<ITransaction *>(m_handle);
    return Statement(
        std::make_unique<Statement::Impl>(m_db, transaction, m_db.d->statementFor(m_db, transaction, sql)));
}

std::vector<Row> Transaction::select(const QString &sql, const Params &params)
{
    return prepare(sql).select(params);
}

// The callback returns false after the first record, so at most one row is read. An empty result
// gives nullopt.
std::optional<Row> Transaction::selectOne(const QString &sql, const Params &params)
{
    std::optional<Row> first;
    Statement st = prepare(sql);
    st.d->fetch(params, [&](ThrowStatusWrapper *status) {
        auto store = makeStore(st.d->p->layout, 0);
        const unsigned char *record = st.d->storeRow(*store, status);
        first.emplace(Row(store.get(), record));
        return false;
    });
    return first;
}

// The result is an empty QVariant when there is no row or the row has no columns.
QVariant Transaction::scalar(const QString &sql, const Params &params)
{
    const auto row = selectOne(sql, params);
    return row && row->size() > 0 ? row->value(0) : QVariant();
}

AffectedRows Transaction::execute(const QString &sql, const Params &params)
{
    return prepare(sql).execute(params);
}

} // namespace velora::db
