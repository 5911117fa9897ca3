#pragma once
// Numbers and dates as the windows, grids and logs show them (French: "1 234,56", "12/03/2023").

#include <QDate>
#include <QString>
#include <QStringView>

namespace velora {

// Three-section number formats: positive;negative;zero.
inline constexpr QStringView FormatMontant = u"### ##0.00;-### ##0.00;-";
inline constexpr QStringView FormatMontantZero = u"### ##0.00;-### ##0.00;0.00";
inline constexpr QStringView FormatMontantEuro = u"### ##0.00 €;-### ##0.00 €;- €";
inline constexpr QStringView FormatPourcentage = u"### ##0.00 %;-### ##0.00 %;- %";
inline constexpr QStringView FormatEntier = u"### ##0;-### ##0;-";

// Formats `value` with a Delphi-style number format, written in French.
//  - Sections "positive;negative;zero". An empty or missing negative section gives "-" before the
//    positive one; an empty or missing zero section uses the positive one. A value that rounds to
//    zero at the section's decimals takes the zero section and is never signed.
//  - One number per section: "0" a digit always written, "#" a digit written when significant, "."
//    the decimal point (written ","), a blank or "," among the integer placeholders groups the
//    integer digits by three with a blank. Everything else, and text in quotes, is copied as it
//    stands before or after the number ("%" is only a character: no scaling by 100).
//  - Rounding is half away from zero on the number's 15-digit decimal text, as `arrondi` does.
QString formatNumber(double value, QStringView format);

// An amount with the default amount format: "1 234,50", "-12,00", "-" for zero.
QString formatMontant(double value);

// dd/MM/yyyy; empty for no date (an invalid date or the zero date 30/12/1899).
QString formatDate(const QDate &date);

} // namespace velora
