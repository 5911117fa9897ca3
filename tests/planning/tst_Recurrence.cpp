// Recurrence rules: the text written for the editor's controls and read back, the French wording,
// the occurrences over a period (exclusions, COUNT, UNTIL, summer time changes) and the layout of
// overlapping items. Runs in the Paris time zone so that the two summer time changes happen.
#include "planning/URecurrence.h"

#include <QCoreApplication>
#include <QTest>

#include <ctime>

using namespace velora;

// Registers RegleRecurrence with Qt's meta-type system so that it can be a QTest data column and
// be read back with QFETCH; QCOMPARE on it then relies on its equality operator.
Q_DECLARE_METATYPE(RegleRecurrence)

namespace {

// Turns comma-separated weekday codes into the flag array, index 0 for Monday up to 6 for Sunday;
// for example "MO,TH" sets indexes 0 and 3, and an empty string leaves all seven false because
// empty parts are skipped. Each code must be one of the seven in Codes.
std::array<bool, 7> jours(const QString &codes)
{
    // The order matches QDate::dayOfWeek() minus one, which is how semaines() tests a date against
    // the same flags.
    static const QStringList Codes = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    std::array<bool, 7> j{};
    for (const QString &c : codes.split(',', Qt::SkipEmptyParts))
        j[size_t(Codes.indexOf(c))] = true;
    return j;
}

// Builds the rule a row expects. Only the fields given here are set, so count and any other field
// keep the values a default RegleRecurrence has.
RegleRecurrence regle(int freq, int intervalle, const QString &codes, bool premier, const QDate &jusquau = {})
{
    RegleRecurrence r;
    r.freq = freq;
    r.intervalle = intervalle;
    r.jours = jours(codes);
    r.premier = premier;
    // An invalid date means the row has no end, so jusquau is left as default-constructed and the
    // comparison expects an unbounded rule.
    if (jusquau.isValid())
        r.jusquau = jusquau;
    return r;
}

// Reads day first with no time zone, so the result is local time, which main() sets to Paris; a
// text that does not match the pattern gives an invalid QDateTime.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, "dd/MM/yyyy HH:mm");
}

// "dd/MM HH:mm-HH:mm" per occurrence, the end's day added when it is another one.
QString decrire(const std::vector<Occurrence> &liste)
{
    QStringList s;
    // For example, an occurrence from 02/01 23:00 to 03/01 01:00 is written "02/01 23:00-03/01
    // 01:00", and one that ends on its own day is written "10/01 09:00-10:00".
    for (const Occurrence &o : liste)
        s << o.debut.toString("dd/MM HH:mm") + "-" +
                 (o.fin.date() == o.debut.date() ? o.fin.toString("HH:mm") : o.fin.toString("dd/MM HH:mm"));
    return s.join(' ');
}

} // namespace

// Each slot with a _data partner runs once per row added there, and QFETCH or QTEST reads that
// row's columns by name.
class TestRecurrence : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs the exact text texteRegle must write with the structure lireRegle must give
    // back. In the written text UNTIL comes before INTERVAL and BYDAY, INTERVAL is left out when
    // it is 1, and an end date is written at midnight.
    void allerRetour_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QDate>("debut");
        QTest::addColumn<RegleRecurrence>("attendue");
        QTest::newRow("weekly MO,TH every 2 weeks until 31/12/2022")
            << "RRULE:FREQ=WEEKLY;UNTIL=20221231T000000;INTERVAL=2;BYDAY=MO,TH" << QDate(2022, 10, 3)
            << regle(ToutesLesSemaines, 2, "MO,TH", false, QDate(2022, 12, 31));
        // The month and the ordinal come from the start date, not from the rule: 13/03/2023 is the
        // second Monday of March, hence BYMONTH=3 and BYDAY=2MO, with premier set and only the MO
        // flag.
        QTest::newRow("yearly second Monday of March")
            << "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2MO" << QDate(2023, 3, 13)
            << regle(TousLesAns, 1, "MO", true);
        // 17/01/2023 is the third Tuesday (3, 10, 17), so the ordinal written is 3.
        QTest::newRow("monthly third Tuesday from 17/01/2023")
            << "RRULE:FREQ=MONTHLY;BYDAY=3TU" << QDate(2023, 1, 17) << regle(TousLesMois, 1, "TU", true);
        QTest::newRow("monthly on the date every 3 months until")
            << "RRULE:FREQ=MONTHLY;UNTIL=20240117T000000;INTERVAL=3" << QDate(2023, 1, 17)
            << regle(TousLesMois, 3, "", false, QDate(2024, 1, 17));
        QTest::newRow("yearly on the date")
            << "RRULE:FREQ=YEARLY" << QDate(2024, 2, 29) << regle(TousLesAns, 1, "", false);
        // 29/03/2024 is the fifth Friday of March 2024, whose first day is a Friday, so the
        // ordinal written is 5.
        QTest::newRow("yearly fifth Friday of March until")
            << "RRULE:FREQ=YEARLY;UNTIL=20300101T000000;BYMONTH=3;BYDAY=5FR" << QDate(2024, 3, 29)
            << regle(TousLesAns, 1, "FR", true, QDate(2030, 1, 1));
        // A daily rule keeps its seven-day BYDAY list in the written text.
        QTest::newRow("daily every day")
            << "RRULE:FREQ=DAILY;UNTIL=20240405T000000;BYDAY=MO,TU,WE,TH,FR,SA,SU" << QDate(2024, 1, 5)
            << regle(TousLesJours, 1, "MO,TU,WE,TH,FR,SA,SU", false, QDate(2024, 4, 5));
        QTest::newRow("weekly Sunday only")
            << "RRULE:FREQ=WEEKLY;BYDAY=SU" << QDate(2024, 3, 3) << regle(ToutesLesSemaines, 1, "SU", false);
        QTest::newRow("weekly every 99 weeks, weekdays")
            << "RRULE:FREQ=WEEKLY;INTERVAL=99;BYDAY=MO,TU,WE,TH,FR" << QDate(2024, 3, 4)
            << regle(ToutesLesSemaines, 99, "MO,TU,WE,TH,FR", false);
    }
    // Checks the round trip both ways: writing the expected rule gives the text, and reading the
    // text gives the same rule.
    void allerRetour()
    {
        QFETCH(QString, texte);
        QFETCH(QDate, debut);
        QFETCH(RegleRecurrence, attendue);
        // texteRegle needs the start date because the ordinal and BYMONTH are derived from it.
        QCOMPARE(texteRegle(attendue, debut), texte);
        const std::optional<RegleRecurrence> lue = lireRegle(texte);
        QVERIFY(lue);
        QCOMPARE(*lue, attendue);
        // The exclusions after the rule change nothing to it.
        QCOMPARE(lireRegle(texte + "#EXDATES:20240105T090000/20240105T100000"), lue);
    }

    // Texts that the editor itself does not write: empty text, an exclusion suffix alone and plain
    // words must not read as a rule, while foreign but well-formed rules must.
    void reglesEtrangeres_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("lue");
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << false << 0 << 0;
        QTest::newRow("exclusions only") << "#EXDATES:20240105T090000/20240105T100000" << false << 0 << 0;
        QTest::newRow("not a rule") << "n'importe quoi" << false << 0 << 0;
        // An unsupported frequency still reads as a rule, with its frequency set to NePasRepeter,
        // so the caller can tell it apart from text that is no rule at all.
        QTest::newRow("hourly") << "RRULE:FREQ=HOURLY;INTERVAL=2" << true << int(NePasRepeter) << 0;
        QTest::newRow("count") << "RRULE:FREQ=WEEKLY;COUNT=5;BYDAY=TU" << true << int(ToutesLesSemaines) << 5;
        // The RRULE: prefix is optional when reading.
        QTest::newRow("without prefix") << "FREQ=DAILY" << true << int(TousLesJours) << 0;
    }
    void reglesEtrangeres()
    {
        QFETCH(QString, texte);
        QFETCH(bool, lue);
        QFETCH(int, freq);
        QFETCH(int, count);
        const auto r = lireRegle(texte);
        QCOMPARE(r.has_value(), lue);
        // freq and count are only meaningful when the text was read.
        if (r) {
            QCOMPARE(r->freq, freq);
            QCOMPARE(r->count, count);
        }
    }

    // freq is given as a raw int and passed straight to phraseRegle, legendeLe and legendePremier.
    // The last two columns are the captions for the monthly and yearly choices, left empty where a
    // row does not check them.
    void phrases_data()
    {
        QTest::addColumn<int>("freq");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<bool>("premier");
        QTest::addColumn<QDate>("debut");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("le");
        QTest::addColumn<QString>("nieme");
        const QDate mardi17(2023, 1, 17);
        QTest::newRow("Sunday alone") << 2 << "SU" << false << mardi17 << "A lieu chaque dimanche"
                                      << ""
                                      << "";
        QTest::newRow("two days") << 2 << "MO,TU" << false << mardi17 << "A lieu chaque lundi et mardi"
                                  << ""
                                  << "";
        QTest::newRow("three days") << 2 << "FR,MO,WE" << false << mardi17
                                    << "A lieu chaque lundi, mercredi et vendredi"
                                    << ""
                                    << "";
        QTest::newRow("every day") << 1 << "MO,TU,WE,TH,FR,SA,SU" << false << mardi17
                                   << "A lieu tous les jours"
                                   << ""
                                   << "";
        // With no weekday flag set, the expected phrase is empty.
        QTest::newRow("no day") << 2 << "" << false << mardi17 << ""
                                << ""
                                << "";
        // Both captions depend only on the frequency and the date; premier changes the phrase
        // alone, as the next row shows with the same captions.
        QTest::newRow("monthly on the 17th")
            << 3 << "" << false << mardi17 << "Se produit le 17 de chaque mois"
            << "le 17"
            << "le troisième mardi";
        QTest::newRow("monthly third Tuesday") << 3 << "" << true << mardi17 << "A lieu le troisième mardi"
                                               << "le 17"
                                               << "le troisième mardi";
        QTest::newRow("monthly fifth Wednesday")
            << 3 << "" << true << QDate(2023, 3, 29) << "A lieu le cinquième mercredi"
            << "le 29"
            << "le cinquième mercredi";
        // The expected strings are matched character for character, including the capital in
        // "Mars" and the elision "d'avril" and "d'aout" before a vowel.
        QTest::newRow("yearly on 13 March")
            << 4 << "" << false << QDate(2023, 3, 13) << "A lieu chaque 13 mars"
            << "Le 13 mars"
            << "le deuxième lundi de Mars";
        QTest::newRow("yearly second Monday of March")
            << 4 << "" << true << QDate(2023, 3, 13) << "A lieu chaque année, le deuxième lundi de Mars"
            << "Le 13 mars"
            << "le deuxième lundi de Mars";
        QTest::newRow("yearly first Thursday of April")
            << 4 << "" << true << QDate(2023, 4, 6) << "A lieu chaque année, le premier jeudi d'avril"
            << "Le 6 avril"
            << "le premier jeudi d'avril";
        QTest::newRow("yearly in August") << 4 << "" << false << QDate(2023, 8, 15) << "A lieu chaque 15 aout"
                                          << "Le 15 aout"
                                          << "le troisième mardi d'aout";
        QTest::newRow("yearly in February")
            << 4 << "" << true << QDate(2023, 2, 1) << "A lieu chaque année, le premier mercredi de Février"
            << "Le 1 février"
            << "le premier mercredi de Février";
    }
    // QTEST reads the phrase column itself, so phrase is not fetched. Rows with an empty le skip
    // both caption checks.
    void phrases()
    {
        QFETCH(int, freq);
        QFETCH(QString, codes);
        QFETCH(bool, premier);
        QFETCH(QDate, debut);
        QFETCH(QString, le);
        QFETCH(QString, nieme);
        // The interval is fixed at 1 for every phrase row.
        QTEST(phraseRegle(regle(freq, 1, codes, premier), debut), "phrase");
        if (!le.isEmpty()) {
            QCOMPARE(legendeLe(freq, debut), le);
            QCOMPARE(legendePremier(freq, debut), nieme);
        }
    }

    void exclusions()
    {
        // The written form of one occurrence, then a second one after a comma.
        const QString regleTexte = "RRULE:FREQ=WEEKLY;BYDAY=SA";
        // Each exclusion is written as start/end in yyyyMMddTHHmmss after a single #EXDATES:
        // marker, and a later one is appended after a comma rather than adding a second marker.
        QString r = ajouterExclusion(regleTexte, at("23/07/2022 09:00"), at("23/07/2022 10:30"));
        QCOMPARE(r, regleTexte + "#EXDATES:20220723T090000/20220723T103000");
        r = ajouterExclusion(r, at("30/07/2022 09:00"), at("30/07/2022 10:30"));
        QCOMPARE(r, regleTexte + "#EXDATES:20220723T090000/20220723T103000,20220730T090000/20220730T103000");
        // partieRegle strips the whole suffix, and lireExclusions parses every pair back into
        // local date-times, in the order they were written.
        QCOMPARE(partieRegle(r), regleTexte);
        QCOMPARE(lireExclusions(r), (QList<Exclusion>{{at("23/07/2022 09:00"), at("23/07/2022 10:30")},
                                                      {at("30/07/2022 09:00"), at("30/07/2022 10:30")}}));
        // deplacerExclusions keeps each excluded date but replaces its start and end times with
        // the ones given, as when the series' hours are edited.
        QCOMPARE(deplacerExclusions(partieExclusions(r), QTime(14, 0), QTime(15, 0)),
                 "#EXDATES:20220723T140000/20220723T150000,20220730T140000/20220730T150000");

        // The occurrence shown at 03:30 out of the spring gap is excluded as the rule names it.
        const Serie serie{at("24/03/2024 02:30"), at("24/03/2024 04:00"), "RRULE:FREQ=WEEKLY;BYDAY=SU"};
        // 31/03/2024 02:30 does not exist in Paris, because the clocks jump from 02:00 to 03:00,
        // so the occurrence is shown one hour later.
        const std::vector<Occurrence> liste =
            occurrences(serie, at("31/03/2024 00:00"), at("01/04/2024 00:00"));
        QCOMPARE(liste.size(), size_t(1));
        QCOMPARE(liste[0].debut, at("31/03/2024 03:30"));
        // The overload taking an Occurrence writes the rule's own times, 02:30 to 04:00, not the
        // shifted 03:30 that was displayed.
        const QString exclue = ajouterExclusion(serie.recurrency, liste[0]);
        QCOMPARE(exclue, serie.recurrency + "#EXDATES:20240331T023000/20240331T040000");
        // Expanding over three Sundays then drops only 31/03 and keeps 24/03 and 07/04 at their
        // usual times.
        QCOMPARE(decrire(occurrences({serie.debut, serie.fin, exclue}, at("24/03/2024 00:00"),
                                     at("08/04/2024 00:00"))),
                 "24/03 02:30-04:00 07/04 02:30-04:00");
    }

    // Each row is a series start and end, its recurrency text, a period from de to a, and the
    // decrire text of the occurrences expected in it. An empty recurrency is a single appointment.
    void expansion_data()
    {
        QTest::addColumn<QDateTime>("debut");
        QTest::addColumn<QDateTime>("fin");
        QTest::addColumn<QString>("recurrency");
        QTest::addColumn<QDateTime>("de");
        QTest::addColumn<QDateTime>("a");
        QTest::addColumn<QString>("attendu");

        // 04/01/2024 is a Thursday; the exclusion removes 18/01 and leaves three of the four
        // Thursdays in January.
        QTest::newRow("weekly across a month, one excluded")
            << at("04/01/2024 14:00") << at("04/01/2024 15:30")
            << "RRULE:FREQ=WEEKLY;BYDAY=TH#EXDATES:20240118T140000/20240118T153000" << at("01/01/2024 00:00")
            << at("01/02/2024 00:00") << "04/01 14:00-15:30 11/01 14:00-15:30 25/01 14:00-15:30";
        // The occurrences keep 09:00 wall-clock time on either side of the change, rather than a
        // fixed offset from UTC, and the exclusion of 07/04 removes that week.
        QTest::newRow("summer time starts (31/03/2024), then excluded next week")
            << at("17/03/2024 09:00") << at("17/03/2024 10:30")
            << "RRULE:FREQ=WEEKLY;BYDAY=SU#EXDATES:20240407T090000/20240407T103000" << at("18/03/2024 00:00")
            << at("15/04/2024 00:00") << "24/03 09:00-10:30 31/03 09:00-10:30 14/04 09:00-10:30";
        // 27/10 02:30 falls in the hour that happens twice, and it appears once at 02:30.
        QTest::newRow("summer time ends (27/10/2024), excluded that day")
            << at("13/10/2024 02:30") << at("13/10/2024 04:00")
            << "RRULE:FREQ=WEEKLY;BYDAY=SU#EXDATES:20241020T023000/20241020T040000" << at("14/10/2024 00:00")
            << at("04/11/2024 00:00") << "27/10 02:30-04:00 03/11 02:30-04:00";
        QTest::newRow("daily across the autumn change")
            << at("25/10/2024 08:00") << at("25/10/2024 12:00")
            << "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA,SU" << at("26/10/2024 00:00")
            << at("29/10/2024 00:00") << "26/10 08:00-12:00 27/10 08:00-12:00 28/10 08:00-12:00";
        QTest::newRow("monthly third Tuesday")
            << at("17/01/2023 10:00") << at("17/01/2023 11:00") << "RRULE:FREQ=MONTHLY;BYDAY=3TU"
            << at("01/02/2023 00:00") << at("01/05/2023 00:00")
            << "21/02 10:00-11:00 21/03 10:00-11:00 18/04 10:00-11:00";
        QTest::newRow("every two weeks until 31/12/2022")
            << at("01/12/2022 09:00") << at("01/12/2022 10:00")
            << "RRULE:FREQ=WEEKLY;UNTIL=20221231T000000;INTERVAL=2;BYDAY=MO,TH" << at("01/12/2022 00:00")
            << at("31/01/2023 00:00")
            << "01/12 09:00-10:00 12/12 09:00-10:00 15/12 09:00-10:00 26/12 09:00-10:00 29/12 09:00-10:00";
        // COUNT=3 is counted from the first occurrence on 03/01 even though the period starts on
        // 09/01, so only 10/01 and 17/01 are left.
        QTest::newRow("count ends the series")
            << at("03/01/2023 09:00") << at("03/01/2023 10:00") << "RRULE:FREQ=WEEKLY;COUNT=3;BYDAY=TU"
            << at("09/01/2023 00:00") << at("01/03/2023 00:00") << "10/01 09:00-10:00 17/01 09:00-10:00";
        // An occurrence is kept when it starts before a and ends after de, so the one from 02/01
        // 23:00 that is still running at 03/01 00:00 is included.
        QTest::newRow("running at the start of the period")
            << at("01/01/2024 23:00") << at("02/01/2024 01:00") << "RRULE:FREQ=DAILY"
            << at("03/01/2024 00:00") << at("04/01/2024 00:00")
            << "02/01 23:00-03/01 01:00 03/01 23:00-04/01 01:00";
        QTest::newRow("years after the first occurrence")
            << at("05/01/2015 08:00") << at("05/01/2015 08:30") << "RRULE:FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,SA"
            << at("01/01/2024 00:00") << at("22/01/2024 00:00") << "15/01 08:00-08:30 20/01 08:00-08:30";
        QTest::newRow("single inside")
            << at("10/01/2024 09:00") << at("10/01/2024 10:00") << "" << at("08/01/2024 00:00")
            << at("15/01/2024 00:00") << "10/01 09:00-10:00";
        // An end equal to the period's start does not count as overlapping, so nothing is
        // returned.
        QTest::newRow("single ending as the period starts")
            << at("07/01/2024 23:00") << at("08/01/2024 00:00") << "" << at("08/01/2024 00:00")
            << at("15/01/2024 00:00") << "";
        // An UNTIL value that does not form a valid date is ignored, and the series goes on.
        QTest::newRow("end that is no date does not end the series")
            << at("07/03/2024 09:00") << at("07/03/2024 10:00")
            << "RRULE:FREQ=WEEKLY;UNTIL=40481422T800000;BYDAY=TH" << at("01/03/2024 00:00")
            << at("22/03/2024 00:00") << "07/03 09:00-10:00 14/03 09:00-10:00 21/03 09:00-10:00";
        // 07/01/2024 is a Sunday, and 03/03 is eight weeks later, so the even weeks line up there.
        QTest::newRow("every other Sunday, a month weeks after the start")
            << at("07/01/2024 10:00") << at("07/01/2024 11:00") << "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=SU"
            << at("01/03/2024 00:00") << at("01/04/2024 00:00")
            << "03/03 10:00-11:00 17/03 10:00-11:00 31/03 10:00-11:00";
        // Weeks start on Monday, so the start on Monday 01/01 puts the first Sunday on 07/01 of
        // the same week, and the Monday start itself is not an occurrence.
        QTest::newRow("Sunday alone every 2 weeks from a Monday: the Sunday of that week")
            << at("01/01/2024 10:00") << at("01/01/2024 11:00") << "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=SU"
            << at("01/01/2024 00:00") << at("29/01/2024 00:00") << "07/01 10:00-11:00 21/01 10:00-11:00";
        // With WKST=SU the start on Tuesday 02/01 lies in the week beginning Sunday 31/12/2023.
        // Three weeks on, the week of 21/01 gives Sunday 21/01 and Monday 22/01, and 31/12 and
        // 01/01 fall before the start.
        QTest::newRow("Sunday and Monday every 3 weeks, week start Sunday")
            << at("02/01/2024 10:00") << at("02/01/2024 11:00")
            << "RRULE:FREQ=WEEKLY;INTERVAL=3;WKST=SU;BYDAY=SU,MO" << at("01/01/2024 00:00")
            << at("30/01/2024 00:00") << "21/01 10:00-11:00 22/01 10:00-11:00";
        // Without BYDAY the start's Wednesday is used: 03/01 plus 70 days, ten weeks, is 13/03.
        QTest::newRow("every 2 weeks without days: the start's weekday")
            << at("03/01/2024 10:00") << at("03/01/2024 11:00") << "RRULE:FREQ=WEEKLY;INTERVAL=2"
            << at("01/03/2024 00:00") << at("01/04/2024 00:00") << "13/03 10:00-11:00 27/03 10:00-11:00";
        // An UNTIL at midnight includes the whole day it names, so 05/01 09:00 is kept although it
        // is after 00:00.
        QTest::newRow("daily until 05/01: that day included")
            << at("01/01/2024 09:00") << at("01/01/2024 10:00") << "RRULE:FREQ=DAILY;UNTIL=20240105T000000"
            << at("01/01/2024 00:00") << at("10/01/2024 00:00")
            << "01/01 09:00-10:00 02/01 09:00-10:00 03/01 09:00-10:00 04/01 09:00-10:00 05/01 09:00-10:00";
        // 04/07/2024 is 26 weeks after 04/01, an even count, so the final occurrence falls on the
        // end day itself.
        QTest::newRow("weekly until the same weekday six months on, asked alone")
            << at("04/01/2024 14:00") << at("04/01/2024 15:00")
            << "RRULE:FREQ=WEEKLY;UNTIL=20240704T000000;INTERVAL=2;BYDAY=TH" << at("04/07/2024 00:00")
            << at("05/07/2024 00:00") << "04/07 14:00-15:00";
        // Months without a 31st are skipped rather than moved to their last day, so April gives
        // nothing and 31/05 is the only occurrence.
        QTest::newRow("monthly until a date without time, its day included")
            << at("31/01/2024 18:00") << at("31/01/2024 19:00") << "RRULE:FREQ=MONTHLY;UNTIL=20240531"
            << at("01/04/2024 00:00") << at("01/07/2024 00:00") << "31/05 18:00-19:00";
        // Here UNTIL is 08:00 on 03/01, before that day's 09:00 occurrence, so the series stops at
        // 02/01.
        QTest::newRow("until with a time of day is read as written")
            << at("01/01/2024 09:00") << at("01/01/2024 10:00") << "RRULE:FREQ=DAILY;UNTIL=20240103T080000"
            << at("01/01/2024 00:00") << at("10/01/2024 00:00") << "01/01 09:00-10:00 02/01 09:00-10:00";
        // The Monday 01/01 of the start's week comes before the start and is neither shown nor
        // counted, so the three counted are 03/01, 05/01 and 08/01.
        QTest::newRow("count from a Wednesday: the week's Monday before it does not count")
            << at("03/01/2024 10:00") << at("03/01/2024 11:00") << "RRULE:FREQ=WEEKLY;COUNT=3;BYDAY=MO,WE,FR"
            << at("01/01/2024 00:00") << at("01/03/2024 00:00")
            << "03/01 10:00-11:00 05/01 10:00-11:00 08/01 10:00-11:00";
        QTest::newRow("in the spring gap: shown an hour later, its end too")
            << at("17/03/2024 02:30") << at("17/03/2024 04:00") << "RRULE:FREQ=WEEKLY;BYDAY=SU"
            << at("25/03/2024 00:00") << at("08/04/2024 00:00") << "31/03 03:30-05:00 07/04 02:30-04:00";
        // On 31/03 the end 02:30 falls in the gap and is shown as 03:30, which gives 01:30-03:30
        // on the wall clock for the same single hour.
        QTest::newRow("ending in the spring gap")
            << at("30/03/2024 01:30") << at("30/03/2024 02:30") << "RRULE:FREQ=DAILY"
            << at("31/03/2024 00:00") << at("01/04/2024 00:00") << "31/03 01:30-03:30";
        // A rule that cannot be read leaves only the first appointment.
        QTest::newRow("unreadable rule shows the appointment")
            << at("10/01/2024 09:00") << at("10/01/2024 10:00") << "RRULE:n'importe quoi"
            << at("08/01/2024 00:00") << at("15/01/2024 00:00") << "10/01 09:00-10:00";
    }
    void expansion()
    {
        QFETCH(QDateTime, debut);
        QFETCH(QDateTime, fin);
        QFETCH(QString, recurrency);
        QFETCH(QDateTime, de);
        QFETCH(QDateTime, a);
        // The QTEST here compares against the attendu column without fetching it.
        QTEST(decrire(occurrences({debut, fin, recurrency}, de, a)), "attendu");
    }

    // A weekly rule for every set of weekdays and intervals 1 to 5: its whole expansion is the one of
    // the weeks counted from the start's week (weeks from Monday), and any period asked, from the
    // start to 60 weeks on, holds exactly the occurrences of the whole expansion that fall in it.
    void semaines_data()
    {
        QTest::addColumn<int>("jours"); // bit 0 Monday … bit 6 Sunday
        static const char *const Codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
        // Every non-empty set of weekdays, 127 rows, one per value from 1 to 127.
        for (int jours = 1; jours < 128; ++jours) {
            QStringList codes;
            for (int j = 0; j < 7; ++j)
                if (jours & (1 << j))
                    codes << Codes[j];
            // The row is named after its codes, for example 5 gives "MO,WE".
            QTest::newRow(qPrintable(codes.join(','))) << jours;
        }
    }
    void semaines()
    {
        QFETCH(int, jours);
        static const char *const Codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
        QStringList codes;
        for (int j = 0; j < 7; ++j)
            if (jours & (1 << j))
                codes << Codes[j];
        // The lowest set bit; the loop ends because every row has at least one bit set.
        int premierJour = 0; // the first day of the set, 0 Monday
        while (!(jours & (1 << premierJour)))
            ++premierJour;
        for (int intervalle = 1; intervalle <= 5; ++intervalle) {
            // Every other week from the set's first day, the other intervals from the days around it,
            // in a week of December so that the periods cross two new years.
            const QDate lundi = QDate(2023, 12, 25).addDays(-7 * (jours % 5));
            // (premierJour + intervalle + 5) % 7 is premierJour itself for interval 2, the day
            // before it for interval 1, and one, two or three days after it for intervals 3 to 5.
            // lundi moves back 0 to 4 weeks from 25/12/2023 depending on jours % 5, so premier
            // always lies in lundi's week.
            const QDate premier = lundi.addDays((premierJour + intervalle + 5) % 7);
            const QDateTime debut(premier, QTime(9, 30));
            const Serie serie{debut, debut.addSecs(5400),
                              "RRULE:FREQ=WEEKLY;INTERVAL=" + QString::number(intervalle) +
                                  ";BYDAY=" + codes.join(',')};
            // 62 weeks plus 40 days, 474 days from premier, reaches past the end of the last
            // period checked below, which at week 60 ends 443 days after premier.
            const QDateTime fin(premier.addDays(7 * 62 + 40), QTime(0, 0));
            QList<qint64> attendues;
            // The reference expansion: every day from premier on whose weekday is in the set and
            // whose whole-week distance from lundi is a multiple of the interval. daysTo is never
            // negative here, so the integer division counts whole weeks.
            for (QDate d = premier; d < fin.date(); d = d.addDays(1))
                if ((jours & (1 << (d.dayOfWeek() - 1))) && (lundi.daysTo(d) / 7) % intervalle == 0)
                    attendues << d.toJulianDay();
            const std::vector<Occurrence> toutes = occurrences(serie, debut, fin);
            QList<qint64> lues;
            for (const Occurrence &o : toutes)
                lues << o.debut.date().toJulianDay();
            // Only the start dates are compared for the whole series; the times are checked
            // through the periods below.
            if (lues != attendues)
                QFAIL(qPrintable(
                    QString("interval %1, whole series: %2").arg(intervalle).arg(decrire(toutes))));

            // Compared as wall-clock keys: formatting thousands of periods would cost seconds.
            const auto cle = [](const QDateTime &dt) {
                // The key is local wall-clock seconds, not UTC, so the comparison follows the
                // times as they are shown.
                return dt.date().toJulianDay() * 86400 + dt.time().msecsSinceStartOfDay() / 1000;
            };
            std::vector<std::pair<qint64, qint64>> cles;
            for (const Occurrence &o : toutes)
                cles.push_back({cle(o.debut), cle(o.fin)});
            // 61 periods, each starting roughly a week after the last, moved by semaine % 7 - 3
            // days; for example week 3 starts at premier plus 21 days and lasts 1 + 15 = 16 days.
            for (int semaine = 0; semaine <= 60; ++semaine) {
                const QDateTime de(premier.addDays(7 * semaine + semaine % 7 - 3), QTime(0, 0));
                const QDateTime a = de.addDays(1 + (semaine * 5) % 31);
                std::vector<std::pair<qint64, qint64>> dedans;
                // The same overlap rule as occurrences(): a start before a and an end after de.
                for (const auto &[d, f] : cles)
                    if (d < cle(a) && f > cle(de))
                        dedans.push_back({d, f});
                std::vector<std::pair<qint64, qint64>> periode;
                for (const Occurrence &o : occurrences(serie, de, a))
                    periode.push_back({cle(o.debut), cle(o.fin)});
                if (periode != dedans)
                    QFAIL(qPrintable(QString("interval %1, from %2: %3")
                                         .arg(intervalle)
                                         .arg(de.toString("dd/MM/yy"), decrire(occurrences(serie, de, a)))));
            }
        }
    }

    // Starting the expansion near the period must give what expanding from the first occurrence gives.
    void expansionDepuisLeDebut_data()
    {
        // Rows include days that some months or years lack, the 31st, a fifth Friday and 29
        // February, where starting the expansion late is most likely to go wrong.
        QTest::addColumn<QString>("recurrency");
        QTest::addColumn<QDateTime>("debut");
        QTest::newRow("weekly every 2 weeks")
            << "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH" << at("06/10/2022 09:00");
        QTest::newRow("daily every 3 days") << "RRULE:FREQ=DAILY;INTERVAL=3" << at("01/01/2021 07:30");
        QTest::newRow("monthly on the 31st") << "RRULE:FREQ=MONTHLY" << at("31/01/2021 18:00");
        QTest::newRow("monthly fifth Friday") << "RRULE:FREQ=MONTHLY;BYDAY=5FR" << at("29/01/2021 10:00");
        QTest::newRow("yearly 29 February") << "RRULE:FREQ=YEARLY" << at("29/02/2020 10:00");
        QTest::newRow("weekend every 3 weeks")
            << "RRULE:FREQ=WEEKLY;INTERVAL=3;BYDAY=SA,SU" << at("02/01/2021 11:00");
    }
    void expansionDepuisLeDebut()
    {
        QFETCH(QString, recurrency);
        QFETCH(QDateTime, debut);
        // Every occurrence lasts one hour.
        const Serie serie{debut, debut.addSecs(3600), recurrency};
        const QDateTime fin = at("01/01/2027 00:00");
        const std::vector<Occurrence> toutes = occurrences(serie, debut, fin);
        // More than one occurrence proves the rule was read, otherwise the comparisons would only
        // check the single appointment.
        QVERIFY(toutes.size() > 1);
        // Periods start every 61 days from 04/01/2021 and last 7 plus the day of the month modulo
        // 40, that is 8 to 38 days.
        for (QDateTime de = at("04/01/2021 00:00"); de < fin; de = de.addDays(61)) {
            const QDateTime a = de.addDays(7 + de.date().day() % 40);
            std::vector<Occurrence> attendues;
            for (const Occurrence &o : toutes)
                if (o.debut < a && o.fin > de)
                    attendues.push_back(o);
            // The expected list is filtered from the whole expansion with the same overlap rule,
            // and both sides are compared as decrire text.
            QCOMPARE(decrire(occurrences(serie, de, a)), decrire(attendues));
        }
    }

    void disposition_data()
    {
        // attendu lists column/columns for each item, in the order the items are given.
        QTest::addColumn<QString>("items"); // start-end in minutes
        QTest::addColumn<QString>("attendu");
        QTest::newRow("alone") << "60-120"
                               << "0/1";
        QTest::newRow("apart") << "60-120 180-240"
                               << "0/1 0/1";
        // Touching ends do not overlap, so each item keeps a single column.
        QTest::newRow("ends where the next starts") << "60-120 120-180"
                                                    << "0/1 0/1";
        QTest::newRow("overlapping") << "60-120 90-150"
                                     << "0/2 1/2";
        // With the same start the longer item takes column 0 even though it is listed second; the
        // output still follows the input order.
        QTest::newRow("same start, longer first") << "0-30 0-120"
                                                  << "1/2 0/2";
        // 30-60 frees column 1 at 60, so 60-90 takes it again, and all three share the cluster's
        // width of 2.
        QTest::newRow("a freed column is used again") << "0-120 30-60 60-90"
                                                      << "0/2 1/2 1/2";
        // 60-120 overlaps only 30-90, so it takes column 0 again; the three form one cluster and
        // all get a width of 2.
        QTest::newRow("chain shares one width") << "0-60 30-90 60-120"
                                                << "0/2 1/2 0/2";
        QTest::newRow("three at once") << "0-60 0-60 30-90"
                                       << "0/3 1/3 2/3";
        // Two zero-length items at the same moment are laid out side by side, unlike touching
        // items of some length.
        QTest::newRow("zero length items side by side") << "60-60 60-60"
                                                        << "0/2 1/2";
        // The gap from 90 to 100 closes the cluster, so 100-120 starts a new one with a width of
        // 1.
        QTest::newRow("a new cluster after a gap") << "0-60 30-90 100-120"
                                                   << "0/2 1/2 0/1";
    }
    void disposition()
    {
        QFETCH(QString, items);
        std::vector<Intervalle> liste;
        // Items are separated by single spaces and each is written "start-end".
        for (const QString &i : items.split(' ')) {
            const QStringList b = i.split('-');
            liste.push_back({b[0].toLongLong(), b[1].toLongLong()});
        }
        QStringList s;
        // Gives one Placement per item, in the input order.
        for (const Placement &p : disposer(liste, 15))
            s << QString::number(p.colonne) + "/" + QString::number(p.colonnes);
        QTEST(s.join(' '), "attendu");
    }
};

// The time zone is set before QCoreApplication exists and before any date is computed, so every
// local time in the tests is Paris time.
int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // The Windows C runtime reads no zone name in TZ: the zone is the system's, which the Wine run
    // takes from the Paris zone its host is given.
    qunsetenv("TZ");
    // _tzset makes the C runtime read the environment again now that TZ is gone.
    _tzset();
#else
    qputenv("TZ", "Europe/Paris");
    // tzset applies the new TZ to the C runtime's local time conversions.
    tzset();
#endif
    QCoreApplication app(argc, argv);
    TestRecurrence t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_Recurrence.moc"
