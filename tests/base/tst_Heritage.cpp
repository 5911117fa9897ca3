// The record cursor behind the navigation buttons, and the cancel / back-to-list questions.
#include "base/UHeritage.h"
#include "support/ScriptedPort.h"

#include <QTest>

using namespace velora;

namespace {

// A dataset whose state the tests set directly: cancel leaves edit mode and cancelUpdates drops
// the pending count, so the tests can tell which of the two the actions called.
struct FakeEdit : DatasetEdite
{
    bool open = true;
    bool editing = false;
    int pending = 0;
    bool isOpen() const override { return open; }
    bool isEditing() const override { return editing; }
    void cancel() override { editing = false; }
    void cancelUpdates() override { pending = 0; }
};

} // namespace

class TestHeritage : public QObject
{
    Q_OBJECT

private slots:
    void buttonsFollowTheCursor_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("moves"); // F first, P prior, N next, L last, digit: grid click on row
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("enabled"); // first, prior, next, last

        // An empty set has no current row (-1) and every button disabled, whatever moves are made.
        QTest::newRow("empty") << 0 << "" << -1 << "....";
        QTest::newRow("empty after moves") << 0 << "NLPF" << -1 << "....";
        // Right after opening, the cursor is at the start, so first and prior are off.
        QTest::newRow("one row opened") << 1 << "" << 0 << "..NL";
        // Next from the only row stays on row 0 but marks the end, so next and last switch off and
        // first and prior on.
        QTest::newRow("one row, next goes past the end") << 1 << "N" << 0 << "FP..";
        QTest::newRow("one row, last") << 1 << "L" << 0 << "FP..";
        QTest::newRow("opened") << 3 << "" << 0 << "..NL";
        QTest::newRow("middle") << 3 << "N" << 1 << "FPNL";
        // Reaching the last row by Next keeps next and last enabled; only a further Next, or Last
        // itself, sets the end state.
        QTest::newRow("next onto the last row is not yet the end") << 3 << "NN" << 2 << "FPNL";
        QTest::newRow("next past the last row") << 3 << "NNN" << 2 << "FP..";
        QTest::newRow("last") << 3 << "L" << 2 << "FP..";
        QTest::newRow("prior from the end") << 3 << "LP" << 1 << "FPNL";
        QTest::newRow("prior onto the first row") << 3 << "NP" << 0 << "FPNL";
        // Prior from row 0 sets the start state, mirroring Next past the last row.
        QTest::newRow("prior before the first row") << 3 << "NPP" << 0 << "..NL";
        QTest::newRow("first") << 3 << "LF" << 0 << "..NL";
        QTest::newRow("grid click") << 3 << "2" << 2 << "FPNL";
        // A click on the row that is already current keeps the end state that Last set.
        QTest::newRow("grid click on the current row keeps the end") << 3 << "L2" << 2 << "FP..";
    }

    void buttonsFollowTheCursor()
    {
        QFETCH(int, rows);
        QFETCH(QString, moves);
        QFETCH(int, current);
        QFETCH(QString, enabled);

        // Each letter calls its navigation action; any other character is read as a digit and
        // moves the cursor as a grid click would.
        RecordCursor c(rows);
        for (QChar m : moves) {
            switch (m.unicode()) {
            case 'F':
                ActionBtnFirst(c);
                break;
            case 'P':
                ActionBtnPrior(c);
                break;
            case 'N':
                ActionBtnNext(c);
                break;
            case 'L':
                ActionBtnLast(c);
                break;
            default:
                c.moveTo(m.digitValue());
            }
        }
        QCOMPARE(c.current(), current);
        const EtatBoutonsNavigation e = ActionMajBoutons(c);
        // Builds the four-character pattern so that one comparison reports all four buttons.
        const QString got = QString(e.first ? "F" : ".") + (e.prior ? "P" : ".") + (e.next ? "N" : ".") +
                            (e.last ? "L" : ".");
        QCOMPARE(got, enabled);
    }

    void retourListe_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("nouveau");
        QTest::addColumn<bool>("modifie");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("stillEditing");

        // The enum values as ints, to fit the int column.
        const int sans = int(RetourListe::SansQuestion), enr = int(RetourListe::Enregistre),
                  ann = int(RetourListe::Annule);
        // While browsing, nothing is asked, even for a new, changed record.
        QTest::newRow("browsing: no question")
            << false << true << true << QList<bool>{} << sans << false << false;
        QTest::newRow("editing, unchanged")
            << true << false << false << QList<bool>{} << sans << false << true;
        // Answering Oui calls the save callback and leaves the dataset in edit mode.
        QTest::newRow("changed, Oui saves")
            << true << false << true << QList<bool>{true} << enr << true << true;
        // Answering Non on a new record cancels editing without saving.
        QTest::newRow("new, Non cancels")
            << true << true << false << QList<bool>{false} << ann << false << false;
    }

    void retourListe()
    {
        QFETCH(bool, editing);
        QFETCH(bool, nouveau);
        QFETCH(bool, modifie);
        QFETCH(QList<bool>, answers);
        QFETCH(int, expected);
        QFETCH(bool, saved);
        QFETCH(bool, stillEditing);

        test::ScriptedPort ui;
        // Each question consumes one scripted answer; the number of questions asked must equal the
        // number of answers given.
        ui.answers.append(answers);
        FakeEdit d;
        d.editing = editing;
        d.pending = 2;
        bool didSave = false;
        QCOMPARE(int(ActionRetourListe(ui, d, nouveau, modifie, [&] { didSave = true; })), expected);
        QCOMPARE(didSave, saved);
        QCOMPARE(d.editing, stillEditing);
        QCOMPARE(ui.questions().size(), answers.size());
        if (!answers.isEmpty())
            QCOMPARE(ui.questions().first(), TexteEnregistrerSaisie.toString());
    }

    void annulerAsksAndDropsPendingChanges()
    {
        test::ScriptedPort ui;
        FakeEdit d;
        d.pending = 3;
        QVERIFY(!ActionAnnuler(ui, d)); // browsing: nothing asked
        QVERIFY(ui.questions().isEmpty());

        d.editing = true;
        ui.answers << false;
        // Declining keeps edit mode and all three pending changes.
        QVERIFY(!ActionAnnuler(ui, d));
        QVERIFY(d.editing);
        QCOMPARE(d.pending, 3);

        ui.answers << true;
        QVERIFY(ActionAnnuler(ui, d));
        QVERIFY(!d.editing);
        QCOMPARE(d.pending, 0);
        QCOMPARE(ui.questions().last(), TexteConfirmerAnnulation.toString());

        FakeEdit closed;
        closed.open = false;
        closed.pending = 1;
        Annuler({&closed, &d});
        QCOMPARE(closed.pending, 1); // a closed dataset is left alone
    }
};

QTEST_GUILESS_MAIN(TestHeritage)
#include "tst_Heritage.moc"
