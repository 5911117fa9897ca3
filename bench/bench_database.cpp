// The database layer against the floor — a minimal program calling the Firebird client library's
// object API directly — and against Qt's own Firebird driver (QIBASE, when installed), side by side
// in the same run, each on its own file of the same shape:
//   insert   100 000 rows, one transaction, one prepared statement
//   select   the 100 000 rows × 10 columns, Windows-1252 text, every value read
//   update   10 000 × (transaction, single-row UPDATE, commit), three rounds in turn
// Times are medians of the runs; the values bound are built before the clock starts, for all three,
// and which of the three goes first turns at each run.
// Then the peak memory of a 100 000-row select() in a fresh process, and db init timings.
//
//   cmake --build build --target bench_database && build/bench/bench_database [rows] [runs]
// One phase of one program alone (for callgrind or perf): ... [rows] [runs] --alone WHO PHASE, WHO one
// of ours, oursrow (rows bound by position), floor, qt; PHASE insert or update.
#include "data/DatabaseSetup.h"
#include "data/ScriptRunner.h"
#include "db/Database.h"
#include "db/TextCodec.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

using namespace velora;
using namespace Firebird;

namespace {

// The ten columns mix the kinds of value each program must bind and read: integers, Windows-1252
// text of several lengths, a NUMERIC(15, 2), a TIMESTAMP and a DATE. ID is the key every update
// looks up.
const QString kTable = QStringLiteral(
    "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10), NOM VARCHAR(60), "
    "VILLE VARCHAR(54), CP VARCHAR(10), MONTANT NUMERIC(15, 2), QTE INTEGER, CREE TIMESTAMP, JOUR DATE, "
    "NOTE VARCHAR(80));");
// This order is the one the positional forms depend on: the floor's offsets 0 to 9, Qt's bindValue
// indexes and QtDriver::select's ten reads all follow it.
const QString kColumns = QStringLiteral("ID, CODE, NOM, VILLE, CP, MONTANT, QTE, CREE, JOUR, NOTE");
// The ID is bound by name here, while the floor and Qt prepare the same statement with a
// positional marker.
const QString kUpdate = QStringLiteral("UPDATE BENCH SET QTE = QTE + 1 WHERE ID = :ID");
// Each round updates every ID below `updates` once on each file, so the sum check in main adds
// updates × kUpdateRounds to the inserted QTE total.
const int kUpdateRounds = 3;

// One row's values in Qt types; main derives each program's own form from it: named Params, a
// positional QVariantList and an already-encoded FloorRow.
struct Source
{
    int id;
    QString code, nom, ville, cp;
    double montant;
    int qte;
    QDateTime cree;
    QDate jour;
    QString note;
};

// The result depends on i alone, so the expected QTE sum can be rebuilt later. For i = 5: CODE
// "C0000005", CP "94245", MONTANT 1239.56, QTE 5, CREE 2024-01-01 08:05:05 (5 × 61 s after 08:00)
// and JOUR 2024-01-06.
Source source(int i)
{
    return {i,
            QStringLiteral("C%1").arg(i, 7, 10, QLatin1Char('0')),
            QStringLiteral("Société Dupré & Fils n°%1").arg(i),
            QStringLiteral("L'Haÿ-les-Roses"),
            QString::number(94240 + i % 10),
            1234.56 + i % 1000,
            i % 100,
            QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 61),
            QDate(2024, 1, 1).addDays(i % 700),
            QStringLiteral("Œuvre « spéciale » – prestation n°%1 à domicile").arg(i)};
}

// Wall-clock times and the process's CPU time (every thread, the engine's included) of each run:
// on a machine shared with other work the CPU time's ratios move far less than the wall clock's.
struct Times
{
    // There is one entry per call of record(); the report takes the median of each vector.
    std::vector<double> wall, cpu;
};

// CLOCK_PROCESS_CPUTIME_ID adds the time of every thread in the process, so the engine's work is
// counted whichever thread does it.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// `run` returns the wall time it measured itself. The CPU time is taken around the whole call, so
// it also covers whatever the lambda does outside its own timer.
template <typename F> void record(Times &times, F &&run)
{
    const double before = cpuMs();
    times.wall.push_back(run());
    times.cpu.push_back(cpuMs() - before);
}

// The vector is taken by value so the caller's order is kept. On an even count this returns the
// upper middle value, and it returns 0 when the vector is empty: {5, 3, 9} gives 5, {1, 2, 3, 4}
// gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Rounds to whole milliseconds, so 12.6 is printed as "13 ms".
QString ms(double v)
{
    return QString::number(v, 'f', 0) + QStringLiteral(" ms");
}

// --- ours ---------------------------------------------------------------------------------------

struct Ours
{
    // main opens this once per run and resets it at the end of the run. Every method below assumes
    // it is open.
    std::unique_ptr<db::Database> db;
    std::vector<db::Params> rows;

    // Every row goes through one transaction and one prepared statement, with parameters bound by
    // name. The commit is inside the timed span.
    double insert()
    {
        QElapsedTimer t;
        t.start();
        db::Transaction tr(*db);
        db::Statement st =
            tr.prepare(QStringLiteral("INSERT INTO BENCH (%1) VALUES (:ID, :CODE, :NOM, :VILLE, "
                                      ":CP, :MONTANT, :QTE, :CREE, :JOUR, :NOTE)")
                           .arg(kColumns));
        for (const db::Params &p : rows)
            st.execute(p);
        tr.commit();
        return double(t.nsecsElapsed()) / 1e6;
    }

    // Only the row count is reported back, for the check in main. The values stay undecoded unless
    // they are read.
    double select(qint64 &check)
    {
        QElapsedTimer t;
        t.start();
        const auto rows = db->select(QStringLiteral("SELECT %1 FROM BENCH").arg(kColumns));
        check = qint64(rows.size());
        return double(t.nsecsElapsed()) / 1e6;
    }

    // The same rows bound by position (Statement::executeRow), as Qt's driver is given them.
    double insertRows(db::Database &database, const std::vector<QVariantList> &values)
    {
        QElapsedTimer t;
        t.start();
        // The database is passed in so main can point this at the separate "oursrow" file, while
        // `db` stays on the "ours" file.
        db::Transaction tr(database);
        db::Statement st =
            tr.prepare(QStringLiteral("INSERT INTO BENCH (%1) VALUES (:ID, :CODE, :NOM, :VILLE, "
                                      ":CP, :MONTANT, :QTE, :CREE, :JOUR, :NOTE)")
                           .arg(kColumns));
        for (const QVariantList &v : values)
            st.executeRow(v);
        tr.commit();
        return double(t.nsecsElapsed()) / 1e6;
    }

    // The same, then every value read as the program reads it (a QVariant each, text decoded).
    double selectAndRead(qint64 &check)
    {
        QElapsedTimer t;
        t.start();
        const auto rows = db->select(QStringLiteral("SELECT %1 FROM BENCH").arg(kColumns));
        qint64 n = 0;
        // isValid() is counted so that every value is really produced. None of the inserted values
        // is null, so a full read gives rows × 10.
        for (const db::Row &r : rows)
            for (int i = 0; i < r.size(); ++i)
                n += r.value(i).isValid();
        check = n;
        return double(t.nsecsElapsed()) / 1e6;
    }

    // Rows go one at a time to the callback instead of being collected into a result. Each row
    // adds its column count, so a full pass gives rows × 10. The callback returns true for every
    // row.
    double forEach(qint64 &check)
    {
        QElapsedTimer t;
        t.start();
        db::Transaction tr(*db);
        qint64 n = 0;
        tr.prepare(QStringLiteral("SELECT %1 FROM BENCH").arg(kColumns)).forEach({}, [&](const db::Row &r) {
            n += r.size();
            return true;
        });
        tr.commit();
        check = n;
        return double(t.nsecsElapsed()) / 1e6;
    }

    // Each iteration opens, executes and commits its own transaction, so the timing covers `count`
    // full commits. IDs 0 to count-1 exist because main caps count at the row count.
    double update(int count)
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < count; ++i) {
            db::Transaction tr(*db);
            tr.execute(kUpdate, {{QStringLiteral("ID"), i}});
            tr.commit();
        }
        return double(t.nsecsElapsed()) / 1e6;
    }
    // Reads the total that main compares with the expected one after the update rounds.
    qint64 sum()
    {
        return db->select(QStringLiteral("SELECT SUM(QTE) FROM BENCH")).at(0).value(0).toLongLong();
    }
};

// --- the floor: the object API, nothing else ----------------------------------------------------

struct FloorRow
{
    // The values are already in message form: text as Windows-1252 bytes, MONTANT as the NUMERIC's
    // integer scaled by 100, and the dates as the engine's ISC day and time counts.
    int id;
    std::string code, nom, ville, cp;
    ISC_INT64 montant;
    int qte;
    ISC_TIMESTAMP cree;
    ISC_DATE jour;
    std::string note;
};

struct Floor
{
    // All later objects come from this master interface: the status, the XPB builder and the
    // provider.
    IMaster *master = fb_get_master_interface();
    IStatus *status = master->getStatus();
    // The wrapper turns any failing status into a thrown exception, so none of the calls below
    // checks a return code.
    ThrowStatusWrapper st{status};
    // Null means detached; close() checks it, so close() can be called again safely, and the
    // destructor calls it too.
    IAttachment *att = nullptr;
    std::vector<FloorRow> rows;

    void open(const QString &path)
    {
        // The connection character set is WIN1252, so the bytes in FloorRow are sent and received
        // unchanged, with no conversion on the client.
        IXpbBuilder *dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
        IProvider *prov = master->getDispatcher();
        att = prov->attachDatabase(&st, path.toUtf8().constData(), dpb->getBufferLength(&st),
                                   dpb->getBuffer(&st));
        // The provider and the builder are only needed for the attach. The attachment stays open
        // until close().
        prov->release();
        dpb->dispose();
    }

    void close()
    {
        if (att)
            att->detach(&st);
        att = nullptr;
    }

    ~Floor()
    {
        close();
        status->dispose();
    }

    double insert()
    {
        QElapsedTimer t;
        t.start();
        // The transaction is started with no parameter block, so the engine's default transaction
        // options apply.
        ITransaction *tr = att->startTransaction(&st, 0, nullptr);
        IStatement *stmt =
            att->prepare(&st, tr, 0,
                         "INSERT INTO BENCH (ID, CODE, NOM, VILLE, CP, MONTANT, QTE, CREE, JOUR, NOTE) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         SQL_DIALECT_V6, 0);
        IMessageMetadata *in = stmt->getInputMetadata(&st);
        // The buffer size and every field and null-indicator offset come from the input metadata
        // once, so the row loop only copies bytes.
        std::vector<unsigned char> buf(in->getMessageLength(&st));
        unsigned off[10], nul[10];
        for (unsigned i = 0; i < 10; ++i) {
            off[i] = in->getOffset(&st, i);
            nul[i] = in->getNullOffset(&st, i);
        }
        // A VARCHAR in a message is a 2-byte length followed by the bytes. For "C0000005" this
        // writes 8, then the 8 characters, at the field's offset.
        auto text = [&](unsigned i, const std::string &s) {
            const ISC_USHORT len = ISC_USHORT(s.size());
            std::memcpy(&buf[off[i]], &len, 2);
            std::memcpy(&buf[off[i] + 2], s.data(), s.size());
        };
        for (const FloorRow &r : rows) {
            // Every null indicator is cleared on each row, which marks all ten parameters as
            // non-null.
            for (unsigned i = 0; i < 10; ++i)
                *reinterpret_cast<short *>(&buf[nul[i]]) = 0;
            std::memcpy(&buf[off[0]], &r.id, 4);
            text(1, r.code);
            text(2, r.nom);
            text(3, r.ville);
            text(4, r.cp);
            // MONTANT is written as the 8-byte scaled integer: 1239.56 arrives here as 123956.
            std::memcpy(&buf[off[5]], &r.montant, 8);
            std::memcpy(&buf[off[6]], &r.qte, 4);
            std::memcpy(&buf[off[7]], &r.cree, sizeof r.cree);
            std::memcpy(&buf[off[8]], &r.jour, sizeof r.jour);
            text(9, r.note);
            // The same buffer is reused for every row. Only the field bytes change between
            // executes.
            stmt->execute(&st, tr, in, buf.data(), nullptr, nullptr);
        }
        // The metadata and the statement are released before the commit. The rows stay in the
        // transaction until it commits.
        in->release();
        stmt->free(&st);
        tr->commit(&st);
        return double(t.nsecsElapsed()) / 1e6;
    }

    // Every value copied out of the message into plain C++ values.
    double select(qint64 &check)
    {
        QElapsedTimer t;
        t.start();
        ITransaction *tr = att->startTransaction(&st, 0, nullptr);
        IStatement *stmt = att->prepare(
            &st, tr, 0, "SELECT ID, CODE, NOM, VILLE, CP, MONTANT, QTE, CREE, JOUR, NOTE FROM BENCH",
            SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata *out = stmt->getOutputMetadata(&st);
        std::vector<unsigned char> buf(out->getMessageLength(&st));
        unsigned off[10];
        for (unsigned i = 0; i < 10; ++i)
            off[i] = out->getOffset(&st, i);
        // The cursor is opened with the statement's own output metadata, so each fetched row fills
        // `buf` at the offsets read above.
        IResultSet *rs = stmt->openCursor(&st, tr, nullptr, nullptr, out, 0);
        std::vector<FloorRow> got;
        auto text = [&](unsigned i) {
            ISC_USHORT len;
            std::memcpy(&len, &buf[off[i]], 2);
            return std::string(reinterpret_cast<const char *>(&buf[off[i] + 2]), len);
        };
        // fetchNext returns RESULT_OK for each row and something else once the rows run out.
        while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
            FloorRow r;
            std::memcpy(&r.id, &buf[off[0]], 4);
            r.code = text(1);
            r.nom = text(2);
            r.ville = text(3);
            r.cp = text(4);
            std::memcpy(&r.montant, &buf[off[5]], 8);
            std::memcpy(&r.qte, &buf[off[6]], 4);
            std::memcpy(&r.cree, &buf[off[7]], sizeof r.cree);
            std::memcpy(&r.jour, &buf[off[8]], sizeof r.jour);
            r.note = text(9);
            // The copies are kept, as ours and Qt keep their rows, so all three pay for holding
            // the whole result.
            got.push_back(std::move(r));
        }
        rs->close(&st);
        out->release();
        stmt->free(&st);
        tr->commit(&st);
        check = qint64(got.size());
        return double(t.nsecsElapsed()) / 1e6;
    }

    double update(int count)
    {
        QElapsedTimer t;
        t.start();
        // tr0 only serves the prepare and is committed at once. The statement stays usable and
        // runs in a new transaction on each iteration.
        ITransaction *tr0 = att->startTransaction(&st, 0, nullptr);
        IStatement *stmt =
            att->prepare(&st, tr0, 0, "UPDATE BENCH SET QTE = QTE + 1 WHERE ID = ?", SQL_DIALECT_V6, 0);
        tr0->commit(&st);
        IMessageMetadata *in = stmt->getInputMetadata(&st);
        std::vector<unsigned char> buf(in->getMessageLength(&st));
        // The statement has a single parameter, so one offset and one null indicator are enough.
        const unsigned off = in->getOffset(&st, 0), nul = in->getNullOffset(&st, 0);
        for (int i = 0; i < count; ++i) {
            ITransaction *tr = att->startTransaction(&st, 0, nullptr);
            *reinterpret_cast<short *>(&buf[nul]) = 0;
            // The loop index is copied into the message as the 4-byte INTEGER ID.
            std::memcpy(&buf[off], &i, 4);
            stmt->execute(&st, tr, in, buf.data(), nullptr, nullptr);
            tr->commit(&st);
        }
        in->release();
        stmt->free(&st);
        return double(t.nsecsElapsed()) / 1e6;
    }
    qint64 sum()
    {
        ITransaction *tr = att->startTransaction(&st, 0, nullptr);
        // The CAST makes the output an 8-byte integer whatever type SUM yields, which is what the
        // 8-byte memcpy below needs. v stays -1 if no row comes back.
        IResultSet *rs = att->openCursor(&st, tr, 0, "SELECT CAST(SUM(QTE) AS BIGINT) FROM BENCH",
                                         SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr, 0);
        IMessageMetadata *out = rs->getMetadata(&st);
        std::vector<unsigned char> buf(out->getMessageLength(&st));
        qint64 v = -1;
        if (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK)
            std::memcpy(&v, &buf[out->getOffset(&st, 0)], 8);
        out->release();
        rs->close(&st);
        tr->commit(&st);
        return v;
    }
};

// --- Qt's own driver ------------------------------------------------------------------------------

struct QtDriver
{
    // This is the connection's name in Qt's registry. Every method looks the connection up by it
    // instead of keeping a QSqlDatabase.
    QString name = QStringLiteral("bench");
    std::vector<QVariantList> rows;

    bool open(const QString &path)
    {
        // Without the QIBASE plugin this returns false, and main then sets haveQt to false for the
        // rest of the run.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(path);
        db.setUserName(QStringLiteral("SYSDBA"));
        // The same connection character set as the other two programs, so the same text is sent.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1252"));
        return db.open();
    }

    double insert()
    {
        QSqlDatabase db = QSqlDatabase::database(name);
        QElapsedTimer t;
        t.start();
        // One driver transaction holds every insert. A failed exec stops the program, so a timing
        // never rests on rows left out.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT INTO BENCH (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kColumns));
        for (const QVariantList &r : rows) {
            for (int i = 0; i < r.size(); ++i)
                q.bindValue(i, r[i]);
            if (!q.exec())
                qFatal("%s", qPrintable(q.lastError().text()));
        }
        db.commit();
        return double(t.nsecsElapsed()) / 1e6;
    }

    double select(qint64 &check)
    {
        QSqlDatabase db = QSqlDatabase::database(name);
        QElapsedTimer t;
        t.start();
        db.transaction();
        QSqlQuery q(db);
        // Forward-only mode lets the driver drop each row once it has been read, instead of
        // keeping the rows for scrolling back.
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT %1 FROM BENCH").arg(kColumns));
        std::vector<QVariantList> got;
        while (q.next()) {
            QVariantList r;
            r.reserve(10);
            // Exactly ten values are read, one per column of kColumns.
            for (int i = 0; i < 10; ++i)
                r.append(q.value(i));
            got.push_back(std::move(r));
        }
        db.commit();
        check = qint64(got.size());
        return double(t.nsecsElapsed()) / 1e6;
    }

    // Prepared once; with no transaction of the driver's open, the driver runs each execute in a
    // transaction of its own and commits it. (Opening one with QSqlDatabase::transaction() around
    // each execute instead looks the same but fails: the query keeps the handle of the first such
    // transaction, and every later execute is refused with "invalid transaction handle" — see
    // failedWithDriverTransactions().)
    double update(int count)
    {
        QSqlDatabase db = QSqlDatabase::database(name);
        QElapsedTimer t;
        t.start();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE BENCH SET QTE = QTE + 1 WHERE ID = ?"));
        for (int i = 0; i < count; ++i) {
            // Position 0 is the statement's only marker. A failure stops the program, as in
            // insert().
            q.bindValue(0, i);
            if (!q.exec())
                qFatal("%s", qPrintable(q.lastError().text()));
        }
        return double(t.nsecsElapsed()) / 1e6;
    }

    // The loop above with QSqlDatabase::transaction() and commit() around each execute: how many
    // of the executes fail.
    int failedWithDriverTransactions(int count)
    {
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE BENCH SET QTE = QTE + 1 WHERE ID = ?"));
        int failed = 0;
        for (int i = 0; i < count; ++i) {
            db.transaction();
            q.bindValue(0, i);
            // The failures are counted, not stopped on, because counting them is the point.
            failed += q.exec() ? 0 : 1;
            db.commit();
        }
        return failed;
    }

    qint64 sum()
    {
        QSqlQuery q(QSqlDatabase::database(name));
        q.exec(QStringLiteral("SELECT SUM(QTE) FROM BENCH"));
        // Returns -1 when no row comes back, which never equals the expected sum.
        return q.next() ? q.value(0).toLongLong() : -1;
    }
};

// The peak resident size of this process image (VmHWM): getrusage's figure would carry the peak of
// the parent that started it.
long peakKb()
{
    // A line reads like "VmHWM:   12345 kB": the text after the label is trimmed and split on
    // spaces, and its first part, 12345, is returned in kB. The function returns 0 if the file
    // can't be read or has no such line.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

int memoryChild(const QString &path)
{
    // The first select sets up the connection's lazy state, so the "before" peak already includes
    // it and the difference is mostly the rows.
    auto db = db::Database::open({path});
    db->select(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    const long before = peakKb();
    // The heap held from malloc is taken as uordblks (allocated in the arenas) plus hblkhd (blocks
    // obtained by mmap).
    const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    const auto rows = db->select(QStringLiteral("SELECT %1 FROM BENCH").arg(kColumns));
    const long after = peakKb();
    const size_t heapAfter = mallinfo2().uordblks + mallinfo2().hblkhd;
    // Prints four space-separated numbers: row count, peak before, peak after (both in kB) and
    // heap growth in KiB. main parses them in that order.
    QTextStream(stdout) << rows.size() << ' ' << before << ' ' << after << ' '
                        << qint64(heapAfter - heapBefore) / 1024 << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // In child mode the second argument is the path of a database that already holds the rows.
    if (args.value(1) == QStringLiteral("--memory"))
        return memoryChild(args.value(2));
    QTextStream out(stdout);
    // A missing argument falls back to the default; text that is not a number gives 0.
    const int rows = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 3;
    // The cap keeps each update loop short, and the min with `rows` makes sure that every ID
    // updated exists.
    const int updates = std::min(rows, 10000);
    // Every database file of the run goes in here; QTemporaryDir deletes the directory when main
    // returns.
    QTemporaryDir dir;

    Ours ours;
    Floor floor;
    QtDriver qt;
    for (int i = 0; i < rows; ++i) {
        const Source s = source(i);
        ours.rows.push_back({{QStringLiteral("ID"), s.id},
                             {QStringLiteral("CODE"), s.code},
                             {QStringLiteral("NOM"), s.nom},
                             {QStringLiteral("VILLE"), s.ville},
                             {QStringLiteral("CP"), s.cp},
                             {QStringLiteral("MONTANT"), s.montant},
                             {QStringLiteral("QTE"), s.qte},
                             {QStringLiteral("CREE"), s.cree},
                             {QStringLiteral("JOUR"), s.jour},
                             {QStringLiteral("NOTE"), s.note}});
        // The positional list follows kColumns, which is the order both insertRows and Qt's
        // bindValue indexes expect.
        qt.rows.push_back({s.id, s.code, s.nom, s.ville, s.cp, s.montant, s.qte, s.cree, s.jour, s.note});
        FloorRow f;
        f.id = s.id;
        // The text is encoded before any clock starts, so the floor's timings leave out the
        // conversion that ours and Qt do while binding.
        f.code = db::encodeText(QStringLiteral("WIN1252"), s.code).toStdString();
        f.nom = db::encodeText(QStringLiteral("WIN1252"), s.nom).toStdString();
        f.ville = db::encodeText(QStringLiteral("WIN1252"), s.ville).toStdString();
        // CP holds digits only, so its UTF-8 bytes are already the Windows-1252 bytes.
        f.cp = s.cp.toStdString();
        // For i = 5: round(1239.56 × 100) = 123956, the integer stored for NUMERIC(15, 2).
        f.montant = ISC_INT64(std::llround(s.montant * 100));
        f.qte = s.qte;
        // Subtracting 2400001 turns Qt's Julian day number into the day count held in ISC_DATE.
        f.cree.timestamp_date = ISC_DATE(s.cree.date().toJulianDay() - 2400001);
        // ISC_TIME counts ten-thousandths of a second. 08:05:05 is 29 105 000 ms, which gives 291
        // 050 000.
        f.cree.timestamp_time = ISC_TIME(s.cree.time().msecsSinceStartOfDay()) * 10;
        f.jour = ISC_DATE(s.jour.toJulianDay() - 2400001);
        f.note = db::encodeText(QStringLiteral("WIN1252"), s.note).toStdString();
        floor.rows.push_back(std::move(f));
    }

    // One program's one phase alone on a fresh file, for a profiler; the update loop's rows are
    // inserted by the floor beforehand.
    if (const qsizetype at = args.indexOf(QStringLiteral("--alone")); at > 0) {
        // Any phase word other than "update" runs the insert.
        const QString who = args.value(at + 1);
        const bool update = args.value(at + 2) == QStringLiteral("update");
        const QString path = dir.filePath(QStringLiteral("alone.fdb"));
        // A fresh file holding only the BENCH table, so each --alone run starts empty.
        velora::runScript(*db::Database::create({path}), kTable);
        // The update phase needs the rows in place. They are inserted by the floor before the
        // measured program opens the file.
        if (update) {
            floor.open(path);
            floor.insert();
            floor.close();
        }
        double took = 0;
        if (who == QStringLiteral("ours") || who == QStringLiteral("oursrow")) {
            ours.db = db::Database::open({path});
            // "oursrow" binds by position through the same Params-free path that Qt's rows use.
            took = update                          ? ours.update(updates)
                   : who == QStringLiteral("ours") ? ours.insert()
                                                   : ours.insertRows(*ours.db, qt.rows);
            ours.db.reset();
        } else if (who == QStringLiteral("floor")) {
            floor.open(path);
            took = update ? floor.update(updates) : floor.insert();
            floor.close();
        } else if (who == QStringLiteral("qt") && qt.open(path)) {
            took = update ? qt.update(updates) : qt.insert();
            QSqlDatabase::database(qt.name).close();
        } else {
            qFatal("--alone ours|oursrow|floor|qt insert|update");
        }
        out << who << ' ' << (update ? "update" : "insert") << ' ' << ms(took) << '\n';
        return 0;
    }

    // Each vector is named by program then phase. `or_` carries an underscore because `or` is an
    // alternative token in C++.
    Times oi, oir, os, or_, of, ou, fi, fs, fu, qi, qs, qu;
    // Once false, haveQt stays false for every later run, because open is only retried while it is
    // true.
    bool haveQt = true;
    // -1 means the driver-transaction count was never taken; the report prints its note only when
    // this is 0 or more.
    int qtFailures = -1;
    // After the loop this names the last run's "ours" file, which still holds all the rows for the
    // memory child to select.
    QString memoryFile;
    for (int run = 0; run < runs; ++run) {
        const QString tag = QString::number(run);
        for (const char *who : {"ours", "oursrow", "floor", "qt"}) {
            // Each run gets four new files, "ours", "oursrow", "floor" and "qt", suffixed with the
            // run number, so no program reads rows written by another.
            const QString path = dir.filePath(QLatin1String(who) + tag + QStringLiteral(".fdb"));
            velora::runScript(*db::Database::create({path}), kTable); // synchronous writes off, for all three
        }
        ours.db = db::Database::open({dir.filePath(QStringLiteral("ours") + tag + QStringLiteral(".fdb"))});
        floor.open(dir.filePath(QStringLiteral("floor") + tag + QStringLiteral(".fdb")));
        if (haveQt)
            haveQt = qt.open(dir.filePath(QStringLiteral("qt") + tag + QStringLiteral(".fdb")));
        // n1 to n5 receive the counts from ours' select, forEach, the floor, Qt and ours'
        // selectAndRead, and are checked after the phases.
        qint64 n1 = 0, n2 = 0, n3 = 0, n4 = 0, n5 = 0;
        // The programs are numbered 0 = ours, 1 = floor, 2 = Qt, and the start turns with run and
        // round. Run 0, round 0 goes 0, 1, 2; run 1 goes 1, 2, 0; run 1, round 1 goes 2, 0, 1.
        const auto inTurn = [&](const std::function<void(int)> &phase, int round = 0) {
            for (int k = 0; k < 3; ++k)
                phase((run + round + k) % 3);
        };
        inTurn([&](int who) {
            if (who == 0) {
                record(oi, [&] { return ours.insert(); });
                // The by-position insert writes to its own file. Its row count is checked at once,
                // because nothing later reads that file.
                auto byRow = db::Database::open(
                    {dir.filePath(QStringLiteral("oursrow") + tag + QStringLiteral(".fdb"))});
                record(oir, [&] { return ours.insertRows(*byRow, qt.rows); });
                if (byRow->select(QStringLiteral("SELECT COUNT(*) FROM BENCH")).at(0).value(0).toInt() !=
                    rows)
                    qFatal("rows bound by position not all inserted");
            } else if (who == 1)
                record(fi, [&] { return floor.insert(); });
            else if (haveQt)
                record(qi, [&] { return qt.insert(); });
        });
        inTurn([&](int who) {
            if (who == 0) {
                record(os, [&] { return ours.select(n1); });
                record(or_, [&] { return ours.selectAndRead(n5); });
                record(of, [&] { return ours.forEach(n2); });
            } else if (who == 1) {
                record(fs, [&] { return floor.select(n3); });
            } else if (haveQt) {
                record(qs, [&] { return qt.select(n4); });
            }
        });
        // The update loop is short and almost all the engine's work: three rounds, the order turning
        // at each, so that neither a moment of the machine's nor a place in the order decides.
        for (int round = 0; round < kUpdateRounds; ++round)
            inTurn(
                [&](int who) {
                    if (who == 0)
                        record(ou, [&] { return ours.update(updates); });
                    else if (who == 1)
                        record(fu, [&] { return floor.update(updates); });
                    else if (haveQt)
                        record(qu, [&] { return qt.update(updates); });
                },
                round);
        // ours' select, the floor and Qt must each see every row, and forEach and selectAndRead
        // must see ten values per row.
        if (n1 != rows || n3 != rows || n2 != qint64(rows) * 10 || n5 != qint64(rows) * 10 ||
            (haveQt && n4 != rows))
            qFatal("rows read differ: %lld %lld %lld %lld %lld", n1, n2, n3, n4, n5);
        // Every update really done, by all three.
        qint64 expected = qint64(updates) * kUpdateRounds;
        // With 100 000 rows, QTE = i % 100 adds 1000 × 4950 = 4 950 000, plus 10 000 × 3 updates,
        // so the expected total is 4 980 000.
        for (int i = 0; i < rows; ++i)
            expected += source(i).qte;
        // Without Qt, sq is set to the expected value so that it passes the comparison.
        const qint64 so = ours.sum(), sf = floor.sum(), sq = haveQt ? qt.sum() : expected;
        if (so != expected || sf != expected || sq != expected)
            qFatal("updates lost: sums %lld %lld %lld, expected %lld", so, sf, sq, expected);
        // This runs after the sum check, so its 100 extra updates on the Qt file can't disturb it,
        // and only in the first run.
        if (haveQt && run == 0)
            qtFailures = qt.failedWithDriverTransactions(100);
        // All three connections are closed before the next run opens its new files.
        ours.db.reset();
        floor.close();
        if (haveQt)
            QSqlDatabase::database(qt.name).close();
        memoryFile = dir.filePath(QStringLiteral("ours") + tag + QStringLiteral(".fdb"));
    }

    // Each line shows the median wall times, then the wall and CPU-time ratios of ours to the
    // floor and to Qt. Qt's figures are left out when its driver is absent.
    auto line = [&](const QString &what, const Times &ot, const Times &ft, const Times &qt_) {
        const double o = median(ot.wall), f = median(ft.wall), q = median(qt_.wall);
        out << what.leftJustified(34) << "ours " << ms(o).rightJustified(9) << "   floor "
            << ms(f).rightJustified(9) << "   Qt "
            << (haveQt ? ms(q) : QStringLiteral("n/a")).rightJustified(9) << "   ours/floor "
            << QString::number(o / f, 'f', 2);
        if (haveQt)
            out << "   ours/Qt " << QString::number(o / q, 'f', 2);
        out << "   CPU time: ours/floor " << QString::number(median(ot.cpu) / median(ft.cpu), 'f', 2);
        if (haveQt)
            out << "   ours/Qt " << QString::number(median(ot.cpu) / median(qt_.cpu), 'f', 2);
        out << '\n';
    };
    out << "rows " << rows << ", runs " << runs << ", medians\n";
    line(QStringLiteral("insert, one prepared statement"), oi, fi, qi);
    // The same floor and Qt timings serve as the reference for both of ours' insert variants.
    line(QStringLiteral("insert, values bound by position"), oir, fi, qi);
    line(QStringLiteral("select, every row (select)"), os, fs, qs);
    line(QStringLiteral("select, every value read (select)"), or_, fs, qs);
    line(QStringLiteral("select, every row (forEach)"), of, fs, qs);
    line(QStringLiteral("%1 × update + commit").arg(updates), ou, fu, qu);
    if (qtFailures >= 0)
        out << "  (Qt: the statement prepared once, each execute in the driver's own transaction. With "
               "QSqlDatabase::transaction() and commit() around each execute instead, "
            << qtFailures << " of 100 executes fail with \"invalid transaction handle\".)\n";

    // db init --demo --reference full, against the same scripts with every statement parsed by the
    // engine as written (how they were run before rows of literals went through prepared statements).
    std::vector<double> initNow, initWritten;
    // Runs one pass fewer than the main loop, but always at least one.
    for (int run = 0; run < std::max(1, runs - 1); ++run) {
        const QString tag = QString::number(run);
        const DatabaseSetupOptions options{true, false, false};
        QElapsedTimer t;
        t.start();
        // The returned database is reset at once, so the time includes closing it.
        createDatabase({dir.filePath(QStringLiteral("init") + tag + QStringLiteral(".fdb"))}, options)
            .reset();
        initNow.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        {
            auto database = db::Database::create(
                {dir.filePath(QStringLiteral("written") + tag + QStringLiteral(".fdb"))});
            // The pattern is static, so it is compiled once across every run. It matches a
            // statement whose first word is a schema or permission keyword, in any case.
            static const QRegularExpression ddl(
                QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE|DECLARE|COMMENT|GRANT|REVOKE)\\b"),
                QRegularExpression::CaseInsensitiveOption);
            // The same script files that createDatabase uses are replayed statement by statement,
            // each statement sent as text through executeRaw.
            for (const QString &path : setupScripts(options)) {
                QFile f(path);
                f.open(QIODevice::ReadOnly);
                auto tr = std::make_unique<db::Transaction>(*database);
                for (const QString &statement : velora::splitScript(QString::fromUtf8(f.readAll()))) {
                    // A COMMIT line is treated as a boundary, like DDL, so the transactions are
                    // split where the script splits them.
                    const bool isDdl =
                        ddl.match(statement).hasMatch() || statement.startsWith(QStringLiteral("COMMIT"));
                    // A DDL statement runs alone in its own transaction: the work before it is
                    // committed, and it is committed straight after.
                    if (isDdl) {
                        tr->commit();
                        tr = std::make_unique<db::Transaction>(*database);
                    }
                    // A COMMIT line is never sent to the engine. The commits around it stand in
                    // for it.
                    if (!statement.startsWith(QStringLiteral("COMMIT")))
                        tr->executeRaw(statement);
                    if (isDdl) {
                        tr->commit();
                        tr = std::make_unique<db::Transaction>(*database);
                    }
                }
                // Commits whatever follows the script's last boundary before the next script
                // starts.
                tr->commit();
            }
            db::Database::reopenWithForcedWrites(std::move(database)).reset();
        }
        initWritten.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    out << "db init --demo --reference full: " << ms(median(initNow))
        << "   every statement parsed by the engine: " << ms(median(initWritten)) << "   speed-up "
        << QString::number(median(initWritten) / median(initNow), 'f', 2) << "\n";

    QProcess child;
    // A separate process measures the select, so its peak isn't raised by everything this process
    // has already loaded and allocated.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), memoryFile});
    child.waitForFinished(-1);
    const QStringList m = QString::fromUtf8(child.readAllStandardOutput()).split(u' ');
    // Anything other than four numbers (for example, a child that failed) prints nothing. The kB
    // values are divided by 1024 to give MB, and the last one is trimmed of its newline.
    if (m.size() == 4)
        out << "peak memory of select() over " << m[0] << " rows: " << m[2].toLong() / 1024
            << " MB (process before the select: " << m[1].toLong() / 1024
            << " MB; held by the rows, from malloc: " << m[3].trimmed().toLong() / 1024 << " MB)\n";
    return 0;
}
