#pragma once
// The frame the three message dialogs share: grey band, grey message panel with the icon and the
// label(s), white band, and a white button bar under a 2-pixel grey line. Geometry is absolute,
// as the dialogs were designed, because the growth rules work in pixels of that design.

#include "base/UMessageDlg.h"
#include "base/ui/Icons.h"

#include <QDialog>
#include <QList>

class QFrame;
class QLabel;
class QPushButton;

namespace velora::ui {

class MessageDialogBase : public QDialog
{
    Q_OBJECT
public:
    static constexpr int TopBandHeight = 20;
    static constexpr int SideMargin = 25;
    static constexpr int ButtonBarHeight = 46;
    static constexpr int LineHeight = 2;
    static constexpr int WhiteBandHeight = 15;
    static constexpr int ButtonWidth = 90;
    static constexpr int ButtonHeight = 34;
    static constexpr int ButtonTop = 6;

    QFrame *messagePanel() const { return m_panel; }
    QLabel *iconLabel() const { return m_icon; }
    int panelHeight() const { return m_panelHeight; }
    QPushButton *firstButton() const { return m_buttons.value(0); }

protected:
    MessageDialogBase(const QString &caption, int clientWidth, int clientHeight, Icon icon,
                      const QColor &iconColour, QWidget *parent);

    QLabel *addMessageLabel(const QString &name, const QRect &designGeometry);
    QPushButton *addButton(const QString &name, const QString &caption, int left);

    // Stretches the window and the panel; the button bar stays at the bottom.
    void grow(int clientHeightAdd, int panelHeightAdd);
    // The single-label dialogs' growth: the label's height from its design height, its top, and
    // the window and panel.
    void grow(QLabel *label, const QRect &designGeometry, const MessageGrowth &growth);
    // Applies the growth rules to the text; called once, just before the first showing.
    virtual void applyGrowth() = 0;
    // Escape: as the close box by default (a single-button dialog answers false, as closed).
    virtual void escapePressed() { reject(); }

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    static QString toRichText(const QString &message);

private:
    void layoutFrame();
    // Buttons as wide as their captions need.
    void fitButtons();
    bool handleKey(QKeyEvent *event);

    QFrame *m_topBand = nullptr;
    QFrame *m_panel = nullptr;
    QLabel *m_icon = nullptr;
    QFrame *m_line = nullptr;
    QFrame *m_buttonBar = nullptr;
    QList<QPushButton *> m_buttons;
    int m_panelHeight = 0;
    bool m_grown = false;
};

} // namespace velora::ui
