// Timing of the planner's week: the occurrences of every appointment that meet the week (series
// expanded with libical, exclusions removed) and their side-by-side layout, on 5 000 appointments of
// which a few hundred repeat over years. Measured against the straightforward way in the same run:
// every series expanded from its first occurrence, every single appointment looked at.
//
//   cmake --build build --target bench_planning && build/bench/bench_planning [appointments] [series]
#include "planning/MPlanning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <ctime>

using namespace velora;

namespace {

// Builds `total` appointments, the first `series` of them recurring; the fixed seed gives the same
// set on every run, so both ways and successive runs work on identical data.
std::vector<RendezVous> generer(int total, int series)
{
    QRandomGenerator rng(20240611);
    static const char *const Jours[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    std::vector<RendezVous> rows;
    for (int n = 0; n < total; ++n) {
        RendezVous r;
        // The index padded with zeros to 36 digits inside braces, e.g. n = 7 gives "{" then 35
        // zeros, "7" and "}", so each key is unique and all have the same length.
        r.KEY_FIELD = QStringLiteral("{%1}").arg(n, 36, 10, QLatin1Char('0'));
        const bool serie = n < series;
        // Series start over about eight years from 2016, most well before the 2026 weeks measured;
        // single appointments spread over about eleven years from 2020.
        const QDate jour = serie ? QDate(2016, 1, 4).addDays(rng.bounded(8 * 365))
                                 : QDate(2020, 1, 1).addDays(rng.bounded(11 * 365));
        // Starts from 8:00 to 18:30 on the half hour (bounded(11) gives 0 to 10), lasting 30, 60,
        // 90 or 120 minutes.
        const QTime debut(8 + rng.bounded(11), rng.bounded(2) * 30);
        r.STARTTIME = QDateTime(jour, debut);
        r.ENDTIME = QDateTime(jour, debut.addSecs(1800 * (1 + rng.bounded(4))));
        r.SUBJECT = QStringLiteral("RENDEZ-VOUS %1").arg(n);
        if (serie) {
            QString regle;
            // Rule kind by n % 5: daily every 1 to 3 days; weekly every 1 or 2 weeks on one of
            // Monday to Wednesday plus one of Thursday to Sunday; monthly on the first to fourth
            // of a weekday, e.g. "BYDAY=2TU"; otherwise yearly, or, for n % 50 == 4, weekly with
            // COUNT=400.
            switch (n % 5) {
            case 0:
                regle = QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=%1").arg(1 + rng.bounded(3));
                break;
            case 1:
            case 2:
                regle =
                    QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=%1;BYDAY=%2,%3")
                        .arg(1 + rng.bounded(2))
                        .arg(QLatin1String(Jours[rng.bounded(3)]), QLatin1String(Jours[3 + rng.bounded(4)]));
                break;
            case 3:
                regle = QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=%1%2")
                            .arg(1 + rng.bounded(4))
                            .arg(QLatin1String(Jours[rng.bounded(7)]));
                break;
            default:
                regle = n % 50 == 4 ? QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=400;BYDAY=MO,WE,FR")
                                    : QStringLiteral("RRULE:FREQ=YEARLY");
                break;
            }
            // Some series end, some carry deleted occurrences.
            if (n % 7 == 0 && !regle.contains(QLatin1String("COUNT")))
                regle.replace(QLatin1String("RRULE:FREQ=WEEKLY"),
                              QLatin1String("RRULE:FREQ=WEEKLY;UNTIL=20281231T000000"));
            // Every third series gets five exclusions at 10, 40, 70, 100 and 130 weeks after its
            // first start (70, 280, 490, 700, 910 days), each ending at the appointment's end
            // time.
            if (n % 3 == 0)
                for (int e = 0; e < 5; ++e) {
                    const QDateTime d = r.STARTTIME.addDays(7 * (10 + 30 * e));
                    regle = ajouterExclusion(regle, d, QDateTime(d.date(), r.ENDTIME.time()));
                }
            r.RECURRENCY = regle;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// The straightforward way: each series from its first occurrence, every row looked at.
std::vector<ItemPlanning> itemsDirects(const std::vector<RendezVous> &rows, const QDateTime &de,
                                       const QDateTime &a)
{
    std::vector<ItemPlanning> liste;
    // Each row is expanded from its own start up to the week's end, then only occurrences
    // overlapping [de, a) are kept, with the row's index.
    for (size_t i = 0; i < rows.size(); ++i) {
        const RendezVous &r = rows[i];
        for (const Occurrence &o : occurrences({r.STARTTIME, r.ENDTIME, r.RECURRENCY}, r.STARTTIME, a))
            if (o.debut < a && o.fin > de)
                liste.push_back({int(i), o.debut, o.fin});
    }
    // The stable sort keeps row order among occurrences that start at the same moment.
    std::stable_sort(liste.begin(), liste.end(),
                     [](const ItemPlanning &x, const ItemPlanning &y) { return x.debut < y.debut; });
    return liste;
}

// Processor time of the calling thread in milliseconds, e.g. 2 s and 500 000 000 ns give 2500.
double tempsProcesseurMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Mesure
{
    // premiere holds the first week alone, pire only the weeks after it, moyenne all of them, and
    // items the placements summed over every week.
    double premiere = 0; // the first week shown: the series ended by COUNT are counted then
    double moyenne = 0;
    double pire = 0; // of the following weeks
    size_t items = 0;
};

// Weeks run from Monday 2026-01-05; each timing covers both gathering the occurrences through
// `items` and laying them out.
template <class F> Mesure mesurer(const std::vector<RendezVous> &rows, int semaines, F items)
{
    Mesure m;
    const QDate lundi(2026, 1, 5);
    for (int s = 0; s < semaines; ++s) {
        const QDateTime de = lundi.addDays(7 * s).startOfDay();
        const QDateTime a = lundi.addDays(7 * s + 7).startOfDay();
        // Processor time of this thread: the build machine is shared, wall time would measure the others.
        const double t0 = tempsProcesseurMs();
        const std::vector<ItemPlanning> liste = items(rows, de, a);
        const std::vector<Placement> placements = disposerJours(liste);
        const double ms = tempsProcesseurMs() - t0;
        // Each week adds its share, so after the loop this is the mean over all weeks.
        m.moyenne += ms / semaines;
        if (s == 0)
            m.premiere = ms;
        else
            m.pire = std::max(m.pire, ms);
        m.items += placements.size();
    }
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A non-numeric argument gives 0 appointments or series.
    const int total = args.size() > 1 ? args.at(1).toInt() : 5000;
    const int series = args.size() > 2 ? args.at(2).toInt() : 300;
    const std::vector<RendezVous> rows = generer(total, series);
    QTextStream out(stdout);
    out << total << " rendez-vous dont " << series << " séries\n";

    const int semaines = 52;
    const Mesure rapide = mesurer(rows, semaines, itemsPlanning);
    if (args.contains(QLatin1String("--rapide-seul"))) { // for a profiler
        out << QStringLiteral("première %1 ms, moyenne %2 ms, pire des suivantes %3 ms\n")
                   .arg(rapide.premiere, 0, 'f', 2)
                   .arg(rapide.moyenne, 0, 'f', 2)
                   .arg(rapide.pire, 0, 'f', 2);
        return 0;
    }
    // semaines / 13 is 4 weeks; the slow way only gets those, and memes repeats the fast way on
    // the same 4 weeks so the ratio and the item totals compare like with like.
    const Mesure direct = mesurer(rows, semaines / 13, itemsDirects);
    const Mesure memes = mesurer(rows, semaines / 13, itemsPlanning);
    // Different totals mean the two ways disagree on the occurrences or their layout, and the run
    // fails.
    if (memes.items != direct.items) {
        out << "ÉCART : " << memes.items << " occurrences contre " << direct.items << "\n";
        return 1;
    }
    out << "semaine (occurrences + disposition), " << semaines << " semaines de 2026, "
        << rapide.items / semaines << " occurrences par semaine en moyenne\n";
    out << QStringLiteral(
               "  départ près de la semaine : première %1 ms, moyenne %2 ms, pire des suivantes %3 ms\n")
               .arg(rapide.premiere, 0, 'f', 2)
               .arg(rapide.moyenne, 0, 'f', 2)
               .arg(rapide.pire, 0, 'f', 2);
    out << QStringLiteral("  depuis la première occurrence : moyenne %1 ms (× %2)\n")
               .arg(direct.moyenne, 0, 'f', 2)
               .arg(direct.moyenne / memes.moyenne, 0, 'f', 1);
    out << "(temps processeur du fil, la machine étant partagée)\n";
    // Exits 0 only if the first week and the worst later week both took under 30 ms of processor
    // time.
    return rapide.premiere < 30 && rapide.pire < 30 ? 0 : 1;
}
