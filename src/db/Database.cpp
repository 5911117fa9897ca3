/*
 * Implements the connection and transaction halves of the Firebird wrapper: opening, creating and
 * reopening an attachment, and starting, ending and running raw SQL in transactions. Every call
 * into the client library passes a Status object inside a try block, and client exceptions go to
 * rethrow or become a DbError with a French message. The master and utility interfaces are fetched
 * once from the loaded client and shared by every function here. The one-shot Database helpers
 * each wrap a single Transaction that is committed at once, so a throw leaves the destructor to
 * roll it back. A Transaction's handle becomes null once it is committed or rolled back, which
 * ends its use.
 */
#include "db/Database.h"

#include "db/FbClient.h"
#include "db/TextCodec.h"
#include "db/detail/Statements.h"

#include <firebird/Interface.h>

#include <QFileInfo>

#include <ctime>

using namespace Firebird;
using namespace Qt::StringLiterals;

namespace velora::db {

namespace detail {

IMaster *master()
{
    // The function-local static fetches the master interface once, on first use, from the loaded
    // client; every later call returns the same pointer.
    static IMaster *m = fbClient().getMasterInterface();
    return m;
}

IUtil *util()
{
    return master()->getUtilInterface();
}

} // namespace detail

using namespace detail;

namespace {

// Each local date and time read asks the C library for the zone's offset, and glibc, when TZ is not
// set, checks /etc/localtime on disk at each call. Naming that file in TZ once lets glibc keep it.
void settleLocalZone()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The lambda runs once per process; done only records whether TZ was set.
    static const bool done = [] {
        // A TZ the user already set is left alone, as is a system without the file.
        if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
            return false;
        qputenv("TZ", ":/etc/localtime");
        tzset();
        return true;
    }();
    Q_UNUSED(done);
#endif
}

} // namespace

// Examples: "srv:/data/x.fdb" has its colon at 3 and is remote; "C:\data\x.fdb" has it at 1
// followed by a backslash and is local; "x.fdb" (no colon) and ":x" (colon at 0) are local.
bool ConnectionParams::isRemote() const
{
    // host:path or host/port:path; a Windows drive letter (C:\…) is a local file.
    const qsizetype colon = database.indexOf(u':');
    if (colon <= 0)
        return false;
    if (colon == 1 && database.size() > 2 && (database[2] == u'\\' || database[2] == u'/'))
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Database

namespace {

// forcedWrites -1 leaves the force-write item out so the database keeps its setting; 0 and 1 set
// it off or on. Page size and database charset are added only when creating.
QByteArray buildDpb(const ConnectionParams &p, bool create, int forcedWrites = -1)
{
    Status st;
    try {
        IXpbBuilder *dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
        // An empty password is left out of the block instead of being sent as an empty string.
        if (!p.password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, p.password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, p.charset.toUtf8().constData());
        if (create) {
            dpb->insertInt(&st, isc_dpb_page_size, 16384);
            dpb->insertString(&st, isc_dpb_set_db_charset, p.charset.toUtf8().constData());
        }
        if (forcedWrites >= 0)
            dpb->insertInt(&st, isc_dpb_force_write, forcedWrites);
        // The buffer is copied into a QByteArray before dispose() frees the builder that owns it.
        QByteArray out(reinterpret_cast<const char *>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
        dpb->dispose();
        return out;
    } catch (const FbException &e) {
        rethrow(e);
    }
}

} // namespace

Database::Database(const ConnectionParams &params) : m_params(params), d(std::make_unique<Impl>()) {}

// Releases the cached statements and the connection object first, and detaches the attachment only
// after them. If detach throws, release() frees the interface instead.
Database::~Database()
{
    d->cache.clear();
    d->connection.reset();
    if (d->attachment) {
        Status st;
        try {
            d->attachment->detach(&st);
        } catch (const FbException &) {
            d->attachment->release();
        }
    }
}

std::unique_ptr<Database> Database::open(const ConnectionParams &params)
{
    settleLocalZone();
    // A blank or whitespace-only path fails here, before any client call.
    if (params.database.trimmed().isEmpty())
        throw DbError(QStringLiteral("Aucune base de données n'est indiquée : renseignez le chemin de la "
                                     "base (réglage ou variable VELORA_SAP_DATABASE)."));
    std::unique_ptr<Database> db(new Database(params));
    const QByteArray dpb = buildDpb(params, false);
    Status st;
    try {
        IProvider *provider = master()->getDispatcher();
        db->d->attachment =
            provider->attachDatabase(&st, params.database.toUtf8().constData(), unsigned(dpb.size()),
                                     reinterpret_cast<const unsigned char *>(dpb.constData()));
        provider->release();
    } catch (const FbException &e) {
        // The reason given by openExplanation comes first, or a generic one; the server's own text
        // follows in parentheses. The GDS code is taken from v[1] only when the vector starts with
        // isc_arg_gds, and is 0 otherwise.
        const intptr_t *v = e.getStatus()->getErrors();
        const QString detail = statusText(e.getStatus());
        QString french = openExplanation(v, params.database);
        if (french.isEmpty())
            french =
                QStringLiteral("Impossible d'ouvrir la base de données « %1 » : vérifiez le chemin de la "
                               "base et que le fichier existe et vous est accessible.")
                    .arg(params.database);
        throw DbError(french + QStringLiteral("\n(") + detail + u')', int(fbClient().sqlcode(v)),
                      (v && v[0] == isc_arg_gds) ? qint64(v[1]) : 0);
    }
    return db;
}

std::unique_ptr<Database> Database::create(const ConnectionParams &params)
{
    settleLocalZone();
    std::unique_ptr<Database> db(new Database(params));
    // Synchronous writes are off while the database is filled (each DDL statement commits);
    // setForcedWrites(true) puts them back once it is ready.
    const QByteArray dpb = buildDpb(params, true, 0);
    Status st;
    try {
        IProvider *provider = master()->getDispatcher();
        db->d->attachment =
            provider->createDatabase(&st, params.database.toUtf8().constData(), unsigned(dpb.size()),
                                     reinterpret_cast<const unsigned char *>(dpb.constData()));
        provider->release();
    } catch (const FbException &e) {
        // The error built here carries only the text: its SQL and GDS codes stay 0.
        throw DbError(QStringLiteral("Impossible de créer la base de données « %1 » : %2")
                          .arg(params.database, statusText(e.getStatus())));
    }
    return db;
}

std::unique_ptr<Database> Database::reopenWithForcedWrites(std::unique_ptr<Database> db)
{
    // The params are copied before reset() destroys the object that owns them.
    const ConnectionParams params = db->params();
    db.reset();
    // The third argument 1 switches synchronous writes back on for this attachment.
    const QByteArray dpb = buildDpb(params, false, 1);
    std::unique_ptr<Database> out(new Database(params));
    Status st;
    try {
        IProvider *provider = master()->getDispatcher();
        out->d->attachment =
            provider->attachDatabase(&st, params.database.toUtf8().constData(), unsigned(dpb.size()),
                                     reinterpret_cast<const unsigned char *>(dpb.constData()));
        provider->release();
    } catch (const FbException &e) {
        rethrow(e);
    }
    return out;
}

QByteArray Database::encode(const QString &text) const
{
    return encodeText(m_params.charset, text);
}

QString Database::decode(const QByteArray &bytes) const
{
    return decodeText(m_params.charset, bytes);
}

// This and the three helpers below commit only after the call returns; a throw skips commit and
// tr's destructor rolls back.
std::vector<Row> Database::select(const QString &sql, const Params &params)
{
    Transaction tr(*this);
    auto rows = tr.select(sql, params);
    tr.commit();
    return rows;
}

std::optional<Row> Database::selectOne(const QString &sql, const Params &params)
{
    Transaction tr(*this);
    auto row = tr.selectOne(sql, params);
    tr.commit();
    return row;
}

int Database::execute(const QString &sql, const Params &params)
{
    Transaction tr(*this);
    const int n = tr.execute(sql, params);
    tr.commit();
    return n;
}

Row Database::executeProcedure(const QString &name, const Params &inputs)
{
    Transaction tr(*this);
    Row out = tr.executeProcedure(name, inputs);
    tr.commit();
    return out;
}

bool Database::tableExists(const QString &table)
{
    // The name is uppercased to match how the catalogue stores unquoted identifiers.
    return selectOne(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T"),
                     {{QStringLiteral("T"), table.toUpper()}})
        .has_value();
}

QStringList Database::columnsOf(const QString &table)
{
    QStringList out;
    // TRIM removes the padding of the fixed-width name column; an unknown table gives an empty
    // list.
    for (const Row &r : select(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS NAME FROM RDB$RELATION_FIELDS "
                                              "WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION"),
                               {{QStringLiteral("T"), table.toUpper()}}))
        out.append(r.text(QStringLiteral("NAME")));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database &db, LockWait wait) : m_db(db)
{
    // An attachment that was never opened, or whose attach failed, refuses new transactions.
    if (!db.d->attachment)
        throw DbError(QStringLiteral("La connexion à la base de données est fermée."));
    // Read committed, record version, wait for locks at most one minute (or not at all).
    static const unsigned char tpb[] = {isc_tpb_version3,
                                        isc_tpb_write,
                                        isc_tpb_read_committed,
                                        isc_tpb_rec_version,
                                        isc_tpb_wait,
                                        isc_tpb_lock_timeout,
                                        1,
                                        60};
    // The NoWait block is the same as tpb except that the wait and lock time-out items are
    // replaced by nowait.
    static const unsigned char tpbNoWait[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                              isc_tpb_rec_version, isc_tpb_nowait};
    Status st;
    try {
        m_handle = wait == LockWait::Wait
                       ? db.d->attachment->startTransaction(&st, sizeof tpb, tpb)
                       : db.d->attachment->startTransaction(&st, sizeof tpbNoWait, tpbNoWait);
    } catch (const FbException &e) {
        rethrow(e);
    }
}

// Does nothing after commit() or rollback() succeeded, since both null m_handle; otherwise the
// work is undone. If rollback throws, release() frees the handle instead.
Transaction::~Transaction()
{
    if (m_handle) {
        Status st;
        try {
            static_cast<ITransaction *>(m_handle)->rollback(&st);
        } catch (const FbException &) {
            static_cast<ITransaction *>(m_handle)->release();
        }
    }
}

bool Transaction::isActive() const
{
    return m_handle != nullptr;
}

// m_handle is cleared only once commit succeeds, so after a failed commit the destructor still
// rolls the transaction back.
void Transaction::commit()
{
    if (!m_handle)
        throw DbError(QStringLiteral("La transaction est déjà terminée."));
    Status st;
    try {
        static_cast<ITransaction *>(m_handle)->commit(&st);
        m_handle = nullptr;
    } catch (const FbException &e) {
        rethrow(e);
    }
}

// Unlike commit(), calling this on an ended transaction does nothing instead of throwing.
void Transaction::rollback()
{
    if (!m_handle)
        return;
    Status st;
    try {
        static_cast<ITransaction *>(m_handle)->rollback(&st);
        m_handle = nullptr;
    } catch (const FbException &e) {
        rethrow(e);
    }
}

void Transaction::executeRaw(const QString &sql)
{
    if (!m_handle)
        throw DbError(QStringLiteral("La transaction est déjà terminée."));
    // Before DDL, idle cached statements are dropped so none of them still holds an object the
    // statement changes; isDdl is not called at all while the cache is empty.
    if (!m_db.d->cache.isEmpty() && isDdl(sql))
        m_db.d->dropIdleStatements();
    Status st;
    try {
        // The text is encoded in the connection's character set and run in SQL dialect 3, with no
        // input or output metadata, so it cannot take parameters or return rows.
        m_db.d->attachment->execute(&st, static_cast<ITransaction *>(m_handle), 0,
                                    m_db.encode(sql).constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                                    nullptr);
    } catch (const FbException &e) {
        rethrow(e);
    }
}

} // namespace velora::db
