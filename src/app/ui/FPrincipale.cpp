/*
 * Builds the home window: a coloured top bar holding the menu button, a side menu of BoutonMenu
 * entries that slides between a compact and a widened width, and a row of three picture tiles with
 * captions. Each tile or menu entry hands its task to executer. That method lays a translucent
 * veil over the window while runAction runs the task, then redraws the feet of the first and third
 * tiles. The menu slide is a QVariantAnimation whose values go to suivreAnimation, which widens
 * the side menu and the window together. Key presses on the menu button and the tiles pass through
 * eventFilter, so Enter and the arrow keys work there.
 */
#include "app/ui/FPrincipale.h"

#include "app/Startup.h"
#include "app/ui/FAide.h"
#include "base/UserInterfacePort.h"
#include "base/ui/Icons.h"
#include "base/ui/UComponents.h"
#include "clients/MInscrireClient.h"
#include "data/MBaseFactDev.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace velora::ui {

namespace {

constexpr int HauteurBarre = 50;
constexpr int HauteurEntree = 40;
constexpr int LargeurColonne = 209;
constexpr int Marge = 17;
// The picture's size. Each tile button adds the ring on both sides, so it is 209 by 282, and 209
// is also the caption column's width.
constexpr QSize TailleTuile(203, 276);
constexpr int Anneau = 3; // the focus ring around a tile's picture
constexpr int TailleIconeMenu = 24;

void remplir(QWidget *w, const QColor &colour)
{
    // Without auto-fill, the palette's Window colour set below would not be painted behind the
    // widget.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

// The picture of a tile: a rounded card in the accent's shades with the task's icon and, at its
// foot, what waits to be done there (`pied`), when anything does.
QPixmap imageTuile(Icon icon, const QColor &haut, const QColor &bas, const QString &pied = {})
{
    // The pixmap starts transparent, so the corners outside the rounded card take the button's
    // white background. The half-pixel inset keeps the antialiased edge inside the pixmap.
    QPixmap pixmap(TailleTuile);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, TailleTuile.width() - 1.0, TailleTuile.height() - 1.0);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, haut);
    g.setColorAt(1, bas);
    QPainterPath card;
    card.addRoundedRect(r, 12, 12);
    p.fillPath(card, g);
    // A pale disc behind the icon.
    const QPointF centre(r.center().x(), r.height() * 0.42);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 38));
    p.drawEllipse(centre, 66, 66);
    const int taille = 96;
    p.drawPixmap(QPointF(centre.x() - taille / 2.0, centre.y() - taille / 2.0),
                 iconPixmap(icon, colorFromDelphi(palette::TitleText), taille));
    if (!pied.isEmpty()) {
        QFont f = uiFont(10);
        f.setBold(true);
        p.setFont(f);
        const QFontMetrics fm(f);
        // The pill is the text's width plus 24 pixels of padding, capped at the card width less 24
        // (178). Longer text is elided to fit the pill less 12 pixels.
        const qreal largeur = std::min<qreal>(fm.horizontalAdvance(pied) + 24, r.width() - 24);
        // The pill's top sits 52 pixels above the card's bottom, and its height is one text line
        // plus 10 pixels.
        const QRectF pastille(r.center().x() - largeur / 2, r.height() - 52, largeur, fm.height() + 10);
        p.setBrush(QColor(255, 255, 255, 215));
        p.drawRoundedRect(pastille, pastille.height() / 2, pastille.height() / 2);
        p.setPen(bas.darker(160));
        p.drawText(pastille, Qt::AlignCenter, fm.elidedText(pied, Qt::ElideRight, int(largeur) - 12));
    }
    return pixmap;
}

} // namespace

// --- BoutonMenu -------------------------------------------------------------------------------------

BoutonMenu::BoutonMenu(const QString &caption, const QIcon &icon, int largeurCompacte, QWidget *parent)
    : QAbstractButton(parent), m_compact(largeurCompacte)
{
    setText(caption);
    setIcon(icon);
    // Works on a copy, because QString::remove changes its string: "TABLEAU DE BORD" gives
    // "MnuTABLEAUDEBORD".
    setObjectName(u"Mnu"_s + QString(caption).remove(u' '));
    setFixedHeight(HauteurEntree);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, never taken by a click: the keyboard user goes through the menu too.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(caption);
    setFont(uiFont(9));
}

void BoutonMenu::keyPressEvent(QKeyEvent *event)
{
    // Return, or Enter with nothing held but the keypad modifier that keypad Enter carries,
    // triggers the button. Any other combination goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void BoutonMenu::setLibelleVisible(bool visible)
{
    // Only decides whether paintEvent draws the caption. The button's width comes from m_items,
    // which setMenuOuvert and the animation's end resize.
    m_libelle = visible;
    update();
}

QRect BoutonMenu::zoneIcone() const
{
    // The icon is centred in the compact width, not the button's width. With 50 and a 40-pixel
    // height it is (13, 8, 24, 24), and it stays there when the menu widens.
    return QRect((m_compact - TailleIconeMenu) / 2, (height() - TailleIconeMenu) / 2, TailleIconeMenu,
                 TailleIconeMenu);
}

QSize BoutonMenu::sizeHint() const
{
    // The preferred width is the compact one; the Expanding policy lets the layout stretch the
    // button to the list's current width.
    return QSize(m_compact, HauteurEntree);
}

void BoutonMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A disabled entry never lights up, even under the mouse.
    const bool chaud = isEnabled() && (m_survol || isDown());
    p.fillRect(rect(), colorFromDelphi(chaud ? palette::Accent : palette::MenuTeal));
    icon().paint(&p, zoneIcone(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (hasFocus()) {
        // The ring the tiles show, so the keyboard user sees which entry Enter opens.
        p.setPen(QPen(QColor(96, 48, 58), 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (m_libelle) {
        p.setFont(font());
        p.setPen(isEnabled() ? QColor(Qt::black) : colorFromDelphi(palette::HotButtonGrey));
        // The caption takes the strip to the right of the compact width, so it shows only when the
        // list is wider than 50 pixels.
        p.drawText(QRect(m_compact, 0, width() - m_compact, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
    }
}

void BoutonMenu::enterEvent(QEnterEvent *event)
{
    // Hover state is tracked by hand because paintEvent draws everything itself; update() repaints
    // with the new colour.
    m_survol = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BoutonMenu::leaveEvent(QEvent *event)
{
    // Cleared on leave so an entry does not stay lit after the mouse moves away.
    m_survol = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- TFrmPrincipale ---------------------------------------------------------------------------------

TFrmPrincipale::TFrmPrincipale(TMdBaseFactDev &md, UserInterfacePort &ui, const QString &publisherUrl,
                               Taches taches, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_md(md), m_ui(ui), m_publisherUrl(publisherUrl), m_taches(std::move(taches)),
      m_toolbar(new QWidget(this)), m_imgMenu(new QToolButton(m_toolbar)), m_sv(new QWidget(this)),
      m_items(new QWidget(m_sv)), m_voile(new QWidget(this)), m_animation(new QVariantAnimation(this))
{
    // m_imgMenu and m_items take parents built just before them in the initialiser list. That
    // works only because the header declares m_toolbar before m_imgMenu and m_sv before m_items.
    setObjectName(u"FrmPrincipale"_s);
    setWindowTitle(u"Velora Devis-Factures - Services à la personne / API Tiers de prestation"_s);
    // The application's own title goes to the task bar's icon text: as the application display
    // name Qt would append it to the caption of every window.
    setWindowIconText(applicationTitle());
    setFont(uiFont(9));
    // The width changes later only through suivreAnimation, as the menu slides.
    setFixedSize(LargeurClient, HauteurClient);
    remplir(this, Qt::white);

    // The order matters. construireTuiles sets the tile-picture functions that majClientsAInscrire
    // and majChangementsSuivi call later, and its area goes to construireDisposition.
    // construireVoile connects the animation that setMenuOuvert starts.
    construireBarre();
    construireMenu();
    QWidget *zone = construireTuiles();
    construireDisposition(zone);
    construireVoile();
    construireEchap();
}

// Top bar with the menu image, centred over the compact menu.
void TFrmPrincipale::construireBarre()
{
    m_toolbar->setObjectName(u"pnlToolbar"_s);
    m_toolbar->setFixedHeight(HauteurBarre);
    remplir(m_toolbar, colorFromDelphi(palette::Accent));
    m_imgMenu->setObjectName(u"imgMenu"_s);
    m_imgMenu->setFixedSize(32, 32);
    m_imgMenu->setIcon(makeIcon(Icon::Menu, Qt::white));
    m_imgMenu->setIconSize(QSize(28, 28));
    m_imgMenu->setCursor(Qt::PointingHandCursor);
    m_imgMenu->setFocusPolicy(Qt::TabFocus);
    m_imgMenu->setToolTip(u"Menu"_s);
    m_imgMenu->setAccessibleName(u"Menu"_s);
    m_imgMenu->setStyleSheet(u"QToolButton { border: 2px solid transparent; background: transparent; }"
                             u"QToolButton:focus { border-color: white; border-radius: 4px; }"_s);
    // Lets eventFilter turn Enter on the focused menu button into a click.
    m_imgMenu->installEventFilter(this);
    auto *barre = new QHBoxLayout(m_toolbar);
    // A left margin of (50 − 32) / 2 = 9 centres the 32-pixel button over the compact menu.
    barre->setContentsMargins((LargeurMenuFerme - 32) / 2, 0, 8, 0);
    barre->addWidget(m_imgMenu);
    barre->addStretch(1);
    connect(m_imgMenu, &QToolButton::clicked, this, [this] { setMenuOuvert(!m_menuOuvert); });
}

// Side menu: closed at start, icons only.
void TFrmPrincipale::construireMenu()
{
    m_sv->setObjectName(u"SV"_s);
    m_sv->setFixedWidth(LargeurMenuFerme);
    remplir(m_sv, colorFromDelphi(palette::MenuTeal));
    m_items->setObjectName(u"catMenuItems"_s);
    remplir(m_items, colorFromDelphi(palette::MenuTeal));
    auto *entrees = new QVBoxLayout(m_items);
    entrees->setContentsMargins(0, 0, 0, 0);
    entrees->setSpacing(0);
    // Each entry is enabled only when its task function is set; AIDE and QUITTER always are. The
    // numbers pick images from the black image list.
    auto *parametrage = ajouterEntree(u"PARAMÉTRAGE"_s, 96, bool(m_taches.parametrage));
    auto *aide = ajouterEntree(u"AIDE"_s, 65, true);
    auto *planning = ajouterEntree(u"PLANNING"_s, 75, bool(m_taches.planning));
    auto *tableau = ajouterEntree(u"TABLEAU DE BORD"_s, 11, bool(m_taches.tableauDeBord));
    for (auto *b : {parametrage, aide, planning, tableau})
        entrees->addWidget(b);
    // A 20-pixel gap keeps QUITTER apart from the task entries.
    entrees->addSpacing(20);
    auto *quitter = ajouterEntree(u"QUITTER"_s, 3, true);
    entrees->addWidget(quitter);
    entrees->addStretch(1);
    // m_sv has no layout: m_items is placed by hand at the full height under the bar (465 − 50 =
    // 415). setMenuOuvert and resizeEvent resize it afterwards.
    m_items->setGeometry(0, 0, LargeurMenuFerme, HauteurClient - HauteurBarre);
    connect(parametrage, &QAbstractButton::clicked, this, [this] { executer(m_taches.parametrage); });
    connect(aide, &QAbstractButton::clicked, this, &TFrmPrincipale::ActAideExecute);
    connect(planning, &QAbstractButton::clicked, this, [this] { executer(m_taches.planning); });
    connect(tableau, &QAbstractButton::clicked, this, [this] { executer(m_taches.tableauDeBord); });
    // QUITTER closes without asking, unlike Escape, but still goes through closeEvent.
    connect(quitter, &QAbstractButton::clicked, this, &QWidget::close);
}

// The three tiles, each with its caption under it; returns the area that holds them.
QWidget *TFrmPrincipale::construireTuiles()
{
    // These arrays are indexed by the tile's position. Index 0 feeds m_imageInscription and index
    // 2 feeds m_imageSuivi, and the click slots below are tied to the same indices.
    const QString noms[3] = {u"BtnInscrireClient"_s, u"AdvGlowButton2"_s, u"BtnGestionClients"_s};
    const QString libelles[3] = {u"Inscrire mes clients"_s, u"Transmettre mes demandes de paiement"_s,
                                 u"Obtenir les informations sur mes demandes de paiement"_s};
    const Icon icones[3] = {Icon::RegisterClient, Icon::Send, Icon::RequestList};
    const QColor hauts[3] = {QColor(214, 138, 138), QColor(203, 117, 117), QColor(186, 104, 112)};
    const QColor bas[3] = {QColor(188, 98, 104), QColor(171, 86, 96), QColor(150, 78, 92)};
    auto *zone = new QWidget(this);
    zone->setObjectName(u"pnlTuiles"_s);
    remplir(zone, Qt::white);
    auto *tuiles = new QHBoxLayout(zone);
    tuiles->setContentsMargins(Marge, Marge, Marge, Marge);
    tuiles->setSpacing(Marge);
    tuiles->addStretch(1);
    for (int i = 0; i < 3; ++i) {
        auto *colonne = new QVBoxLayout;
        colonne->setSpacing(8);
        auto *tuile = new GlowButton(zone);
        tuile->setObjectName(noms[i]);
        // 203 + 2 × 3 by 276 + 2 × 3: the ring the style sheet draws sits around the picture
        // without covering it.
        tuile->setFixedSize(TailleTuile + QSize(2 * Anneau, 2 * Anneau));
        // The first picture has no foot; the refreshes run on showing and after each action and
        // replace it.
        tuile->setIcon(QIcon(imageTuile(icones[i], hauts[i], bas[i])));
        tuile->setIconSize(TailleTuile);
        tuile->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Lets eventFilter open a tile with Enter and move along the row with the arrow keys.
        tuile->installEventFilter(this);
        // The picture is the face; around it a ring, pale under the mouse and dark with the focus,
        // so the keyboard user sees which tile Enter opens.
        tuile->setStyleSheet(
            u"QToolButton { padding: 0px; border: %1px solid white; border-radius: 15px;"
            u" background-color: white; }"
            u"QToolButton:hover { border-color: rgb(232, 190, 190); }"
            u"QToolButton:focus { border-color: rgb(96, 48, 58); }"
            u"QToolButton:disabled { background-color: white; border-color: white; }"_s.arg(Anneau));
        auto *libelle = new QLabel(libelles[i], zone);
        libelle->setObjectName(u"LblTuile"_s + QString::number(i + 1));
        libelle->setFont(uiFont(15));
        libelle->setWordWrap(true);
        libelle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        libelle->setFixedWidth(LargeurColonne);
        libelle->setStyleSheet(u"QLabel:disabled { color: rgb(166, 166, 166); }"_s);
        colonne->addWidget(tuile, 0, Qt::AlignHCenter);
        colonne->addWidget(libelle);
        colonne->addStretch(1);
        tuiles->addLayout(colonne);
        m_tuiles[i] = tuile;
        m_libelles[i] = libelle;
    }
    tuiles->addStretch(1);
    connect(m_tuiles[0], &QToolButton::clicked, this, &TFrmPrincipale::BtnInscrireClientClick);
    connect(m_tuiles[1], &QToolButton::clicked, this, &TFrmPrincipale::AdvGlowButton2Click);
    connect(m_tuiles[2], &QToolButton::clicked, this, &TFrmPrincipale::BtnGestionClientsClick);
    // The icon and shades are captured by value, so a foot redrawn later keeps the tile's own
    // look.
    m_imageInscription = [i = icones[0], h = hauts[0], b = bas[0]](const QString &pied) {
        return imageTuile(i, h, b, pied);
    };
    m_imageSuivi = [i = icones[2], h = hauts[2], b = bas[2]](const QString &pied) {
        return imageTuile(i, h, b, pied);
    };
    // A tile whose task function is empty stays disabled with the "Bientôt disponible" hint.
    activerTuile(0, bool(m_taches.inscrireClient));
    activerTuile(1, bool(m_taches.ddePaiement));
    activerTuile(2, bool(m_taches.infosDdePaiement));
    return zone;
}

// The bar on top; under it the menu, then the tiles.
void TFrmPrincipale::construireDisposition(QWidget *zone)
{
    auto *corps = new QHBoxLayout;
    corps->setContentsMargins(0, 0, 0, 0);
    corps->setSpacing(0);
    corps->addWidget(m_sv);
    corps->addWidget(zone, 1);
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    racine->addWidget(m_toolbar);
    racine->addLayout(corps, 1);
}

// The veil over the client area while a child window is open, and the menu's sliding.
void TFrmPrincipale::construireVoile()
{
    m_voile->setObjectName(u"pnlVoile"_s);
    m_voile->setAttribute(Qt::WA_StyledBackground, true);
    m_voile->setStyleSheet(u"QWidget#pnlVoile { background-color: rgba(0, 0, 0, 96); }"_s);
    m_voile->hide();

    // Each slide lasts 100 ms. The start and end values are set at each setMenuOuvert call.
    m_animation->setDuration(100);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { suivreAnimation(v.toInt()); });
    // Captions are hidden and the list narrowed only once a closing slide ends, so they are
    // clipped gradually rather than cut at once. m_menuOuvert is already true when a closing is
    // interrupted by an opening, so a menu being reopened keeps its captions.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_menuOuvert) {
            for (auto *b : std::as_const(m_entrees))
                b->setLibelleVisible(false);
            m_items->resize(LargeurMenuFerme, m_items->height());
        }
    });
}

// Escape is pressed to leave a list or a dialog and often once too many: on the main window it
// asks first. The close box and "QUITTER" are deliberate and close at once.
void TFrmPrincipale::construireEchap()
{
    auto *echap = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window context: the shortcut fires only while this window is active, so Escape in a modal
    // child stays with the child.
    echap->setContext(Qt::WindowShortcut);
    connect(echap, &QShortcut::activated, this, [this] {
        // A confirmed close still goes through closeEvent, which can refuse it while an exchange
        // runs.
        if (MessageDlgInfoAsk(m_ui, QuestionQuitter))
            close();
    });
}

TFrmPrincipale::~TFrmPrincipale() = default;

BoutonMenu *TFrmPrincipale::ajouterEntree(const QString &caption, int imageIndex, bool actif)
{
    // Every entry shares the 50-pixel compact width and lives in m_items. m_entrees keeps each one
    // for showing its caption and for boutonMenu.
    auto *b = new BoutonMenu(caption, listIcon(ImageList::Black, imageIndex), LargeurMenuFerme, m_items);
    b->setEnabled(actif);
    // A disabled entry's hint reads, for example, "PLANNING : Bientôt disponible".
    b->setToolTip(actif ? caption : caption + u" : "_s + IndicationBientot);
    m_entrees << b;
    return b;
}

BoutonMenu *TFrmPrincipale::boutonMenu(const QString &caption) const
{
    // Exact match on the caption as displayed; the first match is returned, and nullptr when none
    // matches.
    for (auto *b : m_entrees)
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TFrmPrincipale::activerTuile(int index, bool actif)
{
    // The caption label is disabled with its tile, so its style sheet greys it.
    m_tuiles[index]->setEnabled(actif);
    m_libelles[index]->setEnabled(actif);
    // An enabled tile gets an empty hint. The third tile's hint may be replaced later by
    // majChangementsSuivi.
    const QString hint = actif ? QString() : IndicationBientot;
    m_tuiles[index]->setToolTip(hint);
    m_libelles[index]->setToolTip(hint);
}

int TFrmPrincipale::elargissement() const
{
    // Falls back to the primary screen, then to 96 dpi. At 144 dpi the widening is 140 × 144 / 96
    // = 210 pixels.
    const QScreen *ecran = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal dpi = ecran ? ecran->logicalDotsPerInch() : 96.0;
    return qRound(ElargissementMenu * dpi / 96.0);
}

void TFrmPrincipale::setMenuOuvert(bool ouvert)
{
    // Asking for the current state does nothing, so a repeated request neither restarts nor
    // reverses the slide.
    if (ouvert == m_menuOuvert)
        return;
    m_menuOuvert = ouvert;
    if (ouvert) {
        // Captions and the full list width from the start of the opening.
        m_items->resize(LargeurMenuFerme + elargissement(), m_items->height());
        for (auto *b : std::as_const(m_entrees))
            b->setLibelleVisible(true);
    }
    m_animation->stop();
    // Starts from the menu's current width, so reversing in mid-slide continues from where the
    // menu stands instead of jumping.
    m_animation->setStartValue(m_sv->width());
    m_animation->setEndValue(ouvert ? LargeurMenuFerme + elargissement() : LargeurMenuFerme);
    m_animation->start();
}

bool TFrmPrincipale::menuAuRepos() const
{
    return m_animation->state() != QAbstractAnimation::Running;
}

void TFrmPrincipale::suivreAnimation(int largeurMenu)
{
    // The window grows with the menu, so the tiles keep their size and place beside it.
    m_sv->setFixedWidth(largeurMenu);
    // The window widens by the menu's extra width: at 190 pixels of menu, 753 + 140 = 893.
    setFixedSize(m_largeurBase + (largeurMenu - LargeurMenuFerme), HauteurClient);
}

void TFrmPrincipale::executer(const std::function<void()> &action)
{
    // An empty task function does nothing, not even the veil.
    if (!action)
        return;
    // The veil is shown for exactly the lifetime of this object. Its destructor hides it when
    // runAction returns and also when an exception unwinds through here.
    struct Voile
    {
        QWidget *voile;
        explicit Voile(QWidget *v) : voile(v)
        {
            // Covers the whole window at its current size and is raised above the tiles and the
            // menu.
            voile->setGeometry(voile->parentWidget()->rect());
            voile->raise();
            voile->show();
        }
        ~Voile() { voile->hide(); }
    } voile(m_voile);
    runAction(m_ui, action);
    // Both tile feet are recounted after each action, since the task may have registered clients
    // or consulted the follow-up.
    majClientsAInscrire();
    majChangementsSuivi();
}

void TFrmPrincipale::majClientsAInscrire()
{
    int nombre = 0;
    if (m_taches.inscrireClient) {
        try {
            // Counted only when the registration task exists; otherwise the foot stays empty.
            nombre = NombreClientsAInscrire(m_md);
        } catch (const std::exception &) {
            // The count only informs: a database that cannot answer now leaves the tile plain, and
            // the tile's own checks will say what is wrong when it is used.
        }
    }
    m_clientsAInscrire = nombre;
    // 0 gives no foot, 1 gives "1 client à inscrire", and 12 gives "12 clients à inscrire", with
    // the number formatted for the locale.
    const QString pied = nombre == 0   ? QString()
                         : nombre == 1 ? u"1 client à inscrire"_s
                                       : u"%1 clients à inscrire"_s.arg(QLocale().toString(nombre));
    // Redrawn at every refresh, even when the count has not changed.
    m_tuiles[0]->setIcon(QIcon(m_imageInscription(pied)));
}

void TFrmPrincipale::majChangementsSuivi()
{
    QString changements;
    // Asked only when both the follow-up window and its change provider exist. Otherwise the foot
    // stays empty.
    if (m_taches.infosDdePaiement && m_taches.changementsSuivi) {
        try {
            changements = m_taches.changementsSuivi();
        } catch (const std::exception &) {
            // As for the first tile's count: it only informs.
        }
    }
    // The picture is redrawn only on a change. When the tile is disabled, the text stays empty and
    // equal to the initial value, so its "Bientôt disponible" hint is never overwritten.
    if (changements == m_changementsSuivi)
        return;
    m_changementsSuivi = changements;
    m_tuiles[2]->setIcon(QIcon(m_imageSuivi(changements)));
    // The foot may be cut short on the tile: the hint shows it whole.
    m_tuiles[2]->setToolTip(changements.isEmpty() ? QString()
                                                  : u"Depuis votre dernier suivi : "_s + changements);
}

bool TFrmPrincipale::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the menu button toggles the menu as a click does. Other keys on it go on to the
    // checks below, where it matches no tile.
    if (event->type() == QEvent::KeyPress && watched == m_imgMenu) {
        auto *cle = static_cast<QKeyEvent *>(event);
        if ((cle->key() == Qt::Key_Return || cle->key() == Qt::Key_Enter) &&
            !(cle->modifiers() & ~Qt::KeypadModifier)) {
            m_imgMenu->click();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // std::find yields 3 when the watched object is not one of the three tiles.
        const int tuile = std::find(std::begin(m_tuiles), std::end(m_tuiles), watched) - std::begin(m_tuiles);
        if (tuile < 3) {
            auto *cle = static_cast<QKeyEvent *>(event);
            if ((cle->key() == Qt::Key_Return || cle->key() == Qt::Key_Enter) &&
                !(cle->modifiers() & ~Qt::KeypadModifier)) {
                m_tuiles[tuile]->click();
                return true;
            }
            // The arrows go from tile to tile, as the tiles stand in a row.
            if (cle->key() == Qt::Key_Left || cle->key() == Qt::Key_Right) {
                const int pas = cle->key() == Qt::Key_Left ? -1 : 1;
                // Skips disabled tiles. From tile 0 with tile 1 disabled, Right goes to tile 2. If
                // no enabled tile lies that way, the focus stays put.
                for (int i = tuile + pas; i >= 0 && i < 3; i += pas) {
                    if (m_tuiles[i]->isEnabled()) {
                        m_tuiles[i]->setFocus(Qt::TabFocusReason);
                        break;
                    }
                }
                // The arrow is consumed even at the end of the row, so it never moves the focus
                // out of the row.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TFrmPrincipale::assombri() const
{
    // True only while executer is running an action.
    return m_voile->isVisible();
}

void TFrmPrincipale::BtnInscrireClientClick()
{
    if (!m_taches.inscrireClient)
        return;
    executer([this] {
        // After a registration the list comes back, the client now in green, for the next one.
        for (;;) {
            // Each pass shows the list again, and picking nothing throws SilentAbort to end the
            // action.
            const std::optional<ClientChoisi> client = ChoisirClientAInscrire(m_md, m_ui);
            if (!client)
                throw SilentAbort{};
            m_taches.inscrireClient(*client);
            const auto sap = m_md.QrCliSAP(client->code);
            // The list is offered again only when the client now has a SAP row with a non-blank
            // ID_CLIENT_URSSAF. Otherwise the action ends after the registration window.
            if (!sap || sap->text(u"ID_CLIENT_URSSAF"_s).trimmed().isEmpty())
                return;
        }
    });
}

void TFrmPrincipale::AdvGlowButton2Click()
{
    if (!m_taches.ddePaiement)
        return;
    executer([this] {
        // The checks run first; if they throw, the payment request window is not opened.
        ControleClients(m_md, m_ui);
        m_taches.ddePaiement();
    });
}

void TFrmPrincipale::BtnGestionClientsClick()
{
    if (!m_taches.infosDdePaiement)
        return;
    executer([this] {
        // The follow-up window opens only if these checks return normally.
        ControleSuiviDemandes(m_md, m_ui);
        m_taches.infosDdePaiement();
        // Taken when the window closes, so that what its own search brought counts as seen.
        if (m_taches.suiviConsulte)
            m_taches.suiviConsulte();
    });
}

void TFrmPrincipale::ActAideExecute()
{
    // The guide travels inside the program: it opens without a connection, and matches its version.
    // The publisher's printable manual stays one click away, for those who print it.
    executer([this] {
        // The third argument is what the guide runs when the printable manual is asked for: open
        // the publisher's address in the browser.
        TFrmAide aide(this, TFrmAide::sommaire(), [this] {
            const QUrl adresse = adresseManuel(m_publisherUrl);
            // When the browser cannot be started, the message gives the address so the user can
            // open it by hand.
            if (!QDesktopServices::openUrl(adresse))
                MessageDlgErreur(m_ui,
                                 u"Le manuel n'a pas pu être ouvert dans votre navigateur. Ouvrez vous-même "
                                 u"l'adresse "_s +
                                     adresse.toString() + u" pour le consulter."_s);
        });
        aide.exec();
    });
}

void TFrmPrincipale::showEvent(QShowEvent *event)
{
    // Centred on the available screen area only on the first showing; later showings keep the
    // place the user gave the window.
    if (!m_centree) {
        m_centree = true;
        if (const QScreen *ecran = screen()) {
            QRect cadre = frameGeometry();
            cadre.moveCenter(ecran->availableGeometry().center());
            move(cadre.topLeft());
        }
    }
    // Runs at every showing, like the two refreshes that follow.
    InitComposant(this);
    majClientsAInscrire();
    majChangementsSuivi();
    QWidget::showEvent(event);
    // The keyboard starts on the first task open to it.
    if (!focusWidget() || !focusWidget()->isEnabled()) {
        for (GlowButton *t : m_tuiles) {
            if (t->isEnabled()) {
                t->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
}

void TFrmPrincipale::closeEvent(QCloseEvent *event)
{
    // Covers the close box, QUITTER and a confirmed Escape alike.
    if (m_ui.echangeEnCours()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFrmPrincipale::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_sv has no layout, so the list's height has to follow the menu's by hand.
    m_items->resize(m_items->width(), m_sv->height());
    // The veil follows the window while visible, since the window can widen under it as the menu
    // slides.
    if (m_voile->isVisible())
        m_voile->setGeometry(rect());
}

} // namespace velora::ui
