/*
 * Checks the date helpers used for date entry as plain functions: month arithmetic, weekday and
 * week rank, days per month, splitting typed text at its separators, judging a partial entry,
 * filtering keystrokes, widening a year and checking a whole date. Each test is data driven: a
 * _data method lays out named rows, and the matching method fetches them and compares the helper's
 * result. The fixed today of 15 June 2024 is passed explicitly to the year and date checks, so
 * their expected values do not depend on the real clock.
 */
#include "base/UStdDate.h"

#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {

// Passed as today to ComplementAnnee and ControleDate; the current year 2024 filled in for a
// missing year, and two-digit years such as 73 giving 2073, all follow from this date.
const QDate today(2024, 6, 15);

// Types `keys` one by one at the end of the field, as the widget would; returns the text and
// the keys refused.
std::pair<QString, QString> typeKeys(const QString &keys)
{
    QString text, refused;
    for (const QChar key : keys) {
        // The caret is always at the end, so each key is judged against the text built so far.
        // Accept appends the key as is, Replace takes the whole text the helper rewrote (this is
        // how separators appear when 12032023 becomes 12/03/2023), and any other action counts the
        // key as refused.
        const DateKeyResult r = DateKey(text, key, static_cast<int>(text.size()));
        if (r.action == DateKeyResult::Accept)
            text.append(key);
        else if (r.action == DateKeyResult::Replace)
            text = r.text;
        else
            refused.append(key);
    }
    return {text, refused};
}

} // namespace

class TestStdDate : public QObject
{
    Q_OBJECT

private slots:
    void months_data();
    void months();
    void weekdays_data();
    void weekdays();
    void nbrJoursDansMois_data();
    void nbrJoursDansMois();
    void calculPosition_data();
    void calculPosition();
    void debutDateSaisie_data();
    void debutDateSaisie();
    void typing_data();
    void typing();
    void dateKeyEditing_data();
    void dateKeyEditing();
    void complementAnnee_data();
    void complementAnnee();
    void controleDate_data();
    void controleDate();
};

void TestStdDate::months_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("expected");
    // A day past the end of the target month is pulled back to its last day: 31 January plus one
    // month is 29 February in 2024 but 28 February in 2023.
    QTest::newRow("+1 from 31 January, leap year") << 1 << QDate(2024, 1, 31) << QDate(2024, 2, 29);
    QTest::newRow("+1 from 31 January") << 1 << QDate(2023, 1, 31) << QDate(2023, 2, 28);
    // 29 February 2024 plus twelve months lands in a non-leap February, so it becomes 28 February
    // 2025.
    QTest::newRow("+12 from 29 February") << 12 << QDate(2024, 2, 29) << QDate(2025, 2, 28);
    QTest::newRow("+2 across the year") << 2 << QDate(2023, 12, 10) << QDate(2024, 2, 10);
    QTest::newRow("+0") << 0 << QDate(2023, 5, 31) << QDate(2023, 5, 31);
    QTest::newRow("-1 from 31 March") << -1 << QDate(2023, 3, 31) << QDate(2023, 2, 28);
    QTest::newRow("-3 across the year") << -3 << QDate(2023, 3, 15) << QDate(2022, 12, 15);
    QTest::newRow("-1 from 31 May") << -1 << QDate(2023, 5, 31) << QDate(2023, 4, 30);
}

void TestStdDate::months()
{
    QFETCH(int, n);
    QFETCH(QDate, date);
    QFETCH(QDate, expected);
    // A negative n selects SoustractionMoisDate with the count made positive, so -3 from 15 March
    // 2023 gives 15 December 2022; Mois must also return the month number of the result.
    QCOMPARE(n >= 0 ? AdditionMoisDate(n, date) : SoustractionMoisDate(-n, date), expected);
    QCOMPARE(Mois(expected), expected.month());
}

void TestStdDate::weekdays_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("jour");
    QTest::addColumn<QDate>("monday");
    QTest::addColumn<int>("rank");
    // January 2024 starts on a Monday.
    QTest::newRow("Monday 15th") << QDate(2024, 1, 15) << 1 << QDate(2024, 1, 15) << 3;
    // Weeks run Monday to Sunday, so 14 January falls in 8 to 14, the second week: jour 7 for
    // Sunday, its Monday the 8th, rank 2.
    QTest::newRow("Sunday 14th") << QDate(2024, 1, 14) << 7 << QDate(2024, 1, 8) << 2;
    QTest::newRow("Sunday 7th") << QDate(2024, 1, 7) << 7 << QDate(2024, 1, 1) << 1;
    // 1 March 2024 is a Friday whose week began on Monday 26 February; that partial week still
    // counts as March's first, and the same week is February's fifth for 29 February.
    QTest::newRow("week from the previous month") << QDate(2024, 3, 1) << 5 << QDate(2024, 2, 26) << 1;
    QTest::newRow("fifth Thursday") << QDate(2024, 2, 29) << 4 << QDate(2024, 2, 26) << 5;
}

void TestStdDate::weekdays()
{
    QFETCH(QDate, date);
    QFETCH(int, jour);
    QFETCH(QDate, monday);
    QFETCH(int, rank);
    // JourSemaine numbers Monday 1 and Sunday 7, as the rows show.
    QCOMPARE(JourSemaine(date), jour);
    QCOMPARE(DatePremierJourSemaine(date), monday);
    QCOMPARE(SemaineduJourDansleMois(date), rank);
}

void TestStdDate::nbrJoursDansMois_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("days");
    QTest::newRow("February 2024") << 2 << 2024 << 29;
    QTest::newRow("February 2023") << 2 << 2023 << 28;
    // 1900 is a century year not divisible by 400, so February has 28 days, while 2000 has 29.
    QTest::newRow("February 1900") << 2 << 1900 << 28;
    QTest::newRow("February 2000") << 2 << 2000 << 29;
    QTest::newRow("April") << 4 << 2023 << 30;
    QTest::newRow("December") << 12 << 2023 << 31;
    // A month out of range gives 0 days rather than an error.
    QTest::newRow("no month 13") << 13 << 2023 << 0;
}

void TestStdDate::nbrJoursDansMois()
{
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(int, days);
    QCOMPARE(NbrJoursDansMois(month, year), days);
    // Leap-year status is checked only on February rows, where it must agree with a 29-day count.
    if (month == 2)
        QCOMPARE(AnneeBissextile(year), days == 29);
}

void TestStdDate::calculPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ch1");
    QTest::addColumn<QString>("ch2");
    QTest::addColumn<QString>("ch3");
    QTest::addColumn<int>("pos1");
    QTest::addColumn<int>("pos2");
    // Pos1 and Pos2 are the 1-based positions of the first and second '/', 0 when absent: in
    // 1/03/2023 the separators sit at indexes 1 and 4, so Pos1 is 2 and Pos2 is 5. Ch1 to Ch3 are
    // the pieces around them.
    QTest::newRow("empty") << QString() << QString() << QString() << QString() << 0 << 0;
    QTest::newRow("no separator") << u"12"_s << u"12"_s << QString() << QString() << 0 << 0;
    QTest::newRow("separator last") << u"12/"_s << u"12"_s << QString() << QString() << 3 << 0;
    QTest::newRow("one separator") << u"12/03"_s << u"12"_s << u"03"_s << QString() << 3 << 0;
    QTest::newRow("full") << u"1/03/2023"_s << u"1"_s << u"03"_s << u"2023"_s << 2 << 5;
    // Adjacent separators leave Ch2 empty, yet both positions are recorded.
    QTest::newRow("two separators together") << u"1//"_s << u"1"_s << QString() << QString() << 2 << 3;
    // Only the first two separators split the text; everything after the second, further
    // separators included, lands in Ch3.
    QTest::newRow("third separator kept in Ch3") << u"1/2/3/4"_s << u"1"_s << u"2"_s << u"3/4"_s << 2 << 4;
}

void TestStdDate::calculPosition()
{
    QFETCH(QString, text);
    const PositionsDate p = CalculPosition(text);
    QTEST(p.Ch1, "ch1");
    QTEST(p.Ch2, "ch2");
    QTEST(p.Ch3, "ch3");
    QTEST(p.Pos1, "pos1");
    QTEST(p.Pos2, "pos2");
}

void TestStdDate::debutDateSaisie_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plausible");
    // A text is plausible while it can still grow into a date: digits only, at most two in day and
    // month and four in the year, no leading or doubled separator. Empty counts as plausible.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("full") << u"12/03/2023"_s << true;
    QTest::newRow("short parts") << u"1/2/"_s << true;
    QTest::newRow("three-digit day") << u"123"_s << false;
    QTest::newRow("123/4") << u"123/4"_s << false;
    QTest::newRow("separator first") << u"/1"_s << false;
    QTest::newRow("separators together") << u"1//"_s << false;
    QTest::newRow("five-digit year") << u"12/03/20234"_s << false;
    QTest::newRow("letter") << u"1a"_s << false;
    QTest::newRow("blank part") << u" /1"_s << false;
    QTest::newRow("sign") << u"-1"_s << false;
}

void TestStdDate::debutDateSaisie()
{
    QFETCH(QString, text);
    QTEST(DebutDateSaisie(text), "plausible");
}

void TestStdDate::typing_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refused");
    // Without typed separators the helper inserts them after the second digit of the day and of
    // the month; once the year has four digits a ninth digit is refused.
    QTest::newRow("digits only") << u"12032023"_s << u"12/03/2023"_s << QString();
    QTest::newRow("ninth digit") << u"120320231"_s << u"12/03/2023"_s << u"1"_s;
    QTest::newRow("short parts typed") << u"1/2/23"_s << u"1/2/23"_s << QString();
    // A third month digit does not make a three-digit month: a separator is put before it and it
    // starts the year, giving 1/23/4.
    QTest::newRow("month of three digits") << u"1/234"_s << u"1/23/4"_s << QString();
    QTest::newRow("separator first") << u"/1"_s << u"1"_s << u"/"_s;
    // Refused keys are collected in typing order, so the blank and the letter give " a".
    QTest::newRow("letters, leading blank") << u" 1a2"_s << u"12"_s << u" a"_s;
}

void TestStdDate::typing()
{
    QFETCH(QString, keys);
    const auto [text, refused] = typeKeys(keys);
    QTEST(text, "text");
    QTEST(refused, "refused");
}

void TestStdDate::dateKeyEditing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("newText");
    // With a selection the key is judged as replacing the selected text: 03 at positions 3 to 5
    // replaced by 0 leaves an acceptable partial month, so Accept with no new text.
    QTest::newRow("selection replaced")
        << u"12/03/2023"_s << u"0"_s << 5 << 3 << 2 << int(DateKeyResult::Accept) << QString();
    QTest::newRow("all selected") << u"12/03/2023"_s << u"5"_s << 10 << 0 << 10 << int(DateKeyResult::Accept)
                                  << QString();
    // Inserting 1 at caret 0 of 12/3 would make the day 112, so the key is refused.
    QTest::newRow("insert before a full day")
        << u"12/3"_s << u"1"_s << 0 << 0 << 0 << int(DateKeyResult::Reject) << QString();
    // Typing 2 between the 1 and 3 of 13 completes the day 12; the helper returns the whole new
    // text 12/3, with a separator added and the 3 moved into the month.
    QTest::newRow("insert in the middle splits")
        << u"13"_s << u"2"_s << 1 << 0 << 0 << int(DateKeyResult::Replace) << u"12/3"_s;
}

void TestStdDate::dateKeyEditing()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(int, caret);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    // The key column is a one-character string; only its first character is passed.
    const DateKeyResult r = DateKey(text, key.at(0), caret, selStart, selLength);
    QTEST(int(r.action), "action");
    QTEST(r.text, "newText");
}

void TestStdDate::complementAnnee_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");
    // Today is 15 June 2024: two-digit years run from 1974 to 2073.
    QTest::newRow("empty is this year") << QString() << 2024;
    QTest::newRow("23") << u"23"_s << 2023;
    // Two-digit years fall in a window from 50 years before today's year to 49 after: 2024 - 50 is
    // 1974 and 2024 + 49 is 2073.
    QTest::newRow("73 last of the window") << u"73"_s << 2073;
    QTest::newRow("74 first of the window") << u"74"_s << 1974;
    // A single digit is read the same way, 5 as 05, giving 2005.
    QTest::newRow("single digit") << u"5"_s << 2005;
    QTest::newRow("four digits as typed") << u"1923"_s << 1923;
    // 0 marks a refused year: four zeros, five digits and a non-digit all give 0, whereas four
    // valid digits are taken as typed.
    QTest::newRow("four zeros") << u"0000"_s << 0;
    QTest::newRow("five digits") << u"20234"_s << 0;
    QTest::newRow("not a number") << u"2o23"_s << 0;
}

void TestStdDate::complementAnnee()
{
    QFETCH(QString, text);
    QTEST(ComplementAnnee(text, today), "year");
}

void TestStdDate::controleDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("rewritten"); // empty: wrong
    QTest::addColumn<QDate>("date");
    // Day 0 asks for a full day/month/year date; the rewritten text pads day and month to two
    // digits and the year to four, so 1/2/23 becomes 01/02/2023.
    QTest::newRow("short parts") << u"1/2/23"_s << 0 << u"01/02/2023"_s << QDate(2023, 2, 1);
    QTest::newRow("full") << u"12/03/2023"_s << 0 << u"12/03/2023"_s << QDate(2023, 3, 12);
    // A missing year takes today's year, 2024.
    QTest::newRow("no year is this year") << u"1/2"_s << 0 << u"01/02/2024"_s << QDate(2024, 2, 1);
    QTest::newRow("old two-digit year") << u"1/2/80"_s << 0 << u"01/02/1980"_s << QDate(1980, 2, 1);
    QTest::newRow("29 February of a leap year")
        << u"29/02/2024"_s << 0 << u"29/02/2024"_s << QDate(2024, 2, 29);
    // Impossible dates are rejected even when each part is in range on its own.
    QTest::newRow("31 February") << u"31/02/2023"_s << 0 << QString() << QDate();
    QTest::newRow("29 February otherwise") << u"29/02/2023"_s << 0 << QString() << QDate();
    QTest::newRow("123/4") << u"123/4"_s << 0 << QString() << QDate();
    QTest::newRow("month 13") << u"1/13/2023"_s << 0 << QString() << QDate();
    QTest::newRow("day 0") << u"00/01/2023"_s << 0 << QString() << QDate();
    QTest::newRow("no separator") << u"12"_s << 0 << QString() << QDate();
    // A trailing separator with nothing after it is rejected here, though DebutDateSaisie calls
    // 1/2/ plausible while typing.
    QTest::newRow("empty year") << u"1/2/"_s << 0 << QString() << QDate();
    QTest::newRow("three-digit month") << u"1/123/2023"_s << 0 << QString() << QDate();
    QTest::newRow("letters") << u"1/fe/2023"_s << 0 << QString() << QDate();
    // A non-zero day switches to month mode: the text is month/year, rewritten as MM/YYYY, and the
    // date keeps the given day clamped to the month's length, so day 31 in February 2024 gives the
    // 29th.
    QTest::newRow("month mode, day clamped") << u"02/2024"_s << 31 << u"02/2024"_s << QDate(2024, 2, 29);
    // A month alone takes today's year.
    QTest::newRow("month mode, month alone") << u"2"_s << 1 << u"02/2024"_s << QDate(2024, 2, 1);
    QTest::newRow("month mode, short year") << u"4/23"_s << 31 << u"04/2023"_s << QDate(2023, 4, 30);
    QTest::newRow("month mode, day kept") << u"04/2023"_s << 15 << u"04/2023"_s << QDate(2023, 4, 15);
    QTest::newRow("month mode, month 13") << u"13/2024"_s << 1 << QString() << QDate();
    QTest::newRow("month mode, month 0") << u"0/2024"_s << 1 << QString() << QDate();
    QTest::newRow("month mode, year 0000") << u"02/0000"_s << 1 << QString() << QDate();
    QTest::newRow("month mode, separator late") << u"123/2024"_s << 1 << QString() << QDate();
    // Two separators are rejected in month mode.
    QTest::newRow("month mode, bad year") << u"02/20/24"_s << 1 << QString() << QDate();
}

void TestStdDate::controleDate()
{
    QFETCH(QString, text);
    QFETCH(int, day);
    QFETCH(QString, rewritten);
    QFETCH(QDate, date);
    const std::optional<DateControlee> r = ControleDate(text, day, today);
    // Success and a non-empty rewritten column go together, so every row with an empty rewritten
    // column must yield no value.
    QCOMPARE(r.has_value(), !rewritten.isEmpty());
    if (r) {
        QCOMPARE(r->text, rewritten);
        QCOMPARE(r->date, date);
    }
}

// No QApplication is created: the helpers under test are plain functions.
QTEST_APPLESS_MAIN(TestStdDate)
#include "tst_StdDate.moc"
