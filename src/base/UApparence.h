#pragma once
// The look every drawing shares, on screen or in a file: the palette and the font. Qt Gui only, so
// that drawings made without a window (the planning's PDF of the headless program) look the same.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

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
inline QStringList uiFontFamilies()
{
    return {QStringLiteral("Segoe UI"),    QStringLiteral("Noto Sans"),       QStringLiteral("Open Sans"),
            QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
}
inline QFont uiFont(qreal pointSize, bool bold = false)
{
    QFont font;
    font.setFamilies(uiFontFamilies());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace velora::ui
