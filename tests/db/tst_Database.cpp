// The Firebird layer against a real embedded database created for the test.
#include "db/Database.h"
#include "db/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora::db;

class TestDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;

    static Params p(std::initializer_list<std::pair<QString, QVariant>> list)
    {
        Params out;
        for (const auto &[k, v] : list)
            out.insert(k, v);
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = Database::create({m_dir.filePath(QStringLiteral("t.fdb"))});
        m_db->executeScript(QStringLiteral(R"(
            CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40), FLAG CHAR(3),
                            AMOUNT DOUBLE PRECISION, PRICE NUMERIC(15, 2), WHEN_ TIMESTAMP, DAY_ DATE,
                            MEMO BLOB SUB_TYPE TEXT);
            CREATE SEQUENCE GEN_T;
            SET TERM ^ ;
            -- a comment with a ; inside
            CREATE PROCEDURE NEXT_ID (PREFIX VARCHAR(10), STEP INTEGER) RETURNS (X INTEGER, LABEL VARCHAR(20))
            AS
            BEGIN
              X = GEN_ID(GEN_T, :STEP);
              LABEL = :PREFIX || X;
            END^
            CREATE PROCEDURE LIST_T (MINID INTEGER) RETURNS (ID INTEGER, TXT VARCHAR(40))
            AS
            BEGIN
              FOR SELECT ID, TXT FROM T WHERE ID >= :MINID ORDER BY ID INTO :ID, :TXT DO SUSPEND;
            END^
            SET TERM ; ^
            INSERT INTO T (ID, TXT) VALUES (100, 'L''HAY-LES-ROSES; avec :PARAM');
        )"));
    }

    void parseNamedParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("repeat") << "SELECT * FROM T WHERE ID = :ID OR :id IS NULL"
                                << "SELECT * FROM T WHERE ID = ? OR ? IS NULL" << QStringList{"ID", "ID"};
        QTest::newRow("quotes") << "SELECT ':X', \":Y\" FROM T WHERE A = :A"
                                << "SELECT ':X', \":Y\" FROM T WHERE A = ?" << QStringList{"A"};
        QTest::newRow("doubled quote") << "SELECT 'it''s :X' FROM T WHERE B=:B_2"
                                       << "SELECT 'it''s :X' FROM T WHERE B=?" << QStringList{"B_2"};
        QTest::newRow("comments") << "SELECT 1 -- :NO\n/* :NOT */ FROM T WHERE C=:C"
                                  << "SELECT 1 -- :NO\n/* :NOT */ FROM T WHERE C=?" << QStringList{"C"};
    }

    void parseNamedParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(QStringList, names);
        const ParsedSql parsed = velora::db::parseNamedParameters(sql);
        QCOMPARE(parsed.sql, expected);
        QCOMPARE(parsed.names, names);
    }

    void splitScriptHonoursTerminators()
    {
        const QStringList s = splitScript(
            QStringLiteral("A 1;\n-- B;\nSET TERM ^ ;\nP BEGIN X; Y; END^\nSET TERM ; ^\nC 'x;y';"));
        QCOMPARE(s, (QStringList{"A 1", "P BEGIN X; Y; END", "C 'x;y'"}));
    }

    void win1252Table()
    {
        const QString text = QStringLiteral("é à ç € œ Œ ’ « » … Ÿ");
        const QByteArray bytes = encodeWin1252(text);
        QCOMPARE(bytes.size(), text.size());
        QCOMPARE(quint8(bytes.at(6)), quint8(0x80)); // € is 0x80, not U+0080 as Latin-1 would make it
        QCOMPARE(decodeWin1252(bytes), text);
        QCOMPARE(encodeWin1252(QStringLiteral("日")), QByteArray("?"));
    }

    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("accents") << QStringLiteral("é à ç € œ Œ ’ « »");
        QTest::newRow("apostrophe") << QStringLiteral("O'Neil – L'Haÿ-les-Roses");
        QTest::newRow("empty") << QString(QLatin1String(""));
    }

    void textRoundTrip()
    {
        QFETCH(QString, text);
        Transaction tr(*m_db);
        tr.execute(QStringLiteral("INSERT INTO T (ID, TXT, MEMO) VALUES (:ID, :T, :T)"),
                   p({{"ID", 1}, {"T", text}}));
        const auto row = tr.selectOne(QStringLiteral("SELECT TXT, MEMO FROM T WHERE ID = 1"));
        QVERIFY(row);
        QCOMPARE(row->text(QStringLiteral("TXT")), text);
        QCOMPARE(row->text(QStringLiteral("MEMO")), text);
        // Stored as Windows-1252 bytes, as the host application reads them: € is byte 0x80.
        if (text.startsWith(QStringLiteral("é")))
            QCOMPARE(
                tr.scalar(QStringLiteral("SELECT ASCII_VAL(SUBSTRING(TXT FROM 7 FOR 1)) FROM T WHERE ID = 1"))
                    .toInt(),
                0x80);
        // LIKE with a parameter containing a quote finds the row.
        QCOMPARE(tr.scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE TXT = :T"), p({{"T", text}})).toInt(),
                 1);
        // not committed: rolled back by the destructor
    }

    void rollbackUnlessCommitted()
    {
        {
            Transaction tr(*m_db);
            tr.execute(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
        }
        QCOMPARE(m_db->select(QStringLiteral("SELECT ID FROM T WHERE ID = 2")).size(), size_t(0));
        {
            Transaction tr(*m_db);
            tr.execute(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
            tr.commit();
        }
        QCOMPARE(m_db->select(QStringLiteral("SELECT ID FROM T WHERE ID = 2")).size(), size_t(1));
    }

    void typedValues()
    {
        const QDateTime when(QDate(2024, 3, 15), QTime(10, 30, 5));
        Transaction tr(*m_db);
        tr.execute(QStringLiteral("INSERT INTO T (ID, FLAG, AMOUNT, PRICE, WHEN_, DAY_) "
                                  "VALUES (3, :F, :A, :P, :W, :D)"),
                   p({{"F", "T"}, {"A", 52.5}, {"P", 1234.56}, {"W", when}, {"D", QDate(2024, 2, 29)}}));
        tr.execute(QStringLiteral("INSERT INTO T (ID, WHEN_, DAY_, AMOUNT) VALUES (4, :W, :D, :A)"),
                   p({{"W", QDateTime()}, {"D", QDate(1899, 12, 30)}, {"A", QVariant()}}));
        const auto r3 = tr.selectOne(QStringLiteral("SELECT * FROM T WHERE ID = 3"));
        QCOMPARE(r3->text(QStringLiteral("flag")), QStringLiteral("T")); // CHAR(3) comes back trimmed
        QCOMPARE(r3->number(QStringLiteral("AMOUNT")), 52.5);
        QCOMPARE(r3->number(QStringLiteral("PRICE")), 1234.56);
        QCOMPARE(r3->dateTime(QStringLiteral("WHEN_")), when);
        QCOMPARE(r3->date(QStringLiteral("DAY_")), QDate(2024, 2, 29));
        const auto r4 = tr.selectOne(QStringLiteral("SELECT * FROM T WHERE ID = 4"));
        QVERIFY(r4->isNull(QStringLiteral("WHEN_")));
        QVERIFY(!r4->date(QStringLiteral("DAY_")).isValid()); // the zero date reads as "no date"
        QVERIFY(r4->isNull(QStringLiteral("AMOUNT")));
        QCOMPARE(r4->number(QStringLiteral("AMOUNT")), 0.0);
        QVERIFY_THROWS_EXCEPTION(DbError, r4->value(QStringLiteral("NO_SUCH_COLUMN")));
    }

    void procedures()
    {
        Transaction tr(*m_db);
        const Row a = tr.executeProcedure(QStringLiteral("NEXT_ID"), p({{"STEP", 1}, {"PREFIX", "N°"}}));
        const Row b = tr.executeProcedure(QStringLiteral("next_id"), p({{"PREFIX", "N°"}, {"STEP", 1}}));
        QCOMPARE(b.integer(QStringLiteral("X")), a.integer(QStringLiteral("X")) + 1);
        QCOMPARE(b.text(QStringLiteral("LABEL")), QStringLiteral("N°") + b.text(QStringLiteral("X")));
        const auto rows = tr.selectProcedure(QStringLiteral("LIST_T"), p({{"MINID", 100}}));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].text(QStringLiteral("TXT")), QStringLiteral("L'HAY-LES-ROSES; avec :PARAM"));
        QVERIFY_THROWS_EXCEPTION(DbError, tr.executeProcedure(QStringLiteral("NEXT_ID"), p({{"NOPE", 1}})));
        QVERIFY_THROWS_EXCEPTION(DbError, tr.executeProcedure(QStringLiteral("MISSING_PROC")));
    }

    void errorsCarryServerMessage()
    {
        try {
            m_db->execute(QStringLiteral("INSERT INTO T (ID) VALUES (100)"));
            QFAIL("duplicate key accepted");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("PRIMARY")) ||
                         e.message().contains(QStringLiteral("unique")),
                     qPrintable(e.message()));
            QCOMPARE(e.sqlCode(), -803);
        }
        try {
            m_db->select(QStringLiteral("SELECT NOPE FROM T"));
            QFAIL("unknown column accepted");
        } catch (const DbError &e) {
            QVERIFY(
                e.message().startsWith(QStringLiteral("Colonne inconnue dans la base de données : NOPE.")));
            QCOMPARE(e.sqlCode(), -206);
        }
        try {
            m_db->select(QStringLiteral("SELECT * FROM NO_TABLE"));
            QFAIL("unknown table accepted");
        } catch (const DbError &e) {
            // A database that lacks a table says so in French, with what to do, then the server's text.
            QVERIFY2(
                e.message().startsWith(QStringLiteral("Table inconnue dans la base de données : NO_TABLE. La "
                                                      "base ne correspond pas")),
                qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("Table unknown")));
        }
        try {
            m_db->execute(QStringLiteral("UPDATE T SET TXT = :T WHERE ID = 100"),
                          p({{"T", QString(41, u'x')}}));
            QFAIL("too long text accepted");
        } catch (const DbError &e) {
            QVERIFY(e.message().contains(QStringLiteral("trop long")));
        }
    }

    void openingErrorsSayWhatToDo_data()
    {
        QTest::addColumn<QString>("what");     // how the path is made
        QTest::addColumn<QString>("expected"); // the start of the French explanation
        QTest::newRow("missing file") << "absent"
                                      << "La base de données « ";
        QTest::newRow("text file") << "text"
                                   << "Le fichier « ";
        QTest::newRow("random bytes") << "junk"
                                      << "Le fichier « ";
        QTest::newRow("folder") << "folder"
                                << "Le fichier « ";
        QTest::newRow("server not answering") << "server"
                                              << "Le serveur de la base de données « ";
    }

    void openingErrorsSayWhatToDo()
    {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        QString path = m_dir.filePath(what + QStringLiteral(".fdb"));
        if (what == QStringLiteral("text") || what == QStringLiteral("junk")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(what == QStringLiteral("text") ? QByteArray("pas une base\n")
                                                   : QByteArray(200000, '\x5a'));
        } else if (what == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (what == QStringLiteral("server")) {
            path = QStringLiteral("127.0.0.1/1:") + path; // nothing listens on port 1
        }
        try {
            Database::open({path});
            QFAIL("opened");
        } catch (const DbError &e) {
            const QString m = e.message();
            QVERIFY2(m.startsWith(expected), qPrintable(m));
            QVERIFY2(m.contains(path), qPrintable(m));
            // What to do, then the engine's own text.
            QVERIFY2(m.contains(QStringLiteral("vérifiez")), qPrintable(m));
            QVERIFY2(m.contains(QStringLiteral("\n(")) && m.endsWith(u')'), qPrintable(m));
        }
    }

    void remoteForm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("remote");
        QTest::newRow("file") << "/data/KORAL.GDB" << false;
        QTest::newRow("drive") << "C:\\DATA\\KORAL.GDB" << false;
        QTest::newRow("host") << "serveur:/data/koral.gdb" << true;
        QTest::newRow("host port") << "serveur/3051:C:\\DATA\\KORAL.GDB" << true;
    }

    void remoteForm()
    {
        QFETCH(QString, path);
        QFETCH(bool, remote);
        QCOMPARE(ConnectionParams{path}.isRemote(), remote);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_Database.moc"
