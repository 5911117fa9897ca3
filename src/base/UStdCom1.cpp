/*
 * Provides padding and quote helpers and the rounding used across modules. Rounding works on
 * decimal text rather than on the binary value. decimalText15 writes 15 significant digits,
 * roundedDecimalText rounds that text half away from zero, arrondi_CorrectionRound makes it a
 * 64-bit integer, and tryArrondi applies them to the fractional part. The arrondi overloads differ
 * only in how they report a failure.
 */
#include "base/UStdCom1.h"

#include "base/Error.h"
#include "base/UserInterfacePort.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace velora {

QString StrFill(const QString &value, int len)
{
    return StrFillCar(value, len, QStringLiteral("0"));
}

QString StrFillCar(const QString &value, int len, const QString &car)
{
    QString result = value.trimmed();
    if (car.isEmpty())
        return result;
    // Each round prepends all of `car`, so a longer padding can overshoot: ("7", 4, "ab") gives
    // "abab7".
    while (result.size() < len)
        result.prepend(car);
    return result;
}

QString SupprimerCotesChaine(const QString &text)
{
    QString result = text;
    result.remove(u'"');
    return result;
}

namespace {

DecimalText normalised(DecimalText t)
{
    while (t.fraction.endsWith(u'0'))
        t.fraction.chop(1);
    while (t.integer.size() > 1 && t.integer.startsWith(u'0'))
        t.integer.remove(0, 1);
    if (t.integer.isEmpty())
        t.integer = QStringLiteral("0");
    // A value that ends as zero loses its sign, so -0.004 rounded to two decimals reads "0", not
    // "-0".
    if (t.integer == u"0" && t.fraction.isEmpty())
        t.negative = false;
    return t;
}

} // namespace

DecimalText decimalText15(long double x)
{
    if (!std::isfinite(x))
        return {};
    // "%.14Le" gives exactly 15 significant digits, correctly rounded from the binary value.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14Le", x);
    const QString s = QString::fromLatin1(buf);
    DecimalText t;
    int i = 0;
    if (s.at(0) == u'-') {
        t.negative = true;
        ++i;
    }
    QString digits;
    for (; i < s.size() && s.at(i) != u'e'; ++i)
        if (s.at(i).isDigit())
            digits.append(s.at(i));
    const int exponent = s.mid(i + 1).toInt();
    // 2.675 prints as 2.67500000000000e+00: digits "267500000000000", exponent 0 and point 1, so
    // integer "2" and fraction "675" once normalised.
    const int point = exponent + 1; // digits before the decimal point
    if (point <= 0) {
        t.integer = QStringLiteral("0");
        // 0.05 gives exponent -2 and point -1, so one zero goes before the digits: fraction "05".
        t.fraction = QString(-point, u'0') + digits;
    } else if (point >= digits.size()) {
        t.integer = digits + QString(point - digits.size(), u'0');
    } else {
        t.integer = digits.left(point);
        t.fraction = digits.mid(point);
    }
    return normalised(t);
}

DecimalText roundedDecimalText(DecimalText text, int decimals)
{
    decimals = std::max(decimals, 0);
    if (text.fraction.size() <= decimals)
        return normalised(text);
    // Only the first dropped digit decides, so "2.6749" at two decimals stays 2.67.
    const bool up = text.fraction.at(decimals) >= u'5';
    text.fraction.truncate(decimals);
    if (up) {
        // The carry runs over integer and fraction together: 9.995 at two decimals turns "999"
        // into "1000", which is split back as "10" and "00".
        QString all = text.integer + text.fraction;
        int j = all.size() - 1;
        for (; j >= 0 && all.at(j) == u'9'; --j)
            all[j] = u'0';
        if (j < 0)
            all.prepend(u'1');
        else
            all[j] = QChar(all.at(j).unicode() + 1);
        text.integer = all.left(all.size() - decimals);
        text.fraction = all.right(decimals);
    }
    return normalised(text);
}

std::optional<qint64> arrondi_CorrectionRound(long double x)
{
    if (x == 0)
        return 0;
    if (!std::isfinite(x))
        return std::nullopt;
    const DecimalText t = roundedDecimalText(decimalText15(x), 0);
    bool ok = false;
    const qint64 v = t.integer.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The text holds no sign, so the sign is taken from x. A result beyond qint64 fails toLongLong
    // and gives nullopt.
    return x < 0 ? -v : v;
}

std::optional<double> tryArrondi(int precision, double r)
{
    if (!std::isfinite(r))
        return std::nullopt;
    double intPart = 0;
    const long double f = std::modf(r, &intPart);
    if (f == 0)
        return r;

    // For a negative precision s is 1 or less, so any fraction falls in the first case below and
    // only the integer part is kept.
    const long double s = std::pow(10.0L, precision + 1);
    const long double e = 1 / s;
    long double k = 0;
    // With precision 2, s is 1000. A fraction under 0.001 is dropped, and one beyond 0.999 of
    // either sign counts as a whole unit. Otherwise its first three written digits are read back:
    // 2.675 gives k = 0.675, then 67.5 rounds to 68 and 268 / 100 = 2.68.
    if (std::trunc(s * f) == 0) {
        k = 0;
    } else if (f > 1 - e) {
        k = 1;
    } else if (f >= -(1 - e)) {
        // The digits as written: 2.675 is 2.67499… in binary but "2.675" with 15 digits.
        const QString kept = decimalText15(r).fraction.left(std::max(precision + 1, 0));
        const QString written = QStringLiteral("0.") + kept;
        k = std::strtold(written.toLatin1().constData(), nullptr);
        if (r < 0)
            k = -k;
    } else {
        k = -1;
    }

    const long double i = precision <= 0 ? 1 : std::pow(10.0L, precision);
    const std::optional<qint64> g = arrondi_CorrectionRound(i * k);
    if (!g)
        return std::nullopt;
    // Dividing the exact scaled integer gives the double nearest to the decimal result (2.68, not
    // 2 + 0.68 with its own error); beyond 2^53 the plain sum is as good as it gets.
    const long double scaled = static_cast<long double>(intPart) * i + *g;
    if (std::fabs(scaled) < 0x1p53L && i < 1e22L)
        return static_cast<double>(scaled) / static_cast<double>(i);
    return static_cast<double>(intPart + *g / i);
}

double arrondi(UserInterfacePort &ui, int precision, double r)
{
    if (const std::optional<double> v = tryArrondi(precision, r))
        return *v;
    // After the dialog, r passes through unrounded, so the caller carries on with the original
    // value.
    MessageDlgErreur(ui, TexteNombreTropGrand.toString());
    return r;
}

double arrondi(int precision, double r)
{
    if (const std::optional<double> v = tryArrondi(precision, r))
        return *v;
    throw Error(TexteNombreTropGrand.toString());
}

bool ErreurChampAlphaNonRenseigne(UserInterfacePort &ui, const QString &label, QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        return false;
    // The blank text is emptied, and each "%s" in the message becomes the label between <B> tags.
    text = trimmed;
    QString message = TexteChampObligatoire.toString();
    message.replace(QStringLiteral("%s"), QStringLiteral("<B>") + label + QStringLiteral("</B>"));
    MessageDlgErreur(ui, message);
    return true;
}

} // namespace velora
