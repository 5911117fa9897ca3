/*
 * Builds the password dialog that Connexion runs modally during start-up. The layout is a painted
 * banner, a password field inside a wider holder, and two buttons. m_login takes the typed text
 * along with the readPwd callback and answers Accepted, Retry or Terminate; the dialog then
 * accepts, clears the field or closes. While the dialog is visible, it filters key events for the
 * whole application, so Escape and Enter in any of its widgets are handled here. A database
 * exception thrown during the check is kept and rethrown by Connexion once exec has returned,
 * outside the event handler.
 */
#include "app/ui/FLoginAE.h"

#include "app/Startup.h"
#include "base/ui/Icons.h"
#include "base/ui/UComponents.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace velora::ui {

namespace {

// These sizes fix the dialog. The banner pixmap is painted at 789 × (296 − 2 × 8) = 789 × 280.
constexpr int ClientWidth = 789;
constexpr int ClientHeight = 451;
constexpr int BannerPanelHeight = 296;
constexpr int BannerStrip = 8;
constexpr int FieldWidth = 218;
constexpr int FieldHeight = 21;

// Without auto-fill, the white window colour in the palette would not be painted behind the
// children.
QWidget *whitePanel(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    return w;
}

// Every button is 34 pixels high. autoDefault is off so the dialog has no default button for Enter
// to press; Enter is handled by eventFilter instead.
QPushButton *glassButton(QWidget *parent, const QString &name, const QString &caption, int width,
                         const QString &hint, Icon icon)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFixedSize(width, 34);
    b->setToolTip(hint);
    b->setFont(uiFont(9));
    b->setIcon(makeIcon(icon, listColour(ImageList::Black)));
    b->setIconSize(QSize(16, 16));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    // White glass face, square corners, outer border 7566195 (grey 115).
    b->setStyleSheet(
        u"QPushButton { background-color: white; color: black; border: 1px solid rgb(115, 115, 115); "
        u"border-radius: 0px; padding: 2px 6px; }"
        u"QPushButton:hover { background-color: rgb(245, 245, 245); }"
        u"QPushButton:pressed { background-color: rgb(224, 224, 224); }"
        u"QPushButton:focus { border: 1px solid rgb(203, 117, 117); }"_s);
    return b;
}

} // namespace

TFrmLoginAE::TFrmLoginAE(UserInterfacePort &ui, std::function<QString()> readPwd, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_login(ui, std::move(readPwd)), m_banniere(new QLabel), m_edMdp(new QLineEdit),
      m_btnEnregistrer(nullptr), m_btnAnnuler(nullptr)
{
    setObjectName(u"FrmLoginAE"_s);
    setWindowTitle(u"Connexion"_s);
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Banner between two white strips.
    QWidget *top = whitePanel(this);
    top->setObjectName(u"PnlHaut"_s);
    top->setFixedHeight(BannerPanelHeight);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, BannerStrip, 0, BannerStrip);
    m_banniere->setParent(top);
    m_banniere->setObjectName(u"ImgBanniere"_s);
    m_banniere->setPixmap(banniere(QSize(ClientWidth, BannerPanelHeight - 2 * BannerStrip)));
    m_banniere->setScaledContents(true);
    topLayout->addWidget(m_banniere);

    auto *label = new QLabel(u"Saisir votre mot de passe"_s, this);
    label->setObjectName(u"LblMdp"_s);
    QFont labelFont = uiFont(8, true);
    label->setFont(labelFont);
    label->setAlignment(Qt::AlignCenter);
    // Colour 35327: red 255, green 137, blue 0. Set by the sheet, which wins over InitComposant's label rule.
    label->setStyleSheet(u"QLabel { color: rgb(255, 137, 0); background: transparent; }"_s);

    // The field sits in a holder wider by the shake's reach, so the shake never leaves it.
    auto *holder = new QWidget(this);
    // The field sits at x = ShakeOffset in a holder 2 × ShakeOffset wider than it. A move of
    // ±ShakeOffset therefore keeps it between 0 and 2 × ShakeOffset, inside the holder.
    holder->setFixedSize(FieldWidth + 2 * ShakeOffset, FieldHeight);
    m_edMdp->setParent(holder);
    m_edMdp->setObjectName(u"EdMdp"_s);
    m_edMdp->setGeometry(ShakeOffset, 0, FieldWidth, FieldHeight);
    m_edMdp->setEchoMode(QLineEdit::Password);
    m_edMdp->setMaxLength(100);
    m_edMdp->setStyleSheet(
        u"QLineEdit#EdMdp { background-color: white; color: rgb(53, 56, 72); "
        u"border: 1px solid palette(button-text); border-radius: 10px; padding: 0px 6px; }"
        u"QLineEdit#EdMdp:hover, QLineEdit#EdMdp:focus { border: 1px solid rgb(203, 117, 117); }"_s);
    QAction *voir = m_edMdp->addAction(makeIcon(Icon::ShowPassword, Qt::black), QLineEdit::TrailingPosition);
    voir->setObjectName(u"ActVoirMdp"_s);
    voir->setToolTip(u"Afficher le mot de passe"_s);
    connect(voir, &QAction::triggered, this, [this, voir] {
        // visible is true when the text is still hidden, meaning this click reveals it. The icon
        // and tooltip then offer to hide it again.
        const bool visible = m_edMdp->echoMode() == QLineEdit::Password;
        m_edMdp->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
        voir->setIcon(makeIcon(visible ? Icon::HidePassword : Icon::ShowPassword, Qt::black));
        voir->setToolTip(visible ? u"Masquer le mot de passe"_s : u"Afficher le mot de passe"_s);
    });

    auto *line = new QFrame(this);
    line->setObjectName(u"PnlLigne"_s);
    line->setFixedHeight(2);
    line->setAutoFillBackground(true);
    QPalette lp = line->palette();
    lp.setColor(QPalette::Window, colorFromDelphi(palette::BandGrey));
    line->setPalette(lp);
    line->setStyleSheet(u"QFrame#PnlLigne { background-color: rgb(245, 245, 245); border: none; }"_s);

    m_btnEnregistrer = glassButton(this, u"BtnEnregistrer"_s, u"Connexion"_s, 99,
                                   u"Connexion à l'application"_s, Icon::Login);
    m_btnAnnuler = glassButton(this, u"BtnAnnuler"_s, u"Fermer"_s, 90, u"Fermer la fenêtre"_s, Icon::Close);
    // Fermer goes through the overridden reject, so m_login.fermer runs.
    connect(m_btnEnregistrer, &QPushButton::clicked, this, &TFrmLoginAE::BtnEnregistrerClick);
    connect(m_btnAnnuler, &QPushButton::clicked, this, &TFrmLoginAE::reject);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_btnEnregistrer);
    buttons->addWidget(m_btnAnnuler);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 21);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addStretch(2);
    layout->addWidget(label);
    layout->addSpacing(6);
    layout->addWidget(holder, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(line);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Each wrong password reported by m_login shakes the field.
    m_login.setOnWrongPassword([this] { secouer(); });
    m_edMdp->setFocus();
}

TFrmLoginAE::~TFrmLoginAE()
{
    // This covers a dialog destroyed while still shown, when hideEvent never removed the filter.
    if (m_filtering)
        qApp->removeEventFilter(this);
}

// Every position and size is a fraction of the requested size, so the banner scales with it.
// fillRect covers the whole pixmap before anything else is drawn.
QPixmap TFrmLoginAE::banniere(const QSize &size)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));

    QLinearGradient background(r.topLeft(), r.bottomRight());
    background.setColorAt(0.0, QColor(203, 117, 117));
    background.setColorAt(0.55, QColor(170, 88, 98));
    background.setColorAt(1.0, QColor(30, 62, 80));
    p.fillRect(r, background);

    // Soft discs on the right: a quiet echo of the house on the left of the text.
    for (const auto &[cx, cy, radius, alpha] :
         {std::tuple{0.82, 0.30, 0.55, 40}, std::tuple{0.95, 0.85, 0.40, 30},
          std::tuple{0.70, 1.05, 0.30, 25}}) {
        // Each disc fades from the given alpha to none at its edge. At 789 × 280, the first centre
        // is (647, 84) with radius 154. The third sits at 1.05 of the height, so only its upper
        // part shows.
        const QPointF c(r.width() * cx, r.height() * cy);
        QRadialGradient g(c, r.height() * radius);
        g.setColorAt(0, QColor(255, 255, 255, alpha));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, r.height() * radius, r.height() * radius);
    }

    // A small house: the home services.
    const qreal s = r.height() * 0.34;
    const QPointF o(r.width() * 0.08, r.height() * 0.30);
    QPainterPath house;
    // The roof runs from the left eave up to the peak at half width and down to the right eave.
    // The walls start at 0.35 of s, under the eaves, and meet the floor at s.
    house.moveTo(o + QPointF(0, s * 0.45));
    house.lineTo(o + QPointF(s * 0.5, 0));
    house.lineTo(o + QPointF(s, s * 0.45));
    house.moveTo(o + QPointF(s * 0.15, s * 0.35));
    house.lineTo(o + QPointF(s * 0.15, s));
    house.lineTo(o + QPointF(s * 0.85, s));
    house.lineTo(o + QPointF(s * 0.85, s * 0.35));
    p.setPen(QPen(QColor(244, 237, 222), s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(house);
    p.setBrush(QColor(244, 237, 222));
    p.setPen(Qt::NoPen);
    // The door is centred, since 0.42 + 0.16 / 2 = 0.5, and stands on the floor, since 0.62 + 0.38
    // = 1.
    p.drawRoundedRect(QRectF(o + QPointF(s * 0.42, s * 0.62), QSizeF(s * 0.16, s * 0.38)), 2, 2);

    // Text starts to the right of the house: at 789 × 280, s is 95.2 and textLeft = 63.12 + 128.52
    // ≈ 191.6. The title's pixel size is round(61.6) = 62.
    const qreal textLeft = o.x() + s * 1.35;
    QFont title = uiFont(10, true);
    title.setPixelSize(qRound(r.height() * 0.22));
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(textLeft, r.height() * 0.22, r.width() - textLeft, r.height() * 0.28),
               Qt::AlignLeft | Qt::AlignVCenter, u"Velora"_s);
    QFont sub = uiFont(10);
    sub.setPixelSize(qRound(r.height() * 0.075));
    p.setFont(sub);
    p.setPen(QColor(244, 237, 222));
    p.drawText(QRectF(textLeft, r.height() * 0.50, r.width() - textLeft, r.height() * 0.10),
               Qt::AlignLeft | Qt::AlignVCenter, u"Devis-Factures  ·  Services à la personne"_s);
    sub.setPixelSize(qRound(r.height() * 0.058));
    p.setFont(sub);
    p.drawText(QRectF(textLeft, r.height() * 0.61, r.width() - textLeft, r.height() * 0.09),
               Qt::AlignLeft | Qt::AlignVCenter, u"Avance immédiate de crédit d'impôt"_s);
    return pixmap;
}

void TFrmLoginAE::secouer()
{
    // The field's place is restored afterwards; the sleeps handle no message, on purpose.
    const QPoint place = m_edMdp->pos();
    // Odd moves go right by ShakeOffset and even moves go left. repaint draws each step at once,
    // because the sleeps block the event loop for ShakeMoves × ShakeDelayMs in total.
    for (int move = 1; move <= ShakeMoves; ++move) {
        m_edMdp->move(place + QPoint(move % 2 == 1 ? ShakeOffset : -ShakeOffset, 0));
        m_edMdp->repaint();
        QThread::msleep(ShakeDelayMs);
    }
    m_edMdp->move(place);
}

void TFrmLoginAE::BtnEnregistrerClick()
{
    // If connexion throws, the handler returns before the switch, so this default is never acted
    // on.
    LoginResult result = LoginResult::Retry;
    try {
        result = m_login.connexion(m_edMdp->text());
    } catch (const std::exception &) {
        // A database error while reading PWD goes to start-up's error display, out of the event
        // handler: the window closes and Connexion throws it again.
        m_erreur = std::current_exception();
        // m_terminated is set and QDialog::reject is called directly, so the overridden reject,
        // and with it m_login.fermer, does not run on the error path.
        m_terminated = true;
        QDialog::reject();
        return;
    }
    switch (result) {
    case LoginResult::Accepted:
        accept();
        break;
    case LoginResult::Retry:
        // The field is emptied and refocused for the next try.
        m_edMdp->clear();
        m_edMdp->setFocus();
        break;
    case LoginResult::Terminate:
        m_edMdp->clear();
        m_terminated = true;
        // As on the error path, this calls the base reject directly and leaves m_login.fermer
        // uncalled. The flag also stops a later reject from calling it.
        QDialog::reject();
        break;
    }
}

void TFrmLoginAE::reject()
{
    // m_login.fermer runs at most once and only when the dialog closes by the user's choice: the
    // Fermer button, Escape or the filter.
    if (!m_terminated) {
        m_terminated = true;
        m_login.fermer();
    }
    QDialog::reject();
}

bool TFrmLoginAE::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on qApp, so it sees key presses for every object. Only widgets in
    // this window, while it is visible, are acted on.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->window() == this && isVisible()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                reject();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter never reaches the focused control.
                if (w == m_edMdp)
                    BtnEnregistrerClick();
                // Enter is consumed whichever widget has focus. It submits only from the field; on
                // a button it does nothing.
                return true;
            }
        }
    }
    // Every other event goes on to its target unchanged.
    return QDialog::eventFilter(watched, event);
}

void TFrmLoginAE::showEvent(QShowEvent *event)
{
    if (!m_filtering) {
        // The flag keeps repeated shows from installing the filter twice. hideEvent and the
        // destructor rely on it to remove the filter only when one was installed.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    InitComposant(this);
    QDialog::showEvent(event);
}

void TFrmLoginAE::hideEvent(QHideEvent *event)
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    QDialog::hideEvent(event);
}

bool Connexion(TMdBaseFactDev &md, UserInterfacePort &ui, QWidget *parent)
{
    // The callback reads PWD from the data module again at each check, through lirePwd.
    auto window = std::make_unique<TFrmLoginAE>(
        ui, [&md] { return lirePwd(md); }, parent);
    const bool ok = window->exec() == QDialog::Accepted;
    // An error caught during the check is rethrown to the caller after exec has returned. ok is
    // true only when the dialog was accepted.
    if (window->erreur())
        std::rethrow_exception(window->erreur());
    return ok;
}

} // namespace velora::ui
