// The database layer against isql-fb, Firebird's own command-line tool, doing the same work on its
// own file of the same shape, side by side in the same run:
//   insert   N rows in one transaction (ours: one prepared statement; isql-fb: a script of INSERTs)
//   select   the N rows × 10 columns, Windows-1252 text, every value read (isql-fb prints them)
// isql-fb's times leave out what it takes to start and attach (a run of one tiny query, measured in
// the same round); ours leave out the attachment too.
// Each on the embedded engine, then through a server when VELORA_BENCH_SERVER=host/port is given
// (its SYSDBA password in VELORA_SAP_DB_PASSWORD). Times are medians of the runs; our values are
// built and isql-fb's script written before the clock starts.
//
//   cmake --build build --target bench_isql && build/bench/bench_isql [rows] [runs]
#include "data/ScriptRunner.h"
#include "db/Database.h"
#include "db/TextCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using namespace velora;

namespace {

const QString kTable = QStringLiteral(
    "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10), NOM VARCHAR(60), "
    "VILLE VARCHAR(54), CP VARCHAR(10), MONTANT NUMERIC(15, 2), QTE INTEGER, CREE TIMESTAMP, JOUR DATE, "
    "NOTE VARCHAR(80));");
const QString kColumns = QStringLiteral("ID, CODE, NOM, VILLE, CP, MONTANT, QTE, CREE, JOUR, NOTE");

db::Params row(int i)
{
    return {
        {QStringLiteral("ID"), i},
        {QStringLiteral("CODE"), QStringLiteral("C%1").arg(i, 7, 10, QLatin1Char('0'))},
        {QStringLiteral("NOM"), QStringLiteral("Société Dupré & Fils n°%1").arg(i)},
        {QStringLiteral("VILLE"), QStringLiteral("L'Haÿ-les-Roses")},
        {QStringLiteral("CP"), QString::number(94240 + i % 10)},
        {QStringLiteral("MONTANT"), 1234.56 + i % 1000},
        {QStringLiteral("QTE"), i % 100},
        {QStringLiteral("CREE"), QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 61)},
        {QStringLiteral("JOUR"), QDate(2024, 1, 1).addDays(i % 700)},
        {QStringLiteral("NOTE"), QStringLiteral("Œuvre « spéciale » – prestation n°%1 à domicile").arg(i)}};
}

QString literal(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
    case QMetaType::QDateTime:
        return u'\'' + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
    case QMetaType::QDate:
        return u'\'' + v.toDate().toString(Qt::ISODate) + u'\'';
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'f', 2);
    default:
        return v.toString();
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double since(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs isql-fb on `database` with `script` as its input; the rows it prints go to a file, as a user
// exporting them would. Returns the time taken, or -1 on failure (its output printed).
double isql(const db::ConnectionParams &p, const QString &script, const QString &output)
{
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), p.user);
    if (!p.password.isEmpty())
        env.insert(QStringLiteral("ISC_PASSWORD"), p.password); // never on its command line
    isql.setProcessEnvironment(env);
    isql.setStandardOutputFile(output);
    QElapsedTimer t;
    t.start();
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("WIN1252"),
                QStringLiteral("-i"), script, p.database});
    if (!isql.waitForFinished(-1) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
        QTextStream(stderr) << "isql-fb: " << isql.readAllStandardError() << Qt::endl;
        return -1;
    }
    return since(t);
}

struct Figures
{
    std::vector<double> oursInsert, oursSelect, isqlInsert, isqlSelect;
};

void measure(const QString &label, const std::function<db::ConnectionParams(const QString &)> &where,
             const std::vector<db::Params> &rows, const QTemporaryDir &dir, int runs, QTextStream &out)
{
    // isql-fb reads its script as Windows-1252 bytes (-ch WIN1252), as the table stores them.
    const QString insertScript = dir.filePath(QStringLiteral("insert.sql"));
    {
        QString sql = QStringLiteral("SET AUTODDL OFF;\n");
        for (const db::Params &r : rows) {
            QStringList values;
            for (const QString &c : kColumns.split(QStringLiteral(", ")))
                values << literal(r.value(c));
            sql += QStringLiteral("INSERT INTO BENCH (%1) VALUES (%2);\n").arg(kColumns, values.join(u','));
        }
        sql += QStringLiteral("COMMIT;\n");
        QFile f(insertScript);
        f.open(QIODevice::WriteOnly);
        f.write(db::encodeText(QStringLiteral("WIN1252"), sql));
    }
    const QString selectScript = dir.filePath(QStringLiteral("select.sql"));
    {
        QFile f(selectScript);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("SET HEADING OFF;\nSELECT %1 FROM BENCH;\n").arg(kColumns).toLatin1());
    }
    const QString emptyScript = dir.filePath(QStringLiteral("empty.sql"));
    {
        QFile f(emptyScript);
        f.open(QIODevice::WriteOnly);
        f.write("SELECT 1 FROM RDB$DATABASE;\n");
    }

    Figures fig;
    for (int run = 0; run < runs; ++run) {
        const db::ConnectionParams ours = where(QStringLiteral("ours-%1.fdb").arg(run));
        const db::ConnectionParams theirs = where(QStringLiteral("isql-%1.fdb").arg(run));
        for (const db::ConnectionParams &p : {ours, theirs}) {
            auto db = db::Database::create(p);
            velora::runScript(*db, kTable);
        }
        {
            auto db = db::Database::open(ours);
            QElapsedTimer t;
            t.start();
            db::Transaction tr(*db);
            db::Statement st = tr.prepare(QStringLiteral("INSERT INTO BENCH (%1) VALUES (:ID, :CODE, :NOM, "
                                                         ":VILLE, :CP, :MONTANT, :QTE, :CREE, :JOUR, :NOTE)")
                                              .arg(kColumns));
            for (const db::Params &p : rows)
                st.execute(p);
            tr.commit();
            fig.oursInsert.push_back(since(t));
            t.restart();
            qint64 n = 0;
            db::Transaction rd(*db);
            rd.prepare(QStringLiteral("SELECT %1 FROM BENCH").arg(kColumns))
                .forEach({}, [&](const db::Row &r) {
                    for (int i = 0; i < r.size(); ++i)
                        n += r.value(i).toString().size();
                    return true;
                });
            rd.commit();
            fig.oursSelect.push_back(since(t));
            if (n == 0)
                out << "no rows read\n";
        }
        const double start = isql(theirs, emptyScript, dir.filePath(QStringLiteral("empty.out")));
        fig.isqlInsert.push_back(isql(theirs, insertScript, dir.filePath(QStringLiteral("insert.out"))) -
                                 start);
        const QString printed = dir.filePath(QStringLiteral("select.out"));
        fig.isqlSelect.push_back(isql(theirs, selectScript, printed) - start);
        const qint64 stored = db::Database::open(theirs)
                                  ->selectOne(QStringLiteral("SELECT COUNT(*) AS N FROM BENCH"))
                                  ->bigint(QStringLiteral("N"));
        QFile f(printed);
        qint64 lines = 0;
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                lines += f.readLine().trimmed().isEmpty() ? 0 : 1;
        if (stored != qint64(rows.size()) || lines != stored)
            out << "isql-fb: " << stored << " rows stored, " << lines << " printed, of " << rows.size()
                << "\n";
        f.remove();
    }
    const auto line = [&](const QString &work, const std::vector<double> &a, const std::vector<double> &b) {
        const double x = median(a), y = median(b);
        out << "| " << label << " | " << work << " | " << QString::number(x, 'f', 0) << " ms | "
            << QString::number(y, 'f', 0) << " ms | " << QString::number(x / y, 'f', 2) << " |\n";
    };
    line(QStringLiteral("insert %1 rows").arg(rows.size()), fig.oursInsert, fig.isqlInsert);
    line(QStringLiteral("select %1 rows × 10 columns").arg(rows.size()), fig.oursSelect, fig.isqlSelect);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    QTemporaryDir dir;
    std::vector<db::Params> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(row(i));

    QTextStream out(stdout);
    out << "| engine | work | ours | isql-fb | ours/isql-fb |\n|---|---|---|---|---|\n";
    try {
        measure(
            QStringLiteral("embedded"),
            [&](const QString &name) { return db::ConnectionParams{dir.filePath(name)}; }, rows, dir, runs,
            out);
        const QString server = qEnvironmentVariable("VELORA_BENCH_SERVER");
        if (!server.isEmpty())
            measure(
                QStringLiteral("server"),
                [&](const QString &name) {
                    db::ConnectionParams p{server + u':' + dir.filePath(QStringLiteral("srv-") + name)};
                    p.password = qEnvironmentVariable("VELORA_SAP_DB_PASSWORD");
                    return p;
                },
                rows, dir, runs, out);
    } catch (const Error &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
