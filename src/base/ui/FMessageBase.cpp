/*
 * Lays out the frame shared by the message dialogs: a grey top band, a grey message panel holding
 * the icon and labels, a grey separator line and a white button bar, all placed absolutely from
 * the design size. Subclasses add labels and buttons after construction. On the first show the
 * base calls their applyGrowth, restyles the buttons, widens any button whose caption does not
 * fit, and centres the window. Keys reach handleKey both from the dialog and, through an event
 * filter, from its buttons, so Enter clicks the first button and Escape calls escapePressed.
 */
#include "base/ui/FMessageBase.h"

#include "base/ui/UComponents.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace velora::ui {

namespace {

QFrame *greyFrame(QWidget *parent, const QString &name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::NoFrame);
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, colorFromDelphi(palette::BandGrey));
    f->setPalette(pal);
    f->setStyleSheet(u"background-color: "_s + colorFromDelphi(palette::BandGrey).name() + u";"_s);
    return f;
}

} // namespace

MessageDialogBase::MessageDialogBase(const QString &caption, int clientWidth, int clientHeight, Icon icon,
                                     const QColor &iconColour, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    setFont(uiFont(8));
    setModal(true);
    setAutoFillBackground(true);
    setStyleSheet(u"QDialog { background-color: white; }"_s);
    setFixedSize(clientWidth, clientHeight);
    // The panel takes whatever height the bands, line and bar leave. For a 181-pixel dialog that
    // is 181 - 20 - 15 - 2 - 46 = 98.
    m_panelHeight = clientHeight - TopBandHeight - WhiteBandHeight - LineHeight - ButtonBarHeight;

    m_topBand = greyFrame(this, u"PnlHaut"_s);
    m_panel = greyFrame(this, u"PnlMessage"_s);
    m_line = greyFrame(this, u"PnlSeparation"_s);
    // The button bar gets no fill of its own, unlike the grey frames.
    m_buttonBar = new QFrame(this);
    m_buttonBar->setObjectName(u"PnlBoutons"_s);

    m_icon = new QLabel(m_panel);
    m_icon->setObjectName(u"ImgIcone"_s);
    // The x set here is replaced by layoutFrame, which moves the icon to SideMargin + 12 = 37.
    m_icon->setGeometry(12, 20, 30, 30);
    m_icon->setPixmap(iconPixmap(icon, iconColour, 30));

    // This must come after m_panelHeight is computed, because layoutFrame sizes the panel from it.
    layoutFrame();
}

QLabel *MessageDialogBase::addMessageLabel(const QString &name, const QRect &designGeometry)
{
    auto *label = new QLabel(m_panel);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFocusPolicy(Qt::NoFocus);
    // A design left of 70 lands at 95 in the panel.
    label->setGeometry(designGeometry.translated(SideMargin, 0)); // design x is from the panel margin
    label->setStyleSheet(u"color: "_s + colorFromDelphi(palette::TextColour).name() +
                         u"; background: transparent;"_s);
    return label;
}

QPushButton *MessageDialogBase::addButton(const QString &name, const QString &caption, int left)
{
    auto *button = new QPushButton(caption, m_buttonBar);
    button->setObjectName(name);
    button->setGeometry(left, ButtonTop, ButtonWidth, ButtonHeight);
    // Only the first button added becomes default and takes focus. Enter is routed through
    // handleKey in any case.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // The filter lets the dialog catch Enter and Escape while a button has focus.
    button->installEventFilter(this);
    attachGlassHover(button);
    if (m_buttons.isEmpty()) {
        button->setDefault(true);
        button->setFocus();
    }
    m_buttons.append(button);
    return button;
}

void MessageDialogBase::grow(int clientHeightAdd, int panelHeightAdd)
{
    // The height is added to the current size. The line and bar follow through layoutFrame, while
    // the panel grows only by panelHeightAdd.
    setFixedSize(width(), height() + clientHeightAdd);
    m_panelHeight += panelHeightAdd;
    layoutFrame();
}

void MessageDialogBase::grow(QLabel *label, const QRect &designGeometry, const MessageGrowth &growth)
{
    QRect r = label->geometry();
    // The height is a multiple of the design height, not of the current one: a factor of 2 on a
    // 30-pixel design label gives 60.
    r.setHeight(designGeometry.height() * growth.heightFactor);
    // The top moves only when the rule gives one; otherwise the design top stays.
    if (growth.labelTop)
        r.moveTop(*growth.labelTop);
    label->setGeometry(r);
    grow(growth.clientHeightAdd, growth.panelHeightAdd);
}

void MessageDialogBase::layoutFrame()
{
    const int w = width();
    const int h = height();
    m_topBand->setGeometry(0, 0, w, TopBandHeight);
    // The panel's left and right margins are the same grey: one frame draws both.
    m_panel->setGeometry(0, TopBandHeight, w, m_panelHeight);
    // The line and bar are placed from the bottom, so they follow any height change without
    // reference to the panel.
    m_line->setGeometry(0, h - ButtonBarHeight - LineHeight, w, LineHeight);
    m_buttonBar->setGeometry(0, h - ButtonBarHeight, w, ButtonBarHeight);
    m_icon->move(SideMargin + 12, 20);
}

void MessageDialogBase::showEvent(QShowEvent *event)
{
    // This runs on the first show only. grow adds to the current size, so applying the growth
    // twice would grow the window twice.
    if (!m_grown) {
        m_grown = true;
        applyGrowth();
        for (QPushButton *b : std::as_const(m_buttons))
            ColorGlassButton(b, false);
        fitButtons();
        // The window is centred on the parent's screen, else on the primary one. frameGeometry
        // includes the title bar, so the whole window is centred.
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
    // Focus is set after the base show, so the first button ends up focused.
    if (QPushButton *b = firstButton())
        b->setFocus();
}

void MessageDialogBase::fitButtons()
{
    // A caption longer than the designed width ("Sans accents", "Toute la série") widens its button;
    // the buttons then stand side by side in the middle of the bar rather than where designed.
    QList<int> widths;
    bool widened = false;
    for (QPushButton *b : std::as_const(m_buttons)) {
        b->ensurePolished();
        // A caption needs its text advance plus one font height of padding. For a 12-pixel font, a
        // 60-pixel caption needs 84.
        const int needed = b->fontMetrics().horizontalAdvance(b->text()) + 2 * b->fontMetrics().height();
        widths << std::max(b->width(), needed);
        widened = widened || widths.last() > b->width();
    }
    // When no caption overflows, the buttons keep their designed lefts.
    if (!widened)
        return;
    // The gap between buttons is 6 * 4 = 24 pixels.
    const int gap = ButtonTop * 4;
    int total = gap * int(m_buttons.size() - 1);
    for (int w : std::as_const(widths))
        total += w;
    // The window only widens, never narrows. Two 100-pixel buttons give a total of 224, so a width
    // under 274 grows to 274.
    if (total + 2 * SideMargin > width())
        setFixedWidth(total + 2 * SideMargin);
    int left = (width() - total) / 2;
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setGeometry(left, ButtonTop, widths[i], ButtonHeight);
        left += widths[i] + gap;
    }
    // The frame is laid out again so the bands, line and bar span a widened window.
    layoutFrame();
}

bool MessageDialogBase::handleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QPushButton *b = firstButton())
            b->click();
        // Enter is consumed even when there is no button.
        return true;
    case Qt::Key_Escape:
        escapePressed();
        return true;
    default:
        return false;
    }
}

void MessageDialogBase::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

bool MessageDialogBase::eventFilter(QObject *watched, QEvent *event)
{
    // The dialog sees Enter and Escape before its buttons: Enter is always the first button,
    // even when the focus is on the second.
    if (event->type() == QEvent::KeyPress && m_buttons.contains(watched))
        return handleKey(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

QString MessageDialogBase::toRichText(const QString &message)
{
    // Messages are HTML fragments; their line breaks are meant as breaks.
    QString html = message;
    // \r\n is replaced first; doing \n first would leave a stray \r before each <br>.
    html.replace(u"\r\n"_s, u"<br>"_s);
    html.replace(u'\n', u"<br>"_s);
    return html;
}

} // namespace velora::ui
