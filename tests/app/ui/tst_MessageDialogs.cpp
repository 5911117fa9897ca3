/*
 * Qt Test cases for the program's message dialogs and for the wait window and termination flag of
 * QtUserInterfacePort. Most tests call onNextDialog first and then a call that blocks on a modal
 * dialog. The scheduled callback runs inside that dialog's event loop. It reads sizes, texts or
 * fonts into locals captured by reference and then ends the dialog with a click, a key or close().
 * The locals are compared only after the blocking call returns. Slots ending in _data feed rows to
 * the slot of the same name.
 */
#include "app/ui/QtUserInterfacePort.h"
#include "base/ui/FMessage.h"
#include "base/ui/FMessageInfoAsk.h"
#include "base/ui/UComponents.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace velora;
using namespace velora::ui;
using namespace Qt::StringLiterals;

namespace {

// Runs `act` on the next message dialog that becomes modal, from inside its event loop.
void onNextDialog(std::function<void(MessageDialogBase *)> act)
{
    // The function is kept behind a shared pointer so the lambda can reach itself and schedule
    // another copy of itself on each retry.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        // qobject_cast yields null when no modal widget is active or when the modal widget is not
        // a message dialog, so polling goes on in either case.
        auto *dialog = qobject_cast<MessageDialogBase *>(QApplication::activeModalWidget());
        // Visibility is checked so the action runs only once the dialog is on screen, not while it
        // is still being built.
        if (dialog && dialog->isVisible()) {
            act(dialog);
            return;
        }
        // Retries every 5 ms until a matching dialog shows up.
        QTimer::singleShot(5, *poll);
    };
    // A zero delay fires once the caller enters an event loop, which here is the loop of the
    // dialog opened right after this call.
    QTimer::singleShot(0, *poll);
}

// Builds n copies of one accented character, so the length is exactly n and the layout depends
// only on the count.
QString text(int n)
{
    return QString(n, u'é');
}

} // namespace

// Qt Test runs each private slot as a test function. For a slot with a _data companion, it runs
// once for each row of that companion.
class TestMessageDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void informationGrowsWithItsText_data();
    void informationGrowsWithItsText();
    void informationClosedByTheCloseBoxIsFalse();
    void escapeClosesAMessage_data();
    void escapeClosesAMessage();
    void errorBeyondTheLastBandGetsEightTimesTheLabel();
    void questionResult_data();
    void questionResult();
    void questionCaptions_data();
    void questionCaptions();
    void questionWithoutSecondLineShowsOneArialLabel();
    void questionWithTwoLongLinesGrowsForBoth();
    void boldTagsAreRendered();
    void waitWindowFollowsTheOutermostScope();
    void terminationIsRequested();
};

void TestMessageDialogs::initTestCase()
{
    // Styles the application as the program does, so the dialogs below are measured with the
    // program's own fonts and metrics.
    applyApplicationStyle(*qApp);
}

void TestMessageDialogs::informationGrowsWithItsText_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<int>("labelTop");
    QTest::addColumn<int>("labelHeight");
    // The 40 and 41 character rows mark the step from one line to two. At 41 characters the window
    // grows by 30 to 211 and the label doubles to 60 and moves up to 12. The 301-character row
    // expects the same sizes as the 40-character one.
    QTest::newRow("40 characters") << 40 << 181 << 20 << 30;
    QTest::newRow("41 characters") << 41 << 211 << 12 << 60;
    QTest::newRow("300 characters") << 300 << 331 << 12 << 150;
    QTest::newRow("301 characters") << 301 << 181 << 20 << 30;
}

void TestMessageDialogs::informationGrowsWithItsText()
{
    QFETCH(int, n);
    QFETCH(int, clientHeight);
    QFETCH(int, labelTop);
    QFETCH(int, labelHeight);

    int height = 0;
    QRect label;
    int panelBottom = 0;
    // The callback only records values and then clicks OK, which makes MessageDlgInfo return true.
    onNextDialog([&](MessageDialogBase *d) {
        auto *dlg = static_cast<TFrmMessageInfo *>(d);
        height = dlg->height();
        label = dlg->LblMessage->geometry();
        panelBottom = dlg->messagePanel()->geometry().bottom();
        QCOMPARE(dlg->windowTitle(), u"Information"_s);
        // The width stays 542 whatever the length of the text.
        QCOMPARE(dlg->width(), 542);
        dlg->BtnOK->click();
    });
    QtUserInterfacePort port;
    QVERIFY(MessageDlgInfo(port, text(n)));
    QCOMPARE(height, clientHeight);
    QCOMPARE(label.top(), labelTop);
    // QRect::bottom() is top + height - 1, so height - 1 - panelBottom below is the number of rows
    // under the panel.
    QCOMPARE(label.height(), labelHeight);
    // The panel grows with the window: the white band and the button bar keep their height.
    QCOMPARE(height - 1 - panelBottom, MessageDialogBase::WhiteBandHeight + MessageDialogBase::LineHeight +
                                           MessageDialogBase::ButtonBarHeight);
}

void TestMessageDialogs::informationClosedByTheCloseBoxIsFalse()
{
    // close() plays the close box. Both dialog kinds must then report false.
    onNextDialog([](MessageDialogBase *d) { d->close(); });
    QVERIFY(!TFrmMessageInfo::execute(u"Inscription abandonnée"_s));
    onNextDialog([](MessageDialogBase *d) { d->close(); });
    QVERIFY(!TFrmMessagesErreur::execute(u"Erreur"_s));
}

void TestMessageDialogs::escapeClosesAMessage_data()
{
    // Picks the error dialog when true and the information dialog otherwise.
    QTest::addColumn<bool>("erreur");
    QTest::newRow("information") << false;
    QTest::newRow("error") << true;
}

// Escape closes an information or an error as its close box does, wherever the focus is.
void TestMessageDialogs::escapeClosesAMessage()
{
    QFETCH(bool, erreur);
    bool closed = false;
    onNextDialog([&](MessageDialogBase *d) {
        // keyClick is delivered synchronously, so the visibility can be read right after it. If
        // Escape left the dialog open, the callback closes it so execute returns and the test
        // fails on `closed` instead of hanging.
        QTest::keyClick(d->firstButton(), Qt::Key_Escape);
        closed = !d->isVisible();
        if (!closed)
            d->close();
    });
    // Escape must give the same false result as the close box.
    QVERIFY(!(erreur ? TFrmMessagesErreur::execute(u"Erreur"_s) : TFrmMessageInfo::execute(u"Message"_s)));
    QVERIFY(closed);
}

void TestMessageDialogs::errorBeyondTheLastBandGetsEightTimesTheLabel()
{
    int labelHeight = 0;
    int clientHeight = 0;
    onNextDialog([&](MessageDialogBase *d) {
        auto *dlg = static_cast<TFrmMessagesErreur *>(d);
        labelHeight = dlg->HTMLabel1->height();
        clientHeight = dlg->height();
        QCOMPARE(dlg->windowTitle(), u"Erreur"_s);
        // The keypad Enter key accepts the error dialog, which makes MessageDlgErreur return true.
        QTest::keyClick(dlg, Qt::Key_Enter);
    });
    QtUserInterfacePort port;
    QVERIFY(MessageDlgErreur(port, text(400)));
    // 400 characters lie past the last size band: the label gets eight lines of 54 pixels (432)
    // and the window 196 + 120 = 316.
    QCOMPARE(labelHeight, 54 * 8);
    QCOMPARE(clientHeight, 196 + 120);
}

void TestMessageDialogs::questionResult_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("expected");
    // Enter answers with the first button even when the focus is on the second. Escape and the
    // close box both answer with the second.
    QTest::newRow("click first") << u"click1"_s << true;
    QTest::newRow("click second") << u"click2"_s << false;
    QTest::newRow("Enter") << u"enter"_s << true;
    QTest::newRow("Enter with the focus on the second button") << u"enterOnSecond"_s << true;
    QTest::newRow("Escape") << u"escape"_s << false;
    QTest::newRow("close box") << u"close"_s << false;
}

void TestMessageDialogs::questionResult()
{
    QFETCH(QString, how);
    QFETCH(bool, expected);
    // `how` is captured by value because the callback runs after this slot has moved into the
    // blocking call.
    onNextDialog([how](MessageDialogBase *d) {
        auto *dlg = static_cast<TFrmMessageInfoAsk *>(d);
        if (how == u"click1")
            QTest::mouseClick(dlg->BtnOui, Qt::LeftButton);
        else if (how == u"click2")
            QTest::mouseClick(dlg->BtnNon, Qt::LeftButton);
        else if (how == u"enter")
            QTest::keyClick(dlg, Qt::Key_Return);
        else if (how == u"enterOnSecond")
            QTest::keyClick(dlg->BtnNon, Qt::Key_Return);
        else if (how == u"escape")
            QTest::keyClick(dlg->BtnOui, Qt::Key_Escape);
        else
            dlg->close();
    });
    QtUserInterfacePort port;
    QCOMPARE(MessageDlgInfoAsk(port, u"Confirmez-vous que vous souhaitez inscrire le client DUPONT ?"_s),
             expected);
}

void TestMessageDialogs::questionCaptions_data()
{
    QTest::addColumn<QString>("bouton1");
    QTest::addColumn<QString>("bouton2");
    QTest::addColumn<QString>("shown1");
    QTest::addColumn<QString>("shown2");
    // A null caption keeps the default word for that button, so giving only the first caption
    // still leaves Non on the second.
    QTest::newRow("default") << QString() << QString() << u"Oui"_s << u"Non"_s;
    QTest::newRow("custom") << u"Visualiser"_s << u"Fermer"_s << u"Visualiser"_s << u"Fermer"_s;
    QTest::newRow("first only") << u"Toutes"_s << QString() << u"Toutes"_s << u"Non"_s;
}

void TestMessageDialogs::questionCaptions()
{
    QFETCH(QString, bouton1);
    QFETCH(QString, bouton2);
    QFETCH(QString, shown1);
    QFETCH(QString, shown2);
    QString seen1, seen2, title;
    onNextDialog([&](MessageDialogBase *d) {
        auto *dlg = static_cast<TFrmMessageInfoAsk *>(d);
        seen1 = dlg->BtnOui->text();
        seen2 = dlg->BtnNon->text();
        title = dlg->windowTitle();
        // Clicking the first button ends the dialog with true, which the QVERIFY around the call
        // checks.
        dlg->BtnOui->click();
    });
    QtUserInterfacePort port;
    QVERIFY(MessageDlgInfoAsk(port, u"Le fichier a été créé."_s, u"Voulez-vous le consulter ?"_s, bouton1,
                              bouton2));
    QCOMPARE(seen1, shown1);
    QCOMPARE(seen2, shown2);
    QCOMPARE(title, u"Confirmation"_s);
}

void TestMessageDialogs::questionWithoutSecondLineShowsOneArialLabel()
{
    bool secondVisible = true;
    QString family1, family2;
    onNextDialog([&](MessageDialogBase *d) {
        auto *dlg = static_cast<TFrmMessageInfoAsk *>(d);
        secondVisible = dlg->LblMessage2->isVisible();
        family1 = dlg->LblMessage1->font().family();
        dlg->BtnNon->click();
    });
    // A second line of blanks counts as no second line: the second label stays hidden and the
    // first uses Arial. BtnNon makes the result false.
    QVERIFY(!TFrmMessageInfoAsk::execute(u"Etes-vous certain de vouloir annuler cette saisie ?"_s, u"  "_s,
                                         {}, {}));
    QVERIFY(!secondVisible);
    QCOMPARE(family1, u"Arial"_s);

    onNextDialog([&](MessageDialogBase *d) {
        auto *dlg = static_cast<TFrmMessageInfoAsk *>(d);
        secondVisible = dlg->LblMessage2->isVisible();
        family2 = dlg->LblMessage1->font().family();
        dlg->BtnNon->click();
    });
    // The result is ignored here. Only the second label's visibility and the first label's font
    // are checked.
    TFrmMessageInfoAsk::execute(u"Première ligne"_s, u"Seconde ligne"_s, {}, {});
    QVERIFY(secondVisible);
    QVERIFY(family2 != u"Arial"_s);
}

void TestMessageDialogs::questionWithTwoLongLinesGrowsForBoth()
{
    QRect r1, r2;
    int height = 0;
    onNextDialog([&](MessageDialogBase *d) {
        auto *dlg = static_cast<TFrmMessageInfoAsk *>(d);
        r1 = dlg->LblMessage1->geometry();
        r2 = dlg->LblMessage2->geometry();
        height = dlg->height();
        dlg->BtnOui->click();
    });
    // 80 characters give three lines of 24 pixels (72) and 200 give six (144). The second label
    // then starts at 42 + 60 and the window is 187 + 60 + 150 = 397. The last check keeps the two
    // labels from overlapping.
    TFrmMessageInfoAsk::execute(text(80), text(200), {}, {});
    QCOMPARE(r1.height(), 24 * 3);
    QCOMPARE(r2.top(), 42 + 60);
    QCOMPARE(r2.height(), 24 * 6);
    QCOMPARE(height, 187 + 60 + 150);
    QVERIFY(r2.top() >= r1.bottom());
}

void TestMessageDialogs::boldTagsAreRendered()
{
    // The same text drawn with and without its <B> tags must differ in width.
    TFrmMessageInfo bold(u"<B>Facture 12</B>"_s);
    TFrmMessageInfo plain(u"Facture 12"_s);
    // The label must be in rich text mode, or the tags would show as literal characters.
    QCOMPARE(bold.LblMessage->textFormat(), Qt::RichText);
    QVERIFY(!bold.LblMessage->text().isEmpty());
    QVERIFY(bold.LblMessage->sizeHint().width() > plain.LblMessage->sizeHint().width());
}

void TestMessageDialogs::waitWindowFollowsTheOutermostScope()
{
    QtUserInterfacePort port;
    auto findWait = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"FrmAttenteChargement" && w->isVisible())
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    {
        // The wait window is found through its object name among the visible top-level widgets.
        // The outer scope opens it with a fixed title.
        WaitScope outer(port, u"Transmission en cours..."_s);
        QWidget *w = findWait();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), u"Veuillez patienter quelques instants..."_s);
        {
            WaitScope inner(port, u"Lecture des factures"_s);
            // Progress is reported while both scopes are alive.
            port.progress(3, 10, {});
        }
        QVERIFY(findWait());
        // Leaving the inner scope keeps the window open and showing the inner scope's text.
        QCOMPARE(w->findChild<QLabel *>(u"LblAttente"_s)->text(), u"Lecture des factures"_s);
    }
    // Only leaving the outermost scope hides the window.
    QVERIFY(!findWait());
}

void TestMessageDialogs::terminationIsRequested()
{
    QtUserInterfacePort port;
    // A fresh port starts without a request, and requestTermination sets the flag.
    QVERIFY(!port.terminationRequested());
    port.requestTermination();
    QVERIFY(port.terminationRequested());
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMessageDialogs)
#include "tst_MessageDialogs.moc"
