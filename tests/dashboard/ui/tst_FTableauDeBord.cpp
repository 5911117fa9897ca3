// The dashboard window on a copy of the demo database: its labels show the figures as the core
// formats them, the chart holds the 13 months of both periods, a click on a month gives its two
// amounts, and the two entries still to come say so.
#include "base/Clock.h"
#include "base/UFormat.h"
#include "dashboard/ui/FTableauDeBord.h"
#include "data/MBaseFactDev.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLabel>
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

        QBarSeries *series = w.series();
        QVERIFY(series);
        QCOMPARE(series->count(), 2);
        QCOMPARE(series->barSets().at(0)->label(), u"Période en cours"_s);
        QCOMPARE(series->barSets().at(1)->label(), u"Période précédente"_s);
        // Told apart without colour: a hatched fill and a dashed outline for the earlier year.
        QCOMPARE(series->barSets().at(0)->brush().style(), Qt::SolidPattern);
        QCOMPARE(series->barSets().at(1)->brush().style(), Qt::BDiagPattern);
        QVERIFY(series->barSets().at(0)->pen().style() != series->barSets().at(1)->pen().style());
        const auto &mois = w.MdTableauDeBord().CdsSuiviAnn();
        double total = 0;
        for (int i = 0; i < 13; ++i) {
            QCOMPARE(series->barSets().at(0)->at(i), mois[i].MNT_CA);
            QCOMPARE(series->barSets().at(1)->at(i), mois[i].MNT_CA_MOINS1);
            total += mois[i].MNT_CA;
        }
        QVERIFY2(total > 0, "the demo data gives a chart with bars");
        auto *axe = qobject_cast<QBarCategoryAxis *>(w.chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(axe);
        QCOMPARE(axe->categories().size(), 13);
        QCOMPARE(axe->categories().last(), mois[12].MOISANNEE);
        QCOMPARE(axe->titleText(), u"Mois/Année"_s);

        emit series->clicked(12, series->barSets().at(0));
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
