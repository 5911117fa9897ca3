/*
 * Tests how the message dialogs grow with the length of their text. messageInfoGrowth and
 * messageErreurGrowth map a character count to a height factor and pixel additions, and
 * messageInfoAskGrowth does the same for the two lines of a question. Each data function lists
 * counts on both sides of every band boundary. checkGrowth compares the factor, the client and
 * panel additions, and the label top, which must be absent at factor 1 and equal GrownLabelTop
 * otherwise.
 */
#include "base/UMessageDlg.h"

#include <QTest>

using namespace velora;

class TestMessageDlg : public QObject
{
    Q_OBJECT

private slots:
    void infoGrowth_data();
    void infoGrowth();
    void erreurGrowth_data();
    void erreurGrowth();
    void askGrowth_data();
    void askGrowth();
    void lengthCountsTheRawText();
};

namespace {

// factor 1 means "no change": the label keeps its design top.
void addBandRows(int n, int factor, int add)
{
    // Names each row after its character count, e.g. "41".
    QTest::addRow("%d", n) << n << factor << add;
}

void checkGrowth(const MessageGrowth &g, int factor, int add)
{
    QCOMPARE(g.heightFactor, factor);
    QCOMPARE(g.clientHeightAdd, add);
    // For these two dialogs, the client area and the panel grow by the same amount.
    QCOMPARE(g.panelHeightAdd, add);
    if (factor == 1)
        QVERIFY(!g.labelTop.has_value());
    else
        QCOMPARE(g.labelTop, std::optional<int>(GrownLabelTop));
}

} // namespace

void TestMessageDlg::infoGrowth_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("add");
    addBandRows(0, 1, 0);
    addBandRows(40, 1, 0);
    // Info bands: up to 40 characters nothing changes, and each band from 41 adds 30 px per factor
    // step; 41 gives factor 2 and +30, 121 gives factor 4 and +90.
    addBandRows(41, 2, 30);
    addBandRows(75, 2, 30);
    addBandRows(76, 3, 60);
    addBandRows(120, 3, 60);
    addBandRows(121, 4, 90);
    addBandRows(155, 4, 90);
    addBandRows(156, 4, 90);
    addBandRows(185, 4, 90);
    addBandRows(186, 5, 120);
    addBandRows(250, 5, 120);
    // From 251 to 300 the factor stays at 5, but the addition rises to 150.
    addBandRows(251, 5, 150);
    addBandRows(300, 5, 150);
    // Past 300 characters no band applies and the dialog keeps its design size.
    addBandRows(301, 1, 0);
    addBandRows(5000, 1, 0);
}

void TestMessageDlg::infoGrowth()
{
    QFETCH(int, n);
    QFETCH(int, factor);
    QFETCH(int, add);
    checkGrowth(messageInfoGrowth(n), factor, add);
}

void TestMessageDlg::erreurGrowth_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("add");
    addBandRows(0, 1, 0);
    addBandRows(45, 1, 0);
    // The error dialog's first band starts at 46, not 41.
    addBandRows(46, 2, 30);
    addBandRows(75, 2, 30);
    addBandRows(76, 3, 60);
    addBandRows(120, 3, 60);
    addBandRows(121, 4, 90);
    addBandRows(155, 4, 90);
    addBandRows(156, 5, 120);
    addBandRows(310, 5, 120);
    // From 311, the factor jumps to 8 while the addition stays at 120.
    addBandRows(311, 8, 120);
    addBandRows(400, 8, 120);
}

void TestMessageDlg::erreurGrowth()
{
    QFETCH(int, n);
    QFETCH(int, factor);
    QFETCH(int, add);
    checkGrowth(messageErreurGrowth(n), factor, add);
}

void TestMessageDlg::askGrowth_data()
{
    QTest::addColumn<QString>("ligne1");
    QTest::addColumn<QString>("ligne2");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("factor1");
    QTest::addColumn<int>("factor2");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("clientAdd");
    QTest::addColumn<int>("panelAdd");

    // t(n) builds a line of n characters.
    const auto t = [](int n) { return QString(n, u'x'); };
    QTest::newRow("both empty") << QString() << QString() << true << 1 << 1 << 0 << 0 << 0;
    // A second line of blanks counts as empty: the second label is hidden and the first is set to
    // Arial.
    QTest::newRow("second line of blanks") << t(10) << QStringLiteral("   ") << true << 1 << 1 << 0 << 0 << 0;
    QTest::newRow("40 / 40") << t(40) << t(40) << false << 1 << 1 << 0 << 0 << 0;
    QTest::newRow("41 alone") << t(41) << QString() << true << 2 << 1 << 30 << 30 << 30;
    // label2Shift is 30 px per factor step of the first line (factor 2 gives 30, factor 5 gives
    // 120), while the client and panel additions add up both lines.
    QTest::newRow("75 / 41") << t(75) << t(41) << false << 2 << 2 << 30 << 60 << 60;
    QTest::newRow("76 / 75") << t(76) << t(75) << false << 3 << 2 << 60 << 90 << 90;
    QTest::newRow("120 / 76") << t(120) << t(76) << false << 3 << 3 << 60 << 120 << 120;
    QTest::newRow("121 / 121") << t(121) << t(121) << false << 4 << 4 << 90 << 180 << 180;
    QTest::newRow("185 / 185") << t(185) << t(185) << false << 4 << 4 << 90 << 180 << 180;
    // From 186, the second line's factor is 6, above the first's 5, and the client grows by 270
    // but the panel by 240.
    QTest::newRow("186 / 186") << t(186) << t(186) << false << 5 << 6 << 120 << 270 << 240;
    QTest::newRow("300 / 300") << t(300) << t(300) << false << 5 << 6 << 120 << 270 << 240;
    // A line over 300 falls back to factor 1 on its own, while the other line keeps its factor.
    QTest::newRow("301 / 300") << t(301) << t(300) << false << 1 << 6 << 0 << 150 << 120;
    QTest::newRow("300 / 301") << t(300) << t(301) << false << 5 << 1 << 120 << 120 << 120;
    QTest::newRow("301 / 301") << t(301) << t(301) << false << 1 << 1 << 0 << 0 << 0;
}

void TestMessageDlg::askGrowth()
{
    QFETCH(QString, ligne1);
    QFETCH(QString, ligne2);
    QFETCH(bool, hidden);
    QFETCH(int, factor1);
    QFETCH(int, factor2);
    QFETCH(int, shift);
    QFETCH(int, clientAdd);
    QFETCH(int, panelAdd);

    const MessageAskGrowth g = messageInfoAskGrowth(ligne1, ligne2);
    QCOMPARE(g.label2Hidden, hidden);
    QCOMPARE(g.label1Arial, hidden);
    QCOMPARE(g.label1Factor, factor1);
    QCOMPARE(g.label2Factor, factor2);
    QCOMPARE(g.label2Shift, shift);
    QCOMPARE(g.clientHeightAdd, clientAdd);
    QCOMPARE(g.panelHeightAdd, panelAdd);
}

void TestMessageDlg::lengthCountsTheRawText()
{
    // 36 visible characters, 43 with the bold tags: the tags push it into the second band.
    const QString text = QStringLiteral("<B>") + QString(36, u'a') + QStringLiteral("</B>");
    QCOMPARE(text.size(), 43);
    QCOMPARE(messageInfoGrowth(text).heightFactor, 2);
}

QTEST_APPLESS_MAIN(TestMessageDlg)
#include "tst_MessageDlg.moc"
