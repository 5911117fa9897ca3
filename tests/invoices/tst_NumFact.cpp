// The checks on a credit-note number typed by the user.
#include "data/ScriptRunner.h"
#include "db/Database.h"
#include "invoices/MNumFact.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

// Builds a small database holding only the tables ControleNumFact reads, then checks, row by row,
// which refusal text it returns for a typed number, or that it returns none.
class TestNumFact : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created once in initTestCase and shared by every row; the checks only read it, so the rows
    // can run in any order.
    std::unique_ptr<db::Database> m_db;

private slots:
    void initTestCase()
    {
        // Only the columns the checks read; the full contract is not needed here.
        m_db = db::Database::create({m_dir.filePath("numfact.fdb")});
        // Each FACTDEV type gets its own number so each refusal text can be told apart. M0001 sits
        // under both 'AA' and 'FA', and X0001 to X0003 sit only under 'AA'. X0001 and X0002 are
        // also in FACTACT and FOU_BDC, while C0001 and O0001 appear only there. The doubled
        // apostrophe stores F'01.
        velora::runScript(*m_db,
                          "CREATE TABLE FACTDEV (DF_NUM VARCHAR(15) NOT NULL, DF_TYPE VARCHAR(2) NOT NULL, "
                          "PRIMARY KEY (DF_NUM, DF_TYPE));"
                          "CREATE TABLE FACTACT (DF_NUM VARCHAR(15) NOT NULL PRIMARY KEY);"
                          "CREATE TABLE FOU_BDC (DF_NUM VARCHAR(15) NOT NULL PRIMARY KEY);"
                          "INSERT INTO FACTDEV VALUES ('F0001', 'FA');"
                          "INSERT INTO FACTDEV VALUES ('D0001', 'DV');"
                          "INSERT INTO FACTDEV VALUES ('A0001', 'AV');"
                          "INSERT INTO FACTDEV VALUES ('B0001', 'BC');"
                          "INSERT INTO FACTDEV VALUES ('M0001', 'AA');"
                          "INSERT INTO FACTDEV VALUES ('M0001', 'FA');"
                          "INSERT INTO FACTDEV VALUES ('X0001', 'AA');"
                          "INSERT INTO FACTDEV VALUES ('X0002', 'AA');"
                          "INSERT INTO FACTDEV VALUES ('X0003', 'AA');"
                          "INSERT INTO FACTACT VALUES ('X0001');"
                          "INSERT INTO FACTACT VALUES ('C0001');"
                          "INSERT INTO FOU_BDC VALUES ('X0002');"
                          "INSERT INTO FOU_BDC VALUES ('O0001');"
                          "INSERT INTO FACTDEV VALUES ('F''01', 'FA');"
                          "INSERT INTO FACTDEV VALUES ('F/01', 'FA');");
    }

    void controle_data()
    {
        QTest::addColumn<QString>("numero");
        // ControleNumFact's empty result is turned into an empty string in controle, so an empty
        // expected text means the number is accepted.
        QTest::addColumn<QString>("refus"); // empty: accepted

        QTest::newRow("empty") << "" << TexteSaisieObligatoire.toString();
        // A number made only of blanks gets the same refusal as an empty one.
        QTest::newRow("blanks") << "   " << TexteSaisieObligatoire.toString();
        QTest::newRow("invoice") << "F0001" << TexteNumFactureExiste.toString();
        QTest::newRow("quote") << "D0001" << TexteNumDevisExiste.toString();
        QTest::newRow("credit note") << "A0001" << TexteNumAvoirExiste.toString();
        QTest::newRow("order") << "B0001" << TexteNumBdcExiste.toString();
        // The 'FA' row makes M0001 refused even though an 'AA' row alone is accepted, as X0003
        // shows.
        QTest::newRow("invoice beside another type") << "M0001" << TexteNumFactureExiste.toString();
        // X0001 is in FACTDEV only as 'AA', so the refusal comes from its FACTACT row.
        QTest::newRow("other type and a deposit invoice") << "X0001" << TexteNumAcompteExiste.toString();
        QTest::newRow("other type and a supplier order")
            << "X0002" << TexteNumCdeFournisseurExiste.toString();
        QTest::newRow("other type alone") << "X0003" << QString();
        // Accepted: a FACTACT or FOU_BDC row is refused only together with a FACTDEV row, as X0001
        // and X0002 show against C0001 and O0001.
        QTest::newRow("deposit invoice only") << "C0001" << QString();
        QTest::newRow("supplier order only") << "O0001" << QString();
        QTest::newRow("slash") << "AV/001" << TexteCaracteresInterdits.toString();
        QTest::newRow("backslash") << "AV\\001" << TexteCaracteresInterdits.toString();
        // F/01 both exists and holds a slash; the existence refusal is expected, so that check
        // comes before the character check.
        QTest::newRow("an existing number is reported before its slash")
            << "F/01" << TexteNumFactureExiste.toString();
        // The apostrophe must not break the lookup: the stored F'01 row is still found.
        QTest::newRow("apostrophe in an existing number") << "F'01" << TexteNumFactureExiste.toString();
        // An apostrophe is not among the refused characters; only the slash and backslash rows are
        // refused for their characters.
        QTest::newRow("quote in a new number") << "N'01" << QString();
        QTest::newRow("new") << "AV0042" << QString();
    }

    void controle()
    {
        QFETCH(QString, numero);
        QFETCH(QString, refus);
        // value_or maps the no-refusal result to an empty string so it compares equal to an empty
        // refus.
        QCOMPARE(ControleNumFact(*m_db, numero).value_or(QString()), refus);
    }

    void demoDatabase()
    {
        // The same checks against the full schema and the demo company.
        const QString demo = qEnvironmentVariable("VELORA_TEST_TEMPLATE");
        // The demo database is optional here; without the variable or the file, the test is
        // skipped rather than failed.
        if (demo.isEmpty() || !QFile::exists(demo))
            QSKIP("no demo database: run through CTest, which creates it");
        const QString copy = m_dir.filePath("demo.fdb");
        // Works on a copy in the temporary directory, so the template file is not opened for
        // writing.
        QVERIFY(QFile::copy(demo, copy));
        auto db = db::Database::open({copy});
        // FIRST 1 takes any one invoice number from the demo data, whichever the database returns
        // first.
        const auto invoice = db->selectOne("SELECT FIRST 1 DF_NUM FROM FACTDEV WHERE DF_TYPE = 'FA'");
        QVERIFY(invoice);
        const QString number = invoice->text("DF_NUM");
        QCOMPARE(ControleNumFact(*db, number).value_or(QString()), TexteNumFactureExiste.toString());
        // ZZ9999 is expected not to exist anywhere in the demo data, so no refusal comes back.
        QCOMPARE(ControleNumFact(*db, "ZZ9999").value_or(QString()), QString());
    }
};

// No widgets are used, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestNumFact)
#include "tst_NumFact.moc"
