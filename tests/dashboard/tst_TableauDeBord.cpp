// The dashboard's figures and chart months: the dates given to the procedures, the 13 months across
// a year change with the 29 February rule, the figures of a small set of requests of known turnover
// in their three-section formats, and an empty database where the shares have nothing to divide by.
#include "base/Clock.h"
#include "dashboard/MTableauDeBord.h"
#include "data/DatabaseSetup.h"
#include "data/MBaseFactDev.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

// Checks the dashboard's date helpers without a database, then the figures on seven hand-made
// requests, then on an empty database, then the percentage text.
class TestTableauDeBord : public QObject
{
    Q_OBJECT

    QStringList textes(const TMdTableauDeBord &md)
    {
        // Each figure as "name: text", so expected strings can be looked up with contains whatever
        // the order.
        QStringList out;
        for (const ChiffreTableauDeBord &c : md.chiffres())
            out << c.nom + u": "_s + c.texte();
        return out;
    }

private slots:
    // On 20 January 2024 the previous month is December 2023, across the year change; on 31 March
    // 2024 it is February, ending on the 29th.
    void dates_data()
    {
        QTest::addColumn<QDate>("aujourdhui");
        QTest::addColumn<QList<QDate>>("dates");
        QTest::newRow("January") << QDate(2024, 1, 20)
                                 << QList<QDate>{{2024, 1, 1},   {2024, 1, 31}, {2024, 1, 1},
                                                 {2024, 12, 31}, {2023, 12, 1}, {2023, 12, 31}};
        QTest::newRow("31 March of a leap year")
            << QDate(2024, 3, 31) << QList<QDate>{{2024, 3, 1},   {2024, 3, 31}, {2024, 1, 1},
                                                  {2024, 12, 31}, {2024, 2, 1},  {2024, 2, 29}};
    }

    void dates()
    {
        QFETCH(QDate, aujourdhui);
        QFETCH(QList<QDate>, dates);
        const DatesTableauDeBord d = datesTableauDeBord(aujourdhui);
        QCOMPARE((QList<QDate>{d.DATE_DEB, d.DATE_FIN, d.DATE_DEB_ANNEE, d.DATE_FIN_ANNEE,
                               d.DATE_DEB_MOIS_PREC, d.DATE_FIN_MOIS_PREC}),
                 dates);
    }

    // The same period one year back, with February's end moved to the last day of that year's
    // February.
    void anneePrecedente_data()
    {
        QTest::addColumn<QDate>("debut");
        QTest::addColumn<QDate>("fin");
        QTest::addColumn<QDate>("debutPrecedent");
        QTest::addColumn<QDate>("finPrecedente");
        QTest::newRow("February 2024 ends on the 28th in 2023")
            << QDate(2024, 2, 1) << QDate(2024, 2, 29) << QDate(2023, 2, 1) << QDate(2023, 2, 28);
        QTest::newRow("February 2025 ends on the 29th in 2024")
            << QDate(2025, 2, 1) << QDate(2025, 2, 28) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("February 2023 stays on the 28th")
            << QDate(2023, 2, 1) << QDate(2023, 2, 28) << QDate(2022, 2, 1) << QDate(2022, 2, 28);
        QTest::newRow("March") << QDate(2024, 3, 1) << QDate(2024, 3, 31) << QDate(2023, 3, 1)
                               << QDate(2023, 3, 31);
    }

    void anneePrecedente()
    {
        QFETCH(QDate, debut);
        QFETCH(QDate, fin);
        QFETCH(QDate, debutPrecedent);
        QFETCH(QDate, finPrecedente);
        QCOMPARE(periodeAnneePrecedente({debut, fin}), (Periode{debutPrecedent, finPrecedente}));
    }

    // Thirteen labels MM/YY, from the same month a year back up to the current month; January 2000
    // runs from 01/99 to 01/00.
    void treizeMois_data()
    {
        QTest::addColumn<QDate>("aujourdhui");
        QTest::addColumn<QStringList>("etiquettes");
        QTest::newRow("March 2024") << QDate(2024, 3, 10)
                                    << QStringList{u"03/23"_s, u"04/23"_s, u"05/23"_s, u"06/23"_s, u"07/23"_s,
                                                   u"08/23"_s, u"09/23"_s, u"10/23"_s, u"11/23"_s, u"12/23"_s,
                                                   u"01/24"_s, u"02/24"_s, u"03/24"_s};
        QTest::newRow("January 2000")
            << QDate(2000, 1, 31)
            << QStringList{u"01/99"_s, u"02/99"_s, u"03/99"_s, u"04/99"_s, u"05/99"_s, u"06/99"_s, u"07/99"_s,
                           u"08/99"_s, u"09/99"_s, u"10/99"_s, u"11/99"_s, u"12/99"_s, u"01/00"_s};
    }

    void treizeMois()
    {
        QFETCH(QDate, aujourdhui);
        QFETCH(QStringList, etiquettes);
        const std::vector<MoisSuivi> mois = moisSuivi(aujourdhui);
        QStringList lues;
        for (std::size_t i = 0; i < mois.size(); ++i) {
            const MoisSuivi &m = mois[i];
            lues << m.MOISANNEE;
            // Each month carries its index, its two-digit month, its whole month as period, and
            // the period a year before.
            QCOMPARE(m.ORDRE, int(i));
            QCOMPARE(m.MOIS, m.MOISANNEE.left(2));
            QCOMPARE(m.periode.debut.day(), 1);
            QCOMPARE(m.periode.fin, m.periode.debut.addMonths(1).addDays(-1));
            QCOMPARE(m.periodePrecedente, periodeAnneePrecedente(m.periode));
        }
        QCOMPARE(lues, etiquettes);
    }

    // Requests of known amounts around 15 March 2024 on the demo company.
    void chiffresConnus()
    {
        QTemporaryDir dir;
        test::ScriptedPort ui;
        FixedClock clock(QDateTime(QDate(2024, 3, 15), QTime(11, 0)));
        TMdBaseFactDev data(test::demoDatabase(dir), ui, clock);
        // Emptied first so that only the seven requests below count.
        data.db().execute(u"DELETE FROM SAP_DDE_PAIEMENT"_s);
        // Inserts one request with all its dates on the given day and equal TTC and HT amounts.
        const auto demande = [&](int id, const QDate &date, double ttc, int statut, const QString &idd) {
            data.db().execute(
                u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
                u"DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
                u"MNTFACTURETTC, MNTFACTUREHT, IDDEMANDEPAIEMENT, STATUTDEMANDE, DATE_ENVOI_DEMANDE) VALUES "
                u"(:ID, "
                u"1, 'Velora', 'c', 'CL00003', '1980-01-01', :NUM, :D, :D, :D, :TTC, :TTC, :IDD, :S, :D)"_s,
                {{u"ID"_s, id},
                 {u"NUM"_s, u"T-%1"_s.arg(id)},
                 {u"D"_s, QDateTime(date, QTime(0, 0))},
                 {u"TTC"_s, ttc},
                 {u"IDD"_s, idd},
                 {u"S"_s, statut}});
        };
        // Clock on 15 March 2024: requests 1, 2 and 7 fall in March 2024, 3 in February 2024, 4 in
        // March 2023, 5 in February 2023, 6 in March 2022.
        demande(1, {2024, 3, 5}, 1234.5, 30, u"a"_s);
        demande(2, {2024, 3, 10}, 100, 40, u"b"_s); // contested: no turnover
        demande(3, {2024, 2, 29}, 1000, 70, u"c"_s);
        demande(4, {2023, 3, 31}, 500, 70, u"d"_s);
        demande(5, {2023, 2, 28}, 250, 70, u"e"_s);
        demande(6, {2022, 3, 15}, 75.25, 70, u"f"_s);
        demande(7, {2024, 3, 6}, 999, 1, QString()); // never sent

        TMdTableauDeBord md(data, clock);
        md.ouvrir();
        QCOMPARE(md.appelsProcedures(), 27);
        const QStringList t = textes(md);
        // CA_MENSUEL is request 1 alone, without the contested 2 or the unsent 7; CA_ANNUEL adds
        // request 3 to make 2 234,50; NB_DDE_PAIEMENT counts the six sent requests.
        for (const QString &attendu :
             {u"CA_MENSUEL: 1 234,50 €"_s, u"CA_MENSUEL_EVO: 23,45 %"_s, u"CA_ANNUEL: 2 234,50 €"_s,
              u"NB_DDE_PAIEMENT: 6"_s, u"NB_DDE_ATTVAL: -"_s, u"NB_DDE_VALIDEE: 1"_s, u"NB_DDE_PAYEE: 4"_s,
              u"NB_DDE_REJETEE: 1"_s, u"FACTURES_TRANSMISES_TOTAL: 6"_s, u"NB_DDE_INTEGREE: -"_s})
            QVERIFY2(t.contains(attendu), qPrintable(t.join(u'\n')));
        // The tiles in their order, each main figure first, the shares after their counts.
        QStringList noms;
        for (const ChiffreTableauDeBord &c : md.chiffres())
            noms << c.nom;
        // Each share comes right after the count it belongs to.
        QCOMPARE(noms.indexOf(u"POURCENTAGE_INSCRIPTIONS"_s), noms.indexOf(u"CLIENTS"_s) + 1);
        QCOMPARE(noms.indexOf(u"POURCENTAGE_FACTURES_TRANSMISES"_s),
                 noms.indexOf(u"FACTURES_TRANSMISES_TOTAL"_s) + 1);
        QCOMPARE(noms.size(), 18);
        // The share is 6 sent out of all invoices, to two decimals; with 8 invoices, 600 / 8 * 100
        // = 7500, rounded and divided by 100, gives 75.00.
        const double factures = md.chiffre(u"FACTURES").valeur;
        QVERIFY(factures > 6);
        QCOMPARE(md.chiffre(u"POURCENTAGE_FACTURES_TRANSMISES").valeur,
                 std::round(600 / factures * 100) / 100);

        const std::vector<MoisSuivi> &mois = md.CdsSuiviAnn();
        QCOMPARE(mois.size(), size_t(13));
        QList<QList<double>> montants;
        for (const MoisSuivi &m : mois)
            montants << QList<double>{m.MNT_CA, m.MNT_CA_MOINS1};
        // March 2023 holds request 4 on the 31st, against 75.25 from March 2022.
        QCOMPARE(montants.at(0), (QList<double>{500, 75.25}));
        QCOMPARE(montants.at(11), (QList<double>{1000, 250})); // February 2023 ends on the 28th
        // March 2024 holds only request 1; the contested and unsent ones add nothing.
        QCOMPARE(montants.at(12), (QList<double>{1234.5, 500}));
        for (int i = 1; i < 11; ++i)
            QCOMPARE(montants.at(i), (QList<double>{0, 0}));
    }

    // Nothing at all: every figure in its zero section, the shares too, never inf or nan.
    void baseVide()
    {
        QTemporaryDir dir;
        test::ScriptedPort ui;
        FixedClock clock(QDateTime(QDate(2025, 2, 10), QTime(11, 0)));
        // A new empty database file, created before the data layer opens it.
        db::ConnectionParams params{dir.filePath(u"vide.fdb"_s)};
        createDatabase(params, DatabaseSetupOptions{false, true, false});
        TMdBaseFactDev data(params, ui, clock);
        TMdTableauDeBord md(data, clock);
        md.ouvrir();
        for (const ChiffreTableauDeBord &c : md.chiffres()) {
            // The text of a zero value depends on the figure's format.
            const QString zero = c.format == FormatChiffre::Euro          ? u"- €"_s
                                 : c.format == FormatChiffre::Pourcentage ? u"- %"_s
                                                                          : u"-"_s;
            QCOMPARE(c.nom + u": "_s + c.texte(), c.nom + u": "_s + zero);
        }
        QCOMPARE(md.chiffre(u"POURCENTAGE_INSCRIPTIONS").texte(), u"- %"_s);
        // The months still follow the clock when the tables are empty.
        QCOMPARE(md.CdsSuiviAnn().back().MOISANNEE, u"02/25"_s);
        // Dividing by zero must show no message.
        QCOMPARE(ui.shown, QList<test::Shown>{});
    }

    // 7/12 is 58.333, shown as 58,33; 2/3 is 66.666, shown as 66,67; with nothing to divide by, "-
    // %".
    void pourcentages_data()
    {
        QTest::addColumn<double>("part");
        QTest::addColumn<double>("tout");
        QTest::addColumn<QString>("texte");
        QTest::newRow("7 of 12") << 7.0 << 12.0 << u"58,33 %"_s;
        QTest::newRow("1 of 8, half rounded up") << 1.0 << 8.0 << u"12,50 %"_s;
        QTest::newRow("2 of 3") << 2.0 << 3.0 << u"66,67 %"_s;
        QTest::newRow("all") << 1234.0 << 1234.0 << u"100,00 %"_s;
        QTest::newRow("none of none") << 0.0 << 0.0 << u"- %"_s;
        QTest::newRow("some of none") << 3.0 << 0.0 << u"- %"_s;
    }

    void pourcentages()
    {
        QFETCH(double, part);
        QFETCH(double, tout);
        QFETCH(QString, texte);
        ChiffreTableauDeBord c;
        c.format = FormatChiffre::Pourcentage;
        c.valeur = pourcentage(part, tout);
        QCOMPARE(c.texte(), texte);
    }
};

// No widgets here, so no QApplication is needed.
QTEST_GUILESS_MAIN(TestTableauDeBord)
#include "tst_TableauDeBord.moc"
