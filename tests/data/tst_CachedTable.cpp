// The save pattern: all pending changes in one transaction, or none and still pending.
#include "data/CachedTable.h"
#include "data/ScriptRunner.h"
#include "support/TestConnection.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestCachedTable : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_db;

    // Reads the row count of R from the one row that COUNT(*) always returns, so dereferencing the
    // result without a check holds here.
    int count() { return m_db->selectOne("SELECT COUNT(*) AS N FROM R")->integer("N"); }

private slots:
    // QtTest runs this before every test function, and each function gets a fresh file named after
    // it. Each test therefore starts from exactly one row, ('A', 1, 'un'), with a key made of both
    // K1 and K2.
    void init()
    {
        m_db = db::Database::create(
            test::connectionTo(m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".fdb")));
        velora::runScript(*m_db,
                          "CREATE TABLE R (K1 VARCHAR(7) NOT NULL, K2 INTEGER NOT NULL, TXT VARCHAR(10), "
                          "PRIMARY KEY (K1, K2));"
                          "INSERT INTO R VALUES ('A', 1, 'un');");
    }

    void appliesInsertUpdateDeleteByOldKey()
    {
        CachedTable t("R", {"K1", "K2"});
        t.insert({{"K1", "B"}, {"K2", 1}, {"TXT", "deux"}});
        // The old key ('A', 1) finds the row, and K2 itself is among the new values. The table
        // should end with ('A', 5, 'cinq'), with no leftover row under the old key.
        t.update({{"K1", "A"}, {"K2", 1}}, {{"K2", 5}, {"TXT", "cinq"}}); // key changes too
        // Removes a row that only exists as a pending insert, so B must not be in the table after
        // the save.
        t.remove({{"K1", "B"}, {"K2", 1}});
        // The apostrophe in the text must reach the table unchanged, as checked at the end.
        t.insert({{"K1", "C"}, {"K2", 1}, {"TXT", "l'été"}});
        t.applyUpdates(*m_db);
        QVERIFY(!t.hasPending());
        const auto rows = m_db->select("SELECT K1, K2, TXT FROM R ORDER BY K1");
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].integer("K2"), 5);
        QCOMPARE(rows[0].text("TXT"), QString("cinq"));
        QCOMPARE(rows[1].text("TXT"), QString("l'été"));
    }

    void failureKeepsChangesPendingAndWritesNothing()
    {
        CachedTable t("R", {"K1", "K2"});
        t.insert({{"K1", "B"}, {"K2", 1}});
        // ('A', 1) already exists from init, so this insert fails after B's insert has gone
        // through. Finding only one row afterwards shows that B's insert was undone with it.
        t.insert({{"K1", "A"}, {"K2", 1}}); // duplicate key: the second statement fails
        QVERIFY_THROWS_EXCEPTION(db::DbError, t.applyUpdates(*m_db));
        QCOMPARE(t.pendingCount(), 2);
        QCOMPARE(count(), 1); // B was not left behind
    }

    void columnNamesMustBeIdentifiers()
    {
        CachedTable t("R", {"K1", "K2"});
        // The column name here carries SQL text. The save must throw before anything reaches the
        // table, which still holds its single row.
        t.insert({{"K1) VALUES ('X'); --", "x"}});
        QVERIFY_THROWS_EXCEPTION(Error, t.applyUpdates(*m_db));
        QCOMPARE(count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCachedTable)
#include "tst_CachedTable.moc"
