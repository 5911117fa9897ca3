#pragma once
// The common look of every window: the palette, the application style sheet, and the routines
// windows call to give a control its look (InitComposant at show, the button and switch colours on
// hover and state changes).
//
// The style sheet selects on dynamic properties that InitComposant sets from the controls' object
// names (pnlToolbar, lblTitle, the named band panels, …), so windows keep naming their controls as
// designed and get the look without settings of their own.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QToolButton>

class QAbstractButton;
class QApplication;
class QWidget;

namespace velora::ui {

// Windows colour numbers (0x00BBGGRR), under the names the windows use.
namespace palette {
inline constexpr int Accent = 7697867;           // 203, 117, 117
inline constexpr int TextColour = 4732981;       // 53, 56, 72
inline constexpr int BorderGrey = 11250603;      // 171, 171, 171
inline constexpr int BandGrey = 16119285;        // 245, 245, 245
inline constexpr int MenuTeal = 13093283;        // 163, 201, 199
inline constexpr int TitleText = 14609908;       // 244, 237, 222
inline constexpr int HighlightOrange = 1071537;  // 177, 89, 16
inline constexpr int DarkNavy = 5258782;         // 30, 62, 80
inline constexpr int HoverBlue = 16748574;       // 30, 144, 255
inline constexpr int LightButtonGrey = 14737632; // 224, 224, 224
inline constexpr int HotButtonGrey = 10921638;   // 166, 166, 166
inline constexpr int GroupBoxGrey = 12895944;    // 200, 198, 196
inline constexpr int GridActiveRow = 10460911;   // 239, 158, 159
inline constexpr int GridActiveCell = 11565130;  // 74, 120, 176
inline constexpr int GridLine = 13948116;        // 212, 212, 212
inline constexpr int Silver = 12632256;          // 192, 192, 192 (disabled fields)
inline constexpr int White = 16777215;
} // namespace palette

// A Windows colour number holds red in its low byte, then green, then blue.
constexpr QRgb rgbFromDelphi(int bgr)
{
    return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
inline QColor colorFromDelphi(int bgr)
{
    return QColor::fromRgb(rgbFromDelphi(bgr));
}

// The family list every window font uses: "Segoe UI" where it exists, then look-alikes.
QStringList uiFontFamilies();
QFont uiFont(qreal pointSize, bool bold = false);

// The application style sheet with its colour names resolved from the palette.
QString applicationStyleSheet();
// Installs the style sheet, the palette and the font on the application.
void applyApplicationStyle(QApplication &app);
// French dates, numbers, month and day names everywhere (calendars included), and Qt's own texts
// in French when its translations are installed. Returns whether they were.
bool applyFrenchLocale(QApplication &app);

// The component pack's glow button: an image button (icon only, from the aqua list) or a
// captioned one (black icon and caption). Quiet or filled is decided by its name in InitComposant.
class GlowButton : public QToolButton
{
    Q_OBJECT
public:
    explicit GlowButton(QWidget *parent = nullptr);
};

// True when a glow button of that name is drawn quiet (white faces) rather than filled (accent).
// Names are compared exactly, case included.
bool isQuietGlowButton(const QString &objectName);

// Applies the common look to every control of the window, in creation order. Safe to run at every
// showing of the window: the result does not change.
void InitComposant(QWidget *window);

// Dialog buttons: white, black 8-point caption, light grey border, hot grey border when hot.
void ColorGlassButton(QAbstractButton *button, bool hot);
// List window buttons: hover blue when `colour` is hover blue, white faces otherwise.
void ColorGlassBtnListe(QAbstractButton *button, const QColor &colour);
// Toggle switch (a checkable button): state, frame and thumb colours.
void ColorSwitch(QAbstractButton *button, bool on);

// Hooks the hover feedback of the two routines above to the mouse entering and leaving.
void attachGlassHover(QAbstractButton *button);
void attachListHover(QAbstractButton *button);

} // namespace velora::ui
