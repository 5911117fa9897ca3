// The Firebird layer against a real embedded database created for the test.
#include "data/ScriptRunner.h"
#include "db/Database.h"
#include "db/TextCodec.h"
#include "support/TestConnection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace velora::db;

// All slots share one embedded database created in initTestCase; most work in a Transaction left
// uncommitted, but rows 2 and 70 are committed and stay for the slots that follow.
class TestDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Opened by initTestCase before any other slot runs and used by all of them.
    std::unique_ptr<Database> m_db;

    // Builds Params from name/value pairs in the order given.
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
        // A zone with summer time, whatever the machine's.
        qputenv("TZ", "Europe/Paris");
        tzset();
        // A new database file inside the temporary folder, removed with it.
        m_db = Database::create(velora::test::connectionTo(m_dir.filePath(QStringLiteral("t.fdb"))));
        // The script holds a comment containing ';', SET TERM blocks and a literal with a doubled
        // quote, a ';' and ":PARAM", which the splitter must neither split on nor treat as a
        // parameter; row 100 is used later by procedures and errorsCarryServerMessage.
        velora::runScript(*m_db, QStringLiteral(R"(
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
            CREATE TABLE N (S SMALLINT, I INTEGER, D NUMERIC(4, 2), B BIGINT);
            CREATE TABLE R (ID INTEGER NOT NULL, S SMALLINT, I INTEGER, B BIGINT, N9 NUMERIC(9, 3),
                            N18 NUMERIC(18, 4), DBL DOUBLE PRECISION, FLT FLOAT, CH CHAR(6), VC VARCHAR(30),
                            U8 VARCHAR(10) CHARACTER SET UTF8, MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY,
                            TS TIMESTAMP, DT DATE, TM TIME, OK BOOLEAN);
        )"));
    }

    void parseNamedParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("names");
        // :ID and :id both come out as "ID", one name per occurrence.
        QTest::newRow("repeat") << "SELECT * FROM T WHERE ID = :ID OR :id IS NULL"
                                << "SELECT * FROM T WHERE ID = ? OR ? IS NULL" << QStringList{"ID", "ID"};
        // Text inside single or double quotes is left untouched.
        QTest::newRow("quotes") << "SELECT ':X', \":Y\" FROM T WHERE A = :A"
                                << "SELECT ':X', \":Y\" FROM T WHERE A = ?" << QStringList{"A"};
        QTest::newRow("doubled quote") << "SELECT 'it''s :X' FROM T WHERE B=:B_2"
                                       << "SELECT 'it''s :X' FROM T WHERE B=?" << QStringList{"B_2"};
        // Parameters inside line and block comments are ignored.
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
        // Comment lines and the SET TERM lines disappear, terminators are dropped, and ';' inside
        // a quoted string or a BEGIN…END block does not split.
        const QStringList s = velora::splitScript(
            QStringLiteral("A 1;\n-- B;\nSET TERM ^ ;\nP BEGIN X; Y; END^\nSET TERM ; ^\nC 'x;y';"));
        QCOMPARE(s, (QStringList{"A 1", "P BEGIN X; Y; END", "C 'x;y'"}));
    }

    void win1252Table()
    {
        // Position 6 is €: é, space, à, space, ç, space, €.
        const QString text = QStringLiteral("é à ç € œ Œ ’ « » … Ÿ");
        const QByteArray bytes = encodeWin1252(text);
        // Every character is in the code page, so each encodes to exactly one byte.
        QCOMPARE(bytes.size(), text.size());
        QCOMPARE(quint8(bytes.at(6)), quint8(0x80)); // € is 0x80, not U+0080 as Latin-1 would make it
        QCOMPARE(decodeWin1252(bytes), text);
        // Characters outside the code page become '?', one per UTF-16 unit.
        QCOMPARE(encodeWin1252(QStringLiteral("日")), QByteArray("?"));
        QCOMPARE(encodeWin1252(QString(QChar(0x81))),
                 QByteArray("?")); // a C1 control, not a Windows-1252 one

        // Every UTF-16 unit at every place of a run of ASCII (text is encoded in blocks of four):
        // the byte that decodes back to it, or '?'.
        QHash<char16_t, char> byteOf;
        // Decoding each byte builds the reverse table; bytes that decode to U+FFFD are left out,
        // so the units they would stand for expect '?'.
        for (int b = 0; b < 256; ++b) {
            const QString unit = decodeWin1252(QByteArray(1, char(b)));
            if (unit != QStringLiteral("\uFFFD"))
                byteOf.insert(unit.at(0).unicode(), char(b));
        }
        // Nine places cover every offset within blocks of four plus a remainder, so the block path
        // and the tail are both checked.
        for (int place = 0; place < 9; ++place) {
            QString text(9, u'a');
            QByteArray expected(9, 'a');
            // Every BMP unit except 0, lone surrogates included; the first mismatch stops the test
            // naming the unit and its place.
            for (int u = 1; u <= 0xFFFF; ++u) {
                text[place] = QChar(char16_t(u));
                expected[place] = byteOf.value(char16_t(u), '?');
                if (encodeWin1252(text) != expected)
                    QFAIL(
                        qPrintable(QStringLiteral("U+%1 at %2").arg(u, 4, 16, QLatin1Char('0')).arg(place)));
            }
        }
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
        // Never committed, so ID 1 can be inserted again by each data row.
        Transaction tr(*m_db);
        // :T appears twice and is bound to both the VARCHAR and the text blob.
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
        // Read outside any Transaction: only the committed row can be seen.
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
        // Column names match whatever their case.
        QCOMPARE(r3->text(QStringLiteral("flag")), QStringLiteral("T")); // CHAR(3) comes back trimmed
        QCOMPARE(r3->number(QStringLiteral("AMOUNT")), 52.5);
        QCOMPARE(r3->number(QStringLiteral("PRICE")), 1234.56);
        QCOMPARE(r3->dateTime(QStringLiteral("WHEN_")), when);
        QCOMPARE(r3->date(QStringLiteral("DAY_")), QDate(2024, 2, 29));
        const auto r4 = tr.selectOne(QStringLiteral("SELECT * FROM T WHERE ID = 4"));
        QVERIFY(r4->isNull(QStringLiteral("WHEN_")));
        QVERIFY(!r4->date(QStringLiteral("DAY_")).isValid()); // the zero date reads as "no date"
        QVERIFY(r4->isNull(QStringLiteral("AMOUNT")));
        // number() gives 0.0 for NULL while isNull() still reports it.
        QCOMPARE(r4->number(QStringLiteral("AMOUNT")), 0.0);
        // An unknown column throws rather than returning an empty value.
        QVERIFY_THROWS_EXCEPTION(DbError, r4->value(QStringLiteral("NO_SUCH_COLUMN")));
    }

    // Every type comes back with the same value and QVariant type, between NULLs, whichever way the
    // rows are read: all at once, one at a time with rows kept past the callback, or by a cursor.
    void valuesReadBackEveryWay_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("smallint") << "S" << QVariant(-32768) << QVariant(-32768);
        QTest::newRow("integer") << "I" << QVariant(2147483647) << QVariant(2147483647);
        QTest::newRow("bigint") << "B" << QVariant(qint64(1) << 40) << QVariant(qlonglong(1) << 40);
        QTest::newRow("numeric 9") << "N9" << QVariant(-12.345) << QVariant(-12.345);
        QTest::newRow("numeric 18") << "N18" << QVariant(98765.4321) << QVariant(98765.4321);
        QTest::newRow("double") << "DBL" << QVariant(1e-7) << QVariant(1e-7);
        QTest::newRow("float") << "FLT" << QVariant(0.5) << QVariant(0.5);
        // The column is padded to six characters by the server and comes back trimmed.
        QTest::newRow("char padded") << "CH" << QVariant("ab") << QVariant(QStringLiteral("ab"));
        QTest::newRow("char empty") << "CH" << QVariant("") << QVariant(QStringLiteral(""));
        QTest::newRow("windows-1252") << "VC" << QVariant(QStringLiteral("Œuvre « n°1 » – 5 €"))
                                      << QVariant(QStringLiteral("Œuvre « n°1 » – 5 €"));
        QTest::newRow("varchar empty") << "VC" << QVariant("") << QVariant(QStringLiteral(""));
        QTest::newRow("utf8 column") << "U8" << QVariant(QStringLiteral("€ œ é"))
                                     << QVariant(QStringLiteral("€ œ é"));
        // 22 characters repeated 3000 times: a 66,000-character text blob.
        QTest::newRow("text blob") << "MEMO"
                                   << QVariant(QStringLiteral("ligne 1\nligne 2 : 12 €").repeated(3000))
                                   << QVariant(QStringLiteral("ligne 1\nligne 2 : 12 €").repeated(3000));
        // The length 11 is given because the data starts with a NUL byte.
        const QByteArray bytes("\0\xff\x80 binaire", 11);
        QTest::newRow("binary blob") << "BIN" << QVariant(bytes) << QVariant(bytes);
        // 02:30:15.250 falls in the hour the zone set in initTestCase lives twice, and keeps its
        // milliseconds.
        const QDateTime when(QDate(2024, 10, 27), QTime(2, 30, 15, 250));
        QTest::newRow("timestamp") << "TS" << QVariant(when) << QVariant(when);
        // A zero timestamp written reads back as an empty QVariant.
        QTest::newRow("zero timestamp")
            << "TS" << QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0))) << QVariant();
        QTest::newRow("date") << "DT" << QVariant(QDate(2024, 2, 29)) << QVariant(QDate(2024, 2, 29));
        QTest::newRow("time") << "TM" << QVariant(QTime(23, 59, 59, 999)) << QVariant(QTime(23, 59, 59, 999));
        QTest::newRow("boolean") << "OK" << QVariant(true) << QVariant(true);
    }

    void valuesReadBackEveryWay()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, written);
        QFETCH(QVariant, read);
        Transaction tr(*m_db);
        // The value between NULLs and next to a text, so neighbouring values cannot hide a shift.
        const QString other = column == u"VC" ? "U8" : "VC";
        const QString text = QStringLiteral("àéîõü").repeated(2);
        // IDs 1 and 3 hold both values, 2 and 4 are NULL in both.
        for (int id = 1; id <= 4; ++id)
            tr.execute("INSERT INTO R (ID, " + other + ", " + column + ") VALUES (:ID, :O, :V)",
                       p({{"ID", id},
                          {"O", id % 2 ? QVariant(text) : QVariant()},
                          {"V", id % 2 ? written : QVariant()}}));
        const QString query = "SELECT ID, " + column + ", " + other + " FROM R ORDER BY ID";
        // Four rows; even IDs NULL in both columns; odd IDs with the same QVariant type and value
        // and the neighbouring text intact.
        const auto check = [&](const std::vector<Row> &rows, const char *how) {
            QVERIFY2(rows.size() == 4, how);
            for (const Row &r : rows) {
                const int id = r.integer("ID");
                const QVariant got = r.value(column);
                if (id % 2 == 0) {
                    QVERIFY2(r.isNull(column) && r.isNull(other), how);
                    continue;
                }
                QVERIFY2(got.typeId() == read.typeId(), how);
                QVERIFY2(got == read, qPrintable(QString::fromLatin1(how) + u' ' + got.toString()));
                QCOMPARE(r.text(other), text);
            }
        };
        check(tr.select(query), "select");
        std::vector<Row> kept;
        // Returning true continues; rows copied into kept must stay valid after the statement
        // reuses its buffers for the next row.
        tr.prepare(query).forEach({}, [&](const Row &r) {
            if (r.integer("ID") != 2) // one row not kept, its room used again by the next
                kept.push_back(r);
            return true;
        });
        QCOMPARE(kept.size(), size_t(3));
        // Row 2 taken from a fresh select and put back at index 1, so check sees all four rows in
        // ID order.
        kept.insert(kept.begin() + 1, tr.select(query)[1]);
        check(kept, "forEach");
        Cursor cursor = tr.prepare(query).open();
        std::vector<Row> fetched;
        // fetch(3) returns three rows, then the last one, after which atEnd() is true.
        while (!cursor.atEnd())
            for (Row &r : cursor.fetch(3))
                fetched.push_back(std::move(r));
        check(fetched, "cursor");
    }

    // A value the column cannot hold is refused, never wrapped into another number.
    void integersOutOfRange_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("smallint max") << "S" << QVariant(32767) << true;
        // SMALLINT holds -32768 to 32767.
        QTest::newRow("smallint above") << "S" << QVariant(32770) << false;
        QTest::newRow("smallint below") << "S" << QVariant(-32769) << false;
        // Text is converted to a number and range-checked as well.
        QTest::newRow("smallint from text") << "S" << QVariant("65536") << false;
        QTest::newRow("integer above") << "I" << QVariant(qint64(2147483648LL)) << false;
        QTest::newRow("integer min") << "I" << QVariant(qint64(-2147483648LL)) << true;
        // 3e9 is above INTEGER's largest value, 2147483647.
        QTest::newRow("integer from a double") << "I" << QVariant(3e9) << false;
        QTest::newRow("bigint beyond 64 bits") << "B" << QVariant("99999999999999999999") << false;
        // 2^63 as unsigned is one past qint64's largest value.
        QTest::newRow("bigint unsigned above") << "B" << QVariant(quint64(1) << 63) << false;
        // D is NUMERIC(4, 2) held as a scaled SMALLINT: 327.67 scales to 32767, 327.68 to 32768,
        // one past.
        QTest::newRow("numeric in range") << "D" << QVariant(327.67) << true;
        QTest::newRow("numeric above") << "D" << QVariant(327.68) << false;
    }

    void integersOutOfRange()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        Transaction tr(*m_db);
        const QString insert = "INSERT INTO N (" + column + ") VALUES (:V)";
        if (!accepted) {
            try {
                tr.execute(insert, p({{"V", value}}));
                QFAIL("out-of-range value stored");
            } catch (const DbError &e) {
                // The refusal names the parameter whose value did not fit.
                QVERIFY2(e.message().contains("hors des limites du paramètre :V"), qPrintable(e.message()));
            }
            // Read in the same transaction: the refused insert left no row.
            QCOMPARE(tr.scalar("SELECT COUNT(*) FROM N").toInt(), 0);
            return;
        }
        tr.execute(insert, p({{"V", value}}));
        // Compared as doubles so integer and scaled numeric results compare alike.
        QCOMPARE(tr.scalar("SELECT " + column + " FROM N").toDouble(), value.toDouble());
    }

    // Local times written and read around the changes to and from summer time come back as they
    // were, whether the engine read them from literals or from parameters.
    void localTimesAcrossSummerTime_data()
    {
        QTest::addColumn<QDateTime>("when");
        // The last instant before the spring gap and the first after it, both sides and the middle
        // of the autumn repeated hour, and two far bounds.
        for (const auto &[d, t] :
             std::initializer_list<std::pair<QDate, QTime>>{{QDate(2024, 3, 31), QTime(1, 59, 59, 999)},
                                                            {QDate(2024, 3, 31), QTime(3, 0)},
                                                            {QDate(2024, 10, 27), QTime(1, 59, 59)},
                                                            {QDate(2024, 10, 27), QTime(2, 30)},
                                                            {QDate(2024, 10, 27), QTime(3, 0, 0, 1)},
                                                            {QDate(1970, 1, 1), QTime(0, 0)},
                                                            {QDate(2099, 12, 31), QTime(23, 59, 59)}})
            QTest::newRow(qPrintable(QDateTime(d, t).toString(Qt::ISODateWithMs))) << QDateTime(d, t);
    }

    void localTimesAcrossSummerTime()
    {
        QFETCH(QDateTime, when);
        Transaction tr(*m_db);
        // A literal without a zone, parsed by the engine; row 51 carries the same value as
        // parameters, and both must read back alike.
        tr.execute("INSERT INTO T (ID, WHEN_, DAY_) VALUES (50, '" +
                   when.toString("yyyy-MM-dd hh:mm:ss.zzz") + "', '" + when.date().toString(Qt::ISODate) +
                   "')");
        tr.execute("INSERT INTO T (ID, WHEN_, DAY_) VALUES (51, :W, :D)",
                   p({{"W", when}, {"D", when.date()}}));
        for (const Row &r : tr.select("SELECT WHEN_, DAY_ FROM T WHERE ID IN (50, 51)")) {
            QCOMPARE(r.dateTime("WHEN_").date(), when.date());
            QCOMPARE(r.dateTime("WHEN_").time(), when.time());
            // The whole QDateTime also compares the instant, so a wrong offset chosen in the
            // repeated hour fails.
            QCOMPARE(r.dateTime("WHEN_"), when);
            QCOMPARE(r.date("DAY_"), when.date());
        }
    }

    // Statements stay prepared on the connection: the same text used twice at once, a count read
    // after the next run, and a table dropped after its statements ran.
    void preparedStatementsKept()
    {
        Transaction tr(*m_db);
        for (int id = 60; id < 63; ++id)
            tr.execute("INSERT INTO T (ID, TXT) VALUES (:ID, 'x')", p({{"ID", id}}));
        const QString byId = "SELECT ID FROM T WHERE ID >= :ID AND ID < 63 ORDER BY ID";
        // The inner select uses the same text while outer is still iterating, so the two must not
        // share one open statement; its "id" matches :ID.
        Statement outer = tr.prepare(byId);
        QStringList pairs;
        outer.forEach(p({{"ID", 60}}), [&](const Row &o) {
            for (const Row &i : tr.select(byId, p({{"id", o.integer("ID")}})))
                pairs << QString::number(o.integer("ID")) + u'-' + QString::number(i.integer("ID"));
            return true;
        });
        // Each pair is outer ID, then every inner ID from it up to 62.
        QCOMPARE(pairs, (QStringList{"60-60", "60-61", "60-62", "61-61", "61-62", "62-62"}));

        Statement update = tr.prepare("UPDATE T SET TXT = 'y' WHERE ID >= :ID AND ID < 63");
        // three is read after the statement ran again, so each result keeps its own count.
        const AffectedRows three = update.execute(p({{"ID", 60}}));
        const int one = update.execute(p({{"ID", 62}}));
        QCOMPARE(int(three), 3);
        QCOMPARE(one, 1);
        QCOMPARE(int(tr.execute("DELETE FROM T WHERE ID >= 60 AND ID < 63")), 3);
        // Giving OTHER while ID is missing throws.
        QVERIFY_THROWS_EXCEPTION(DbError, tr.execute(byId, p({{"OTHER", 1}})));

        // A row of values goes to the names in the order they first appear, a repeated one once.
        Statement row = tr.prepare("INSERT INTO T (ID, TXT, PRICE, AMOUNT) VALUES (:ID, :TXT, :P, :P)");
        // Values go to ID, TXT and P in first-appearance order; P fills both PRICE and AMOUNT.
        row.executeRow({70, QStringLiteral("Haÿ"), 12.5});
        const Row back = *tr.selectOne("SELECT TXT, PRICE, AMOUNT FROM T WHERE ID = 70");
        QCOMPARE(back.text("TXT"), QStringLiteral("Haÿ"));
        QCOMPARE(back.number("PRICE"), 12.5);
        QCOMPARE(back.number("AMOUNT"), 12.5);
        try {
            // Two values for three names throws, with both counts in the message.
            row.executeRow({71, QStringLiteral("x")});
            QFAIL("a value short");
        } catch (const DbError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("2 valeurs données pour les 3 paramètres de l'instruction."));
        }
        // Commits row 70 and the deletion of rows 60 to 62.
        tr.commit();

        // GONE gets a statement prepared on the connection, then is dropped; the drop must succeed
        // with that statement still kept.
        velora::runScript(*m_db, "CREATE TABLE GONE (X INTEGER);");
        m_db->execute("INSERT INTO GONE (X) VALUES (:X)", p({{"X", 1}}));
        QCOMPARE(m_db->select("SELECT X FROM GONE").size(), size_t(1));
        velora::runScript(*m_db, "DROP TABLE GONE;");
        QVERIFY(!m_db->tableExists("GONE"));
    }

    void procedures()
    {
        Transaction tr(*m_db);
        // Parameters by name in any order, and procedure names in any case, as the second call
        // shows.
        const Row a = tr.executeProcedure(QStringLiteral("NEXT_ID"), p({{"STEP", 1}, {"PREFIX", "N°"}}));
        const Row b = tr.executeProcedure(QStringLiteral("next_id"), p({{"PREFIX", "N°"}, {"STEP", 1}}));
        QCOMPARE(b.integer(QStringLiteral("X")), a.integer(QStringLiteral("X")) + 1);
        // LABEL is the prefix followed by X.
        QCOMPARE(b.text(QStringLiteral("LABEL")), QStringLiteral("N°") + b.text(QStringLiteral("X")));
        // Only row 100, from the creation script, has an ID of 100 or more; rows 2 and 70 are
        // below.
        const auto rows = tr.selectProcedure(QStringLiteral("LIST_T"), p({{"MINID", 100}}));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].text(QStringLiteral("TXT")), QStringLiteral("L'HAY-LES-ROSES; avec :PARAM"));
        // An unknown parameter name and an unknown procedure both throw.
        QVERIFY_THROWS_EXCEPTION(DbError, tr.executeProcedure(QStringLiteral("NEXT_ID"), p({{"NOPE", 1}})));
        QVERIFY_THROWS_EXCEPTION(DbError, tr.executeProcedure(QStringLiteral("MISSING_PROC")));
    }

    void errorsCarryServerMessage()
    {
        try {
            // Row 100 exists from the creation script, so the insert breaks the primary key: SQL
            // code -803.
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
            // 41 characters for a VARCHAR(40).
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
        const QString file = m_dir.filePath(what + QStringLiteral(".fdb"));
        ConnectionParams params = velora::test::connectionTo(file);
        // "text" and "junk" write a file that is no database; "folder" puts a directory at the
        // path; "absent" leaves nothing there.
        if (what == QStringLiteral("text") || what == QStringLiteral("junk")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(what == QStringLiteral("text") ? QByteArray("pas une base\n")
                                                   : QByteArray(200000, '\x5a'));
        } else if (what == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(file));
        } else if (what == QStringLiteral("server")) {
            // The host/port form aims at port 1 on the local machine.
            params.database = QStringLiteral("127.0.0.1/1:") + file; // nothing listens on port 1
        }
        try {
            Database::open(params);
            QFAIL("opened");
        } catch (const DbError &e) {
            const QString m = e.message();
            QVERIFY2(m.startsWith(expected), qPrintable(m));
            // The message quotes the path exactly as given.
            QVERIFY2(m.contains(params.database), qPrintable(m));
            // What to do, then the engine's own text.
            QVERIFY2(m.contains(QStringLiteral("vérifiez")), qPrintable(m));
            // The engine's own text comes last, in parentheses after a newline.
            QVERIFY2(m.contains(QStringLiteral("\n(")) && m.endsWith(u')'), qPrintable(m));
        }
    }

    void remoteForm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("remote");
        // Remote only with a host before the ':'; a drive letter such as C: stays local.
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

// Starts a QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_Database.moc"
