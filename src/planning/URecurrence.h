#pragma once
// Recurrence rules of the appointments: the RRULE text the editor writes and reads back, its French
// wording, the occurrences a rule gives over a period (expanded with libical), the excluded
// occurrences appended after "#EXDATES:", and the side-by-side layout of overlapping items.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace velora {

// The editor's frequency list, by index.
enum Frequence { NePasRepeter = 0, TousLesJours = 1, ToutesLesSemaines = 2, TousLesMois = 3, TousLesAns = 4 };

// What the editor's controls say about a repetition.
struct RegleRecurrence
{
    int freq = NePasRepeter;
    int intervalle = 1;
    std::array<bool, 7> jours{}; // Monday … Sunday
    bool premier = false;        // monthly / yearly on the nth weekday rather than on the date
    std::optional<QDate> jusquau;
    int count = 0; // read only: the editor never writes COUNT

    bool operator==(const RegleRecurrence &) const = default;
};

// The RRULE text of a rule starting on `debut` (empty for "Ne pas répéter"): FREQ, UNTIL at
// 00:00:00, INTERVAL above 1, BYMONTH for the yearly nth weekday, BYDAY.
QString texteRegle(const RegleRecurrence &regle, const QDate &debut);
// The rule part of a RECURRENCY text read back into the controls' terms; nullopt when the text
// holds no rule libical recognises. HOURLY and the finer frequencies read as "Ne pas répéter".
std::optional<RegleRecurrence> lireRegle(const QString &recurrency);

// RECURRENCY without / with only its exclusions part ("#EXDATES:…", empty when none).
QString partieRegle(const QString &recurrency);
QString partieExclusions(const QString &recurrency);

// One excluded occurrence: its start and end, written yyyymmddThhnnss/yyyymmddThhnnss.
struct Exclusion
{
    QDateTime debut;
    QDateTime fin;
    bool operator==(const Exclusion &) const = default;
};
QString texteDateHeure(const QDateTime &moment);
QString texteExclusion(const QDateTime &debut, const QDateTime &fin);
// Appends the exclusion of that occurrence: "#EXDATES:" before the first one, "," before the others.
// The end part takes the occurrence's start date with its end time.
QString ajouterExclusion(const QString &recurrency, const QDateTime &debut, const QDateTime &fin);
QList<Exclusion> lireExclusions(const QString &recurrency);
// The excluded occurrences' starts as written (day, time of day), one in a summer-time gap included.
QList<std::pair<QDate, QTime>> debutsExclus(const QString &recurrency);
// The exclusions moved to other times of day (the series' new start and end), dates kept.
QString deplacerExclusions(const QString &exclusions, const QTime &debut, const QTime &fin);

// An appointment as the planner needs it.
struct Serie
{
    QDateTime debut; // the first occurrence
    QDateTime fin;
    QString recurrency;
};

struct Occurrence
{
    QDateTime debut;
    QDateTime fin;
    // Seconds the occurrence was moved forward out of a summer-time gap (its rule says 02:30, it is
    // shown at 03:30): its exclusion names it as the rule does.
    qint64 decalage = 0;
};
// The exclusion text of that occurrence (start/end at the rule's times of day), and RECURRENCY with it
// appended.
QString texteExclusion(const Occurrence &o);
QString ajouterExclusion(const QString &recurrency, const Occurrence &o);

// The occurrences of `serie` that meet [de, a), in start order: a single appointment is its own
// occurrence. Occurrences keep the series' times of day (summer time changes nothing to them); the
// period is widened backwards by the appointment's length so that one already running at `de` is
// found. Excluded occurrences are left out; COUNT and UNTIL end the series, an UNTIL at 00:00:00 at the
// end of its day (the editor keeps only the date). A weekly rule's weeks start on its WKST (Monday).
// A rule finer than the editor writes (every second, every minute) stops at
// MaxOccurrencesParPeriode, and sets *coupee.
inline constexpr int MaxOccurrencesParPeriode = 20000;
std::vector<Occurrence> occurrences(const Serie &serie, const QDateTime &de, const QDateTime &a,
                                    bool *coupee = nullptr);

// --- French wording ------------------------------------------------------------------------------

QString nomJour(int jourSemaine);                      // 1 Monday … 7 Sunday: "lundi"
QString ordinal(int rang);                             // 1 … 5: "premier"
QString nomMois(int mois);                             // "janvier", after a day number
QString nomMoisDe(int mois);                           // "de janvier", "d'avril", in the nth-weekday wording
QString phraseJours(const std::array<bool, 7> &jours); // "A lieu chaque lundi, mercredi et vendredi"
QString legendeLe(int freq, const QDate &debut);       // "le 17" / "Le 17 janvier"
QString legendePremier(int freq, const QDate &debut);  // "le troisième mardi" / "… de Mars"
QString phraseMoisAn(int freq, bool premier, const QDate &debut);
// The sentence under the open panel for that rule.
QString phraseRegle(const RegleRecurrence &regle, const QDate &debut);

// --- Layout --------------------------------------------------------------------------------------

// Where an item of a day stands among those it overlaps: its column and the column count of its
// cluster (every item of a cluster gets the same width).
struct Placement
{
    int colonne = 0;
    int colonnes = 1;
    bool operator==(const Placement &) const = default;
};
struct Intervalle
{
    qint64 debut; // any unit, the end excluded
    qint64 fin;
};
// One result per item, in the given order. Items are placed by start, longer first, each in the first
// column free at its start; an item of no length counts as `longueurMinimale` long.
std::vector<Placement> disposer(const std::vector<Intervalle> &items, qint64 longueurMinimale = 1);

} // namespace velora
