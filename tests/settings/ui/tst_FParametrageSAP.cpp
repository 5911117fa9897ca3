// The settings window on a copy of the demo database: its controls follow the settings row, a
// refused save puts the focus on the field at fault, a save stores what was typed, and the
// connection test asks the local sandbox with the values being typed.
#include "base/Clock.h"
#include "base/ui/UComponents.h"
#include "base/ui/UScreenshot.h"
#include "data/MBaseFactDev.h"
#include "sandbox/Sandbox.h"
#include "settings/ui/FParametrageSAP.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"
#include "urssaf/HttpClient.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velora;

namespace {

// Both values are 36 characters, the length the window expects, so the rows that use left(35) fall
// exactly one short; the sandbox below accepts this exact pair.
const QString kId = "3f2c8a41-5b7e-4d09-9c1a-0e6b2d4f8a17";
const QString kSecret = "s3cr3t-9d4e-41aa-8b2c-7f0e5a6c3b21xx";

// The window's refusal texts, compared word for word with what the port records.
const QString kMsgIdVide =
    "Vous devez renseigner le client-id fourni par l'Urssaf lorsque la connexion « Identifiants de connexion "
    "au service Urssaf pour l'API Tiers de prestation » est activée.";
const QString kMsgIdLongueur = "Le nombre de caractères du client-id saisi est incorrect (36 caractères "
                               "attendus) : vérifiez votre saisie.";
const QString kMsgSecretLongueur = "Le nombre de caractères du client-secret saisi est incorrect (36 "
                                   "caractères attendus) : vérifiez votre saisie.";
const QString kReussi = "Connexion à l'API Tiers de prestation réussie.";

// Records how many waiting windows were still open when each message came.
class PortAttente : public test::ScriptedPort
{
public:
    // One entry per message: the value of waitDepth when that message came. The connection test
    // expects {0}, meaning the waiting window had closed before the result was shown.
    QList<int> attentesOuvertes;
    bool messageInfo(const QString &m) override
    {
        // Depth is read before passing the message on, so it reflects the moment the message
        // arrived.
        attentesOuvertes << waitDepth;
        return ScriptedPort::messageInfo(m);
    }
    bool messageErreur(const QString &m) override
    {
        attentesOuvertes << waitDepth;
        return ScriptedPort::messageErreur(m);
    }
};

} // namespace

// Each test gets a fresh copy of the demo database and a fresh port from init(), so the starting
// row is always switch off with empty credentials.
class TestFParametrageSAP : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0))};
    // Replaced in init(); the copy made by demoDatabase lives in it for the whole test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reassigned in init() so messages and waits recorded by one test do not leak into the next.
    PortAttente m_ui;
    // Built over the database copy, the recording port and the fixed clock; cleanup() releases it
    // before the next init().
    std::unique_ptr<TMdBaseFactDev> m_md;
    // Real HTTP client; only the connection test points the window at a live sandbox, and the
    // others keep the default address.
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();

    // Reads the first SERV_PERS row straight from the database, bypassing the window, as switch,
    // client-id, client-secret; before any save it reads {"F", "", ""}.
    QStringList stored()
    {
        const db::Row r = *m_md->db().selectOne("SELECT * FROM SERV_PERS");
        return {r.text("SP_CONNEXION_URSSAF"), r.text("CLIENT_ID"), r.text("CLIENT_SECRET")};
    }
    // Writes the switch on with valid credentials directly into the table, so that the next
    // ouvrir() picks them up.
    void storeOn()
    {
        m_md->db().execute(
            "UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = :I, CLIENT_SECRET = :S",
            {{"I", kId}, {"S", kSecret}});
    }
    // Returns null when ouvrir() refuses, which is why every test follows with QVERIFY(w).
    std::unique_ptr<TFrmParametrageSAP> window(const QString &baseUrl = "http://127.0.0.1:9")
    {
        auto w = std::make_unique<TFrmParametrageSAP>(*m_md, m_ui, *m_http, baseUrl);
        if (!w->ouvrir())
            return nullptr;
        w->show();
        return w;
    }
    // Folds the visible state into one string: switch, its caption, [id|secret] texts, [id
    // label|secret label], and whether the id field is enabled; a fresh window gives "off
    // Désactivé [|] [Client-id|Client-secret] disabled".
    static QString controls(const TFrmParametrageSAP &w)
    {
        return QString("%1 %2 [%3|%4] [%5|%6] %7")
            .arg(w.CbxConnexionUrssaf()->isChecked() ? "on" : "off", w.CbxConnexionUrssaf()->legende(),
                 w.EdClientId()->text(), w.EdClientSecret()->text(), w.LblClientId()->text(),
                 w.LblClientSecret()->text(), w.EdClientId()->isEnabled() ? "enabled" : "disabled");
    }

private slots:
    void initTestCase() { ui::applyApplicationStyle(*qApp); }
    void init()
    {
        // The directory must exist before demoDatabase copies the template into it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_ui = PortAttente();
        m_md = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), m_ui, m_clock);
    }
    // Only the model is released here; the directory is replaced at the next init().
    void cleanup() { m_md.reset(); }

    void opensOnTheStoredRowAndCancelGoesBackToIt()
    {
        auto w = window();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), "Paramétrage");
        QCOMPARE(w->lblTitle()->text(), "Paramétrage");
        QCOMPARE(controls(*w), "off Désactivé [|] [Client-id|Client-secret] disabled");

        // The row changes under an open window; the second ouvrir() must reread it rather than
        // keep the first state.
        storeOn();
        QVERIFY(w->ouvrir());
        QCOMPARE(controls(*w), "on Activé [" + kId + "|" + kSecret + "] [Client-id|Client-secret] enabled");
        // Opening shows the row without starting an edit, so nothing is pending.
        QVERIFY(!w->MdParametrage().isEditing());

        // Off, the credentials stay greyed in the form until saved.
        QTest::mouseClick(w->CbxConnexionUrssaf(), Qt::LeftButton);
        QCOMPARE(controls(*w),
                 "off Désactivé [" + kId + "|" + kSecret + "] [client-id|client-secret] disabled");
        // Cancel drops the toggle and restores the stored row; with the switch on the labels carry
        // " *".
        w->ActAnnuler()->trigger();
        QCOMPARE(controls(*w),
                 "on Activé [" + kId + "|" + kSecret + "] [client-id *|client-secret *] enabled");
        QCOMPARE(stored(), (QStringList{"T", kId, kSecret}));
        // No message was shown at any step.
        QCOMPARE(m_ui.shown, QList<test::Shown>());
    }

    // Each row gives the typed values, the single message expected and the object name of the
    // field that must get the focus.
    void refusedSaveFocusesTheField_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // With the id one character short and the secret empty, only the id message comes, so one
        // refusal stops the checks.
        QTest::newRow("35-character client-id, secret empty")
            << kId.left(35) << QString() << kMsgIdLongueur << "EdClientId";
        // Thirty-six blanks have the right length but get the empty message, so blanks count as
        // nothing typed.
        QTest::newRow("client-id of blanks") << QString(36, ' ') << kSecret << kMsgIdVide << "EdClientId";
        QTest::newRow("35-character secret")
            << kId << kSecret.left(35) << kMsgSecretLongueur << "EdClientSecret";
    }

    void refusedSaveFocusesTheField()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, clientSecret);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        auto w = window();
        QVERIFY(w);
        // The switch starts off on the fresh copy; this click turns it on so the credentials are
        // checked.
        QTest::mouseClick(w->CbxConnexionUrssaf(), Qt::LeftButton);
        QTest::keyClicks(w->EdClientId(), clientId);
        QTest::keyClicks(w->EdClientSecret(), clientSecret);
        // The focus starts on the other field, so finding it on the named one comes from the refusal.
        (focus == "EdClientId" ? w->EdClientSecret() : w->EdClientId())->setFocus();
        w->ActSauvegarder()->trigger();

        // Exactly one error, the expected one.
        QCOMPARE(m_ui.errors(), QStringList{message});
        QVERIFY(w->isVisible());
        QVERIFY(w->focusWidget());
        QCOMPARE(w->focusWidget()->objectName(), focus);
        // The refusal keeps the window open and still editing, and nothing reaches the table.
        QVERIFY(w->MdParametrage().isEditing());
        QCOMPARE(stored(), (QStringList{"F", "", ""}));
    }

    void savesWhatWasTypedThenSwitchingOffEmpties()
    {
        auto w = window();
        QVERIFY(w);
        QTest::mouseClick(w->CbxConnexionUrssaf(), Qt::LeftButton);
        QTest::keyClicks(w->EdClientId(), kId + "overflow");
        QCOMPARE(w->EdClientId()->text(), kId); // 36 characters at most
        QTest::keyClicks(w->EdClientSecret(), kSecret);
        // The secret is masked while typed.
        QCOMPARE(w->EdClientSecret()->echoMode(), QLineEdit::Password);
        // Enter anywhere in the window saves.
        QTest::keyClick(w->EdClientSecret(), Qt::Key_Return);
        QCOMPARE(m_ui.shown, QList<test::Shown>());
        QCOMPARE(stored(), (QStringList{"T", kId, kSecret}));

        // Space toggles the switch from the keyboard as well.
        QTest::keyClick(w->CbxConnexionUrssaf(), Qt::Key_Space);
        QCOMPARE(controls(*w),
                 "off Désactivé [" + kId + "|" + kSecret + "] [client-id|client-secret] disabled");
        // Saving with the switch off stores "F" and empties both credentials, in the table and
        // then in the form.
        w->ActSauvegarder()->trigger();
        QCOMPARE(m_ui.shown, QList<test::Shown>());
        QCOMPARE(stored(), (QStringList{"F", "", ""}));
        QCOMPARE(controls(*w), "off Désactivé [|] [client-id|client-secret] disabled");
    }

    void connectionTestOnTypedValues_data()
    {
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // Row "refused" keeps 36 characters but changes the last one, so the length check passes
        // and the sandbox answers 401.
        QTest::newRow("accepted") << kSecret << true << "info" << kReussi;
        QTest::newRow("refused") << kSecret.left(35) + "y" << true << "erreur"
                                 << "Identifiants URSSAF refusés : vérifiez le client-id et le client-secret "
                                    "dans le paramétrage. Détail : Erreur code : 401 Unauthorized";
        // No fixed text is checked here: the failure text is whatever the client reports, only
        // required to be non-empty.
        QTest::newRow("no server") << kSecret << false << "erreur" << QString();
    }

    void connectionTestOnTypedValues()
    {
        QFETCH(QString, clientSecret);
        QFETCH(bool, serverUp);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // The sandbox accepts only kId with kSecret.
        sandbox::Sandbox urssaf(sandbox::SandboxOptions{kId, kSecret});
        urssaf.start();
        // The address is taken before stopping, so the "no server" row points at a port where
        // nothing listens.
        const QString baseUrl = urssaf.baseUrl();
        if (!serverUp)
            urssaf.stop();

        auto w = window(baseUrl);
        QVERIFY(w);
        QTest::mouseClick(w->CbxConnexionUrssaf(), Qt::LeftButton);
        QTest::keyClicks(w->EdClientId(), kId);
        QTest::keyClicks(w->EdClientSecret(), clientSecret);
        // The test uses the typed values, not the stored row, which stays empty.
        w->ActTesterConnexion()->trigger();

        QCOMPARE(m_ui.shown.size(), 1);
        QCOMPARE(m_ui.shown[0].kind, kind);
        if (!message.isEmpty())
            QCOMPARE(m_ui.shown[0].text, message);
        else
            QVERIFY(!m_ui.shown[0].text.isEmpty());
        // A waiting window was up during the call and gone before the message.
        QCOMPARE(m_ui.waits.size(), 1);
        // Each message saw a waiting depth of zero, and the depth is back to zero afterwards.
        QCOMPARE(m_ui.attentesOuvertes, QList<int>{0});
        QCOMPARE(m_ui.waitDepth, 0);
        // The request reached the sandbox once when it was up, and never when it was stopped.
        QCOMPARE(int(urssaf.received().size()), serverUp ? 1 : 0);
        // Nothing saved, the typing still there.
        QCOMPARE(stored(), (QStringList{"F", "", ""}));
        QVERIFY(w->MdParametrage().isEditing());
    }

    void sideMenuGroupsAndWidening()
    {
        auto w = window();
        QVERIFY(w);
        // Geometry is read only once the window is shown on screen, so positions are final.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QStringList order;
        QList<int> tops;
        for (QAction *a : {w->ActSauvegarder(), w->ActAnnuler(), w->ActTesterConnexion(), w->ActFermer()}) {
            QAbstractButton *b = w->boutonMenu(a);
            QVERIFY(b && b->isVisible());
            QVERIFY2(!b->icon().isNull(), qPrintable(a->text()));
            order << a->text();
            // Tops in window coordinates, comparable across buttons.
            tops << b->mapTo(w.get(), QPoint()).y();
        }
        QCOMPARE(order, (QStringList{"SAUVEGARDER", "ANNULER", "TESTER MA CONNEXION", "FERMER"}));
        const int h = w->boutonMenu(w->ActSauvegarder())->height();
        // A gap equal to one button height means the first two buttons touch; a larger gap marks a
        // new group.
        QCOMPARE(tops[1] - tops[0], h); // same group
        QVERIFY(tops[2] - tops[1] > h); // a group of its own
        QVERIFY(tops[3] - tops[2] > h);

        const int width = w->width();
        // Closing the menu shrinks the window by ElargissementMenu and the side view to the closed
        // width; QTRY allows for a change that is not immediate.
        w->imgMenu()->click();
        QTRY_COMPARE(w->width(), width - TFrmParametrageSAP::ElargissementMenu);
        QTRY_COMPARE(w->SV()->width(), int(FramedDialog::LargeurMenuFerme));
        w->imgMenu()->click();
        // The window width comes back at once; the side view's width is waited for.
        QCOMPARE(w->width(), width);
        // Open, the menu is as wide as its longest entry needs, never narrower than the house width.
        QTRY_VERIFY(w->SV()->width() >= int(FramedDialog::LargeurMenuOuvert));
    }

    void switchColours()
    {
        auto w = window();
        QVERIFY(w);
        const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
        const QColor accent(203, 117, 117), grey(166, 166, 166);
        // Checks the off state first, then turns the switch on with valid credentials and checks
        // again.
        for (const bool on : {false, true}) {
            if (on) {
                QTest::mouseClick(w->CbxConnexionUrssaf(), Qt::LeftButton);
                QTest::keyClicks(w->EdClientId(), kId);
                QTest::keyClicks(w->EdClientSecret(), kSecret);
            }
            InterrupteurSAP *s = w->CbxConnexionUrssaf();
            QCOMPARE(s->couleurCadre(), on ? accent : grey);
            QCOMPARE(s->couleurCurseur(), on ? accent : grey);
            const QImage image = s->grab().toImage();
            // The pixel at the centre of the cursor must carry the same colour as reported, grey
            // when off and the accent when on.
            QCOMPARE(image.pixelColor(s->rectCurseur().center()), on ? accent : grey);
            // Screenshots are written only when VELORA_SCREENSHOT_DIR is set.
            if (!dir.isEmpty())
                QVERIFY(
                    ui::saveScreenshot(w.get(), dir + (on ? "/parametrage-on.png" : "/parametrage-off.png")));
        }
    }

    void entryPoint()
    {
        QString seen;
        // The zero timer fires inside the modal loop of ouvrirParametrage, reads the title and
        // closes the window so the call returns; if no modal window is found, seen stays empty and
        // the compare fails.
        QTimer::singleShot(0, this, [&seen] {
            auto *w = qobject_cast<TFrmParametrageSAP *>(QApplication::activeModalWidget());
            if (!w)
                return;
            seen = w->lblTitle()->text();
            w->ActFermer()->trigger();
        });
        ouvrirParametrage(*m_md, m_ui, *m_http, "http://127.0.0.1:9", nullptr);
        QCOMPARE(seen, "Paramétrage");

        // Without the settings row the window does not open; the reason is shown.
        m_md->db().execute("DELETE FROM SERV_PERS");
        bool opened = false;
        // If a modal window opens anyway, the guard records it and closes it so the test cannot
        // hang.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&opened] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                opened = true;
                w->close();
            }
        });
        guard.start(0);
        ouvrirParametrage(*m_md, m_ui, *m_http, "http://127.0.0.1:9", nullptr);
        // Lets the guard fire when no modal loop ran.
        QCoreApplication::processEvents();
        QVERIFY(!opened);
        QCOMPARE(m_ui.errors().size(), 1);
        QVERIFY2(m_ui.errors()[0].contains("SERV_PERS vide"), qPrintable(m_ui.errors()[0]));
    }
};

QTEST_MAIN(TestFParametrageSAP)
#include "tst_FParametrageSAP.moc"
