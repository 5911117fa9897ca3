// The shared window bases: selection results and navigation buttons, the editor's keys, the side
// menu, CreerFicheSelect's single instance and the waiting window.
#include "base/Clock.h"
#include "base/Error.h"
#include "base/ui/FAjoutDataRef.h"
#include "base/ui/FAttenteChargement.h"
#include "base/ui/FSelection_Aide.h"
#include "base/ui/UChampDate.h"
#include "support/ScriptedPort.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velora;

namespace {

// Builds a two-column model headed CODE and NOM where row i holds i and Client i; the caller keeps
// the returned model alive for as long as a window shows it.
std::unique_ptr<QStandardItemModel> rows(int count)
{
    auto m = std::make_unique<QStandardItemModel>(0, 2);
    m->setHorizontalHeaderLabels({"CODE", "NOM"});
    for (int i = 0; i < count; ++i)
        m->appendRow(
            {new QStandardItem(QString::number(i)), new QStandardItem("Client " + QString::number(i))});
    return m;
}

QString enabled(const BarreNavigation *n)
{
    // Encodes the four navigation buttons in First, Prior, Next, Last order, a letter when enabled
    // and a dot when not, so ..NL means only Next and Last are enabled.
    return QString(n->BtnFirst()->isEnabled() ? "F" : ".") + (n->BtnPrior()->isEnabled() ? "P" : ".") +
           (n->BtnNext()->isEnabled() ? "N" : ".") + (n->BtnLast()->isEnabled() ? "L" : ".");
}

} // namespace

class TestWindowBases : public QObject
{
    Q_OBJECT

private slots:
    void selectionResult_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("row");

        const int ok = QDialog::Accepted, cancel = QDialog::Rejected;
        // An empty list refuses VALIDER and Enter, but a double click still accepts, with no row
        // chosen (-1).
        QTest::newRow("empty, VALIDER") << 0 << "valider" << cancel << -1;
        QTest::newRow("empty, Enter on the grid") << 0 << "enter" << cancel << -1;
        QTest::newRow("empty, double click") << 0 << "double" << ok << -1;
        QTest::newRow("one row, VALIDER") << 1 << "valider" << ok << 0;
        QTest::newRow("one row, double click") << 1 << "double" << ok << 0;
        QTest::newRow("one row, ANNULER") << 1 << "annuler" << cancel << 0;
        QTest::newRow("one row, Escape") << 1 << "escape" << cancel << 0;
        QTest::newRow("three rows, last then Enter") << 3 << "last+enter" << ok << 2;
    }

    void selectionResult()
    {
        QFETCH(int, count);
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(int, row);

        auto model = rows(count);
        TFrmSelection_Aide w;
        w.setModel(model.get());
        w.show();
        w.DbgListe()->setFocus();
        // The five-character prefix last+ is stripped once Last has been clicked, leaving the
        // action name.
        if (how.startsWith("last+")) {
            w.navigation()->BtnLast()->click();
            how = how.mid(5);
        }
        // Any name other than the four listed falls through to a double click at (20, 10) in the
        // grid's viewport, on the first row when there is one.
        if (how == "valider")
            w.ActValider()->trigger();
        else if (how == "annuler")
            w.ActAnnuler()->trigger();
        else if (how == "enter")
            QTest::keyClick(w.DbgListe(), Qt::Key_Return);
        else if (how == "escape")
            QTest::keyClick(w.DbgListe(), Qt::Key_Escape);
        else
            QTest::mouseDClick(w.DbgListe()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        // Every action is expected to close the window, accepted or not.
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), result);
        QCOMPARE(w.ligneChoisie(), row);
        // The value is looked up with the lower-case name nom against the header NOM.
        if (row >= 0)
            QCOMPARE(w.valeurChoisie("nom").toString(), "Client " + QString::number(row));
    }

    void navigationButtons()
    {
        auto model = rows(0);
        TFrmSelection_Aide w;
        w.setModel(model.get());
        QCOMPARE(enabled(w.navigation()), "....");

        auto one = rows(1);
        w.setModel(one.get());
        // On the first of one row, Next and Last are still enabled.
        QCOMPARE(enabled(w.navigation()), "..NL");

        auto three = rows(3);
        w.setModel(three.get());
        w.show();
        w.navigation()->BtnNext()->click();
        QCOMPARE(w.ligneChoisie(), 1);
        // From the middle row of three all four buttons are enabled; on the last row only First
        // and Prior are.
        QCOMPARE(enabled(w.navigation()), "FPNL");
        w.navigation()->BtnLast()->click();
        QCOMPARE(w.ligneChoisie(), 2);
        QCOMPARE(enabled(w.navigation()), "FP..");
        w.navigation()->BtnFirst()->click();
        QCOMPARE(w.ligneChoisie(), 0);
        QCOMPARE(enabled(w.navigation()), "..NL");

        // A click on the grid and a keyboard move are moves of the list too.
        const QRect cell = w.DbgListe()->visualRect(three->index(2, 1));
        QTest::mouseClick(w.DbgListe()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(w.ligneChoisie(), 2);
        QCOMPARE(enabled(w.navigation()), "FPNL");
        QTest::keyClick(w.DbgListe(), Qt::Key_Up);
        QCOMPARE(w.ligneChoisie(), 1);

        // The list filled again: back at its beginning.
        three->appendRow({new QStandardItem("9"), new QStandardItem("Client 9")});
        QCOMPARE(w.ligneChoisie(), 0);
        QCOMPARE(enabled(w.navigation()), "..NL");
        three->setRowCount(0);
        // With the rows removed all buttons are disabled, and VALIDER then rejects as with an
        // empty list.
        QCOMPARE(enabled(w.navigation()), "....");
        w.ActValider()->trigger();
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void editorKeys()
    {
        TFrmAjoutDataRef w;
        auto *field = new QLineEdit(w.content());
        w.show();
        field->setFocus();

        // No save bound: Enter does nothing visible.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(w.isVisible());

        int saves = 0;
        // Once something is connected to the save action, Return and keypad Enter each trigger it
        // once and the window stays open.
        connect(w.ActSauvegarder(), &QAction::triggered, &w, [&] { ++saves; });
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(saves, 2);
        QVERIFY(w.isVisible());

        // Escape closes the editor.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void sideMenuFoldsToIcons()
    {
        TFrmAjoutDataRef w;
        w.show();
        // boutonMenu returns the side-menu button built for an action.
        auto *save = qobject_cast<QToolButton *>(w.boutonMenu(w.ActSauvegarder()));
        QVERIFY(save);
        QVERIFY(w.boutonMenu(w.ActFermer()));
        QCOMPARE(save->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QVERIFY(!save->icon().isNull()); // chosen from the caption by the base
        const int width = w.width();

        // imgMenu toggles the side menu: folding turns the buttons to icons only and narrows the
        // SV panel to LargeurMenuFerme while the window keeps its width.
        w.imgMenu()->click();
        QVERIFY(!w.menuOuvert());
        QCOMPARE(save->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // QTRY_COMPARE waits for the width to reach its target, since it does not change at once.
        QTRY_COMPARE(w.SV()->width(), FramedDialog::LargeurMenuFerme);
        QCOMPARE(w.width(), width);

        w.imgMenu()->click();
        QTRY_COMPARE(w.SV()->width(), FramedDialog::LargeurMenuOuvert);
        QCOMPARE(save->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

        w.ActFermer()->trigger();
        QVERIFY(!w.isVisible());
    }

    void creerFicheSelectKeepsOneWindowPerClass()
    {
        // The test expects CreerFicheSelect not to return until its window is closed, so every
        // check on open windows runs from zero-delay timers that fire inside that wait.
        FichesOuvertes fiches;
        int created = 0;
        std::function<TFrmAjoutDataRef *()> make = [&] {
            ++created;
            return new TFrmAjoutDataRef;
        };
        QPointer<TFrmAjoutDataRef> first;
        QPointer<TFrmAjoutDataRef> again;
        QPointer<TFrmSelection_Aide> other;
        QWidget *modalWhenAgain = nullptr;
        bool sameWindow = false;
        int openWhileNested = 0;

        QTimer::singleShot(0, this, [&] {
            // Asked again while open: the same window comes forward, nothing new is built.
            CreerFicheSelect(fiches, again, false, make);
            modalWhenAgain = QApplication::activeModalWidget();
            sameWindow = first && again.data() == first.data() && modalWhenAgain == first.data();
            // Queued before the second CreerFicheSelect, this runs while both windows are open,
            // counting 2, then closes the second so that call returns.
            QTimer::singleShot(0, this, [&] {
                openWhileNested = fiches.nombre();
                other->close();
            });
            CreerFicheSelect<TFrmSelection_Aide>(fiches, other, true); // another class: its own window
            // Closing the first window ends the outer CreerFicheSelect call.
            again->close();
        });
        QTimer::singleShot(5000, this, [] { // never hang the run on a failure
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        CreerFicheSelect(fiches, first, false, make);

        // The factory ran once: the second request reused the open window.
        QCOMPARE(created, 1);
        QVERIFY(sameWindow);
        QCOMPARE(openWhileNested, 2);
        QCOMPARE(fiches.nombre(), 0); // finished windows are not offered again, even before deletion

        // Closed windows release themselves and leave the registry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointers become null only once the deferred deletions are processed.
        QVERIFY(first.isNull());
        QVERIFY(other.isNull());
        QCOMPARE(fiches.nombre(), 0);

        // Closes the window as soon as it is shown so the call returns; a new window is built
        // because the first was deleted.
        QTimer::singleShot(0, this, [] { QApplication::activeModalWidget()->close(); });
        CreerFicheSelect(fiches, first, false, make);
        QCOMPARE(created, 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A factory that throws: the Error must reach the caller, leaving no window, no registry
        // entry and no override cursor set.
        std::function<TFrmAjoutDataRef *()> failing = []() -> TFrmAjoutDataRef * { throw Error("échec"); };
        // first is already null here, its window deleted above, so broken starts null.
        QPointer<TFrmAjoutDataRef> broken = first;
        QVERIFY_THROWS_EXCEPTION(Error, CreerFicheSelect(fiches, broken, false, failing));
        QVERIFY(broken.isNull());
        QCOMPARE(fiches.nombre(), 0);
        QVERIFY(!QApplication::overrideCursor());
    }

    // One date field behaviour for every window: typing filtered by the date-entry rules, the
    // text completed on leaving, a wrong date marked with the balloon and the focus kept.
    void dateField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the text after leaving the field
        QTest::addColumn<QDate>("date");    // what dateSaisie gave (invalid: not emitted)
        QTest::addColumn<bool>("refused");
        QTest::newRow("day and month completed") << "0503"
                                                 << "05/03/2026" << QDate(2026, 3, 5) << false;
        QTest::newRow("letters are not typed") << "1a2/x12/2025"
                                               << "12/12/2025" << QDate(2025, 12, 12) << false;
        QTest::newRow("empty is no date") << ""
                                          << "" << QDate() << false;
        // The text is kept as typed, but no date is emitted and the mark shows.
        QTest::newRow("31 February") << "31/02/2026"
                                     << "31/02/2026" << QDate() << true;
    }

    void dateField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QDate, date);
        QFETCH(bool, refused);
        test::ScriptedPort port;
        // With the clock fixed in December 2026, 0503 completes to 05/03/2026.
        const FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        QWidget window;
        auto *edit = new QLineEdit(&window);
        edit->setObjectName("EdDate");
        auto *other = new QLineEdit(&window);
        // The mark is expected visible only when the date was refused.
        QLabel *mark = creerMarqueErreur(&window);
        ChampDate field(edit, mark, port, clock, &window);
        QList<QDate> emitted;
        connect(&field, &ChampDate::dateSaisie, this, [&emitted](QDate d) { emitted << d; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        // keyClicks types one character at a time, so refused letters never reach the text:
        // 1a2/x12/2025 ends as 12/12/2025.
        QTest::keyClicks(edit, typed);
        other->setFocus(); // leaving the field checks it
        QCOMPARE(edit->text(), shown);
        QCOMPARE(mark->isVisibleTo(&window), refused);
        if (refused) {
            QVERIFY(emitted.isEmpty());
            QCOMPARE(port.shown.size(), 1);
            QCOMPARE(port.shown[0].kind, "balloon");
            // The balloon text is prefixed with the edit's object name, EdDate.
            QCOMPARE(port.shown[0].text, "EdDate: Date saisie incorrecte");
            QVERIFY(edit->hasFocus());
            QVERIFY(!field.controler()); // the save's own check refuses it too
        } else {
            // An empty field left empty changed nothing.
            QCOMPARE(emitted, date.isValid() ? QList<QDate>{date} : QList<QDate>{});
            QVERIFY(port.shown.isEmpty());
            QCOMPARE(field.date(), date);
        }
    }

    // A field reports only a date the user changed: the date shown, checked again as a save does or
    // typed again, is no change, since a window resets what depends on the date when it changes.
    void dateFieldReportsChangesOnly()
    {
        test::ScriptedPort port;
        const FixedClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        QWidget window;
        auto *edit = new QLineEdit(&window);
        auto *other = new QLineEdit(&window);
        ChampDate field(edit, creerMarqueErreur(&window), port, clock, &window);
        QList<QDate> emitted;
        connect(&field, &ChampDate::dateSaisie, this, [&emitted](QDate d) { emitted << d; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Neither setting the date nor retyping it, as checked below, emits dateSaisie.
        field.setDate(QDate(2026, 12, 14));

        // controler checks the field as a save would; here it passes without reporting a change.
        QVERIFY(field.controler());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "14/12/2026");
        other->setFocus();
        QCOMPARE(emitted, QList<QDate>{});

        edit->setFocus();
        edit->selectAll();
        // A different date typed and the field left emits it once; the later controler call does
        // not emit it again.
        QTest::keyClicks(edit, "17/12/2026");
        other->setFocus();
        QVERIFY(field.controler());
        QCOMPARE(emitted, QList<QDate>{QDate(2026, 12, 17)});
        // Clearing the field and checking it reports the change as an invalid QDate.
        edit->clear();
        QVERIFY(field.controler());
        QCOMPARE(emitted, (QList<QDate>{QDate(2026, 12, 17), QDate()}));
    }

    void waitingWindowLivesForTheCall()
    {
        QPointer<TFrmAttenteChargement> seen;
        try {
            // While this object lives, a non-modal waiting window shows the given text under a
            // fixed title.
            AttenteChargement attente("Chargement des factures en cours...");
            seen = attente.fenetre();
            QVERIFY(seen->isVisible());
            QVERIFY(!seen->isModal());
            QCOMPARE(seen->LblAttente()->text(), "Chargement des factures en cours...");
            QCOMPARE(seen->windowTitle(), "Veuillez patienter quelques instants...");
            // The exception unwinds the scope and the window is gone straight after, with no event
            // processing in between, so it is deleted by the unwinding itself rather than by a
            // later deferred deletion.
            throw Error("interrompu");
        } catch (const Error &) {
        }
        QVERIFY(seen.isNull());
    }
};

QTEST_MAIN(TestWindowBases)
#include "tst_WindowBases.moc"
