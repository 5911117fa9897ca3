// The follow-up that runs by itself on a copy of the demo database: the period a run since the last
// one covers, the status changes counted since the user's last look, their summary, and what the
// settings keep of each database.
#include "data/AppSettings.h"
#include "db/Database.h"
#include "invoices/SuiviAutomatique.h"
#include "support/DemoDatabase.h"

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {

// A fixed "today" is passed to the period function, so the expected dates do not depend on the day
// the test runs.
const QDate kAujourdhui(2024, 3, 31);
// The user's last look: later than the 2020 send dates set by etatDeBase, and an hour before the
// sends that changements sets after it.
const QDateTime kMarque(QDate(2024, 3, 20), QTime(9, 0));

} // namespace

// Runs the automatic follow-up functions against a copy of the demo database, resetting the shared
// requests before each row and then setting only the statuses and dates the row needs.
class TestSuiviAutomatique : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Opened once on the demo copy and changed by every row, which is why each row starts with
    // etatDeBase.
    std::unique_ptr<db::Database> m_db;
    // Identifiers are trimmed when read, so poser and the restore in periode match them exactly.
    QStringList m_ids; // three sent requests of the demo, in a fixed order

    // Every sent request paid, for an invoice long ago, sent before the mark; then the cases' changes.
    void etatDeBase()
    {
        // Resets all sent requests to status 70, paid, with old dates, so no change made by an
        // earlier row leaks into the next.
        m_db->execute(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 70, DATEFACTURE = '2020-01-15', "
                      u"DATE_ENVOI_DEMANDE = '2020-01-20 10:00:00' WHERE STATUTDEMANDE >= 10"_s);
    }
    // rang indexes m_ids. An invalid date or time is sent as NULL, so COALESCE keeps the stored
    // value; the invoice date is stored at midnight.
    void poser(int rang, int statut, const QDate &facture = {}, const QDateTime &envoi = {})
    {
        m_db->execute(
            u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = :S, "
            u"DATEFACTURE = COALESCE(:F, DATEFACTURE), "
            u"DATE_ENVOI_DEMANDE = COALESCE(:E, DATE_ENVOI_DEMANDE) WHERE IDDEMANDEPAIEMENT = :ID"_s,
            {{u"S"_s, statut},
             {u"F"_s, facture.isValid() ? QVariant(QDateTime(facture, QTime(0, 0))) : QVariant()},
             {u"E"_s, envoi.isValid() ? QVariant(envoi) : QVariant()},
             {u"ID"_s, m_ids.at(rang)}});
    }

private slots:
    void initTestCase()
    {
        // Copies the demo database into the temporary directory and opens that copy.
        m_db = db::Database::open(test::demoDatabase(m_dir));
        // Only requests at status 10 or above are taken, in identifier order, so indices 0 to 2
        // always name the same three requests.
        for (const db::Row &r : m_db->select(u"SELECT IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE "
                                             u"STATUTDEMANDE >= 10 ORDER BY IDDEMANDEPAIEMENT"_s))
            m_ids << r.text(u"IDDEMANDEPAIEMENT"_s).trimmed();
        // Every row uses indices 0, 1 and 2.
        QVERIFY(m_ids.size() >= 3);
        // The counts are written as the program shows them.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    // An invalid dernierFin is passed as no previous run. The expected fin is always kAujourdhui,
    // checked in periode.
    void periode_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QDate>("dernierFin"); // invalid: never run
        QTest::addColumn<QDate>("debut");
        // With no previous run, the start is one month before 2024-03-31; QDate clamps the day,
        // which gives 2024-02-29.
        QTest::newRow("first run, all settled: a month back") << u""_s << QDate() << QDate(2024, 2, 29);
        QTest::newRow("last end, all settled") << u""_s << QDate(2024, 3, 25) << QDate(2024, 3, 25);
        // Requests waiting at status 20 (invoice 2023-06-10) and 60 (invoice 2023-09-01) pull the
        // start back to the earlier invoice date.
        QTest::newRow("an old request still waiting pulls back")
            << u"attente"_s << QDate(2024, 3, 25) << QDate(2023, 6, 10);
        QTest::newRow("first run and an old request waiting")
            << u"attente"_s << QDate() << QDate(2023, 6, 10);
        // Status 10 with an invoice on 2024-03-28 is later than the last end, 2024-03-01, so the
        // start stays at the last end.
        QTest::newRow("a waiting request later than the last end")
            << u"recente"_s << QDate(2024, 3, 1) << QDate(2024, 3, 1);
        // Statuses 40, 111 and 112 with invoices in 2021 leave the start at the last end.
        QTest::newRow("refused, paid, cancelled never pull back")
            << u"finals"_s << QDate(2024, 3, 25) << QDate(2024, 3, 25);
        // Request 2 is set waiting with a 2021 invoice, then its identifier is blanked; the start
        // must not move.
        QTest::newRow("a request without URSSAF's identifier is not followed")
            << u"sansid"_s << QDate(2024, 3, 25) << QDate(2024, 3, 25);
        // A stored end later than today is brought back to today.
        QTest::newRow("a stored end after today") << u""_s << QDate(2024, 4, 15) << kAujourdhui;
    }

    void periode()
    {
        QFETCH(QString, cas);
        QFETCH(QDate, dernierFin);
        QFETCH(QDate, debut);
        etatDeBase();
        if (cas == u"attente"_s) {
            poser(0, 20, QDate(2023, 6, 10));
            poser(1, 60, QDate(2023, 9, 1));
        } else if (cas == u"recente"_s) {
            poser(0, 10, QDate(2024, 3, 28));
        } else if (cas == u"finals"_s) {
            poser(0, 40, QDate(2021, 1, 1));
            poser(1, 111, QDate(2021, 1, 1));
            poser(2, 112, QDate(2021, 1, 1));
        } else if (cas == u"sansid"_s) {
            poser(2, 20, QDate(2021, 1, 1));
            // Blanks the identifier of request 2, which is now at status 20.
            m_db->execute(
                u"UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = '  ' WHERE IDDEMANDEPAIEMENT = :ID"_s,
                {{u"ID"_s, m_ids.at(2)}});
        }
        const PeriodeSuivi p = periodeDepuisDernierSuivi(
            *m_db, dernierFin.isValid() ? std::optional<QDate>(dernierFin) : std::nullopt, kAujourdhui);
        // The identifier is restored before the comparisons; a failing QCOMPARE returns at once
        // and would otherwise leave it blank for later rows.
        if (cas == u"sansid"_s)
            m_db->execute(
                u"UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = :ID WHERE IDDEMANDEPAIEMENT = '  ' "
                u"AND STATUTDEMANDE = 20"_s,
                {{u"ID"_s, m_ids.at(2)}});
        QCOMPARE(p.debut, debut);
        QCOMPARE(p.fin, kAujourdhui);
    }

    // avant is set before the mark is taken, apres after it; the expected text is the French
    // summary.
    void changements_data()
    {
        QTest::addColumn<QList<int>>("avant");       // the statuses of the three requests at the look
        QTest::addColumn<QList<int>>("apres");       // then
        QTest::addColumn<QList<bool>>("envoiApres"); // sent after the look
        QTest::addColumn<QString>("resume");
        QTest::newRow("nothing moved")
            << QList<int>{20, 30, 70} << QList<int>{20, 30, 70} << QList<bool>{false, false, false} << u""_s;
        // 20→40 and 30→70, 50→70 give one refusal at 40 and two payments at 70.
        QTest::newRow("paid and refused") << QList<int>{20, 30, 50} << QList<int>{40, 70, 70}
                                          << QList<bool>{false, false, false} << u"2 payées, 1 refusée"_s;
        QTest::newRow("one step forward")
            << QList<int>{10, 20, 70} << QList<int>{20, 30, 70} << QList<bool>{false, false, false}
            << u"1 validée, 1 en attente de validation"_s;
        // Statuses 110, 111 and 112 are summed into one "annulées" count.
        QTest::newRow("the cancellations count together")
            << QList<int>{60, 20, 10} << QList<int>{111, 110, 112} << QList<bool>{false, false, false}
            << u"3 annulées"_s;
        // Sent after the look: accepted at 10 is no change; moved on since, it is.
        QTest::newRow("sent since the look") << QList<int>{1, 1, 70} << QList<int>{10, 30, 70}
                                             << QList<bool>{true, true, false} << u"1 validée"_s;
        // Requests already at final statuses before the look, and unchanged since, produce no
        // summary.
        QTest::newRow("settled before the look stays quiet")
            << QList<int>{70, 40, 110} << QList<int>{70, 40, 110} << QList<bool>{false, false, false}
            << u""_s;
    }

    void changements()
    {
        QFETCH(QList<int>, avant);
        QFETCH(QList<int>, apres);
        QFETCH(QList<bool>, envoiApres);
        QFETCH(QString, resume);
        etatDeBase();
        // A request not sent yet at the look is below 10: the look does not see it.
        for (int i = 0; i < 3; ++i)
            poser(i, avant[i]);
        // The mark goes through the settings, as between two starts of the program.
        QSettings qs(m_dir.filePath(u"marque.ini"_s), QSettings::IniFormat);
        // Clears the mark a previous row left in the same file.
        qs.clear();
        // An empty process environment is passed, so the settings come only from the ini file.
        AppSettings settings(qs, QProcessEnvironment());
        const QString base = m_dir.filePath(u"demo.fdb"_s);
        // Takes the mark from the database's state as of kMarque and stores it under this
        // database's path.
        memoriserMarque(settings, base, prendreMarque(*m_db, kMarque));
        for (int i = 0; i < 3; ++i)
            poser(i, apres[i], {}, envoiApres[i] ? kMarque.addSecs(3600) : QDateTime());
        const auto marque = marqueConsultation(settings, base);
        QVERIFY(marque);
        // Reads the mark back from the settings, counts the changes per status since it, and
        // formats the summary.
        QCOMPARE(resumeChangements(changementsDepuis(*m_db, *marque)), resume);
        // A new look clears the count.
        memoriserMarque(settings, base, prendreMarque(*m_db, kMarque.addDays(1)));
        // A mark a day later sees the same statuses, so nothing has changed and the summary is
        // empty.
        QCOMPARE(resumeChangements(changementsDepuis(*m_db, *marqueConsultation(settings, base))), QString());
    }

    void resume_data()
    {
        QTest::addColumn<QList<int>>("statuts");
        QTest::addColumn<QList<int>>("nombres");
        QTest::addColumn<QString>("texte");
        QTest::newRow("none") << QList<int>{} << QList<int>{} << u""_s;
        // The input is ordered 10, 30, 40, 70, but the output puts 70 first, then 40, 30 and 10,
        // so the order does not follow the status codes.
        QTest::newRow("order of importance") << QList<int>{10, 30, 40, 70} << QList<int>{1, 2, 1, 3}
                                             << u"3 payées, 1 refusée, 2 validées, 1 intégrée"_s;
        // Uses the French locale set in initTestCase, so 1200 is written with a group separator.
        QTest::newRow("thousands grouped") << QList<int>{70} << QList<int>{1200} << u"1 200 payées"_s;
        // Status 999 has no name of its own and falls into "autres changements", plural for 2.
        QTest::newRow("a code URSSAF adds one day")
            << QList<int>{70, 999} << QList<int>{1, 2} << u"1 payée, 2 autres changements"_s;
    }

    void resume()
    {
        QFETCH(QList<int>, statuts);
        QFETCH(QList<int>, nombres);
        QFETCH(QString, texte);
        std::map<int, int> changements;
        // A std::map keyed by status, as changementsDepuis's result is passed to resumeChangements
        // in changements.
        for (qsizetype i = 0; i < statuts.size(); ++i)
            changements[statuts[i]] = nombres[i];
        // French grouping may use a narrow no-break space or a no-break space; both become plain
        // spaces so the expected text can use either.
        QCOMPARE(resumeChangements(changements).replace(QChar(0x202f), u' ').replace(QChar(0xa0), u' '),
                 texte);
    }

    // The follow-up's memory belongs to one database: another never sees it, the same file reached
    // through another path does.
    void memoireParBase()
    {
        // Its own ini file, so the marks written by changements do not interfere.
        QSettings qs(m_dir.filePath(u"bases.ini"_s), QSettings::IniFormat);
        AppSettings settings(qs, QProcessEnvironment());
        const QString base = m_dir.filePath(u"demo.fdb"_s);
        // Nothing has been stored for this database yet.
        QVERIFY(!dernierSuiviCouvert(settings, base));
        // Stores a period; only its end, 2024-03-10, is read back.
        memoriserSuiviCouvert(settings, base, {QDate(2024, 2, 1), QDate(2024, 3, 10)});
        QCOMPARE(dernierSuiviCouvert(settings, base), std::optional<QDate>(QDate(2024, 3, 10)));
        // The same file reached through "/./" finds the same entry, so the path is normalised
        // before use.
        QCOMPARE(dernierSuiviCouvert(settings, m_dir.path() + u"/./demo.fdb"_s),
                 std::optional<QDate>(QDate(2024, 3, 10)));
        QVERIFY(!dernierSuiviCouvert(settings, m_dir.filePath(u"autre.fdb"_s)));
        // The same path behind a server and port prefix is treated as another database.
        QVERIFY(!dernierSuiviCouvert(settings, u"serveur/3050:"_s + base));
    }
};

QTEST_GUILESS_MAIN(TestSuiviAutomatique)
#include "tst_SuiviAutomatique.moc"
