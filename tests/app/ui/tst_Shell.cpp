// The login window's three tries and the main window on the demo database: tiles, side menu,
// Escape, the tiles' checks and the dimming while a task window is open.
#include "app/LEA.h"
#include "app/Startup.h"
#include "app/ui/FAide.h"
#include "app/ui/FLoginAE.h"
#include "app/ui/FPrincipale.h"
#include "app/ui/QtUserInterfacePort.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/ui/FMemoImport.h"
#include "base/ui/UComponents.h"
#include "data/AppSettings.h"
#include "data/MBaseFactDev.h"
#include "invoices/ui/FNumFact.h"
#include "invoices/ui/FSelectionDateFact.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

using namespace velora;
using namespace velora::ui;
using velora::test::ScriptedPort;

namespace {
// The client picker answers from its queue; an empty code cancels it.
struct Port : ScriptedPort
{
    // Each entry answers one opening of the client picker, in order. Entries that are never used
    // make tiles() fail on its final emptiness check.
    QQueue<QString> clients;
    std::optional<ClientChoisi> selectClient(RegleChoixClient) override
    {
        if (clients.isEmpty()) {
            // An opening with nothing queued is recorded as a failure and treated as a cancel.
            QTest::qFail("unexpected client picker", __FILE__, __LINE__);
            return std::nullopt;
        }
        const QString code = clients.dequeue();
        // The name given here differs from the names tiles() expects the task to receive, which
        // all come from the demo database.
        return code.isEmpty() ? std::nullopt
                              : std::optional<ClientChoisi>(ClientChoisi{code, "nom du sélecteur"});
    }
};

// The password holds a non-Latin-1 character, and the case variants in login_data check that the
// comparison is exact.
const QString MotDePasse = "Clé-2024";
// The exact text of the error, bold tags included, that each wrong try must report.
const QString Incorrect = "<B>Le mot de passe</B> saisi est incorrect.";
} // namespace

class TestShell : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A fixed clock keeps anything the data module dates the same from run to run.
    FixedClock m_clock{QDateTime(QDate(2024, 3, 31), QTime(10, 0))};
    std::unique_ptr<Port> m_port;
    // Holds a reference to the port, which is why cleanup() releases it before the port.
    std::unique_ptr<TMdBaseFactDev> m_md;

    // A fresh copy of the demo database, the host's password set to MotDePasse.
    void ouvrirBase(const QString &name)
    {
        m_port = std::make_unique<Port>();
        m_md = std::make_unique<TMdBaseFactDev>(velora::test::demoDatabase(m_dir, name), *m_port, m_clock);
        // Turns the password check on and stores the hash of MotDePasse, so the login tests use a
        // known password.
        m_md->db().execute("UPDATE PARAM_GENE_APPLI SET APP_MDP = 'T', PWD = :PWD",
                           {{"PWD", HashToString(HashStr(MotDePasse))}});
    }

private slots:
    void init()
    {
        // Each test function gets its own database file in the shared temporary directory, and
        // this counter gives each one a unique name.
        static int n = 0;
        ouvrirBase(QString("shell-%1.fdb").arg(++n));
    }

    void cleanup()
    {
        // The data module is released first because it was built with a reference to the port.
        m_md.reset();
        m_port.reset();
    }

    void login_data()
    {
        QTest::addColumn<QStringList>("tries"); // "<esc>" presses Escape
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("nbEssai");

        // Nb_Essai is the number of the try in progress. One wrong try and then Escape leaves it
        // at 2, and the third wrong try closes the window with 3. An empty try counts as a wrong
        // one.
        QTest::newRow("right at first") << QStringList{MotDePasse} << true << 0 << 1;
        QTest::newRow("two wrong, then right") << QStringList{"x", "", MotDePasse} << true << 2 << 3;
        QTest::newRow("case differs, three times")
            << QStringList{"clé-2024", "CLÉ-2024", "Cle-2024"} << false << 3 << 3;
        QTest::newRow("Escape after one wrong") << QStringList{"x", "<esc>"} << false << 1 << 2;
    }

    void login()
    {
        QFETCH(QStringList, tries);
        QFETCH(bool, accepted);
        QFETCH(int, errors);
        QFETCH(int, nbEssai);

        // The password is read from the database through this callback on every try, not once at
        // construction.
        TFrmLoginAE w(*m_port, [this] { return lirePwd(*m_md); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The field's place is saved to check that the shake after a wrong try puts it back.
        const QPoint place = w.EdMdp()->pos();
        for (const QString &t : tries) {
            // Stops the row as soon as the window closes early, for example after a third wrong
            // try.
            QVERIFY2(w.isVisible(), "the window closed before the last try");
            if (t == "<esc>") {
                QTest::keyClick(w.EdMdp(), Qt::Key_Escape);
                continue;
            }
            w.EdMdp()->setFocus();
            w.EdMdp()->insert(t); // QTest types Latin-1 keys only
            QTest::keyClick(w.EdMdp(), Qt::Key_Return);
            if (t != MotDePasse) {
                QCOMPARE(w.EdMdp()->text(), QString()); // emptied after a wrong one
                QCOMPARE(w.EdMdp()->pos(), place);      // back in place after the shake
            }
        }
        // Termination is requested exactly when the login is not accepted, and each wrong try adds
        // one copy of the error text.
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result() == QDialog::Accepted, accepted);
        QCOMPARE(m_port->terminationRequested, !accepted);
        QCOMPARE(m_port->errors(), QStringList(errors, Incorrect));
        QCOMPARE(w.Nb_Essai(), nbEssai);
    }

    void loginNeverSaysBeforeConnexion()
    {
        TFrmLoginAE w(*m_port, [this] { return lirePwd(*m_md); });
        w.show();
        // Typing alone submits nothing. Only Return or a button does.
        w.EdMdp()->insert(MotDePasse);
        QVERIFY(w.isVisible());
        // Nothing may be shown before the user confirms.
        QVERIFY(m_port->shown.isEmpty());
        QCOMPARE(w.EdMdp()->echoMode(), QLineEdit::Password);
        QCOMPARE(w.EdMdp()->maxLength(), 100);
        // "Fermer" ends the program even with the right password typed.
        w.BtnAnnuler()->click();
        QVERIFY(!w.isVisible());
        QVERIFY(m_port->terminationRequested);
        QVERIFY(m_port->shown.isEmpty());
    }

    void connexionReadsThePasswordAfresh()
    {
        // The host changes its password while the window is open: the new one is the one asked.
        QTimer::singleShot(0, this, [this] {
            // Runs inside the modal loop that Connexion opens for the login window.
            auto *w = qobject_cast<TFrmLoginAE *>(QApplication::activeModalWidget());
            QVERIFY(w);
            m_md->db().execute("UPDATE PARAM_GENE_APPLI SET PWD = :PWD",
                               {{"PWD", HashToString(HashStr(QString("neuf")))}});
            w->EdMdp()->insert(MotDePasse);
            w->BtnEnregistrer()->click();
            // The old password now fails with the incorrect-password error and the window stays
            // open for another try.
            QVERIFY(w->isVisible());
            // The field was emptied by the failed try, so the new password is typed into an empty
            // field.
            QTest::keyClicks(w->EdMdp(), "neuf");
            w->BtnEnregistrer()->click();
        });
        QVERIFY(Connexion(*m_md, *m_port));
        QCOMPARE(m_port->errors(), QStringList{Incorrect});
        QVERIFY(!m_port->terminationRequested);
    }

    void mainWindow()
    {
        TFrmPrincipale w(*m_md, *m_port, "https://editeur.example");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), "Velora Devis-Factures - Services à la personne / API Tiers de prestation");
        // The application title goes only into the icon text and must not appear in the window
        // title above.
        QCOMPARE(w.windowIconText(), applicationTitle()); // the task bar's, never appended to captions
        QCOMPARE(w.size(), QSize(753, 465));
        QCOMPARE(w.pnlToolbar()->height(), 50);
        QCOMPARE(w.pnlToolbar()->palette().color(QPalette::Window), colorFromDelphi(palette::Accent));
        QCOMPARE(w.SV()->width(), 50);

        // The three tiles in screen order, each matched by index with its caption below.
        const QList<GlowButton *> tiles{w.BtnInscrireClient(), w.AdvGlowButton2(), w.BtnGestionClients()};
        const QStringList captions{"Inscrire mes clients", "Transmettre mes demandes de paiement",
                                   "Obtenir les informations sur mes demandes de paiement"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tiles[i]->size(), QSize(209, 282));
            QCOMPARE(w.libelleTuile(i)->text(), captions[i]);
            QCOMPARE(w.libelleTuile(i)->font().pointSize(), 15);
            QVERIFY(tiles[i]->geometry().right() < w.width());
        }
        // Tile 3 is the one quiet glow button of the program.
        QCOMPARE(w.BtnGestionClients()->property("glow").toString(), "quiet");
        QCOMPARE(w.BtnInscrireClient()->property("glow").toString(), "filled");

        // No task window is plugged in: tiles and entries wait, with their hint.
        for (auto *t : tiles) {
            QVERIFY(!t->isEnabled());
            QCOMPARE(t->toolTip(), TFrmPrincipale::IndicationBientot);
        }
        for (const QString c : {"PARAMÉTRAGE", "PLANNING", "TABLEAU DE BORD"}) {
            QVERIFY2(w.boutonMenu(c) && !w.boutonMenu(c)->isEnabled(), qPrintable(c));
            QVERIFY(w.boutonMenu(c)->toolTip().endsWith(TFrmPrincipale::IndicationBientot));
        }
        // AIDE and QUITTER stay enabled without any task callback.
        QVERIFY(w.boutonMenu("AIDE")->isEnabled());
        QVERIFY(w.boutonMenu("QUITTER")->isEnabled());
        // Menu order: first group, then QUITTER below.
        const QStringList order{"PARAMÉTRAGE", "AIDE", "PLANNING", "TABLEAU DE BORD", "QUITTER"};
        // Each entry must sit strictly below the one before it.
        for (int i = 1; i < order.size(); ++i)
            QVERIFY(w.boutonMenu(order[i - 1])->y() < w.boutonMenu(order[i])->y());
    }

    void sideMenuWidensTheWindow()
    {
        TFrmPrincipale w(*m_md, *m_port, "https://editeur.example");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // 140 pixels at 96 dpi, scaled to the screen: at 144 dpi this gives qRound(210.0) = 210.
        const int delta = qRound(140 * w.screen()->logicalDotsPerInch() / 96.0);
        const int width0 = w.width();
        BoutonMenu *aide = w.boutonMenu("AIDE");
        const QPoint icon0 = aide->mapTo(&w, aide->zoneIcone().center());
        const QPoint tile0 = w.BtnInscrireClient()->mapTo(&w, QPoint(0, 0));
        QVERIFY(!aide->libelleVisible());

        // The first click on the menu image opens the side menu and the second closes it.
        // QTRY_VERIFY waits for the animation to come to rest.
        QTest::mouseClick(w.imgMenu(), Qt::LeftButton);
        QVERIFY(aide->libelleVisible()); // captions from the start of the opening
        QTRY_VERIFY(w.menuAuRepos());
        QCOMPARE(w.width(), width0 + delta);
        QCOMPARE(w.SV()->width(), 50 + delta);
        QCOMPARE(w.catMenuItems()->width(), 50 + delta);
        // The icon stays where it was while the whole window widens, and the tiles move right by
        // delta at their usual size.
        QCOMPARE(aide->mapTo(&w, aide->zoneIcone().center()), icon0);
        QCOMPARE(w.BtnInscrireClient()->mapTo(&w, QPoint(0, 0)), tile0 + QPoint(delta, 0));
        QCOMPARE(w.BtnInscrireClient()->size(), QSize(209, 282));
        // Equal margins on both sides of the icon inside the 50-pixel compact width. For example,
        // left 13 with width 24 gives 13 * 2 + 24 = 50.
        QCOMPARE(aide->zoneIcone().left() * 2 + aide->zoneIcone().width(),
                 50); // centred in the compact width

        QTest::mouseClick(w.imgMenu(), Qt::LeftButton);
        QTRY_VERIFY(w.menuAuRepos());
        QCOMPARE(w.width(), width0);
        QCOMPARE(w.catMenuItems()->width(), 50);
        QVERIFY(!aide->libelleVisible());
        QCOMPARE(aide->mapTo(&w, aide->zoneIcone().center()), icon0);
    }

    // Escape asks before quitting; "QUITTER" and the close box quit at once.
    void escapeAndQuitterClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("closed");
        // Only Escape asks a question, answered from the queue. QUITTER and the close box close
        // without asking.
        QTest::newRow("Escape, no") << "escape" << QList<bool>{false} << false;
        QTest::newRow("Escape, yes") << "escape" << QList<bool>{true} << true;
        QTest::newRow("QUITTER") << "quitter" << QList<bool>{} << true;
        QTest::newRow("close box") << "close" << QList<bool>{} << true;
    }

    void escapeAndQuitterClose()
    {
        QFETCH(QString, how);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, closed);
        TFrmPrincipale w(*m_md, *m_port, "https://editeur.example");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Makes the window active so the key event below reaches it.
        QApplication::setActiveWindow(&w);
        for (bool a : answers)
            m_port->answers.enqueue(a);
        if (how == "escape") {
            // Tiles are disabled without tasks and a disabled widget takes no focus, so one tile
            // is enabled to carry the focus.
            w.BtnGestionClients()->setEnabled(true);
            w.BtnGestionClients()->setFocus();
            QTest::keyClick(w.BtnGestionClients(), Qt::Key_Escape);
        } else if (how == "quitter") {
            w.boutonMenu("QUITTER")->click();
        } else {
            w.close();
        }
        QCOMPARE(!w.isVisible(), closed);
        // The quit question is expected only in the rows that queue an answer, which are the
        // Escape rows.
        QCOMPARE(m_port->questions(),
                 answers.isEmpty() ? QStringList() : QStringList{"Voulez-vous quitter Velora_SAP ?"});
    }

    void tiles_data()
    {
        QTest::addColumn<QString>("setup"); // SQL run first, or empty
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("picked"); // client code; empty: the picker is cancelled
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("messages"); // kind:text
        QTest::addColumn<QString>("opened");       // what the task window received, or empty

        const QString noClient =
            "erreur:Vous devez créer vos clients dans l'application Velora Devis-Factures "
            "avant de les inscrire au service avance immédiate de crédit d'impôt";
        const QString confirm = "question:Confirmez-vous que vous souhaitez inscrire le client %1 ?";
        // With the client table emptied, the error comes before any picker, so the picked code in
        // this row is never used.
        QTest::newRow("1: no client")
            << "DELETE FROM CLIENT" << 1 << "CL00008" << QList<bool>{} << QStringList{noClient} << "";
        QTest::newRow("1: picker cancelled") << "" << 1 << "" << QList<bool>{} << QStringList{} << "";
        QTest::newRow("1: already registered")
            << "" << 1 << "CL00001" << QList<bool>{}
            << QStringList{"erreur:Votre client a déjà été inscrit au service"} << "";
        // An identifier made only of blanks counts as no registration, so the client can be
        // confirmed and registered.
        QTest::newRow("1: blank identifier counts as none")
            << "UPDATE CLI_SAP SET ID_CLIENT_URSSAF = '   ' WHERE CLI_CODE = 'CL00001'" << 1 << "CL00001"
            << QList<bool>{true} << QStringList{confirm.arg("Éloïse Lefèvre")} << "CL00001 Éloïse Lefèvre";
        // Refusing the confirmation shows an information message and opens no task.
        QTest::newRow("1: empty identifier, not confirmed")
            << "" << 1 << "CL00008" << QList<bool>{false}
            << QStringList{confirm.arg("Raphaël Beaumont"), "info:Inscription abandonnée"} << "";
        QTest::newRow("1: no CLI_SAP row, confirmed")
            << "" << 1 << "CL00010" << QList<bool>{true} << QStringList{confirm.arg("Loïc Santoni")}
            << "CL00010 Loïc Santoni";
        QTest::newRow("2: no client")
            << "DELETE FROM CLIENT" << 2 << "" << QList<bool>{} << QStringList{noClient} << "";
        QTest::newRow("2: clients") << "" << 2 << "" << QList<bool>{} << QStringList{} << "ddePaiement";
        QTest::newRow("3: requests accepted") << "" << 3 << "" << QList<bool>{} << QStringList{} << "infos";
        // An empty identifier on every stored request means none was accepted, so tile 3 reports
        // an error and opens nothing.
        QTest::newRow("3: saved, none accepted")
            << "UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = ''" << 3 << "" << QList<bool>{}
            << QStringList{"erreur:Aucune demande de paiement n'a été transmise à l'Urssaf : suivi "
                           "impossible."}
            << "";
    }

    void tiles()
    {
        QFETCH(QString, setup);
        QFETCH(int, tile);
        QFETCH(QString, picked);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, messages);
        QFETCH(QString, opened);

        if (!setup.isEmpty())
            m_md->db().execute(setup);
        for (bool a : answers)
            m_port->answers.enqueue(a);
        // The picker answer is queued only when tile 1 will reach the picker. A code queued for an
        // emptied client table would stay unused and fail the check at the end.
        if (tile == 1 && !setup.startsWith("DELETE FROM CLIENT"))
            m_port->clients.enqueue(picked);

        QString received;
        bool dimmedMeanwhile = false;
        // The callbacks are built before the window exists, so they reach it through this pointer,
        // set once the window is constructed.
        TFrmPrincipale *main = nullptr;
        TFrmPrincipale::Taches taches;
        taches.inscrireClient = [&](const ClientChoisi &c) {
            // Each task records whether the main window was dimmed while it ran.
            dimmedMeanwhile = main->assombri();
            received = c.code + ' ' + c.raisoc;
        };
        taches.ddePaiement = [&] {
            dimmedMeanwhile = main->assombri();
            received = "ddePaiement";
        };
        taches.infosDdePaiement = [&] {
            dimmedMeanwhile = main->assombri();
            received = "infos";
        };
        TFrmPrincipale w(*m_md, *m_port, "https://editeur.example", taches);
        main = &w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        GlowButton *button = tile == 1   ? w.BtnInscrireClient()
                             : tile == 2 ? w.AdvGlowButton2()
                                         : w.BtnGestionClients();
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);

        QStringList shown;
        for (const auto &s : m_port->shown)
            shown << s.kind + ':' + s.text;
        QCOMPARE(shown, messages);
        QCOMPARE(received, opened);
        // Dimming is seen exactly when a task window was opened, and it is always undone
        // afterwards.
        QCOMPARE(dimmedMeanwhile, !opened.isEmpty());
        QVERIFY(!w.assombri());
        // Each scripted answer and picker code must have been used, so no prompt is missing or
        // extra.
        QVERIFY(m_port->answers.isEmpty());
        QVERIFY(m_port->clients.isEmpty());
    }

    void dimmingEndsWhenTheTaskFails()
    {
        TFrmPrincipale::Taches taches;
        // Only the planning task is given. It throws to check what the main window does when a
        // task fails.
        taches.planning = [] { throw Error("base indisponible"); };
        TFrmPrincipale w(*m_md, *m_port, "https://editeur.example", taches);
        w.show();
        QVERIFY(w.boutonMenu("PLANNING")->isEnabled());
        w.boutonMenu("PLANNING")->click();
        // The exception's text reaches the user as an error, the dimming ends and the main window
        // stays open.
        QCOMPARE(m_port->errors(), QStringList{"base indisponible"});
        QVERIFY(!w.assombri());
        QVERIFY(w.isVisible());
    }

    // Tile 3 tells what changed since the follow-up was last opened: nothing on the first start,
    // the new statuses once they are stored, nothing again after the user opened the window.
    void followUpTileCountsChangesSinceTheLastLook()
    {
        // The settings file lives in the temporary directory, so each run starts with no recorded
        // look.
        QSettings qs(m_dir.filePath("regard.ini"), QSettings::IniFormat);
        AppSettings settings(qs, QProcessEnvironment());
        const QString base = m_md->db().params().database;
        // The demo's requests were sent before today.
        QDateTime maintenant = QDateTime::currentDateTime();
        // Both callbacks capture `maintenant` by reference, so moving it forward later changes the
        // time they use.
        bool ouverte = false;
        TFrmPrincipale::Taches taches;
        taches.infosDdePaiement = [&] { ouverte = true; };
        taches.changementsSuivi = [&] { return ChangementsSuivi(*m_md, settings, base, maintenant); };
        taches.suiviConsulte = [&] { MarquerSuiviConsulte(*m_md, settings, base, maintenant); };
        TFrmPrincipale w(*m_md, *m_port, "https://editeur.example", taches);
        w.show();
        QCOMPARE(w.changementsSuivi(), QString());

        // Returns the lowest request identifier that has the given status.
        const auto premier = [this](int statut) {
            return m_md->db()
                .selectOne("SELECT FIRST 1 IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE STATUTDEMANDE = :S "
                           "ORDER BY IDDEMANDEPAIEMENT",
                           {{"S", statut}})
                ->text("IDDEMANDEPAIEMENT");
        };
        const QString paye = premier(20), refuse = premier(30);
        // One request leaves each of the two statuses, and the tile below must report both
        // changes.
        m_md->db().execute("UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 70 WHERE IDDEMANDEPAIEMENT = :ID",
                           {{"ID", paye}});
        m_md->db().execute("UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 40 WHERE IDDEMANDEPAIEMENT = :ID",
                           {{"ID", refuse}});
        // Running an empty task makes the window refresh its count of changes, as it does after
        // any task window.
        w.executer([] {});
        QCOMPARE(w.changementsSuivi(), QString("1 payée, 1 refusée"));
        QCOMPARE(w.BtnGestionClients()->toolTip(),
                 QString("Depuis votre dernier suivi : 1 payée, 1 refusée"));

        // The look is marked a minute later than the changes, so they no longer count once the
        // window has been opened.
        maintenant = maintenant.addSecs(60);
        QTest::mouseClick(w.BtnGestionClients(), Qt::LeftButton);
        QVERIFY(ouverte);
        QCOMPARE(w.changementsSuivi(), QString());
        QVERIFY(w.BtnGestionClients()->toolTip().isEmpty());
    }

    // AIDE opens the guide kept in the program, on its contents, with no browser or network.
    void aideOpensTheGuide()
    {
        TFrmPrincipale w(*m_md, *m_port, "https://editeur.example");
        w.show();
        QString ouverte;
        // Runs inside the help window's modal loop. The main window must be dimmed while the guide
        // is open.
        QTimer::singleShot(0, this, [&] {
            auto *aide = qobject_cast<TFrmAide *>(QApplication::activeModalWidget());
            QVERIFY(aide);
            QVERIFY(w.assombri());
            ouverte = aide->navigateur()->source().toString();
            QVERIFY(aide->ActManuelEnLigne());
            // reject() ends the help window, after which the dimming must be gone.
            aide->reject();
        });
        w.ActAideExecute();
        QCOMPARE(ouverte, TFrmAide::sommaire().toString());
        QVERIFY(!w.assombri());
        QVERIFY(m_port->shown.isEmpty());
    }

    void portOpensThePickersAndTheViewer()
    {
        QtUserInterfacePort port;
        // The port needs a clock and the data module to open these windows.
        port.setClock(&m_clock);
        port.setDataModule(m_md.get());
        QStringList seen;
        // Each window is answered once it runs modally: a typed value, or Escape.
        auto answer = [&](const std::function<void(QWidget *)> &act) {
            QTimer::singleShot(0, this, [&seen, act] {
                QWidget *w = QApplication::activeModalWidget();
                QVERIFY(w);
                seen << w->metaObject()->className();
                act(w);
            });
        };

        answer([](QWidget *w) {
            auto *d = qobject_cast<TFrmSelectionDateFact *>(w);
            QVERIFY(d);
            d->EdDate()->selectAll();
            QTest::keyClicks(d->EdDate(), "02/03/2024");
            QTest::keyClick(d->EdDate(), Qt::Key_Return);
        });
        // The typed date is read day first, as the expected value shows, and Return accepts it.
        QCOMPARE(port.selectDateFact(QDate(), "AV"), std::optional<QDate>(QDate(2024, 3, 2)));

        answer([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        // Escape cancels the number entry and yields an empty string.
        QCOMPARE(port.saisieNumFact("AV"), QString());

        QTemporaryFile log;
        QVERIFY(log.open());
        log.write("ligne du journal\n");
        // The file is closed so its line is written before the viewer reads it.
        log.close();
        answer([](QWidget *w) {
            auto *v = qobject_cast<TFrmMemoImport *>(w);
            QVERIFY(v);
            QCOMPARE(v->windowTitle(), "Journal");
            QVERIFY(v->MemoImport()->toPlainText().contains("ligne du journal"));
            v->close();
        });
        port.showLog("Journal", log.fileName());
        // One window per call, in the order the calls were made, with namespace-qualified class
        // names.
        QCOMPARE(seen, QStringList({"velora::TFrmSelectionDateFact", "velora::TFrmNumFact",
                                    "velora::TFrmMemoImport"}));
    }

    void manualAddress()
    {
        // The manual's file name is appended to the given site address, with its spaces and
        // accented letters percent-encoded.
        QCOMPARE(adresseManuel("https://editeur.example").toString(QUrl::FullyEncoded),
                 "https://editeur.example/telecharger/manuels/velora/"
                 "Les%20services%20%C3%A0%20la%20personne%20-%20Avance%20imm%C3%A9diate.pdf");
    }
};

// A hand-written main styles the application before any test runs, because the tests compare sizes
// measured in that style.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyApplicationStyle(app);
    TestShell t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_Shell.moc"
