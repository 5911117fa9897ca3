/*
 * Computes month and weekday values on top of QDate and parses the date fields. CalculPosition
 * splits a text at its separators. The keystroke check (DateKey), the partial-text check
 * (DebutDateSaisie) and the leave-field check (ControleDate) all work from that split. Short years
 * are widened against a `today` that is passed in, so the results depend only on the arguments.
 * ControleDate reads either day/month[/year] or month[/year] with a given day.
 */
#include "base/UStdDate.h"

#include <algorithm>

namespace velora {

int Mois(const QDate &date)
{
    return date.month();
}

int JourSemaine(const QDate &date)
{
    return date.dayOfWeek();
}

QDate DatePremierJourSemaine(const QDate &date)
{
    // dayOfWeek is 1 for Monday, so a Wednesday (3) goes back two days and a Monday stays where it
    // is.
    return date.addDays(1 - date.dayOfWeek());
}

int SemaineduJourDansleMois(const QDate &date)
{
    // Days 1–7 give 1 and days 8–14 give 2, so the 10th is the second of its weekday in its month.
    return (date.day() - 1) / 7 + 1;
}

bool AnneeBissextile(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int NbrJoursDansMois(int month, int year)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && AnneeBissextile(year) ? 29 : days[month - 1];
}

QDate AdditionMoisDate(int n, const QDate &date)
{
    return date.addMonths(n); // QDate clamps to the last day of a shorter month
}

QDate SoustractionMoisDate(int n, const QDate &date)
{
    return date.addMonths(-n);
}

PositionsDate CalculPosition(const QString &text)
{
    PositionsDate p;
    // indexOf gives -1 when there is no separator, which makes Pos1 0. "12/03/2023" gives Pos1 3,
    // Pos2 6 and the parts "12", "03" and "2023".
    p.Pos1 = static_cast<int>(text.indexOf(DateSeparator)) + 1;
    if (p.Pos1 == 0) {
        p.Ch1 = text;
        return p;
    }
    p.Ch1 = text.left(p.Pos1 - 1);
    // When the separator is the last character there is no search: Pos2 stays 0 and Ch2 comes out
    // empty.
    if (p.Pos1 < text.size())
        p.Pos2 = static_cast<int>(text.indexOf(DateSeparator, p.Pos1)) + 1;
    if (p.Pos2 == 0) {
        p.Ch2 = text.mid(p.Pos1);
    } else {
        p.Ch2 = text.mid(p.Pos1, p.Pos2 - p.Pos1 - 1);
        p.Ch3 = text.mid(p.Pos2);
    }
    return p;
}

namespace {

bool isNumber(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A year as the French date reading takes it: one or two digits fall in the hundred years starting
// 50 years before today (the century window of the host's locale rules); 0 when not a year.
int readYear(const QString &text, const QDate &today)
{
    const QString t = text.trimmed();
    if (!isNumber(t) || t.size() > 4)
        return 0;
    int year = t.toInt();
    if (t.size() <= 2) {
        const int base = today.year() - 50;
        // With today in 2024 the base is 1974, so "74" stays 1974 while "73" becomes 2073.
        year += base / 100 * 100;
        if (year < base)
            year += 100;
    }
    return year >= 1 ? year : 0;
}

bool isSeparatorPlace(int pos)
{
    // A separator must follow one or two characters of its part.
    return pos == 2 || pos == 3;
}

} // namespace

bool DebutDateSaisie(const QString &text)
{
    const PositionsDate p = CalculPosition(text);
    if (p.Ch1.size() > 2 || p.Ch2.size() > 2 || p.Ch3.size() > 4)
        return false;
    if (p.Pos1 != 0 && !isSeparatorPlace(p.Pos1))
        return false;
    if (p.Pos2 != 0 && !isSeparatorPlace(p.Pos2 - p.Pos1))
        return false;
    // A non-empty part must be digits once trimmed, so a part made only of blanks is refused too.
    for (const QString *part : {&p.Ch1, &p.Ch2, &p.Ch3})
        if (!part->isEmpty() && !isNumber(part->trimmed()))
            return false;
    return true;
}

int ComplementAnnee(const QString &yearText, const QDate &today)
{
    if (yearText.trimmed().isEmpty())
        return today.year();
    return readYear(yearText, today);
}

QString FormatMoisAnnee(const QString &format, const QDate &date)
{
    const qsizetype sep = format.indexOf(DateSeparator);
    return date.toString(sep < 0 ? format : format.mid(sep + 1));
}

DateKeyResult DateKey(const QString &text, QChar key, int caret, int selStart, int selLength)
{
    if (key == u'/')
        key = DateSeparator;
    QString t = text;
    // The key is applied to a copy as the edit would apply it: it replaces the selection or is
    // inserted at the caret, both clamped to the text.
    if (selLength > 0) {
        selStart = std::clamp(selStart, 0, static_cast<int>(t.size()));
        t.replace(selStart, selLength, key);
    } else {
        t.insert(std::clamp(caret, 0, static_cast<int>(t.size())), key);
    }

    const PositionsDate p = CalculPosition(t);
    bool inserted = false;
    // A third digit in the day or the month gets a separator before it: "123" becomes "12/3", and
    // "12/034" becomes "12/03/4".
    if (p.Pos1 == 0 && p.Ch1.size() == 3) {
        t.insert(2, DateSeparator);
        inserted = true;
    } else if (p.Pos1 != 0 && p.Pos2 == 0 && p.Ch2.size() == 3) {
        t.insert(p.Pos1 + 2, DateSeparator);
        inserted = true;
    }

    // Replace is returned only when a separator was added. Otherwise Accept leaves the key's own
    // edit to the caller.
    if (!DebutDateSaisie(t))
        return {DateKeyResult::Reject, {}};
    if (inserted)
        return {DateKeyResult::Replace, t};
    return {DateKeyResult::Accept, {}};
}

bool DateDansLimites(const QDate &date)
{
    return date.isValid() && date.year() >= 1900 && date.year() <= 2100;
}

std::optional<DateControlee> ControleDate(const QString &text, int day, const QDate &today)
{
    const PositionsDate p = CalculPosition(text);
    if (day == 0) {
        if (!isSeparatorPlace(p.Pos1) || p.Ch2.isEmpty() || p.Ch2.size() > 2)
            return std::nullopt;
        const QString d = p.Ch1.trimmed(), m = p.Ch2.trimmed();
        if (!isNumber(d) || !isNumber(m))
            return std::nullopt;
        // "1/2/" has a third part with no year in it: it does not read, as "1/2/x" does not.
        const int year = p.Pos2 == 0 ? today.year() : readYear(p.Ch3, today);
        // An impossible day such as 31/02 makes the QDate invalid, which DateDansLimites refuses.
        const QDate date(year, m.toInt(), d.toInt());
        if (year == 0 || !DateDansLimites(date))
            return std::nullopt;
        return DateControlee{date.toString(ShortDateFormat.toString()), date};
    }

    if (p.Pos1 != 0 && !isSeparatorPlace(p.Pos1))
        return std::nullopt;
    // In month mode the year text is everything after the first separator, so "3/2024" reads as
    // March 2024 and "3/20/24" is refused.
    const QString m = (p.Pos1 == 0 ? text : p.Ch1).trimmed();
    const int year = ComplementAnnee(p.Pos1 == 0 ? QString() : text.mid(p.Pos1), today);
    if (!isNumber(m) || year == 0)
        return std::nullopt;
    const int month = m.toInt();
    if (month < 1 || month > 12)
        return std::nullopt;
    // The day is clamped into the month: day 31 with "2/2024" gives 29/02/2024, which is put back
    // as "02/2024".
    const QDate date(year, month, std::clamp(day, 1, NbrJoursDansMois(month, year)));
    if (!DateDansLimites(date))
        return std::nullopt;
    return DateControlee{FormatMoisAnnee(ShortDateFormat.toString(), date), date};
}

} // namespace velora
