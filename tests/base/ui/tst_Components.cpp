/*
 * Checks the shared look of the user interface: palette constants turned into colours, the
 * application style sheet, InitComposant's styling of a window's children by object name, button
 * decorations and the icon tables. initTestCase applies the application style once, and the widget
 * tests then compare rendered pixels and dynamic properties against the palette, so they depend on
 * that call having run first.
 */
#include "base/ui/Icons.h"
#include "base/ui/UComponents.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace velora::ui;
using namespace Qt::StringLiterals;

class TestComponents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void colorFromDelphi_data();
    void colorFromDelphi();
    void styleSheetNamesAreAllResolved();
    void initComposantStylesByName();
    void glowButtonsQuietOnlyByExactName();
    void listButtonHotOnlyForHoverBlue();
    void everyIconRenders();
    void iconIndexesAndCaptions();
};

namespace {

QColor pixelAt(QWidget *w, QPoint p)
{
    // Renders the widget offscreen with grab and reads one pixel, so the test sees the colour
    // actually painted by the style sheet rather than a property value.
    return w->grab().toImage().pixelColor(p);
}

} // namespace

void TestComponents::initTestCase()
{
    // Later pixel checks rely on this style being in place; without it they would see default
    // colours.
    applyApplicationStyle(*qApp);
}

void TestComponents::colorFromDelphi_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("accent") << palette::Accent << QColor(203, 117, 117);
    QTest::newRow("text colour") << palette::TextColour << QColor(53, 56, 72);
    QTest::newRow("menu teal") << palette::MenuTeal << QColor(163, 201, 199);
    QTest::newRow("highlight orange") << palette::HighlightOrange << QColor(177, 89, 16);
    QTest::newRow("hover blue") << palette::HoverBlue << QColor(30, 144, 255);
    QTest::newRow("grid active row") << palette::GridActiveRow << QColor(239, 158, 159);
}

void TestComponents::colorFromDelphi()
{
    QFETCH(int, value);
    QFETCH(QColor, expected);
    QCOMPARE(velora::ui::colorFromDelphi(value), expected);
}

void TestComponents::styleSheetNamesAreAllResolved()
{
    const QString sheet = applicationStyleSheet();
    QVERIFY(!sheet.isEmpty());
    // Any @ followed by a letter still present in the sheet fails the test, and the failure
    // message shows 30 characters from where it was found.
    const auto left = QRegularExpression(u"@[A-Za-z]"_s).match(sheet);
    QVERIFY2(!left.hasMatch(), qPrintable(sheet.mid(left.capturedStart(), 30)));
    // The accent colour 203, 117, 117 must appear in hex form, cb 75 75.
    QVERIFY(sheet.contains(u"#cb7575"_s));
}

void TestComponents::initComposantStylesByName()
{
    QWidget window;
    window.resize(300, 200);
    auto *layout = new QVBoxLayout(&window);
    auto *toolbar = new QFrame(&window);
    toolbar->setObjectName(u"pnlToolbar"_s);
    toolbar->setFixedHeight(50);
    auto *title = new QLabel(u"Inscription"_s, toolbar);
    title->setObjectName(u"LBLTitle"_s);
    auto *band = new QFrame(&window);
    band->setObjectName(u"PnlRecherche"_s);
    band->setFixedHeight(20);
    auto *mandatory = new QLabel(u"* Champs obligatoires"_s, &window);
    auto *plain = new QLabel(u"Nom"_s, &window);
    layout->addWidget(toolbar);
    layout->addWidget(band);
    layout->addWidget(mandatory);
    layout->addWidget(plain);

    InitComposant(&window);
    InitComposant(&window); // a window shown twice is styled twice, with the same result
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // InitComposant marks labels with dynamic properties: LBLTitle inside pnlToolbar gets title,
    // the label with the asterisk text gets mandatory and the plain label does not.
    QVERIFY(title->property("title").toBool());
    QVERIFY(mandatory->property("mandatory").toBool());
    QVERIFY(!plain->property("mandatory").toBool());
    // Pixels are read near the top right corner of each frame, away from the title label placed at
    // its left, so they show the frame's own background.
    QCOMPARE(pixelAt(toolbar, {toolbar->width() - 2, 2}), velora::ui::colorFromDelphi(palette::Accent));
    QCOMPARE(pixelAt(title, {1, 1}), velora::ui::colorFromDelphi(palette::Accent));
    QCOMPARE(pixelAt(band, {band->width() - 2, 2}), velora::ui::colorFromDelphi(palette::BandGrey));
    QCOMPARE(mandatory->palette().color(QPalette::WindowText), QColor(Qt::red));
}

void TestComponents::glowButtonsQuietOnlyByExactName()
{
    QWidget window;
    auto *quiet = new GlowButton(&window);
    quiet->setObjectName(u"BtnParametrage"_s);
    auto *filled = new GlowButton(&window);
    // Only the exact name BtnParametrage is quiet; the same name with a lower-case b gets filled,
    // so the name match is case sensitive.
    filled->setObjectName(u"btnParametrage"_s);
    auto *back = new GlowButton(&window);
    back->setObjectName(u"BtnRetourListe"_s);
    InitComposant(&window);
    QCOMPARE(quiet->property("glow").toString(), u"quiet"_s);
    QCOMPARE(filled->property("glow").toString(), u"filled"_s);
    QVERIFY(!back->icon().isNull()); // image 9 of its list
    QVERIFY(quiet->icon().isNull());
}

void TestComponents::listButtonHotOnlyForHoverBlue()
{
    QPushButton button(u"Rechercher"_s);
    // listHot is set only for the hover blue and is cleared again when the same button is given
    // another colour.
    ColorGlassBtnListe(&button, velora::ui::colorFromDelphi(palette::HoverBlue));
    QVERIFY(button.property("listHot").toBool());
    ColorGlassBtnListe(&button, QColor(Qt::red));
    QVERIFY(!button.property("listHot").toBool());
}

void TestComponents::everyIconRenders()
{
    // The loop relies on the Icon values from Menu to Error being consecutive; each icon must draw
    // at least one pixel with non-zero alpha at 24 pixels, and a failure names its resource.
    for (int i = int(Icon::Menu); i <= int(Icon::Error); ++i) {
        const QImage img = iconPixmap(Icon(i), Qt::black, 24).toImage();
        bool drawn = false;
        for (int y = 0; y < img.height() && !drawn; ++y)
            for (int x = 0; x < img.width() && !drawn; ++x)
                drawn = img.pixelColor(x, y).alpha() > 0;
        QVERIFY2(drawn, qPrintable(iconResource(Icon(i))));
    }
}

void TestComponents::iconIndexesAndCaptions()
{
    // iconAt looks up an index in one image list; the same index can mean different icons in each,
    // 3 being Quit in Black and Prior in Aqua, and an index outside a list, such as -1 or 96 in
    // Aqua, yields nothing.
    QCOMPARE(iconAt(ImageList::Black, 96), Icon::Settings);
    QCOMPARE(iconAt(ImageList::Black, 3), Icon::Quit);
    QCOMPARE(iconAt(ImageList::Aqua, 3), Icon::Prior);
    QCOMPARE(iconAt(ImageList::Aqua, 9), Icon::Back);
    QVERIFY(!iconAt(ImageList::Black, -1));
    QVERIFY(!iconAt(ImageList::Aqua, 96));
    // iconForCaption maps a caption to an icon, and an unknown caption yields nothing.
    QCOMPARE(iconForCaption(u"fermer"_s), Icon::Close);
    QVERIFY(!iconForCaption(u"INCONNU"_s));
}

QTEST_MAIN(TestComponents)
#include "tst_Components.moc"
