// The program used from the keyboard: the main window's tiles take the focus visibly and open with
// Enter, the arrows go from tile to tile; Enter in a picker's filter takes the row it led to; once a
// picker has filled a field of the registration window, the typing goes on in the next field.
#include "app/ui/FPrincipale.h"
#include "base/Clock.h"
#include "base/ui/FSelection_Aide.h"
#include "base/ui/UComponents.h"
#include "clients/ui/FInscrireClient.h"
#include "clients/ui/FSAPSelPaysNaiss.h"
#include "data/MBaseFactDev.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"
#include "urssaf/Echange.h"
#include "urssaf/HttpClient.h"
#include "urssaf/UClasses.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velora;
using namespace velora::ui;
using namespace Qt::StringLiterals;

class TestKeyboard : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(QDate(2024, 3, 20), QTime(14, 30))};
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::ScriptedPort> m_ui;
    std::unique_ptr<TMdBaseFactDev> m_data;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_ui = std::make_unique<test::ScriptedPort>();
        m_data = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), *m_ui, m_clock);
    }
    void cleanup() { m_data.reset(); }

    void tilesFromTheKeyboard()
    {
        QStringList ouvertes;
        TFrmPrincipale::Taches taches;
        taches.ddePaiement = [&] { ouvertes << u"demandes"_s; };
        taches.infosDdePaiement = [&] { ouvertes << u"suivi"_s; };
        TFrmPrincipale w(*m_data, *m_ui, u"https://editeur.example"_s, taches);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // Tile 1 has no window here: the keyboard starts on the first open tile, and its ring shows.
        QVERIFY(w.AdvGlowButton2()->hasFocus());
        const QImage sans = w.BtnGestionClients()->grab().toImage();
        QTest::keyClick(w.AdvGlowButton2(), Qt::Key_Right);
        QVERIFY(w.BtnGestionClients()->hasFocus());
        QVERIFY(w.BtnGestionClients()->grab().toImage() != sans);
        QTest::keyClick(w.BtnGestionClients(), Qt::Key_Left);
        QVERIFY(w.AdvGlowButton2()->hasFocus());
        QTest::keyClick(w.AdvGlowButton2(), Qt::Key_Left); // the disabled tile is passed over
        QVERIFY(w.AdvGlowButton2()->hasFocus());

        QTest::keyClick(w.AdvGlowButton2(), Qt::Key_Return);
        QCOMPARE(ouvertes, QStringList{u"demandes"_s});
    }

    // The side menu from the keyboard: its button and its entries come with Tab, Enter uses them.
    void sideMenuFromTheKeyboard()
    {
        QStringList ouvertes;
        TFrmPrincipale::Taches taches;
        taches.ddePaiement = [&] { ouvertes << u"demandes"_s; };
        taches.planning = [&] { ouvertes << u"planning"_s; };
        TFrmPrincipale w(*m_data, *m_ui, u"https://editeur.example"_s, taches);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const auto tabulerJusqua = [](QWidget *cible) {
            for (int i = 0; i < 20 && QApplication::focusWidget() != cible; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget() == cible;
        };
        QVERIFY(tabulerJusqua(w.imgMenu()));
        QTest::keyClick(w.imgMenu(), Qt::Key_Return);
        QVERIFY(w.menuOuvert());
        QWidget *planning = w.boutonMenu(u"PLANNING"_s);
        QVERIFY(tabulerJusqua(planning));
        const QImage avecFocus = planning->grab().toImage();
        QTest::keyClick(planning, Qt::Key_Return);
        QCOMPARE(ouvertes, QStringList{u"planning"_s});
        QVERIFY(tabulerJusqua(w.AdvGlowButton2()));
        QVERIFY(planning->grab().toImage() != avecFocus); // the entry showed where the focus was
    }

    // The first tile counts the clients still to register, as the client search lists them.
    void firstTileCountsClientsToRegister()
    {
        TFrmPrincipale::Taches taches;
        taches.inscrireClient = [](const ClientChoisi &) {};
        TFrmPrincipale w(*m_data, *m_ui, u"https://editeur.example"_s, taches);
        w.show();
        const int avant = w.clientsAInscrire();
        QVERIFY(avant > 0);
        const QImage image = w.BtnInscrireClient()->grab().toImage();
        const QString code =
            m_data->db()
                .selectOne(u"SELECT FIRST 1 S.CLI_CODE FROM CLI_SAP S JOIN CLI_ADR A ON "
                           u"A.CLI_CODE = S.CLI_CODE WHERE COALESCE(S.ID_CLIENT_URSSAF, '') = ''"_s)
                ->text(u"CLI_CODE"_s);
        m_data->db().execute(u"UPDATE CLI_SAP SET ID_CLIENT_URSSAF = 'id-urssaf' WHERE CLI_CODE = :C"_s,
                             {{u"C"_s, code}});
        w.hide();
        w.show();
        QCOMPARE(w.clientsAInscrire(), avant - 1);
        QVERIFY(w.BtnInscrireClient()->grab().toImage() != image);
    }

    // Enter in the filter takes the row the filter led to; on an empty list the window stays.
    void enterInPickerFilterPicks()
    {
        TFrmSAPSelPaysNaiss w(m_data->db());
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *filtre = w.findChild<QLineEdit *>(u"EdRechPays"_s);
        filtre->setFocus();
        QTest::keyClicks(filtre, u"ZZZZ"_s);
        QTest::keyClick(filtre, Qt::Key_Return);
        QVERIFY(w.isVisible());
        filtre->clear();
        QTest::keyClicks(filtre, u"ALLEM"_s);
        QTest::keyClick(filtre, Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.paysChoisi()->libelle, u"ALLEMAGNE"_s);
    }

    // The country picked with the keyboard: the next field has the focus when the picker has gone.
    void focusMovesOnAfterAPicker()
    {
        UrssafContext urssaf = contexteUrssaf(*m_http, u"http://127.0.0.1:9"_s, m_dir->filePath(u"partage"_s),
                                              *m_ui, *m_data, m_clock);
        TFrmInscrireClient w(*m_data, urssaf, u"Loïc Santoni"_s, u"CL00010"_s);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *pays = w.controle<QLineEdit>(u"EdSAPPaysNaiss"_s);
        pays->setFocus();
        QTimer::singleShot(0, this, [] {
            auto *picker = qobject_cast<TFrmSAPSelPaysNaiss *>(QApplication::activeModalWidget());
            QVERIFY(picker);
            auto *filtre = picker->findChild<QLineEdit *>(u"EdRechPays"_s);
            filtre->setFocus();
            QTest::keyClicks(filtre, u"ALLEM"_s);
            QTest::keyClick(filtre, Qt::Key_Return);
        });
        w.controle<QToolButton>(u"BtnAidePaysNaissance"_s)->click();
        QCOMPARE(pays->text(), u"ALLEMAGNE"_s);
        // The window takes the focus back when the system activates it: its focus child is where.
        QWidget *suivant = w.focusWidget();
        QVERIFY2(suivant && suivant != pays, qPrintable(suivant ? suivant->objectName() : u"aucun"_s));
        QVERIFY(suivant->isEnabled());
        QCOMPARE(suivant->objectName(), u"EdSAPTelPort"_s); // born abroad: no birth commune
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_Keyboard.moc"
