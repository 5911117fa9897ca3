// The dashboard window on a copy of the demo database: its labels show the figures as the core
// formats them, the chart holds the 13 months of both periods, the mouse over a bar shows its amount,
// a click on a month gives its two amounts, and the two entries still to come say so.
#include "base/Clock.h"
#include "base/UFormat.h"
#include "dashboard/ui/FTableauDeBord.h"
#include "data/MBaseFactDev.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include "dashboard/ui/BarChart.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

class TestFTableauDeBord : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    test::ScriptedPort m_ui;
    Clock m_clock; // the demo's requests are dated from today
    std::unique_ptr<TMdBaseFactDev> m_md;

private slots:
    void init() { m_md = std::make_unique<TMdBaseFactDev>(test::demoDatabase(m_dir), m_ui, m_clock); }
    void cleanup() { m_md.reset(); }

    void figuresEtGraphique()
    {
        TFrmTableauDeBord w(*m_md, m_ui, m_clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.MdTableauDeBord().appelsProcedures(), 27);
        const auto &chiffres = w.MdTableauDeBord().chiffres();
        QCOMPARE(chiffres.size(), size_t(18));
        for (const ChiffreTableauDeBord &c : chiffres) {
            QVERIFY2(w.libelleChiffre(c.nom), qPrintable(c.nom));
            QCOMPARE(w.libelleChiffre(c.nom)->text(), c.texte());
        }

        BarChart *chart = w.chart();
        const auto &series = chart->series();
        QCOMPARE(series.size(), 2);
        QCOMPARE(series.at(0).nom, u"Période en cours"_s);
        QCOMPARE(series.at(1).nom, u"Période précédente"_s);
        // Told apart without colour: a hatched fill and a dashed outline for the earlier year.
        QCOMPARE(series.at(0).brush.style(), Qt::SolidPattern);
        QCOMPARE(series.at(1).brush.style(), Qt::BDiagPattern);
        QVERIFY(series.at(0).pen.style() != series.at(1).pen.style());
        const auto &mois = w.MdTableauDeBord().CdsSuiviAnn();
        double total = 0;
        double maximum = 0;
        int plusHaute = -1;
        for (int i = 0; i < 13; ++i) {
            QCOMPARE(series.at(0).valeurs.at(i), mois[i].MNT_CA);
            QCOMPARE(series.at(1).valeurs.at(i), mois[i].MNT_CA_MOINS1);
            total += mois[i].MNT_CA;
            if (mois[i].MNT_CA > maximum) {
                maximum = mois[i].MNT_CA;
                plusHaute = i;
            }
        }
        QVERIFY2(total > 0, "the demo data gives a chart with bars");
        QCOMPARE(chart->categories().size(), 13);
        QCOMPARE(chart->categories().last(), mois[12].MOISANNEE);
        QCOMPARE(chart->titreAxeX(), u"Mois/Année"_s);
        // The highest bar fits under the axis' top, in the upper half of it.
        QVERIFY(chart->hautAxe() >= maximum && chart->hautAxe() < 2.5 * maximum);
        QCOMPARE(chart->graduations().size(), 6);

        // The mouse over the highest bar shows its month and amount; a click on the last month,
        // even beside its bars, gives both amounts.
        const QPoint surBarre = chart->rectBarre(plusHaute, 0).center().toPoint();
        // QTest::mouseMove moves the cursor, which the offscreen platform does not report: the move
        // is sent as the window system would.
        QMouseEvent survol(QEvent::MouseMove, QPointF(surBarre), chart->mapToGlobal(QPointF(surBarre)),
                           Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &survol);
        QCOMPARE(chart->toolTip(),
                 u"%1 — Période en cours : %2"_s.arg(
                     mois[plusHaute].MOISANNEE, formatNumber(mois[plusHaute].MNT_CA, FormatMontantEuro)));
        QCOMPARE(chart->barreA(surBarre), std::make_pair(plusHaute, 0));
        const QRectF derniere = chart->rectBarre(12, 0);
        QTest::mouseClick(chart, Qt::LeftButton, {},
                          QPoint(int(derniere.left()) - 3, int(derniere.bottom()) - 2));
        const QString texte = w.LblMoisChoisi()->text();
        QVERIFY2(texte.startsWith(mois[12].MOISANNEE), qPrintable(texte));
        QVERIFY2(texte.contains(formatNumber(mois[12].MNT_CA, FormatMontantEuro)), qPrintable(texte));
        QVERIFY2(texte.contains(formatNumber(mois[12].MNT_CA_MOINS1, FormatMontantEuro)), qPrintable(texte));
        QCOMPARE(m_ui.shown, QList<test::Shown>{});
    }

    void entreesAVenir()
    {
        TFrmTableauDeBord w(*m_md, m_ui, m_clock);
        w.ActSuiviClients()->trigger();
        w.ActSuiviDemandes()->trigger();
        QCOMPARE(m_ui.infos(), (QStringList{u"Bientôt disponible"_s, u"Bientôt disponible"_s}));
    }
};

QTEST_MAIN(TestFTableauDeBord)
#include "tst_FTableauDeBord.moc"
