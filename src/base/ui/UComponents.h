#pragma once
// The common look of every window: the application style sheet on the palette of base/UApparence.h, and the
// routines windows call to give a control its look (InitComposant at show, the button and switch colours on
// hover and state changes).
//
// The style sheet selects on dynamic properties that InitComposant sets from the controls' object
// names (pnlToolbar, lblTitle, the named band panels, …), so windows keep naming their controls as
// designed and get the look without settings of their own.

#include "base/UApparence.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QToolButton>

class QAbstractButton;
class QApplication;
class QWidget;

namespace velora::ui {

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
