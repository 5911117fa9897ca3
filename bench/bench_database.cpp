// Timings of the database layer's heavy paths, each against the straightforward way measured in
// the same run: rows inserted through one prepared statement vs. a statement prepared per row,
// and the creation of a full database (schema, procedures, every commune and postal code).
//
//   cmake --build build --target bench_database && build/bench/bench_database [rows]
#include "data/DatabaseSetup.h"
#include "db/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace velora;

namespace {

const QString kTable = QStringLiteral("CREATE TABLE CP (CODE_POSTAL VARCHAR(10) NOT NULL, VILLE VARCHAR(50) NOT NULL, "
                                      "CODE_INSEE VARCHAR(5), PRIMARY KEY (CODE_POSTAL, VILLE))");
const QString kInsert = QStringLiteral("INSERT INTO CP (CODE_POSTAL, VILLE, CODE_INSEE) VALUES (:CP, :V, :I)");

db::Params row(int i)
{
    return {{QStringLiteral("CP"), QString::number(10000 + i)},
            {QStringLiteral("V"), QStringLiteral("L'HAY-LES-ROSES %1").arg(i)},
            {QStringLiteral("I"), QString::number(94000 + i % 1000)}};
}

qint64 timeInserts(db::Database &database, int rows, bool prepareOnce)
{
    QElapsedTimer timer;
    timer.start();
    db::Transaction tr(database);
    if (prepareOnce) {
        db::Statement st = tr.prepare(kInsert);
        for (int i = 0; i < rows; ++i)
            st.execute(row(i));
    } else {
        for (int i = 0; i < rows; ++i)
            tr.execute(kInsert, row(i));
    }
    tr.commit();
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    QTemporaryDir dir;

    auto a = db::Database::create({dir.filePath(QStringLiteral("a.fdb"))});
    auto b = db::Database::create({dir.filePath(QStringLiteral("b.fdb"))});
    a->executeScript(kTable);
    b->executeScript(kTable);
    const qint64 prepared = timeInserts(*a, rows, true);
    const qint64 perRow = timeInserts(*b, rows, false);
    out << "insert " << rows << " rows, one prepared statement: " << prepared << " ms ("
        << (prepared ? rows * 1000 / prepared : 0) << " rows/s)\n";
    out << "insert " << rows << " rows, prepared per row:       " << perRow << " ms\n";
    out << "ratio per-row / prepared: " << QString::number(double(perRow) / std::max<qint64>(1, prepared), 'f', 2)
        << "\n";

    QElapsedTimer timer;
    timer.start();
    createDatabase({dir.filePath(QStringLiteral("full.fdb"))}, DatabaseSetupOptions{true, false, true});
    out << "db init --demo --reference full: " << timer.elapsed() << " ms\n";
    timer.restart();
    createDatabase({dir.filePath(QStringLiteral("small.fdb"))}, DatabaseSetupOptions{true, true, true});
    out << "db init --demo --reference small: " << timer.elapsed() << " ms\n";
    return 0;
}
