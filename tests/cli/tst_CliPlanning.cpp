// velora-sap-cli planning, run as a user would run it, on rules written straight into PLANNING:
// the occurrences of a period, the week's PDF in the shared folder, and the iCalendar file read back
// with libical, its series expanded there and compared with the list.
#include "db/Database.h"
#include "support/CliProgram.h"
#include "support/CliRunner.h"
#include "support/DemoDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <memory>

extern "C" {
#include <libical/ical.h>
}

using namespace velora;

// Writes six planning rules straight into PLANNING, then checks the list action, the PDF week
// export and the iCalendar export. The iCalendar file is read back with libical and expanded
// independently. main sets the time zone to Paris for both this process and the child.
class TestCliPlanning : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set in initTestCase and passed to each run through VELORA_SAP_DATABASE.
    QString m_database;

    // The result of one run, with standard output split into lines.
    struct Run
    {
        int code;
        QStringList out;
        QString err;
    };
    // An empty folder means m_dir. The folder is where the PDF and iCalendar files are written.
    Run run(const QStringList &args, const QString &folder = {})
    {
        test::CliRunner cli;
        cli.set("VELORA_SAP_DATABASE", m_database)
            .set("VELORA_SAP_FOLDER", folder.isEmpty() ? m_dir.path() : folder);
        const test::CliRun r = cli.run(QStringList{"planning"} + args);
        return {r.exitCode, r.lines(), r.err};
    }

private slots:
    // Empties PLANNING so that only the six rules below exist.
    void initTestCase()
    {
        QVERIFY(QFile::exists(test::cliProgram()));
        const db::ConnectionParams params = test::demoDatabase(m_dir);
        m_database = params.database;
        auto db = db::Database::open(params);
        db->execute("DELETE FROM PLANNING");
        // Inserts one appointment. Dates are read as dd/MM/yyyy HH:mm, and the subject is "RDV "
        // followed by the key, as in the expected lines.
        const auto ajouter = [&](const QString &key, const QString &debut, const QString &fin,
                                 const QString &regle) {
            db->execute("INSERT INTO PLANNING (KEY_FIELD, STARTTIME, ENDTIME, SUBJECT, RECURRENCY) "
                        "VALUES (:K, :D, :F, :S, :R)",
                        {{"K", key},
                         {"D", QDateTime::fromString(debut, "dd/MM/yyyy HH:mm")},
                         {"F", QDateTime::fromString(fin, "dd/MM/yyyy HH:mm")},
                         {"S", QString("RDV " + key)},
                         {"R", regle}});
        };
        // Weekly on Thursdays from 03/01/2030, with the 17/01 occurrence excluded. The rule and
        // the exclusions are joined by '#', and each exclusion is written as start/end.
        ajouter("K1", "03/01/2030 14:00", "03/01/2030 15:30",
                "RRULE:FREQ=WEEKLY;BYDAY=TH#EXDATES:20300117T140000/20300117T153000");
        // Third Tuesday of each month. 15/01/2030 is the first occurrence.
        ajouter("K2", "15/01/2030 10:00", "15/01/2030 11:00", "RRULE:FREQ=MONTHLY;BYDAY=3TU");
        ajouter("K3", "08/01/2030 08:00", "08/01/2030 09:00", "");
        // Exactly two Mondays: 31/12/2029 and 07/01/2030.
        ajouter("K4", "31/12/2029 09:00", "31/12/2029 09:30", "RRULE:FREQ=WEEKLY;COUNT=2;BYDAY=MO");
        // A one-off appointment that crosses midnight into 07/01.
        ajouter("K5", "06/01/2030 23:00", "07/01/2030 01:00", "");
        // Daily until 05/03 at midnight. The list below still includes 05/03 itself.
        ajouter("K6", "01/03/2030 09:00", "01/03/2030 10:00", "RRULE:FREQ=DAILY;UNTIL=20300305T000000");
        // Only K1 and K3 belong to worker IN00002, which the worker filters rely on.
        db->execute("UPDATE PLANNING SET INT_CODE = 'IN00002', CLI_CODE = 'CL00001', ART_CODE = 'MENAGE' "
                    "WHERE KEY_FIELD IN ('K1', 'K3')");
    }

    void list_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("lignes");
        const QString entete = "DATE\tSTARTTIME\tENDTIME\tKEY_FIELD\tSUBJECT";
        // K5 starts the day before --from but ends at 01:00 on 07/01, so it overlaps the period
        // and is listed. K4 appears only on its second Monday. K1 appears on 10/01 and 24/01, with
        // 17/01 excluded. K2 appears on 15/01.
        QTest::newRow("three weeks") << QStringList{"list", "--from", "07/01/2030", "--to", "2030-01-27"} << 0
                                     << QStringList{entete,
                                                    "06/01/2030\t23:00\t01:00\tK5\tRDV K5",
                                                    "07/01/2030\t09:00\t09:30\tK4\tRDV K4",
                                                    "08/01/2030\t08:00\t09:00\tK3\tRDV K3",
                                                    "10/01/2030\t14:00\t15:30\tK1\tRDV K1",
                                                    "15/01/2030\t10:00\t11:00\tK2\tRDV K2",
                                                    "24/01/2030\t14:00\t15:30\tK1\tRDV K1"};
        QTest::newRow("one day") << QStringList{"list", "--from", "24/01/2030", "--to", "24/01/2030"} << 0
                                 << QStringList{entete, "24/01/2030\t14:00\t15:30\tK1\tRDV K1"};
        // The UNTIL value sits at midnight on 05/03, yet the 09:00 occurrence that day is listed.
        // In the same window, K2's third Tuesday of March, the 19th, falls after the end.
        QTest::newRow("until the 5th, that day included")
            << QStringList{"list", "--from", "01/03/2030", "--to", "10/03/2030"} << 0
            << QStringList{entete,
                           "01/03/2030\t09:00\t10:00\tK6\tRDV K6",
                           "02/03/2030\t09:00\t10:00\tK6\tRDV K6",
                           "03/03/2030\t09:00\t10:00\tK6\tRDV K6",
                           "04/03/2030\t09:00\t10:00\tK6\tRDV K6",
                           "05/03/2030\t09:00\t10:00\tK6\tRDV K6",
                           "07/03/2030\t14:00\t15:30\tK1\tRDV K1"};
        // Without --to the period is incomplete, which is a usage error.
        QTest::newRow("no end date") << QStringList{"list", "--from", "07/01/2030"} << 2 << QStringList();
        QTest::newRow("not a date") << QStringList{"list", "--from", "32/01/2030", "--to", "01/02/2030"} << 2
                                    << QStringList();
        QTest::newRow("period backwards")
            << QStringList{"list", "--from", "02/01/2030", "--to", "01/01/2030"} << 2 << QStringList();
        QTest::newRow("unknown action") << QStringList{"show"} << 2 << QStringList();
    }
    // QTEST compares each value against the data column of the same name.
    void list()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        QTEST(r.code, "code");
        QTEST(r.out, "lignes");
    }

    // The whole calendar, read back with libical: one event per appointment, the series whole with its
    // rule, its exclusions and its end in UTC, Paris time declared; expanded by libical over three
    // weeks it gives the occurrences the list gives.
    void exportIcs()
    {
        // With no folder given, the file is written to m_dir.
        const Run r = run({"export", "--ics"});
        QCOMPARE(r.code, 0);
        const QString chemin = QDir(m_dir.path()).filePath("Planning.ics");
        QCOMPARE(r.out, QStringList{"ICS: " + QDir::toNativeSeparators(chemin)});
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray texte = f.readAll();
        // The file must use CRLF line endings.
        QVERIFY(texte.contains("\r\n"));
        // Frees the parsed calendar with icalcomponent_free on every exit, including failed
        // checks.
        const std::unique_ptr<icalcomponent, void (*)(icalcomponent *)> cal(
            icalparser_parse_string(texte.constData()), icalcomponent_free);
        QVERIFY(cal);
        QCOMPARE(icalcomponent_isa(cal.get()), ICAL_VCALENDAR_COMPONENT);
        QCOMPARE(icalcomponent_count_errors(cal.get()), 0);
        icalcomponent *tz = icalcomponent_get_first_component(cal.get(), ICAL_VTIMEZONE_COMPONENT);
        QVERIFY(tz);
        QCOMPARE(QString(icalproperty_get_tzid(icalcomponent_get_first_property(tz, ICAL_TZID_PROPERTY))),
                 "Europe/Paris");

        // Keyed by UID. The QMap keeps keys sorted, so the comparison below does not depend on the
        // file's order.
        QMap<QString, icalcomponent *> evenements;
        for (icalcomponent *ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT); ev;
             ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT))
            evenements.insert(QString(icalcomponent_get_uid(ev)), ev);
        QCOMPARE(evenements.keys(), (QStringList{"k1@velora-sap", "k2@velora-sap", "k3@velora-sap",
                                                 "k4@velora-sap", "k5@velora-sap", "k6@velora-sap"}));
        // Returns the property's full iCalendar text, trimmed, or an empty string when the event
        // lacks that property.
        const auto propriete = [](icalcomponent *ev, icalproperty_kind kind) {
            icalproperty *p = icalcomponent_get_first_property(ev, kind);
            return p ? QString::fromUtf8(icalproperty_as_ical_string(p)).trimmed() : QString();
        };
        icalcomponent *k1 = evenements["k1@velora-sap"];
        QCOMPARE(propriete(k1, ICAL_DTSTART_PROPERTY), "DTSTART;TZID=Europe/Paris:20300103T140000");
        QCOMPARE(propriete(k1, ICAL_DTEND_PROPERTY), "DTEND;TZID=Europe/Paris:20300103T153000");
        // The exclusion from the stored rule is moved out of RRULE and into its own EXDATE.
        QCOMPARE(propriete(k1, ICAL_RRULE_PROPERTY), "RRULE:FREQ=WEEKLY;BYDAY=TH");
        QCOMPARE(propriete(k1, ICAL_EXDATE_PROPERTY), "EXDATE;TZID=Europe/Paris:20300117T140000");
        QCOMPARE(propriete(k1, ICAL_SUMMARY_PROPERTY), "SUMMARY:RDV K1");
        // The location starts with the client's name and address from the demo database.
        QVERIFY2(QString(icalcomponent_get_location(k1)).startsWith("Éloïse Lefèvre, 12 Rue du Sacré-Cœur"),
                 icalcomponent_get_location(k1));
        QVERIFY(QString(icalcomponent_get_description(k1)).startsWith("Ménage et repassage à domicile"));
        QCOMPARE(propriete(evenements["k4@velora-sap"], ICAL_RRULE_PROPERTY),
                 "RRULE:FREQ=WEEKLY;COUNT=2;BYDAY=MO");
        // Jusqu'au 05/03 in Paris: the end of that day, in UTC.
        QCOMPARE(propriete(evenements["k6@velora-sap"], ICAL_RRULE_PROPERTY),
                 "RRULE:FREQ=DAILY;UNTIL=20300305T225959Z");
        QCOMPARE(propriete(evenements["k3@velora-sap"], ICAL_RRULE_PROPERTY), "");

        // Each event expanded by libical (its rule from its start, its exclusions taken off).
        const QDateTime de(QDate(2030, 1, 7), QTime(0, 0));
        const QDateTime a(QDate(2030, 1, 28), QTime(0, 0));
        QStringList lues;
        for (auto it = evenements.cbegin(); it != evenements.cend(); ++it) {
            icalcomponent *ev = it.value();
            const icaltimetype debut = icalcomponent_get_dtstart(ev);
            // The duration in seconds; K5's 23:00–01:00 gives 7200.
            const int duree = icaldurationtype_as_int(icalcomponent_get_duration(ev));
            QList<icaltimetype> exclues;
            for (icalproperty *p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY))
                exclues << icalproperty_get_exdate(p);
            // An event without a rule has only its own start.
            QList<icaltimetype> departs{debut};
            if (icalproperty *p = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY)) {
                departs.clear();
                icalrecur_iterator *iter = icalrecur_iterator_new(icalproperty_get_rrule(p), debut);
                // K1 and K2 have no end, so the expansion stops at 2031 or when the iterator
                // returns a null time.
                for (icaltimetype t = icalrecur_iterator_next(iter);
                     !icaltime_is_null_time(t) && t.year < 2031; t = icalrecur_iterator_next(iter))
                    departs << t;
                icalrecur_iterator_free(iter);
            }
            for (const icaltimetype &t : departs) {
                if (std::any_of(exclues.begin(), exclues.end(),
                                [&](const icaltimetype &x) { return icaltime_compare(x, t) == 0; }))
                    continue;
                // Reads the occurrence's wall-clock fields as they are, in Paris time, with no
                // zone conversion.
                const QDateTime d(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
                const QDateTime fin = d.addSecs(duree);
                // An occurrence is kept if it overlaps the window. K5 starts 06/01 at 23:00 and
                // ends 07/01 at 01:00, which is after de, so it is kept.
                if (d < a && fin > de)
                    lues << d.toString("dd/MM/yyyy") + "\t" + d.toString("HH:mm") + "\t" +
                                fin.toString("HH:mm") + "\t" + it.key().section('@', 0, 0).toUpper();
            }
        }
        // Sorted because the UID order differs from the list's date order.
        lues.sort();
        const Run liste = run({"list", "--from", "07/01/2030", "--to", "27/01/2030"});
        QStringList attendues;
        // Drops the header and keeps the DATE through KEY_FIELD columns, the same fields the lines
        // built from libical carry.
        for (const QString &l : liste.out.mid(1))
            attendues << l.section('\t', 0, 3);
        attendues.sort();
        QCOMPARE(lues, attendues);
    }

    void exportIcsFiltre_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QStringList>("uids");
        // A worker's file carries the worker code in its name and holds only that worker's
        // appointments, K1 and K3.
        QTest::newRow("one worker") << QStringList{"export", "--ics", "--worker", "IN00002"} << 0
                                    << "Planning-IN00002.ics"
                                    << QStringList{"k1@velora-sap", "k3@velora-sap"};
        // Only series with an occurrence in March are exported: K1, K2 and K6. K3 and K5 are
        // January one-offs, and K4 ended in January.
        QTest::newRow("the series met in March")
            << QStringList{"export", "--ics", "--from", "2030-03-01", "--to", "31/03/2030"} << 0
            << "Planning.ics" << QStringList{"k1@velora-sap", "k2@velora-sap", "k6@velora-sap"};
        // Both filters together: K3 belongs to IN00002 but falls in January, so only K1 remains.
        QTest::newRow("a worker's month") << QStringList{"export", "--ics",      "--worker", "IN00002",
                                                         "--from", "01/03/2030", "--to",     "31/03/2030"}
                                          << 0 << "Planning-IN00002.ics" << QStringList{"k1@velora-sap"};
        QTest::newRow("unknown worker")
            << QStringList{"export", "--ics", "--worker", "IN99999"} << 1 << "" << QStringList();
        QTest::newRow("from without to")
            << QStringList{"export", "--ics", "--from", "01/03/2030"} << 2 << "" << QStringList();
        QTest::newRow("period backwards")
            << QStringList{"export", "--ics", "--from", "02/03/2030", "--to", "01/03/2030"} << 2 << ""
            << QStringList();
        // --week applies only to the PDF and is refused together with --ics.
        QTest::newRow("week with ics")
            << QStringList{"export", "--ics", "--week", "01/03/2030"} << 2 << "" << QStringList();
        QTest::newRow("worker without ics")
            << QStringList{"export", "--worker", "IN00002"} << 2 << "" << QStringList();
        QTest::newRow("worker without code")
            << QStringList{"export", "--ics", "--worker"} << 2 << "" << QStringList();
    }
    // Each row gets a fresh folder, so an empty folder after a refusal shows no file was written.
    void exportIcsFiltre()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, fichier);
        QFETCH(QStringList, uids);
        QTemporaryDir dossier;
        const Run r = run(args, dossier.path());
        QTEST(r.code, "code");
        if (fichier.isEmpty()) {
            QCOMPARE(QDir(dossier.path()).entryList(QDir::Files), QStringList());
            if (r.code == 1)
                QVERIFY2(r.out.value(0).startsWith("ERREUR: L'intervenant IN99999 n'existe pas"),
                         qPrintable(r.out.join('\n')));
            return;
        }
        const QString chemin = QDir(dossier.path()).filePath(fichier);
        QCOMPARE(r.out, QStringList{"ICS: " + QDir::toNativeSeparators(chemin)});
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const std::unique_ptr<icalcomponent, void (*)(icalcomponent *)> cal(
            icalparser_parse_string(f.readAll().constData()), icalcomponent_free);
        QVERIFY(cal);
        QStringList lus;
        for (icalcomponent *ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT); ev;
             ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT))
            lus << QString(icalcomponent_get_uid(ev));
        lus.sort();
        QCOMPARE(lus, uids);
    }

    // 09/01/2030 is a Wednesday, so the exported week runs from Monday 07/01 to Sunday 13/01.
    void exportPdf()
    {
        const Run r = run({"export", "--week", "09/01/2030"});
        QCOMPARE(r.code, 0);
        const QString chemin = QDir(m_dir.path()).filePath("Planning.pdf");
        QCOMPARE(r.out, QStringList{"PDF: " + QDir::toNativeSeparators(chemin)});
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        // The PDF text is read with poppler's pdftotext, which must be installed.
        QVERIFY2(!pdftotext.isEmpty(), "poppler-utils missing: run scripts/setup-deps");
        QProcess texte;
        texte.start(pdftotext, {chemin, "-"});
        QVERIFY(texte.waitForFinished(60000));
        const QString lu = QString::fromUtf8(texte.readAllStandardOutput());
        QVERIFY2(lu.contains("RDV K1") && lu.contains("Du 07/01/2030 au 13/01/2030"), qPrintable(lu));
        // The week's two repeated items (K4 on Monday, K1 on Thursday) carry the recurrence mark.
        QProcess images;
        // Counts lines whose third column is "image" in pdfimages' listing: one per embedded
        // image, expected to be the two recurrence marks.
        images.start(QStandardPaths::findExecutable("pdfimages"), {"-list", chemin});
        QVERIFY(images.waitForFinished(60000));
        const QStringList lignes = QString::fromUtf8(images.readAllStandardOutput()).split('\n');
        const auto marques = std::count_if(lignes.begin(), lignes.end(), [](const QString &l) {
            return l.simplified().section(' ', 2, 2) == "image";
        });
        QVERIFY2(marques == 2, qPrintable(lignes.join('\n')));

        // Exporting to a folder that does not exist fails with exit 1 and an ERREUR line.
        const Run absent = run({"export"}, QDir(m_dir.path()).filePath("absent"));
        QCOMPARE(absent.code, 1);
        QVERIFY(absent.out.value(0).startsWith("ERREUR: Le dossier "));
    }
};

// Sets the time zone before QTest runs, so the test process and the child, which inherits the
// environment, both use Paris time.
int main(int argc, char **argv)
{
    // The program and the calendar file agree on Paris time.
    qputenv("TZ", "Europe/Paris");
    // Makes this process's C time functions use the new TZ value.
    tzset();
    QCoreApplication app(argc, argv);
    TestCliPlanning t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_CliPlanning.moc"
