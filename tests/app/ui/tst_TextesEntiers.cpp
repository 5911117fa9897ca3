// No text cut short: the buttons of the questions, the side menus' entries, the grids' headers and
// the one-line labels of the main task windows are as wide as their texts need, whatever the font.
// Run at 100 % and again at 150 % (QT_SCALE_FACTOR); VELORA_SCREENSHOT_DIR keeps a picture of each.
// The side menu's entries all show an icon.
#include "base/Clock.h"
#include "base/ui/FMessageInfoAsk.h"
#include "base/ui/UScreenshot.h"
#include "clients/MInscrireClient.h"
#include "invoices/ui/FInfosDdePaiement.h"
#include "planning/ui/FPlanning.h"
#include "requests/ui/FDdePaiement.h"
#include "support/UrssafFixture.h"
#include "support/ui/Parcours.h"

#include <QAction>
#include <QStackedWidget>
#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

class TestTextesEntiers : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    void verifier(QWidget *w, const QString &nom)
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::qWait(150); // the side menu's animation
        const QString dossier = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
        if (!dossier.isEmpty())
            ui::saveScreenshot(w, dossier + u'/' + nom + u'-' + QString::number(w->devicePixelRatio()) +
                                      u".png"_s);
        const QStringList coupes = test::textesCoupes(w);
        QVERIFY2(coupes.isEmpty(), qPrintable(nom + u":\n"_s + coupes.join(u'\n')));
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { openFixture(QDateTime::currentDateTime()); }
    void cleanup() { closeFixture(); }

    void questions_data()
    {
        QTest::addColumn<QString>("bouton1");
        QTest::addColumn<QString>("bouton2");
        QTest::newRow("accents") << inscription::PrendreSansAccents.toString()
                                 << inscription::CorrigerMoiMeme.toString();
        QTest::newRow("series") << u"Toute la série"_s << u"Le rendez-vous"_s;
    }

    void questions()
    {
        QFETCH(QString, bouton1);
        QFETCH(QString, bouton2);
        ui::TFrmMessageInfoAsk w(u"Ce rendez-vous fait partie d'une série."_s, {}, bouton1, bouton2);
        verifier(&w, u"question-"_s + QString::fromLatin1(QTest::currentDataTag()));
    }

    void demandes()
    {
        TFrmDdePaiement w(*m_md, *m_ctx);
        QVERIFY(w.ouvrir());
        verifier(&w, u"demandes-liste"_s);
        w.setMenuOuvert(false);
        verifier(&w, u"demandes-liste-menu-ferme"_s);
    }

    void suivi()
    {
        TFrmInfosDdePaiement w(*m_ctx);
        verifier(&w, u"suivi-demandes"_s);
    }

    void planning()
    {
        TFrmPlanning w(*m_md, *m_ui, m_clock, m_dir->filePath(u"partage"_s));
        verifier(&w, u"planning"_s);
        // The menu open: its longest entries whole, and the day headers in the narrower columns.
        w.setMenuOuvert(!w.menuOuvert());
        verifier(&w, u"planning-menu-bascule"_s);
        // Every entry of the side menu shows its icon, EXPORTER (PDF) as its neighbours.
        for (QAction *a : w.actions())
            if (w.boutonMenu(a))
                QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
    }
};

QTEST_MAIN(TestTextesEntiers)
#include "tst_TextesEntiers.moc"
