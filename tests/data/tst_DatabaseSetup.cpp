// A database built by the program holds exactly what its scripts say when each statement is run by
// the engine as written: rows of literals take a faster way in, never a different content.
#include "data/DatabaseSetup.h"
#include "data/ScriptRunner.h"
#include "db/Database.h"
#include "support/TestConnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestDatabaseSetup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every statement of the scripts sent to the engine as text, DDL committed as it comes.
    static void buildAsWritten(db::Database &database, const DatabaseSetupOptions &options)
    {
        // Anchored at the start and case-insensitive. The \b keeps a word that merely begins with
        // one of these keywords from counting as DDL.
        static const QRegularExpression ddl(
            "^\\s*(CREATE|ALTER|DROP|RECREATE|DECLARE|COMMENT|GRANT|REVOKE)\\b",
            QRegularExpression::CaseInsensitiveOption);
        for (const QString &path : setupScripts(options)) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            auto tr = std::make_unique<db::Transaction>(database);
            for (const QString &statement : velora::splitScript(QString::fromUtf8(f.readAll()))) {
                // An explicit COMMIT in a script ends the current transaction and starts a new
                // one. It is never sent to the engine as a statement.
                if (statement.compare("COMMIT", Qt::CaseInsensitive) == 0 ||
                    statement.compare("COMMIT WORK", Qt::CaseInsensitive) == 0) {
                    tr->commit();
                    tr = std::make_unique<db::Transaction>(database);
                    continue;
                }
                // A DDL statement runs alone in its own transaction. Work before it is committed
                // first, and it is committed straight after, so later statements see the object it
                // made.
                const bool isDdl = ddl.match(statement).hasMatch();
                if (isDdl) {
                    tr->commit();
                    tr = std::make_unique<db::Transaction>(database);
                }
                tr->executeRaw(statement);
                if (isDdl) {
                    tr->commit();
                    tr = std::make_unique<db::Transaction>(database);
                }
            }
            // Commits whatever follows the last COMMIT or DDL of a script. Each script then starts
            // in a fresh transaction.
            tr->commit();
        }
    }

    // Table name → its rows, each row as text, sorted; and every sequence's value.
    static QMap<QString, QStringList> contents(db::Database &database)
    {
        QMap<QString, QStringList> out;
        // System tables are left out by RDB$SYSTEM_FLAG = 0, and views by a null RDB$VIEW_BLR, so
        // only user tables are compared.
        for (const db::Row &t : database.select("SELECT TRIM(RDB$RELATION_NAME) AS T FROM RDB$RELATIONS "
                                                "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL")) {
            const QString table = t.text("T");
            QStringList rows;
            for (const db::Row &r : database.select("SELECT * FROM " + table)) {
                QStringList cells;
                for (int i = 0; i < r.size(); ++i) {
                    const QVariant v = r.value(i);
                    // Each cell carries its variant type name, so an integer 1 and the text '1'
                    // differ. NULL gets its own marker, and a row reads like
                    // "int:1|<null>|QString:x".
                    cells << (v.isNull() ? QStringLiteral("<null>")
                                         : QString::fromLatin1(v.typeName()) + u':' + v.toString());
                }
                rows << cells.join(u'|');
            }
            // Sorting makes the comparison blind to the order in which rows were inserted.
            rows.sort();
            out.insert(table, rows);
        }
        QStringList sequences;
        // GEN_ID(name, 0) reads a sequence's current value without moving it. That way, reading
        // the values changes nothing that a later comparison would see.
        for (const db::Row &g : database.select("SELECT TRIM(RDB$GENERATOR_NAME) AS G FROM RDB$GENERATORS "
                                                "WHERE RDB$SYSTEM_FLAG = 0"))
            sequences << g.text("G") + u'=' +
                             database
                                 .selectOne("SELECT GEN_ID(" + g.text("G") + ", 0) AS V FROM RDB$DATABASE")
                                 ->text("V");
        sequences.sort();
        out.insert("<sequences>", sequences);
        return out;
    }

private slots:
    void sameContentAsTheScripts_data()
    {
        QTest::addColumn<bool>("small");
        QTest::newRow("demo, small reference") << true;
        QTest::newRow("full reference") << false;
    }

    void sameContentAsTheScripts()
    {
        QFETCH(bool, small);
        // The same flag fills the first two option fields, and the third is false. The tag below
        // keeps the two data rows' files apart within the one temporary directory.
        const DatabaseSetupOptions options{small, small, false};
        const QString tag = small ? "small" : "full";
        auto built = createDatabase(test::connectionTo(m_dir.filePath(tag + "-built.fdb")), options);
        auto written = db::Database::create(test::connectionTo(m_dir.filePath(tag + "-written.fdb")));
        buildAsWritten(*written, options);
        const auto expected = contents(*written);
        const auto got = contents(*built);
        // QMap keys come out sorted, so this checks that both databases hold the same set of
        // tables, plus the sequences entry.
        QCOMPARE(got.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Only SAP_COMMUNE must be non-empty in the expected content. Without this check, an
            // empty reference table on both sides would still compare equal.
            QVERIFY2(it.value().size() > 0 || it.key() != "SAP_COMMUNE", "reference data missing");
            // Comparing sizes first gives a plain count mismatch before the full row-by-row
            // comparison.
            QCOMPARE(got.value(it.key()).size(), it.value().size());
            QCOMPARE(got.value(it.key()), it.value());
        }
    }
};

QTEST_GUILESS_MAIN(TestDatabaseSetup)
#include "tst_DatabaseSetup.moc"
