/*
 * Reads and writes an appointment's recurrence text, expands a series into the occurrences that
 * meet a period, words a rule in French, and lays out overlapping intervals in columns. The text
 * is an RRULE, optionally followed by "#EXDATES:" and comma-separated start/end pairs of excluded
 * occurrences. regleIcal parses the rule with libical after normalising it. Parcours wraps
 * libical's iterator, starting weekly walks from the right week and skipping what comes before the
 * series' start. occurrences turns COUNT into UNTIL through a cached derniereOccurrence, then
 * walks from a widened start. Comparisons use wall-clock keys, and only the returned Occurrence is
 * made a local QDateTime, shifted out of a spring summer-time gap.
 */
#include "planning/URecurrence.h"

#include "base/UStdDate.h"
#include "planning/URecurrenceIcal.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <numeric>

extern "C" {
#include <libical/ical.h>
}

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Indexed 0 for Monday to 6 for Sunday, the same order as RegleRecurrence::jours and lireRegle's
// (jourIcal + 5) % 7.
const char *const CodesJours[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// The marker that separates the rule from its exclusions. The first exclusion added writes it with
// its colon.
const QString MarqueExclusions = u"#EXDATES"_s;
const QString DebutExclusions = u"#EXDATES:"_s;

// A wall-clock moment as one number: comparisons must not depend on summer time.
qint64 cle(const QDate &d, const QTime &t)
{
    // A rule's UNTIL may name no real day ("month 14"); libical then goes on past it, and so does the
    // series: the key comes after every real moment rather than overflowing.
    if (!d.isValid())
        return std::numeric_limits<qint64>::max() / 2;
    // Seconds counted from the Julian day origin, so the next day is always 86400 more, whatever
    // the summer time. Milliseconds are dropped.
    return d.toJulianDay() * 86400 + t.msecsSinceStartOfDay() / 1000;
}
qint64 cle(const QDateTime &dt)
{
    return cle(dt.date(), dt.time());
}

icaltimetype versIcal(const QDate &d, const QTime &t)
{
    // Starting from libical's null time leaves the fields not set here at zero. is_date 0 makes it
    // a date-time.
    icaltimetype r = icaltime_null_time();
    r.year = d.year();
    r.month = d.month();
    r.day = d.day();
    r.hour = t.hour();
    r.minute = t.minute();
    r.second = t.second();
    r.is_date = 0;
    r.zone = nullptr; // floating: the times of day stay as typed
    return r;
}

// yyyymmddThhnnss read digit by digit: a planner week reads hundreds of them.
std::optional<std::pair<QDate, QTime>> lireDateHeure(QStringView texte)
{
    texte = texte.trimmed();
    // The text must be exactly 15 characters with 'T' at position 8. For example,
    // "20240315T093000" gives 2024, 3, 15, 9, 30, 0.
    if (texte.size() != 15 || texte[8] != u'T')
        return std::nullopt;
    int v[6] = {};
    // Each pair is a field's first position and its length.
    const int positions[6][2] = {{0, 4}, {4, 2}, {6, 2}, {9, 2}, {11, 2}, {13, 2}};
    for (int k = 0; k < 6; ++k)
        for (int c = positions[k][0]; c < positions[k][0] + positions[k][1]; ++c) {
            const char16_t ch = texte[c].unicode();
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
            v[k] = v[k] * 10 + (ch - u'0');
        }
    const QDate d(v[0], v[1], v[2]);
    const QTime t(v[3], v[4], v[5]);
    // Digits that name no real day or time, such as 31 February, give nullopt too.
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return std::pair{d, t};
}

QDateTime depuisTexte(QStringView texte)
{
    const auto dt = lireDateHeure(texte);
    return dt ? QDateTime(dt->first, dt->second) : QDateTime();
}

// The starts of the excluded occurrences, as wall-clock keys.
QList<qint64> clesExclusions(const QString &recurrency)
{
    QList<qint64> cles;
    const qsizetype at = recurrency.indexOf(MarqueExclusions);
    if (at < 0)
        return cles;
    const qsizetype deuxPoints = recurrency.indexOf(u':', at);
    if (deuxPoints < 0)
        return cles;
    // Only the part of each piece before '/' is read. Unreadable pieces are skipped.
    for (const QStringView piece :
         QStringView(recurrency).mid(deuxPoints + 1).split(u',', Qt::SkipEmptyParts))
        if (const auto dt =
                lireDateHeure(piece.left(piece.indexOf(u'/') < 0 ? piece.size() : piece.indexOf(u'/'))))
            cles << cle(dt->first, dt->second);
    return cles;
}

int rangDansSemaine(int jourIcal, int debutSemaine) // days from the week's start, both 1 Sunday … 7 Saturday
{
    // For example, Tuesday (3) in a week starting Monday (2) gives (3 - 2 + 7) % 7 = 1, and Sunday
    // (1) gives 6.
    return (jourIcal - debutSemaine + 7) % 7;
}

} // namespace

std::optional<icalrecurrencetype> regleIcal(const QString &recurrency)
{
    // The exclusions and an optional "RRULE:" prefix are removed before libical parses the text.
    QString texte = partieRegle(recurrency).trimmed();
    if (texte.startsWith(u"RRULE:"_s, Qt::CaseInsensitive))
        texte = texte.mid(6);
    if (texte.isEmpty())
        return std::nullopt;
    const QByteArray ascii = texte.toLatin1();
    icalrecurrencetype r = icalrecurrencetype_from_string(ascii.constData());
    // The error that a failed parse leaves in libical is cleared here; the result is judged by
    // freq instead.
    icalerror_clear_errno();
    if (r.freq == ICAL_NO_RECURRENCE)
        return std::nullopt;
    // "Jusqu'au 05/01" is stored at 00:00:00 since only the date is chosen: it means the whole day.
    if (!icaltime_is_null_time(r.until) && r.until.hour == 0 && r.until.minute == 0 && r.until.second == 0) {
        r.until.is_date = 0;
        r.until.hour = 23;
        r.until.minute = 59;
        r.until.second = 59;
    }
    // libical walks the days of a week in the order of the list, which it expects sorted from the
    // week's first day.
    const int wkst = r.week_start == ICAL_NO_WEEKDAY ? int(ICAL_MONDAY_WEEKDAY) : int(r.week_start);
    int n = 0;
    // The BYDAY list ends at ICAL_RECURRENCE_ARRAY_MAX or at the array's size.
    while (n < ICAL_BY_DAY_SIZE && r.by_day[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    // The sort is stable, so entries for the same weekday with different positions keep their
    // order.
    std::stable_sort(r.by_day, r.by_day + n, [wkst](short x, short y) {
        return rangDansSemaine(icalrecurrencetype_day_day_of_week(x), wkst) <
               rangDansSemaine(icalrecurrencetype_day_day_of_week(y), wkst);
    });
    return r;
}

QDate premierJourSemaineRegle(const icalrecurrencetype &regle, const QDate &jour)
{
    const int wkst = regle.week_start == ICAL_NO_WEEKDAY ? int(ICAL_MONDAY_WEEKDAY) : int(regle.week_start);
    // Converts Qt's Monday 1 … Sunday 7 to libical's Sunday 1 … Saturday 7. For example, Friday 5
    // becomes 6.
    const int jourIcal = jour.dayOfWeek() % 7 + 1; // Qt: 1 Monday … 7 Sunday
    // For example, BYDAY=WE,FR with a Monday week and Friday 15 March 2024 goes back 4 days to
    // Monday the 11th, then forward 2 to Wednesday the 13th. Without BYDAY, premier stays 7 and
    // the week's start is returned.
    const QDate debutSemaine = jour.addDays(-rangDansSemaine(jourIcal, wkst));
    int premier = 7;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && regle.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        premier =
            std::min(premier, rangDansSemaine(icalrecurrencetype_day_day_of_week(regle.by_day[i]), wkst));
    return debutSemaine.addDays(premier == 7 ? 0 : premier);
}

namespace {

// Walks a rule's occurrences in order from the series' first one, or, for a weekly rule, from a
// later week. libical restarts a weekly rule from the first listed weekday counted from Sunday rather
// than from the week's start (a series on Sunday alone starting on a Monday would lose a week), so the
// walk starts on the first listed day of the week that holds the start, and what comes before the
// start is skipped here.
class Parcours
{
public:
    Parcours(icalrecurrencetype regle, const QDate &jour, const QTime &heure, const QDate &depuis = {})
        : m_plancher(cle(jour, heure)), m_count(regle.count)
    {
        regle.count = 0;
        QDate depart = jour;
        const bool hebdomadaire =
            regle.freq == ICAL_WEEKLY_RECURRENCE && regle.by_set_pos[0] == ICAL_RECURRENCE_ARRAY_MAX;
        if (hebdomadaire) {
            // Without BYDAY, the start's own weekday is listed, so a walk from the week's first
            // listed day still lands on the start.
            if (regle.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX) {
                regle.by_day[0] = short(jour.dayOfWeek() % 7 + 1);
                regle.by_day[1] = ICAL_RECURRENCE_ARRAY_MAX;
            }
            depart = premierJourSemaineRegle(regle, jour);
            // The series is the same from any of its weeks: walking years of it to reach the period
            // would cost a planner week dearly.
            if (depuis.isValid() && m_count == 0) {
                const QDate semaine = depart.addDays(-rangPremierJour(regle));
                const qint64 pas = 7 * qint64(std::max<short>(1, regle.interval));
                const qint64 periodes = semaine.daysTo(depuis) / pas;
                if (periodes > 0)
                    depart = depart.addDays(periodes * pas);
            }
        }
        m_it = icalrecur_iterator_new(regle, versIcal(depart, heure));
        // Other rules skip ahead through libical's set_start, only when the walk is not limited by
        // COUNT and depuis comes after the series' start.
        if (m_it && !hebdomadaire && depuis.isValid() && m_count == 0 &&
            cle(depuis, QTime(0, 0)) > m_plancher)
            icalrecur_iterator_set_start(m_it, versIcal(depuis, QTime(0, 0)));
        icalerror_clear_errno();
    }
    ~Parcours()
    {
        if (m_it)
            icalrecur_iterator_free(m_it);
        icalerror_clear_errno();
    }
    // The iterator is freed in the destructor, so a copy would free it a second time.
    Parcours(const Parcours &) = delete;
    Parcours &operator=(const Parcours &) = delete;

    // The next occurrence's day and time of day, as the rule names it.
    std::optional<std::pair<QDate, QTime>> suivante()
    {
        // Once COUNT occurrences have been given, the walk is over.
        if (!m_it || (m_count > 0 && m_rendues >= m_count))
            return std::nullopt;
        // Each call looks at no more than MaxOccurrencesParPeriode occurrences. A rule whose
        // occurrences all fall before the floor therefore ends the walk rather than looping on.
        for (int n = 0; n < MaxOccurrencesParPeriode; ++n) {
            const icaltimetype t = icalrecur_iterator_next(m_it);
            if (icaltime_is_null_time(t))
                return std::nullopt;
            const QDate jour(t.year, t.month, t.day);
            const QTime heure(t.hour, t.minute, t.second);
            // Occurrences before the series' start, such as earlier listed days of its first week,
            // are not counted toward COUNT.
            if (cle(jour, heure) < m_plancher)
                continue;
            ++m_rendues;
            return std::pair{jour, heure};
        }
        return std::nullopt;
    }

private:
    // Days from the week's first day to the first listed weekday.
    static int rangPremierJour(const icalrecurrencetype &regle)
    {
        const int wkst =
            regle.week_start == ICAL_NO_WEEKDAY ? int(ICAL_MONDAY_WEEKDAY) : int(regle.week_start);
        return rangDansSemaine(icalrecurrencetype_day_day_of_week(regle.by_day[0]), wkst);
    }

    icalrecur_iterator *m_it = nullptr;
    qint64 m_plancher;
    int m_count;
    int m_rendues = 0;
};

// The last occurrence of a rule ended by COUNT, found once by expanding it from its start and kept:
// with it the rule reads as one ended by UNTIL, which may start near the period asked.
std::optional<std::pair<QDate, QTime>> derniereOccurrence(const icalrecurrencetype &regle, const QDate &jour,
                                                          const QTime &heure, const QString &texte)
{
    // The cache is kept per thread and keyed by the rule's text and the start's key. A rule with
    // no occurrence is cached as nullopt, and the whole cache is emptied once it passes 10000
    // entries.
    thread_local QHash<QString, std::optional<std::pair<QDate, QTime>>> cache;
    const QString cleCache = texte + u'@' + QString::number(cle(jour, heure));
    if (const auto it = cache.constFind(cleCache); it != cache.constEnd())
        return *it;
    std::optional<std::pair<QDate, QTime>> derniere;
    Parcours parcours(regle, jour, heure);
    // When the walk stops at MaxOccurrencesParPeriode, the last occurrence seen so far is kept as
    // the last one.
    for (int n = 0; n < MaxOccurrencesParPeriode; ++n) {
        const auto t = parcours.suivante();
        if (!t)
            break;
        derniere = t;
    }
    if (cache.size() > 10000)
        cache.clear();
    cache.insert(cleCache, derniere);
    return derniere;
}

// A time of day that the spring change skips (02:30 on the last Sunday of March in Paris) is read
// with the offset in force before the change, as calendars do: 03:30.
QDateTime heureLocale(const QDate &jour, const QTime &heure)
{
    const QDateTime dt(jour, heure);
    // A valid moment, or one with an invalid day or time, is returned as it is.
    if (dt.isValid() || !jour.isValid() || !heure.isValid())
        return dt;
    const QDateTime commeUtc(jour, heure, Qt::UTC);
    // The offset half a day earlier is the one before the change. For example, 02:30 read as UTC,
    // less the winter hour, is 01:30 UTC, which is 03:30 summer time.
    const int decalageAvant = commeUtc.addSecs(-12 * 3600).toLocalTime().offsetFromUtc();
    return commeUtc.addSecs(-decalageAvant).toLocalTime();
}

// The wall-clock moment `secondes` after that day and time.
std::pair<QDate, QTime> ajouterSecondes(const QDate &jour, const QTime &heure, qint64 secondes)
{
    // The arithmetic is done in UTC, so it is plain wall-clock arithmetic with no summer-time
    // jump.
    const QDateTime t = QDateTime(jour, heure, Qt::UTC).addSecs(secondes);
    return {t.date(), t.time()};
}

// An occurrence as shown: out of a summer-time gap, moved forward with its end by the same amount.
Occurrence occurrence(const QDate &jour, const QTime &heure, const QDate &jourFin, const QTime &heureFin)
{
    Occurrence o;
    o.debut = heureLocale(jour, heure);
    // The offset is, for example, 3600 when 02:30 became 03:30, and 0 otherwise. The end moves by
    // the same amount.
    o.decalage = o.debut.isValid() ? cle(o.debut) - cle(jour, heure) : 0;
    const auto [j, h] = ajouterSecondes(jourFin, heureFin, o.decalage);
    o.fin = heureLocale(j, h);
    return o;
}

} // namespace

// --- Rule text ----------------------------------------------------------------------------------

QString texteRegle(const RegleRecurrence &regle, const QDate &debut)
{
    // Freqs is indexed by regle.freq directly. A freq outside TousLesJours … TousLesAns gives an
    // empty text.
    static const char *const Freqs[] = {"", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    if (regle.freq < TousLesJours || regle.freq > TousLesAns)
        return {};
    QString t = u"RRULE:FREQ="_s + QLatin1String(Freqs[regle.freq]);
    if (regle.jusquau)
        t += u";UNTIL="_s + regle.jusquau->toString(u"yyyyMMdd"_s) + u"T000000"_s;
    // An interval of 1 is libical's default, so it is left out.
    if (regle.intervalle > 1)
        t += u";INTERVAL="_s + QString::number(regle.intervalle);
    const bool moisAn = regle.freq == TousLesMois || regle.freq == TousLesAns;
    if (regle.freq == TousLesAns && regle.premier)
        t += u";BYMONTH="_s + QString::number(debut.month());
    // Monthly and yearly rules list a day only in the "premier" form:
    // SemaineduJourDansleMois(debut) followed by the start's day code. Otherwise they list none.
    if (moisAn) {
        if (regle.premier)
            t += u";BYDAY="_s + QString::number(SemaineduJourDansleMois(debut)) +
                 QLatin1String(CodesJours[JourSemaine(debut) - 1]);
    } else {
        // Daily and weekly rules list the checked days in Monday-first order, for example
        // BYDAY=MO,WE,FR.
        QStringList jours;
        for (int j = 0; j < 7; ++j)
            if (regle.jours[j])
                jours << QLatin1String(CodesJours[j]);
        if (!jours.isEmpty())
            t += u";BYDAY="_s + jours.join(u',');
    }
    return t;
}

std::optional<RegleRecurrence> lireRegle(const QString &recurrency)
{
    const std::optional<icalrecurrencetype> r = regleIcal(recurrency);
    if (!r)
        return std::nullopt;
    RegleRecurrence regle;
    switch (r->freq) {
    case ICAL_DAILY_RECURRENCE:
        regle.freq = TousLesJours;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        regle.freq = ToutesLesSemaines;
        break;
    case ICAL_MONTHLY_RECURRENCE:
        regle.freq = TousLesMois;
        break;
    case ICAL_YEARLY_RECURRENCE:
        regle.freq = TousLesAns;
        break;
    default:
        regle.freq = NePasRepeter;
        break;
    }
    // An interval of 0 or less reads as 1.
    regle.intervalle = r->interval > 0 ? r->interval : 1;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r->by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int jourIcal = icalrecurrencetype_day_day_of_week(r->by_day[i]); // 1 Sunday … 7 Saturday
        if (jourIcal >= 1 && jourIcal <= 7)
            regle.jours[(jourIcal + 5) % 7] = true;
        // Any numbered entry, such as 2TU, marks the rule as "premier".
        if (icalrecurrencetype_day_position(r->by_day[i]) != 0)
            regle.premier = true;
    }
    if (!icaltime_is_null_time(r->until))
        regle.jusquau = QDate(r->until.year, r->until.month, r->until.day);
    regle.count = r->count;
    return regle;
}

// --- Exclusions -----------------------------------------------------------------------------------

QString partieRegle(const QString &recurrency)
{
    const qsizetype at = recurrency.indexOf(MarqueExclusions);
    // Without the marker, the whole text is the rule.
    return at < 0 ? recurrency : recurrency.left(at);
}

QString partieExclusions(const QString &recurrency)
{
    const qsizetype at = recurrency.indexOf(MarqueExclusions);
    // The exclusions start at the marker, which is included.
    return at < 0 ? QString() : recurrency.mid(at);
}

QString texteDateHeure(const QDateTime &moment)
{
    return moment.toString(u"yyyyMMdd'T'HHmmss"_s);
}

QString texteExclusion(const QDateTime &debut, const QDateTime &fin)
{
    // The end part takes the start's date with the end's time of day.
    return texteDateHeure(debut) + u'/' + texteDateHeure(QDateTime(debut.date(), fin.time()));
}

QString ajouterExclusion(const QString &recurrency, const QDateTime &debut, const QDateTime &fin)
{
    // The first exclusion opens the list with "#EXDATES:", and later ones are joined by commas.
    // For example, "RRULE:FREQ=DAILY" becomes
    // "RRULE:FREQ=DAILY#EXDATES:20240315T090000/20240315T100000".
    return recurrency + (recurrency.contains(MarqueExclusions) ? u","_s : DebutExclusions) +
           texteExclusion(debut, fin);
}

QList<Exclusion> lireExclusions(const QString &recurrency)
{
    QList<Exclusion> liste;
    QString texte = partieExclusions(recurrency);
    if (texte.isEmpty())
        return liste;
    texte = texte.mid(texte.indexOf(u':') + 1);
    for (const QString &piece : texte.split(u',', Qt::SkipEmptyParts)) {
        const QStringList bornes = piece.split(u'/');
        // Pieces whose start cannot be read are dropped. The end is an invalid QDateTime when it
        // is missing or unreadable.
        const QDateTime debut = depuisTexte(bornes.value(0));
        if (debut.isValid())
            liste << Exclusion{debut, bornes.size() > 1 ? depuisTexte(bornes.at(1)) : QDateTime()};
    }
    return liste;
}

QList<std::pair<QDate, QTime>> debutsExclus(const QString &recurrency)
{
    QList<std::pair<QDate, QTime>> liste;
    QString texte = partieExclusions(recurrency);
    if (texte.isEmpty())
        return liste;
    texte = texte.mid(texte.indexOf(u':') + 1);
    for (const QString &piece : texte.split(u',', Qt::SkipEmptyParts))
        if (const auto dt = lireDateHeure(
                QStringView(piece).left(piece.indexOf(u'/') < 0 ? piece.size() : piece.indexOf(u'/'))))
            liste << *dt;
    return liste;
}

// Each excluded day is kept but given the new times. For example, an exclusion of 20240315T090000
// becomes 20240315T140000/20240315T150000 when the series moves to 14:00–15:00. Text with no
// readable start is returned unchanged.
QString deplacerExclusions(const QString &exclusions, const QTime &debut, const QTime &fin)
{
    const QList<std::pair<QDate, QTime>> liste = debutsExclus(exclusions);
    if (liste.isEmpty())
        return exclusions;
    QStringList pieces;
    const auto texte = [](const QDate &d, const QTime &t) -> QString {
        return d.toString(u"yyyyMMdd"_s) + u'T' + t.toString(u"HHmmss"_s);
    };
    for (const auto &[jour, heure] : liste)
        pieces << texte(jour, debut) + u'/' + texte(jour, fin);
    return DebutExclusions + pieces.join(u',');
}

// --- Expansion -----------------------------------------------------------------------------------

std::vector<Occurrence> occurrences(const Serie &serie, const QDateTime &de, const QDateTime &a, bool *coupee)
{
    std::vector<Occurrence> liste;
    if (!serie.debut.isValid())
        return liste;
    // The length as the user sees it: whole days, then the end's time of day.
    const int jours = std::max<qint64>(0, serie.debut.date().daysTo(serie.fin.date()));
    const QTime heureFin = serie.fin.isValid() ? serie.fin.time() : serie.debut.time();
    const qint64 cleDe = cle(de);
    const qint64 cleA = cle(a);
    // An occurrence meets [de, a) when it starts before a and ends after de. One whose end is not
    // after its start counts when it starts inside the period, so a zero-length occurrence exactly
    // at de is kept.
    const auto rencontre = [&](qint64 debut, qint64 fin) {
        return debut < cleA && (fin > cleDe || (fin <= debut && debut >= cleDe));
    };

    std::optional<icalrecurrencetype> regle = regleIcal(serie.recurrency);
    // COUNT becomes UNTIL at the last occurrence, so that Parcours may jump near the period. A
    // rule with no occurrence yields nothing.
    if (regle && regle->count > 0) {
        const auto derniere =
            derniereOccurrence(*regle, serie.debut.date(), serie.debut.time(), partieRegle(serie.recurrency));
        if (!derniere)
            return liste;
        regle->count = 0;
        regle->until = versIcal(derniere->first, derniere->second);
    }
    // Without a readable rule, the appointment is a single occurrence.
    if (!regle) {
        if (rencontre(cle(serie.debut), cle(serie.debut.date().addDays(jours), heureFin)))
            liste.push_back(occurrence(serie.debut.date(), serie.debut.time(),
                                       serie.debut.date().addDays(jours), heureFin));
        return liste;
    }

    // Widened backwards by more than the length, so that an occurrence already running is found.
    const QDate debutElargi = de.date().addDays(-(jours + 1));
    const qint64 cleElargie = cle(debutElargi, QTime(0, 0));
    // A rule that ended before the widened start yields nothing, and so does a series that starts
    // at or after a.
    if (!icaltime_is_null_time(regle->until) &&
        cle(QDate(regle->until.year, regle->until.month, regle->until.day),
            QTime(regle->until.hour, regle->until.minute, regle->until.second)) < cleElargie)
        return liste;
    if (cle(serie.debut) >= cleA)
        return liste;

    const QList<qint64> exclues = clesExclusions(serie.recurrency);
    Parcours parcours(*regle, serie.debut.date(), serie.debut.time(), debutElargi);
    int n = 0;
    for (; n < MaxOccurrencesParPeriode; ++n) {
        const auto t = parcours.suivante();
        if (!t)
            break;
        const auto [jour, heure] = *t;
        const qint64 debut = cle(jour, heure);
        // Occurrences come in order, so the first at or past a ends the walk.
        if (debut >= cleA)
            break;
        const QDate jourFin = jour.addDays(jours);
        // Exclusions match by exact start key, so they only apply while the series keeps its time
        // of day.
        if (!rencontre(debut, cle(jourFin, heureFin)) || exclues.contains(debut))
            continue;
        liste.push_back(occurrence(jour, heure, jourFin, heureFin));
    }
    // coupee is only ever set, never cleared. It is set when the loop ran its full bound, skipped
    // occurrences included.
    if (coupee && n == MaxOccurrencesParPeriode)
        *coupee = true;
    return liste;
}

QString texteExclusion(const Occurrence &o)
{
    // The end part takes the start's date, as the deletion has always written it.
    const auto [jour, heure] = ajouterSecondes(o.debut.date(), o.debut.time(), -o.decalage);
    const QTime heureFin = ajouterSecondes(o.fin.date(), o.fin.time(), -o.decalage).second;
    const auto texte = [](const QDate &d, const QTime &t) -> QString {
        return d.toString(u"yyyyMMdd"_s) + u'T' + t.toString(u"HHmmss"_s);
    };
    return texte(jour, heure) + u'/' + texte(jour, heureFin);
}

QString ajouterExclusion(const QString &recurrency, const Occurrence &o)
{
    return recurrency + (recurrency.contains(MarqueExclusions) ? u","_s : DebutExclusions) +
           texteExclusion(o);
}

// --- Wording -------------------------------------------------------------------------------------

QString nomJour(int jourSemaine)
{
    static const QString Noms[] = {u"lundi"_s,    u"mardi"_s,  u"mercredi"_s, u"jeudi"_s,
                                   u"vendredi"_s, u"samedi"_s, u"dimanche"_s};
    // Out-of-range numbers give an empty name; so do ordinal and the month names below.
    return jourSemaine >= 1 && jourSemaine <= 7 ? Noms[jourSemaine - 1] : QString();
}

QString ordinal(int rang)
{
    static const QString Noms[] = {u"premier"_s, u"deuxième"_s, u"troisième"_s, u"quatrième"_s,
                                   u"cinquième"_s};
    return rang >= 1 && rang <= 5 ? Noms[rang - 1] : QString();
}

QString nomMois(int mois)
{
    static const QString Noms[] = {u"janvier"_s,   u"février"_s, u"mars"_s,     u"avril"_s,
                                   u"mai"_s,       u"juin"_s,    u"juillet"_s,  u"aout"_s,
                                   u"septembre"_s, u"octobre"_s, u"novembre"_s, u"décembre"_s};
    return mois >= 1 && mois <= 12 ? Noms[mois - 1] : QString();
}

QString nomMoisDe(int mois)
{
    static const QString Noms[] = {u"de janvier"_s,   u"de Février"_s, u"de Mars"_s,     u"d'avril"_s,
                                   u"de Mai"_s,       u"de juin"_s,    u"de juillet"_s,  u"d'aout"_s,
                                   u"de septembre"_s, u"d'octobre"_s,  u"de novembre"_s, u"de décembre"_s};
    return mois >= 1 && mois <= 12 ? Noms[mois - 1] : QString();
}

QString phraseJours(const std::array<bool, 7> &jours)
{
    QStringList noms;
    for (int j = 0; j < 7; ++j)
        if (jours[j])
            noms << nomJour(j + 1);
    if (noms.isEmpty())
        return {};
    if (noms.size() == 7)
        return u"A lieu tous les jours"_s;
    const QString dernier = noms.takeLast();
    // For example, Monday, Wednesday and Friday give "A lieu chaque lundi, mercredi et vendredi".
    // All seven give "tous les jours", and none give an empty text.
    return u"A lieu chaque "_s + (noms.isEmpty() ? dernier : noms.join(u", "_s) + u" et "_s + dernier);
}

QString legendeLe(int freq, const QDate &debut)
{
    if (freq == TousLesAns)
        return u"Le "_s + QString::number(debut.day()) + u' ' + nomMois(debut.month());
    return u"le "_s + QString::number(debut.day());
}

QString legendePremier(int freq, const QDate &debut)
{
    // For a yearly rule, the month is appended with its "de"/"d'" form.
    QString t = u"le "_s + ordinal(SemaineduJourDansleMois(debut)) + u' ' + nomJour(JourSemaine(debut));
    if (freq == TousLesAns)
        t += u' ' + nomMoisDe(debut.month());
    return t;
}

QString phraseMoisAn(int freq, bool premier, const QDate &debut)
{
    if (freq == TousLesAns)
        return premier ? QString(u"A lieu chaque année, "_s + legendePremier(freq, debut))
                       : QString(u"A lieu chaque "_s + QString::number(debut.day()) + u' ' +
                                 nomMois(debut.month()));
    return premier ? QString(u"A lieu "_s + legendePremier(freq, debut))
                   : QString(u"Se produit le "_s + QString::number(debut.day()) + u" de chaque mois"_s);
}

QString phraseRegle(const RegleRecurrence &regle, const QDate &debut)
{
    switch (regle.freq) {
    case TousLesJours:
    case ToutesLesSemaines:
        return phraseJours(regle.jours);
    case TousLesMois:
    case TousLesAns:
        return phraseMoisAn(regle.freq, regle.premier, debut);
    default:
        // A rule that does not repeat has no sentence.
        return {};
    }
}

// --- Layout --------------------------------------------------------------------------------------

std::vector<Placement> disposer(const std::vector<Intervalle> &items, qint64 longueurMinimale)
{
    std::vector<Placement> resultat(items.size());
    // An item's end is extended to at least longueurMinimale after its start, so very short items
    // still take that much room.
    const auto fin = [&](size_t i) { return std::max(items[i].fin, items[i].debut + longueurMinimale); };
    std::vector<size_t> ordre(items.size());
    std::iota(ordre.begin(), ordre.end(), size_t(0));
    // Items are sorted by start, and the longer one comes first at equal starts. Ties keep their
    // input order.
    std::stable_sort(ordre.begin(), ordre.end(), [&](size_t x, size_t y) {
        if (items[x].debut != items[y].debut)
            return items[x].debut < items[y].debut;
        return fin(x) > fin(y);
    });

    std::vector<qint64> finsColonnes; // of the cluster being built
    std::vector<size_t> grappe;
    qint64 finGrappe = 0;
    // Every item of the finished cluster gets the cluster's column count.
    const auto clore = [&] {
        for (size_t i : grappe)
            resultat[i].colonnes = int(finsColonnes.size());
        grappe.clear();
        finsColonnes.clear();
    };
    for (size_t i : ordre) {
        // An item that starts when all before it have ended opens a new cluster.
        if (!grappe.empty() && items[i].debut >= finGrappe)
            clore();
        size_t c = 0;
        // The item takes the first column whose last item has ended by its start, or a new column
        // when there is none.
        while (c < finsColonnes.size() && finsColonnes[c] > items[i].debut)
            ++c;
        if (c == finsColonnes.size())
            finsColonnes.push_back(0);
        finsColonnes[c] = fin(i);
        resultat[i].colonne = int(c);
        finGrappe = grappe.empty() ? fin(i) : std::max(finGrappe, fin(i));
        grappe.push_back(i);
    }
    // This closes the last cluster. With no items, it does nothing and the result is empty.
    clore();
    return resultat;
}

} // namespace velora
