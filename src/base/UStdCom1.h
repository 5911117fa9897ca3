#pragma once
// Text and rounding routines shared by every module.

#include <QString>
#include <QStringView>

#include <optional>

namespace velora {

class UserInterfacePort;

inline constexpr QStringView TexteNombreTropGrand = u"Opération impossible, nombre trop grand";
inline constexpr QStringView TexteChampObligatoire = u"Le champ \"%s\" est obligatoire";

// Trims blanks, then prefixes "0" until the text is `len` characters long; longer texts stay as they are.
QString StrFill(const QString &value, int len);
// Same as StrFill with `car` as the padding.
QString StrFillCar(const QString &value, int len, const QString &car);
// Removes every double quote.
QString SupprimerCotesChaine(const QString &text);

// A number written in decimal with up to 15 significant digits, never in exponent form: the text the
// rounding works on, so that 2.675 (2.67499… in binary) is seen as written.
struct DecimalText
{
    bool negative = false;
    QString integer;  // at least one digit, no leading zero unless it is "0"
    QString fraction; // no trailing zero
};
DecimalText decimalText15(long double x);
// The text rounded to `decimals` digits after the point, halves away from zero.
DecimalText roundedDecimalText(DecimalText text, int decimals);

// Nearest integer, halves away from zero, of `x` read with 15 significant digits; nullopt when the
// result does not fit a 64-bit integer.
std::optional<qint64> arrondi_CorrectionRound(long double x);

// `r` rounded to `precision` decimals, halves away from zero, as the decimal text of `r` reads; nullopt
// when the number is too large for the conversions (only with very high precisions or non-finite
// values).
std::optional<double> tryArrondi(int precision, double r);
// tryArrondi; on failure shows "Opération impossible, nombre trop grand" and returns `r` unchanged.
double arrondi(UserInterfacePort &ui, int precision, double r);
// For computations without a port: precisions up to 18 cannot fail on a finite number; a failure
// throws velora::Error with the same text, which the action boundary shows.
double arrondi(int precision, double r);

// Required text field: when `text` is blank, empties it, shows the error dialog naming the field by
// its display label and returns true; otherwise returns false and changes nothing.
bool ErreurChampAlphaNonRenseigne(UserInterfacePort &ui, const QString &label, QString &text);

} // namespace velora
