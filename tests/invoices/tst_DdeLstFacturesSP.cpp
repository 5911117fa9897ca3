// The invoices a payment request may take, the period they are looked for in, and "VERIFIER".
#include "base/Clock.h"
#include "base/UStdDate.h"
#include "data/ScriptRunner.h"
#include "db/Database.h"
#include "invoices/FacturesFixture.h"
#include "invoices/MDdeLstFacturesSP.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::test;

namespace {

// This port records the paths of logs it is asked to show, instead of opening a viewer.
class PortJournal : public ScriptedPort
{
public:
    QStringList vus; // logs opened in the viewer
    void showLog(const QString &, const QString &path) override { vus << path; }
};

const QDateTime midi(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

} // namespace

// m_db is the shared database used by the eligibility and repeated-check tests. The clock's date
// and time name the log files and stamp their headers.
class TestDdeLstFacturesSP : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_db;
    FixedClock m_clock{QDateTime(QDate(2024, 6, 14), QTime(9, 5, 7))};

    // The logs go under m_dir/logs, and the address given is the one the verification report
    // quotes.
    ContexteFactures contexte(UserInterfacePort &ui)
    {
        return {*m_db, ui, m_clock, m_dir.filePath("logs"), "aide@exemple.fr"};
    }

private slots:
    void initTestCase()
    {
        m_db = db::Database::open(demoDatabase(m_dir));
        db::Database &db = *m_db;
        // Each call adds a type FA invoice with one personal-service MENAGE line of quantity 2.
        // The fold expression applies the given tweaks in order before the insert. The dates
        // straddle both ends of 2024 to the minute.
        const auto facture = [&](const QString &num, const QDateTime &date, auto &&...reglages) {
            FactureTest f{num, date};
            (reglages(f), ...);
            ajouterFacture(db, f);
            ajouterLigne(db, num, {1, "MENAGE", 2});
        };
        const QDateTime juin = QDateTime(QDate(2024, 6, 1), QTime(0, 0));
        facture("E-OUVERTE", juin);
        facture("E-REGLEE", juin, [](FactureTest &f) { f.reglee = "T"; });
        facture("E-ANNULEE", juin, [](FactureTest &f) { f.annulee = "T"; });
        facture("E-AVOIR", juin, [](FactureTest &f) { f.type = "AV"; });
        facture("E-AUTRE", juin, [](FactureTest &f) { f.cli = "CLX0002"; });
        facture("E-DEBUT", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        facture("E-FIN", QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
        facture("E-FIN-SOIR", QDateTime(QDate(2024, 12, 31), QTime(18, 30)));
        facture("E-AVANT", QDateTime(QDate(2023, 12, 31), QTime(23, 59)));
        facture("E-APRES", QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        facture("E-REJETEE", juin);
        facture("E-CREEE", juin);
        // Lines of another kind only, then one personal-service line among others.
        ajouterFacture(db, {"E-SANS-SP", juin});
        ajouterLigne(db, "E-SANS-SP", {1, "FOURNITURES", 1, "F"});
        ajouterLigne(db, "E-SANS-SP", {2, "FOURNITURES", 1, "F"});
        ajouterFacture(db, {"E-UNE-SP", juin});
        ajouterLigne(db, "E-UNE-SP", {1, "FOURNITURES", 1, "F"});
        ajouterLigne(db, "E-UNE-SP", {2, "MENAGE", 1, "T"});
        // Any request naming the invoice keeps it out, whatever became of that request.
        for (const auto &[num, statut] : {std::pair{"E-REJETEE", 2}, std::pair{"E-CREEE", 1}})
            db.execute("INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
                       "DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
                       "MNTFACTURETTC, MNTFACTUREHT, STATUTDEMANDE) VALUES ((SELECT COALESCE(MAX(ID), 0) + 1 "
                       "FROM SAP_DDE_PAIEMENT), 1, 'T', 'C', 'CLX0001', '1980-01-01', :N, '2024-06-01', "
                       "'2024-05-01', '2024-05-31', 20, 20, :S)",
                       {{"N", num}, {"S", statut}});
    }

    void eligible_data()
    {
        QTest::addColumn<QString>("num");
        QTest::addColumn<bool>("listee");
        QTest::newRow("open invoice") << "E-OUVERTE" << true;
        QTest::newRow("settled") << "E-REGLEE" << false;
        QTest::newRow("cancelled") << "E-ANNULEE" << false;
        QTest::newRow("credit note") << "E-AVOIR" << false;
        QTest::newRow("another client's") << "E-AUTRE" << false;
        QTest::newRow("no personal-service line") << "E-SANS-SP" << false;
        QTest::newRow("one personal-service line among others") << "E-UNE-SP" << true;
        QTest::newRow("in a rejected request") << "E-REJETEE" << false;
        QTest::newRow("in a request being built") << "E-CREEE" << false;
        QTest::newRow("on the first day") << "E-DEBUT" << true;
        QTest::newRow("on the last day") << "E-FIN" << true;
        QTest::newRow("during the last day") << "E-FIN-SOIR" << true;
        QTest::newRow("the evening before") << "E-AVANT" << false;
        QTest::newRow("the day after") << "E-APRES" << false;
    }

    // The year 2024 is searched. E-FIN-SOIR at 18:30 on 31 December is expected in, so the end
    // date counts the whole day. E-AVANT at 23:59 the day before the start is expected out. The
    // list must come back in descending DF_NUM order as string comparison sees it.
    void eligible()
    {
        QFETCH(QString, num);
        QFETCH(bool, listee);
        QStringList nums;
        for (const FactureEligible &f :
             FacturesEligibles(*m_db, "CLX0001", QDate(2024, 1, 1), QDate(2024, 12, 31)))
            nums << f.DF_NUM;
        QCOMPARE(nums.contains(num), listee);
        // By number, descending.
        QStringList tries = nums;
        std::sort(tries.begin(), tries.end(), std::greater<>());
        QCOMPARE(nums, tries);
    }

    // An empty panne means no procedure is broken.
    void ouverture_data()
    {
        QTest::addColumn<QString>("panne"); // the procedure made to fail
        QTest::addColumn<bool>("ouverte");
        QTest::newRow("both procedures run") << "" << true;
        QTest::newRow("amounts left as stored") << "MAJ_MONTANT" << true;
        QTest::newRow("interventions not brought up to date") << "MAJ_INTERVENTIONS" << false;
    }

    // Each row gets its own database. The invoice line is quantity 2 at 30, a gross 60, against
    // the fixture's stored amount of 100. Its intervention has CLI_CODE cleared, so the reopening
    // has something to restore.
    void ouverture()
    {
        QFETCH(QString, panne);
        QFETCH(bool, ouverte);
        QTemporaryDir dir;
        auto db = db::Database::open(demoDatabase(dir));
        ajouterFacture(*db, {"E-OUVERTE", QDateTime(QDate(2024, 3, 1), QTime(0, 0))});
        ajouterFacture(*db, {"E-2023", QDateTime(QDate(2023, 12, 31), QTime(0, 0))});
        for (const QString num : {"E-OUVERTE", "E-2023"})
            ajouterLigne(*db, num, {1, "MENAGE", 2, "T", 30});
        ajouterIntervention(*db, "E-OUVERTE", 1, "MENAGE", 2, midi(2024, 2, 20));
        db->execute("UPDATE INTERVENTIONS SET CLI_CODE = NULL WHERE DF_NUM = 'E-OUVERTE'");
        // The procedure is replaced by one that divides by zero. SET TERM lets the body's
        // semicolons pass through the script runner.
        if (!panne.isEmpty())
            velora::runScript(*db, "SET TERM ^ ;\nCREATE OR ALTER PROCEDURE " + panne +
                                       " AS DECLARE X INTEGER; BEGIN X = 1 / 0; END^\nSET TERM ; ^");

        ScriptedPort port;
        TMdDdeLstFacturesSP md({*db, port, m_clock, dir.filePath("logs"), "aide@exemple.fr"}, "CLX0001");
        // A failing MAJ_INTERVENTIONS makes ouvrir throw DbError, and the wait indicator must
        // already be closed again.
        if (!ouverte) {
            QVERIFY_THROWS_EXCEPTION(db::DbError, md.ouvrir());
            QCOMPARE(port.waitDepth, 0);
            return;
        }
        // With no arguments the period is the year of the clock's today, 2024, so E-2023 is left
        // out. The amount is 60 recomputed from the line, or 100 when MAJ_MONTANT fails. The
        // cleared CLI_CODE comes back as the invoice's client.
        md.ouvrir();
        QCOMPARE(port.waits, QStringList{TexteChargementDonnees.toString()});
        QCOMPARE(port.waitDepth, 0);
        QCOMPARE(md.periode().debut, QDate(2024, 1, 1));
        QCOMPARE(md.periode().fin, QDate(2024, 12, 31));
        QCOMPARE(md.QrSelect().size(), size_t(1));
        QCOMPARE(md.QrSelect().front().DF_NUM, "E-OUVERTE");
        QCOMPARE(md.QrSelect().front().DF_MONTANT, panne.isEmpty() ? 60.0 : 100.0);
        QCOMPARE(
            db->selectOne("SELECT CLI_CODE FROM INTERVENTIONS WHERE DF_NUM = 'E-OUVERTE'")->text("CLI_CODE"),
            "CLX0001");

        // Searching December 2023 replaces the list with that period's only invoice.
        md.rechercher({QDate(2023, 12, 1), QDate(2023, 12, 31)});
        QCOMPARE(md.QrSelect().size(), size_t(1));
        QCOMPARE(md.QrSelect().front().DF_NUM, "E-2023");
    }

    void periode_data()
    {
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<QString>("message"); // "erreur: …" or "balloon: …"; empty when accepted
        QTest::addColumn<int>("focus");
        QTest::addColumn<QDate>("du");
        QTest::addColumn<QDate>("au");

        // Start and end values that are empty or blank count as missing, and produce an error.
        // Values that cannot be read as dates produce a balloon on the named field. An invalid du
        // date means no period is returned.
        const QString incorrecte = ": " + TexteDateSaisieIncorrecte.toString();
        const QDate none;
        QTest::newRow("no start") << ""
                                  << "31/12/2024"
                                  << "erreur: " + TexteDateDebutObligatoire.toString()
                                  << int(PeriodeControlee::DateDebut) << none << none;
        QTest::newRow("blank start, no end") << "  "
                                             << ""
                                             << "erreur: " + TexteDateDebutObligatoire.toString()
                                             << int(PeriodeControlee::DateDebut) << none << none;
        QTest::newRow("no end") << "01/01/2024"
                                << " "
                                << "erreur: " + TexteDateFinObligatoire.toString()
                                << int(PeriodeControlee::DateFin) << none << none;
        // When the end comes before the start, the focus goes back to the start field.
        QTest::newRow("end before start") << "02/01/2024"
                                          << "01/01/2024"
                                          << "erreur: " + TexteDateFinAnterieure.toString()
                                          << int(PeriodeControlee::DateDebut) << none << none;
        QTest::newRow("one day") << "01/01/2024"
                                 << "01/01/2024"
                                 << "" << int(PeriodeControlee::Aucun) << QDate(2024, 1, 1)
                                 << QDate(2024, 1, 1);
        // "1/2" takes the year of the clock's today, giving 1 February 2024. "29/2/24" reads as 29
        // February 2024, valid because 2024 is a leap year.
        QTest::newRow("short forms") << "1/2"
                                     << "29/2/24"
                                     << "" << int(PeriodeControlee::Aucun) << QDate(2024, 2, 1)
                                     << QDate(2024, 2, 29);
        QTest::newRow("wrong start") << "32/01/2024"
                                     << "01/02/2024"
                                     << "balloon: EdDateDebut" + incorrecte
                                     << int(PeriodeControlee::DateDebut) << none << none;
        QTest::newRow("wrong end") << "01/01/2024"
                                   << "30/02/2024"
                                   << "balloon: EdDateFin" + incorrecte << int(PeriodeControlee::DateFin)
                                   << none << none;
    }

    // Each shown message is flattened to "kind: text" so it compares with the message column.
    void periode()
    {
        QFETCH(QString, debut);
        QFETCH(QString, fin);
        QFETCH(QString, message);
        QFETCH(int, focus);
        QFETCH(QDate, du);
        QFETCH(QDate, au);
        ScriptedPort port;
        const PeriodeControlee r = ControlePeriode(port, debut, fin, m_clock.today());
        QStringList vus;
        for (const Shown &s : port.shown)
            vus << s.kind + ": " + s.text;
        QCOMPARE(vus, message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(int(r.focus), focus);
        QCOMPARE(r.periode.has_value(), du.isValid());
        if (r.periode) {
            QCOMPARE(r.periode->debut, du);
            QCOMPARE(r.periode->fin, au);
        }
    }

    // corps ends with the summary line, so the error count is one less than its size. visualiser
    // is the answer given to the question about opening the log.
    void verifier_data()
    {
        QTest::addColumn<QString>("num");
        QTest::addColumn<QStringList>("corps"); // the lines after the header
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("visualiser");

        const QString appel = "en cas de besoin, contactez le support Velora à l'adresse aide@exemple.fr";
        const QString question = "question: Contrôle terminé avec des erreurs";
        QTest::newRow("no error") << "V-0" << QStringList{"Aucune erreur détectée pour la facture N° V-0"}
                                  << QStringList{"info: Aucune erreur détectée pour la facture N° V-0"}
                                  << false;
        QTest::newRow("one error")
            << "V-1"
            << QStringList{"Facture N° V-1 - Ligne N° : 2 - Prestation : JARDIN La quantité indiquée sur la "
                           "ligne "
                           "de facture est de : 1 234,50 alors que la somme totale des interventions "
                           "déclarée "
                           "pour cette ligne de facture est de 1 000,00",
                           "1 erreur détectée, veuillez la corriger dans l'application de gestion ; " + appel}
            << QStringList{question} << true;
        QTest::newRow("two errors") << "V-2"
                                    << QStringList{"Facture N° V-2 - Ligne N° : 1 - Prestation : MENAGE La "
                                                   "quantité indiquée sur la ligne "
                                                   "de facture est de : 3,00 alors que la somme totale des "
                                                   "interventions déclarée pour "
                                                   "cette ligne de facture est de 0,00",
                                                   "Facture N° V-2 - Ligne N° : 3 - Prestation : INFO La "
                                                   "quantité indiquée sur la ligne "
                                                   "de facture est de : 2,00 alors que la somme totale des "
                                                   "interventions déclarée pour "
                                                   "cette ligne de facture est de 1,50",
                                                   "2 erreurs ont été détectées, veuillez les corriger dans "
                                                   "l'application de gestion ; " +
                                                       appel}
                                    << QStringList{question} << false;
    }

    void verifier()
    {
        QFETCH(QString, num);
        QFETCH(QStringList, corps);
        QFETCH(QStringList, messages);
        QFETCH(bool, visualiser);

        QTemporaryDir dir;
        auto db = db::Database::open(demoDatabase(dir));
        const QDateTime jour = midi(2024, 5, 31);
        ajouterFacture(*db, {num, jour});
        // In V-0, MENAGE 0.3 must match 0.1 + 0.2 and JARDIN 2 must match 2, so no error is
        // reported.
        if (num == "V-0") {
            // 0.1 + 0.2 is not 0.3 in binary, yet it is what was typed.
            ajouterLigne(*db, num, {1, "MENAGE", 0.3});
            ajouterLigne(*db, num, {2, "FOURNITURES", 5, "F"}); // not a personal service: not checked
            ajouterLigne(*db, num, {3, "JARDIN", 2});
            ajouterIntervention(*db, num, 1, "MENAGE", 0.1, midi(2024, 5, 2));
            ajouterIntervention(*db, num, 1, "MENAGE", 0.2, midi(2024, 5, 3));
            ajouterIntervention(*db, num, 3, "JARDIN", 2, midi(2024, 5, 3));
        } else if (num == "V-1") {
            ajouterLigne(*db, num, {1, "MENAGE", 0}); // nothing invoiced, nothing declared
            ajouterLigne(*db, num, {2, "JARDIN", 1234.5});
            ajouterIntervention(*db, num, 2, "JARDIN", 1000, midi(2024, 5, 3));
        } else {
            ajouterLigne(*db, num, {1, "MENAGE", 3});
            ajouterLigne(*db, num, {2, "JARDIN", 1});
            ajouterLigne(*db, num, {3, "INFO", 2});
            ajouterIntervention(*db, num, 2, "JARDIN", 1, midi(2024, 5, 3));
            ajouterIntervention(*db, num, 3, "INFO", 1, midi(2024, 5, 3));
            ajouterIntervention(*db, num, 3, "INFO", 0.5, midi(2024, 5, 4));
            // Same line number and invoice, another service: not this line's.
            ajouterIntervention(*db, num, 3, "MENAGE", 0.5, midi(2024, 5, 4));
        }

        PortJournal port;
        port.answers << visualiser;
        TMdDdeLstFacturesSP md({*db, port, m_clock, dir.filePath("logs"), "aide@exemple.fr"}, "CLX0001");
        // The log file name comes from the clock's 14/06/2024 09:05:07. The header is 75 dashes,
        // the stamp and title with two trailing spaces, then 75 dashes again.
        const ResultatVerification r = md.Verifier(num);
        QCOMPARE(r.erreurs, int(corps.size()) - 1);
        QCOMPARE(r.log, dir.filePath("logs/log_erreurs_SP-20240614-0905 7.log"));
        const QString tirets(75, '-');
        QCOMPARE(
            lignesLog(r.log),
            QStringList({tirets, "14/06/2024 09:05:07 FICHIERS DES ERREURS SUR LES SERVICES A LA PERSONNE  ",
                         tirets}) +
                corps);
        QStringList vus;
        for (const Shown &s : port.shown)
            vus << s.kind + ": " + s.text;
        QCOMPARE(vus, messages);
        // Every check passes its log to the port. Only a "yes" answer asks for the log to be
        // shown.
        QCOMPARE(port.logs, QStringList{r.log});
        QCOMPARE(port.vus, visualiser ? QStringList{r.log} : QStringList{});
    }

    void deuxVerificationsDansLaSeconde()
    {
        ScriptedPort port;
        // Setting the shared clock here affects any later use of m_clock in this class.
        m_clock.set(QDateTime(QDate(2024, 6, 14), QTime(16, 20, 11)));
        TMdDdeLstFacturesSP md(contexte(port), "CLX0001");
        port.answers << false << false;
        const ResultatVerification premiere = md.Verifier("E-OUVERTE");
        const ResultatVerification seconde = md.Verifier("E-UNE-SP");
        QCOMPARE(seconde.log, premiere.log);
        const QStringList lignes = lignesLog(premiere.log);
        QCOMPARE(lignes.size(), 5 + 5);
        QCOMPARE(lignes.at(3),
                 "Facture N° E-OUVERTE - Ligne N° : 1 - Prestation : MENAGE La quantité indiquée sur "
                 "la ligne de facture est de : 2,00 alors que la somme totale des interventions "
                 "déclarée pour cette ligne de facture est de 0,00");
        QVERIFY(lignes.at(4).startsWith("1 erreur détectée"));
        QCOMPARE(lignes.at(6), lignes.at(1));
        QVERIFY(lignes.at(8).startsWith("Facture N° E-UNE-SP - Ligne N° : 2 - "));
    }
};

QTEST_GUILESS_MAIN(TestDdeLstFacturesSP)
#include "tst_DdeLstFacturesSP.moc"
