#pragma once
// Month and weekday arithmetic, and the checks behind the date fields, for the French short date
// format dd/MM/yyyy. The widgets only forward keys and texts here and show the outcome.

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace velora {

inline constexpr QChar DateSeparator = u'/';
inline constexpr QStringView ShortDateFormat = u"dd/MM/yyyy"; // Qt notation
// Shown beside a date field whose text is not a date; the action then stops silently.
inline constexpr QStringView TexteDateSaisieIncorrecte = u"Date saisie incorrecte";

// The checks of a period typed in two fields.
inline constexpr QStringView TexteDateDebutObligatoire =
    u"La date de début de période est obligatoire, veuillez vérifier votre saisie";
inline constexpr QStringView TexteDateFinObligatoire =
    u"La date de fin de période est obligatoire, veuillez vérifier votre saisie";
inline constexpr QStringView TexteDateFinAnterieure =
    u"La date de fin est antérieure à la date de début, veuillez vérifier votre saisie";

// The dates the program accepts: the host's records and the engine hold nothing outside them.
inline constexpr QStringView TexteDateHorsLimites =
    u"La date doit être comprise entre le 01/01/1900 et le 31/12/2100, veuillez vérifier votre saisie";
bool DateDansLimites(const QDate &date);

// A period of days, both ends included.
struct Periode
{
    QDate debut;
    QDate fin;
    bool operator==(const Periode &) const = default;
};

int Mois(const QDate &date);
// 1 for Monday … 7 for Sunday.
int JourSemaine(const QDate &date);
// The Monday of the date's week.
QDate DatePremierJourSemaine(const QDate &date);
// Rank of the date's weekday within its month: 2 for the second Tuesday of the month.
int SemaineduJourDansleMois(const QDate &date);
// 0 for a month outside 1–12.
int NbrJoursDansMois(int month, int year);
bool AnneeBissextile(int year);
// The same day n months later / earlier; the last day of the month when that one is shorter.
QDate AdditionMoisDate(int n, const QDate &date);
QDate SoustractionMoisDate(int n, const QDate &date);

// A date text cut at its separators; positions count from 1, 0 meaning "none".
struct PositionsDate
{
    QString Ch1; // before the first separator (the whole text without one)
    QString Ch2; // between the separators, or after the only one
    QString Ch3; // after the second separator
    int Pos1 = 0;
    int Pos2 = 0; // 0 too when the first separator ends the text
};
PositionsDate CalculPosition(const QString &text);

// Whether a partly typed date can still become a date.
bool DebutDateSaisie(const QString &text);

// The year a typed year text stands for: `today`'s year when empty; a one- or two-digit year falls in
// the hundred years starting 50 years before `today`'s year (so in 2024, "23" is 2023 and "80" 1980);
// 0 when the text is not a year.
int ComplementAnnee(const QString &yearText, const QDate &today);

// The date written with the part of a Qt date format after its first "/" (dd/MM/yyyy gives MM/yyyy).
QString FormatMoisAnnee(const QString &format, const QDate &date);

// What to do with a printable key typed into a date field.
struct DateKeyResult
{
    enum Action { Accept, Reject, Replace };
    Action action = Reject;
    QString text; // for Replace: the field's new text, caret at its end, "modified" state untouched
};
// `caret` is the cursor position; a selection (selLength > 0) starting at selStart is replaced by the
// key. Inserts the separators as the user types: 1,2,0,3,2,0,2,3 gives 12/03/2023.
DateKeyResult DateKey(const QString &text, QChar key, int caret, int selStart = 0, int selLength = 0);

// A date field's text checked on leaving it.
struct DateControlee
{
    QString text; // the text to put back in the field
    QDate date;
};
// day = 0: a full date (d/m or d/m/y); otherwise a month and year (m or m/y) and the day to use,
// the month's last day when it is shorter. nullopt: wrong, the caller shows TexteDateSaisieIncorrecte;
// a date outside DateDansLimites is wrong too.
std::optional<DateControlee> ControleDate(const QString &text, int day, const QDate &today);

} // namespace velora
