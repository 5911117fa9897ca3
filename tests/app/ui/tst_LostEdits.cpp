// Typed changes are never dropped without a question: in the registration and settings windows,
// Escape, "FERMER" and the close box ask as "ANNULER" does whenever a field differs from what was
// loaded; typing then reverting is no change. The settings switch keeps the typed credentials. The
// payment request editor asks the same before its typed lines go, and so does the appointment editor.
#include "base/Clock.h"
#include "clients/MInscrireClient.h"
#include "clients/ui/FInscrireClient.h"
#include "data/MBaseFactDev.h"
#include "planning/ui/FRendezVousSimple.h"
#include "requests/ui/FDdePaiement.h"
#include "settings/ui/FParametrageSAP.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"
#include "urssaf/Echange.h"
#include "urssaf/HttpClient.h"
#include "urssaf/UClasses.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {
// The exact question every window asks before dropping typed changes; the tests compare the
// recorded questions to a one-item list of it when an answer was queued, and to an empty list
// otherwise.
const QString kQuestion = u"Voulez-vous annuler votre saisie ?"_s;
// Credentials written into SERV_PERS by init, so the settings window loads them and the tests can
// check they come back after an edit is dropped.
const QString kId = u"3f2c8a41-5b7e-4d09-9c1a-0e6b2d4f8a17"_s;
const QString kSecret = u"s3cr3t-9d4e-41aa-8b2c-7f0e5a6c3b21xx"_s;
} // namespace

// Each test gets a fresh temporary directory, scripted port, demo database and URSSAF context from
// init, so no typed or saved value leaks from one row into the next.
class TestLostEdits : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(QDate(2024, 3, 20), QTime(14, 30))};
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::ScriptedPort> m_ui;
    std::unique_ptr<TMdBaseFactDev> m_data;
    std::unique_ptr<UrssafContext> m_urssaf;

    // Builds the window under test: the registration window for the first client (by code) whose
    // birth name is filled, so its fields start non-empty, or else the settings window, returning
    // an empty pointer when ouvrir fails, which the caller's QVERIFY(w) reports.
    std::unique_ptr<TFrmAjoutDataRef> fenetre(const QString &quelle)
    {
        if (quelle == u"inscription"_s) {
            // A client whose registration record was typed before.
            const QString code = m_data->db()
                                     .selectOne(u"SELECT FIRST 1 CLI_CODE FROM CLI_SAP WHERE "
                                                u"COALESCE(NOMNAISSANCE, '') <> '' ORDER BY CLI_CODE"_s)
                                     ->text(u"CLI_CODE"_s);
            return std::make_unique<TFrmInscrireClient>(*m_data, *m_urssaf, u"Client"_s, code);
        }
        auto w = std::make_unique<TFrmParametrageSAP>(*m_data, *m_ui, *m_http, u"http://127.0.0.1:9"_s);
        if (!w->ouvrir())
            return {};
        return w;
    }

    // Closes the window one of three ways; Escape is sent to the focused widget, or to the window
    // when nothing has focus, so it goes through the same key handling as a user's press.
    static void fermer(TFrmAjoutDataRef *w, const QString &comment)
    {
        if (comment == u"escape"_s)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
        else if (comment == u"fermer"_s)
            w->ActFermer()->trigger();
        else
            w->close(); // the close box
    }

private slots:
    // The order matters: the database model takes the scripted port, and the URSSAF context takes
    // both, so each is built after what it uses.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_ui = std::make_unique<test::ScriptedPort>();
        m_data = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), *m_ui, m_clock);
        // No WHERE clause, so every SERV_PERS row gets the URSSAF connection switched on with the
        // known client-id and secret.
        m_data->db().execute(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = :I, "
                             u"CLIENT_SECRET = :S"_s,
                             {{u"I"_s, kId}, {u"S"_s, kSecret}});
        m_urssaf = std::make_unique<UrssafContext>(contexteUrssaf(
            *m_http, u"http://127.0.0.1:9"_s, m_dir->filePath(u"partage"_s), *m_ui, *m_data, m_clock));
    }
    // Any answer still queued means the window closed without asking a question the row expected;
    // the context is reset before the data model it was built from.
    void cleanup()
    {
        QVERIFY2(m_ui->answers.isEmpty(), "a question expected was not asked");
        m_urssaf.reset();
        m_data.reset();
    }

    // Three ways of closing times six cases gives 18 rows; "reponses" holds the answers queued for
    // the question (false keeps the typing, true drops it) and is empty when no question should
    // come.
    void closingAsksOnChanges_data()
    {
        QTest::addColumn<QString>("quelle");  // inscription | parametrage
        QTest::addColumn<QString>("champ");   // the edit typed in
        QTest::addColumn<bool>("change");     // its last character erased; false: erased, then typed again
        QTest::addColumn<QString>("comment"); // escape | fermer | close
        QTest::addColumn<QList<bool>>("reponses");
        QTest::addColumn<bool>("ferme");

        for (const QString &comment : {u"escape"_s, u"fermer"_s, u"close"_s}) {
            QTest::newRow(qPrintable(u"inscription, typed then reverted, "_s + comment))
                << u"inscription"_s << u"EdSAPNomNaiss"_s << false << comment << QList<bool>{} << true;
            QTest::newRow(qPrintable(u"inscription, typed, kept, "_s + comment))
                << u"inscription"_s << u"EdSAPNomNaiss"_s << true << comment << QList<bool>{false} << false;
            QTest::newRow(qPrintable(u"inscription, typed, dropped, "_s + comment))
                << u"inscription"_s << u"EdSAPNomNaiss"_s << true << comment << QList<bool>{true} << true;
            QTest::newRow(qPrintable(u"parametrage, typed then reverted, "_s + comment))
                << u"parametrage"_s << u"EdClientId"_s << false << comment << QList<bool>{} << true;
            QTest::newRow(qPrintable(u"parametrage, typed, kept, "_s + comment))
                << u"parametrage"_s << u"EdClientSecret"_s << true << comment << QList<bool>{false} << false;
            QTest::newRow(qPrintable(u"parametrage, typed, dropped, "_s + comment))
                << u"parametrage"_s << u"EdClientId"_s << true << comment << QList<bool>{true} << true;
        }
    }

    // Erases the last character of a loaded field, optionally types it back, queues the answers,
    // closes, then checks whether the window went and how many questions were asked.
    void closingAsksOnChanges()
    {
        QFETCH(QString, quelle);
        QFETCH(QString, champ);
        QFETCH(bool, change);
        QFETCH(QString, comment);
        QFETCH(QList<bool>, reponses);
        QFETCH(bool, ferme);

        auto w = fenetre(quelle);
        QVERIFY(w);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto *edit = w->findChild<QLineEdit *>(champ);
        QVERIFY(edit);
        const QString avant = edit->text();
        // A non-empty field is needed so Backspace has a character to erase and right(1) has one
        // to type back.
        QVERIFY(!avant.isEmpty());
        edit->setFocus();
        // Moves the cursor to the end without selecting, so Backspace removes only the last
        // character: "DURAND" becomes "DURAN", and retyping "D" restores "DURAND", which counts as
        // no change.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (!change)
            QTest::keyClicks(edit, avant.right(1));
        for (bool r : reponses)
            m_ui->answers.enqueue(r);

        fermer(w.get(), comment);

        QCOMPARE(!w->isVisible(), ferme);
        QCOMPARE(m_ui->questions(), reponses.isEmpty() ? QStringList() : QStringList{kQuestion});
        // Kept: the typing is still there; dropped: the settings are back to what was loaded.
        if (!ferme)
            QCOMPARE(edit->text(), avant.chopped(1));
        // After closing, the settings model still holds the loaded credentials; when the edit was
        // a real change, the model must also have left editing, while a reverted edit is not
        // checked for that.
        if (quelle == u"parametrage"_s && ferme) {
            auto *p = static_cast<TFrmParametrageSAP *>(w.get());
            QCOMPARE(p->MdParametrage().clientId(), kId);
            QCOMPARE(p->MdParametrage().clientSecret(), kSecret);
            QVERIFY(!p->MdParametrage().isEditing() || !change);
        }
    }

    // Once saved, the stored values are the new starting point: closing asks nothing.
    void savedSettingsCloseWithoutQuestion()
    {
        // Selecting all then typing replaces the whole client-id, so the form reports a change;
        // after a save with no error the form is unchanged again, and FERMER closes with no answer
        // queued.
        auto w = fenetre(u"parametrage"_s);
        QVERIFY(w);
        auto *p = static_cast<TFrmParametrageSAP *>(w.get());
        w->show();
        p->EdClientId()->selectAll();
        QTest::keyClicks(p->EdClientId(), u"aaaaaaaa-5b7e-4d09-9c1a-0e6b2d4f8a17"_s);
        QVERIFY(w->modifie());
        w->ActSauvegarder()->trigger();
        QVERIFY(m_ui->errors().isEmpty());
        QVERIFY(!w->modifie());
        w->ActFermer()->trigger();
        QVERIFY(!w->isVisible());
    }

    // Off then on again before saving: the typed client-id and secret are still in the form; saved
    // off, both are stored empty.
    void switchKeepsTypedCredentials()
    {
        // The connection is on from init, so the first click turns it off, the second on again and
        // the third off before saving.
        auto w = fenetre(u"parametrage"_s);
        QVERIFY(w);
        auto *p = static_cast<TFrmParametrageSAP *>(w.get());
        w->show();
        p->EdClientSecret()->selectAll();
        QTest::keyClicks(p->EdClientSecret(), u"nouveau-secret-41aa-8b2c-7f0e5a6c3b21"_s);
        const QString tape = p->EdClientSecret()->text();

        p->CbxConnexionUrssaf()->click();
        // Switched off, the client-id field is disabled but keeps its text, and the typed secret
        // stays in the form.
        QVERIFY(!p->EdClientId()->isEnabled());
        QCOMPARE(p->EdClientId()->text(), kId);
        QCOMPARE(p->EdClientSecret()->text(), tape);
        p->CbxConnexionUrssaf()->click();
        QVERIFY(p->EdClientId()->isEnabled());
        QCOMPARE(p->EdClientId()->text(), kId);
        QCOMPARE(p->EdClientSecret()->text(), tape);

        p->CbxConnexionUrssaf()->click();
        w->ActSauvegarder()->trigger();
        const db::Row r = *m_data->db().selectOne(u"SELECT * FROM SERV_PERS"_s);
        // Saved off, the flag is stored as "F" (trimmed, since the column may pad it) and both
        // credentials are stored empty, as the client-id field then shows.
        QCOMPARE(r.text(u"SP_CONNEXION_URSSAF"_s).trimmed(), u"F"_s);
        QCOMPARE(r.text(u"CLIENT_ID"_s), QString());
        QCOMPARE(r.text(u"CLIENT_SECRET"_s), QString());
        QCOMPARE(p->EdClientId()->text(), QString());
        QVERIFY(!w->modifie());
    }

    // A new request with a line added, or an invoice number typed and not yet taken: "Retour à la
    // liste", FERMER, the close box and Escape ask first; an untouched one goes without a question.
    void requestEditorAsks_data()
    {
        // Four ways of leaving times three cases gives 12 rows; an empty "saisie" means nothing is
        // typed before leaving.
        QTest::addColumn<QString>("saisie");  // "" | ligne | numero
        QTest::addColumn<QString>("comment"); // retour | fermer | close | escape
        QTest::addColumn<QList<bool>>("reponses");
        QTest::addColumn<bool>("quitte"); // the detail page (retour) or the window (the others) left

        for (const QString &comment : {u"retour"_s, u"fermer"_s, u"close"_s, u"escape"_s}) {
            QTest::newRow(qPrintable(u"untouched, "_s + comment))
                << QString() << comment << QList<bool>{} << true;
            QTest::newRow(qPrintable(u"line added, kept, "_s + comment))
                << u"ligne"_s << comment << QList<bool>{false} << false;
            QTest::newRow(qPrintable(u"number typed, dropped, "_s + comment))
                << u"numero"_s << comment << QList<bool>{true} << true;
        }
    }

    void requestEditorAsks()
    {
        QFETCH(QString, saisie);
        QFETCH(QString, comment);
        QFETCH(QList<bool>, reponses);
        QFETCH(bool, quitte);

        TFrmDdePaiement w(*m_data, *m_urssaf);
        QVERIFY(w.ouvrir());
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The queued client answers the picker that ActCreer opens, so creation reaches the detail
        // page without a dialog.
        m_ui->clients.enqueue(ClientChoisi{u"CL00001"_s, u"Client"_s});
        w.ActCreer()->trigger();
        QCOMPARE(w.PgControl()->currentWidget(), w.TabDetail());
        if (saisie == u"ligne"_s)
            w.BtnAddLigne()->click();
        if (saisie == u"numero"_s) {
            w.EdNumFact(1)->setFocus();
            QTest::keyClicks(w.EdNumFact(1), u"FA-00138"_s);
        }
        for (bool r : reponses)
            m_ui->answers.enqueue(r);

        if (comment == u"retour"_s)
            w.BtnRetourListe()->click();
        else if (comment == u"fermer"_s)
            w.ActFermer()->trigger();
        else if (comment == u"close"_s)
            w.close();
        else
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);

        QCOMPARE(m_ui->questions(), reponses.isEmpty() ? QStringList() : QStringList{kQuestion});
        // "Retour à la liste" keeps the window open; leaving means the list page is current again.
        if (comment == u"retour"_s) {
            QVERIFY(w.isVisible());
            QCOMPARE(w.PgControl()->currentWidget() == w.TabListe(), quitte);
        } else {
            QCOMPARE(!w.isVisible(), quitte);
        }
    }

    // The appointment editor: a title typed, or a client picked (shown in a label only), asks before
    // Escape drops it.
    void appointmentEditorAsks_data()
    {
        QTest::addColumn<QString>("saisie"); // "" | titre | client
        QTest::addColumn<QList<bool>>("reponses");
        QTest::addColumn<bool>("ferme");
        QTest::newRow("untouched") << QString() << QList<bool>{} << true;
        QTest::newRow("title typed, kept") << u"titre"_s << QList<bool>{false} << false;
        QTest::newRow("client picked, dropped") << u"client"_s << QList<bool>{true} << true;
    }

    void appointmentEditorAsks()
    {
        QFETCH(QString, saisie);
        QFETCH(QList<bool>, reponses);
        QFETCH(bool, ferme);

        // The planning model is opened before the editor uses it; charger with an empty
        // appointment on the fixed clock's day, 14:00 to 15:00, gives the editor fixed starting
        // values to compare against.
        TMdPlanning planning(*m_data, *m_ui);
        planning.open();
        TFrmRendezVousSimple w(planning, *m_ui, m_clock);
        w.charger(RendezVous{}, m_clock.today(), QTime(14, 0), QTime(15, 0));
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        if (saisie == u"titre"_s)
            QTest::keyClicks(w.EdSujet(), u"MENAGE"_s);
        if (saisie == u"client"_s) {
            // The picked client is only shown in a label, so this row checks that a change outside
            // any edit field still counts.
            m_ui->clients.enqueue(ClientChoisi{u"CL00009"_s, u"Client"_s});
            w.BtnClient()->click();
        }
        for (bool r : reponses)
            m_ui->answers.enqueue(r);
        // Escape is the only way of closing checked for this editor, sent to the focused widget as
        // in the other tests.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
        QCOMPARE(m_ui->questions(), reponses.isEmpty() ? QStringList() : QStringList{kQuestion});
        QCOMPARE(!w.isVisible(), ferme);
    }
};

// QTEST_MAIN creates the application object that widgets need, and the moc include supplies the
// meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestLostEdits)
#include "tst_LostEdits.moc"
