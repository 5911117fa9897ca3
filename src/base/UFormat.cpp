/*
 * Formats numbers with a format text of up to three ';'-separated sections: positive, negative and
 * zero. splitSections cuts the text outside quotes, and parseSection reads each section into a
 * prefix, digit rules and a suffix. render builds the digits with a comma as decimal separator and
 * blanks as grouping, from the value rounded to the section's decimals. formatDate gives
 * dd/MM/yyyy or an empty text.
 */
#include "base/UFormat.h"

#include "base/UStdCom1.h"

#include <QList>

#include <cmath>

namespace velora {

namespace {

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// Always yields at least one section; a ';' inside quotes stays in its section, so "'a;b'" is one
// section.
QList<QStringView> splitSections(QStringView format)
{
    QList<QStringView> sections;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == u';') {
            sections.append(format.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(format.mid(start));
    return sections;
}

// minInt counts integer placeholders from the first '0' on, maxDec counts all placeholders after
// the point, and minDec counts up to the last '0' there.
struct Section
{
    QString prefix, suffix;
    bool hasNumber = false;
    bool grouping = false;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
};

// Once a literal follows the number, state is After and any later '0', '#' or '.' is plain text; a
// second '.' is a literal too.
Section parseSection(QStringView text)
{
    enum { Before, Number, After } state = Before;
    Section s;
    QString pending; // blanks and commas that only group when a placeholder follows
    bool point = false;
    bool zeroSeen = false;
    QChar quote;
    const auto literal = [&](QChar c) {
        if (state == Before) {
            s.prefix.append(c);
        } else {
            if (state == Number) {
                s.suffix.append(pending);
                pending.clear();
                state = After;
            }
            s.suffix.append(c);
        }
    };
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal(c);
            continue;
        }
        if (isQuote(c)) {
            quote = c;
            if (state == Number) {
                s.suffix.append(pending);
                pending.clear();
                state = After;
            }
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#';
        if (state != After && (placeholder || (c == u'.' && !point))) {
            state = Number;
            s.hasNumber = true;
            if (!pending.isEmpty()) {
                s.grouping = true;
                pending.clear();
            }
            if (c == u'.') {
                point = true;
            } else if (point) {
                ++s.maxDec;
                // For "0.0#" this gives minDec 1 and maxDec 2; for "0.#0" it gives 2 and 2.
                if (c == u'0')
                    s.minDec = s.maxDec;
            } else {
                // So "#0" gives minInt 1 and "0#" gives 2.
                zeroSeen = zeroSeen || c == u'0';
                if (zeroSeen)
                    ++s.minInt;
            }
        } else if (state == Number && !point && (c == u' ' || c == u',')) {
            pending.append(c);
        } else {
            literal(c);
        }
    }
    // Blanks or commas left at the end, as in "0 ", belong to the suffix.
    s.suffix.prepend(pending);
    return s;
}

bool isZero(const DecimalText &t)
{
    return t.integer == u"0" && t.fraction.isEmpty();
}

QString render(const Section &s, const DecimalText &rounded)
{
    if (!s.hasNumber)
        return s.prefix + s.suffix;
    // A zero integer part is dropped, so "#.##" renders 0.5 (fraction 5) as ",5"; a '0'
    // placeholder pads it back to "0,5".
    QString integer = rounded.integer == u"0" ? QString() : rounded.integer;
    if (integer.size() < s.minInt)
        integer.prepend(QString(s.minInt - integer.size(), u'0'));
    if (s.grouping)
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, u' ');
    QString fraction = rounded.fraction;
    if (fraction.size() < s.minDec)
        fraction.append(QString(s.minDec - fraction.size(), u'0'));
    QString out = s.prefix + integer;
    if (!fraction.isEmpty())
        out += u',' + fraction;
    return out + s.suffix;
}

} // namespace

QString formatNumber(double value, QStringView format)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    if (format.isEmpty()) {
        const DecimalText t = decimalText15(value);
        return (t.negative ? QStringLiteral("-") : QString()) + t.integer +
               (t.fraction.isEmpty() ? QString() : u',' + t.fraction);
    }
    const QList<QStringView> sections = splitSections(format);
    const Section positive = parseSection(sections.at(0));
    // An empty section counts as absent, so "0;;" formats like "0".
    const bool hasNegative = sections.size() > 1 && !sections.at(1).isEmpty();
    const bool hasZero = sections.size() > 2 && !sections.at(2).isEmpty();
    const Section negative = hasNegative ? parseSection(sections.at(1)) : positive;

    const Section &signed_ = value < 0 ? negative : positive;
    // The rounding follows the negative section only when that section has placeholders.
    const int decimals = signed_.hasNumber ? signed_.maxDec : positive.maxDec;
    const DecimalText rounded = roundedDecimalText(decimalText15(value), decimals);
    // Tested on the rounded text: only a bare "0" with no fraction takes the zero section, or else
    // the positive one with no sign.
    if (isZero(rounded)) {
        if (hasZero)
            return render(parseSection(sections.at(2)), rounded);
        return render(positive, rounded);
    }
    if (value < 0)
        return hasNegative ? render(negative, rounded) : u'-' + render(positive, rounded);
    return render(positive, rounded);
}

QString formatMontant(double value)
{
    return formatNumber(value, FormatMontant);
}

QString formatDate(const QDate &date)
{
    // An invalid date and the date 1899-12-30 both give an empty text.
    if (!date.isValid() || date == QDate(1899, 12, 30))
        return {};
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace velora
