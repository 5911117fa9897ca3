/*
 * Builds the common frame of dialogs and the helpers around it. FramedDialog lays out a 50-pixel
 * toolbar (menu button and title), a side menu of action buttons in two groups that animates
 * between open and compact widths, and a content panel. While shown it filters the whole
 * application's events so previewKey sees its window's keys first, and each show reapplies
 * InitComposant. BarreNavigation keeps four round buttons and a RecordCursor in step with an item
 * view's model and current row. FichesOuvertes and trouverOuCreerFiche reuse an open window of a
 * class or create, place and register a new one. Error marks and back-to-list routines close the
 * file.
 */
#include "base/ui/UHeritage.h"

#include "base/ui/Icons.h"
#include "base/ui/UComponents.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Until the shared palette is in: accent, title text, menu teal, band grey.
const QColor Accent(203, 117, 117);
const QColor TitleText(244, 237, 222);
const QColor MenuTeal(163, 201, 199);
const QColor BandGrey(245, 245, 245);

// Tags the labels made by creerMarqueErreur so HideValidatorForm can find them among all labels.
const char *const MarqueErreurProperty = "veloraMarqueErreur";

// Used both for painting and as the buttons' icon size.
constexpr int TailleIconeMenu = 24;
// Holds the caption the action's icon was last chosen for.
const char *const LibelleIconeProperty = "veloraLibelleIcone";

// A side-menu button: the icon centred in the compact width and the caption right after it, so the
// icon stays in place while the menu opens or closes.
class BoutonMenuAction : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    // Fills the whole button in accent when hot, otherwise in menu teal. The icon box is centred
    // in the compact width, not the button's: with compact width W its left edge is (W - 24) / 2
    // at every menu width, so the icon stays put while the menu animates.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool chaud = isEnabled() && (underMouse() || isDown());
        p.fillRect(rect(), chaud ? Accent : MenuTeal);
        const int compact = FramedDialog::LargeurMenuFerme;
        const QRect zone((compact - TailleIconeMenu) / 2, (height() - TailleIconeMenu) / 2, TailleIconeMenu,
                         TailleIconeMenu);
        icon().paint(&p, zone, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        if (toolButtonStyle() != Qt::ToolButtonIconOnly) {
            // A fallback font wider than Segoe UI may not fit a long caption: condensed, then elided.
            const QRect zoneTexte(compact, 0, width() - compact - 2, height());
            QFont f = font();
            // Condensing is tried once; what still does not fit is elided.
            if (QFontMetrics(f).horizontalAdvance(text()) > zoneTexte.width())
                f.setStretch(QFont::SemiCondensed);
            p.setFont(f);
            p.setPen(isEnabled() ? QColor(Qt::black) : ui::colorFromDelphi(ui::palette::HotButtonGrey));
            p.drawText(zoneTexte, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(f).elidedText(text(), Qt::ElideRight, zoneTexte.width()));
        }
    }
};

// The side-menu icon follows the action's caption (descendants rename some actions).
void iconeSelonLibelle(QAction *action)
{
    const QString libelle = action->text();
    // Besides skipping work, this guard ends the loop: setIcon emits QAction::changed, which calls
    // this function again, now with the same caption.
    if (action->property(LibelleIconeProperty).toString() == libelle)
        return;
    action->setProperty(LibelleIconeProperty, libelle);
    const std::optional<ui::Icon> icon = ui::iconForCaption(libelle);
    // A caption iconForCaption does not know clears the icon.
    action->setIcon(icon ? ui::makeIcon(*icon, ui::listColour(ui::ImageList::Black)) : QIcon());
}

// The Window colour is only painted with auto-fill on.
void fill(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// --- FramedDialog ---------------------------------------------------------------------------------

FramedDialog::FramedDialog(QWidget *parent, QSize clientSize)
    : QDialog(parent), m_toolbar(new QWidget(this)), m_imgMenu(new QToolButton(m_toolbar)),
      m_lblTitle(new QLabel(m_toolbar)), m_sv(new QWidget(this)), m_menuGroup1(new QVBoxLayout),
      m_menuGroup2(new QVBoxLayout), m_content(new QWidget(this)), m_animation(new QVariantAnimation(this))
{
    // Title bar and close button only: no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(clientSize);

    m_toolbar->setObjectName(u"pnlToolbar"_s);
    m_toolbar->setFixedHeight(50);
    fill(m_toolbar, Accent);
    m_imgMenu->setObjectName(u"imgMenu"_s);
    m_imgMenu->setFixedSize(32, 32);
    m_imgMenu->setIcon(ui::makeIcon(ui::Icon::Menu, Qt::white));
    m_imgMenu->setIconSize(QSize(28, 28));
    m_imgMenu->setAutoRaise(true);
    m_imgMenu->setCursor(Qt::PointingHandCursor);
    // A local sheet keeps the menu button borderless over the toolbar whatever the application
    // sheet says.
    m_imgMenu->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    m_lblTitle->setObjectName(u"lblTitle"_s);
    QFont titleFont(u"Segoe UI"_s, 12);
    titleFont.setBold(true);
    m_lblTitle->setFont(titleFont);
    QPalette tp = m_lblTitle->palette();
    tp.setColor(QPalette::WindowText, TitleText);
    m_lblTitle->setPalette(tp);
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_imgMenu);
    bar->addSpacing(12);
    bar->addWidget(m_lblTitle, 1);

    m_sv->setObjectName(u"SV"_s);
    fill(m_sv, MenuTeal);
    // The menu starts at its nominal open width; showEvent and setMenuOuvert fit it later.
    m_sv->setFixedWidth(LargeurMenuOuvert);
    auto *catMenuItems = new QWidget(m_sv);
    catMenuItems->setObjectName(u"catMenuItems"_s);
    auto *items = new QVBoxLayout(catMenuItems);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);
    m_menuGroup1->setSpacing(0);
    m_menuGroup2->setSpacing(0);
    items->addLayout(m_menuGroup1);
    items->addLayout(m_menuGroup2);
    // The stretch keeps both groups at the top of the menu.
    items->addStretch(1);
    auto *svLayout = new QVBoxLayout(m_sv);
    svLayout->setContentsMargins(0, 0, 0, 0);
    svLayout->addWidget(catMenuItems);

    m_content->setObjectName(u"pnlContenu"_s);
    fill(m_content, Qt::white);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_sv);
    body->addWidget(m_content, 1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_toolbar);
    main->addLayout(body, 1);

    // Each animation step fixes the menu width; the content panel, with stretch 1, gives way.
    m_animation->setDuration(100);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_sv->setFixedWidth(v.toInt()); });
    connect(m_imgMenu, &QToolButton::clicked, this, [this] { setMenuOuvert(!m_menuOpen); });
}

FramedDialog::~FramedDialog()
{
    // Removes the application filter if the dialog is destroyed while still shown.
    if (m_filtering)
        qApp->removeEventFilter(this);
}

QAction *FramedDialog::ajouterAction(const QString &caption, const QKeySequence &shortcut, int group)
{
    auto *action = new QAction(caption, this);
    action->setShortcut(shortcut);
    // With a window-wide shortcut the key works anywhere in the dialog, including for actions that
    // get no menu button.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    iconeSelonLibelle(action);
    // Keeps the icon following renames of the action.
    connect(action, &QAction::changed, this, [action] { iconeSelonLibelle(action); });
    // Any group other than 1 or 2 gives an action with only its shortcut.
    if (group == 1 || group == 2) {
        auto *button = new BoutonMenuAction(m_sv);
        // The button mirrors the action's text, icon, enabled state and visibility.
        button->setDefaultAction(action);
        button->setFixedHeight(40);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setIconSize(QSize(TailleIconeMenu, TailleIconeMenu));
        button->setFont(ui::uiFont(9));
        button->setCursor(Qt::PointingHandCursor);
        // Clicking a menu button leaves the keyboard focus in the content.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true); // repaints on hover
        button->setToolButtonStyle(m_menuOpen ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        (group == 1 ? m_menuGroup1 : m_menuGroup2)->addWidget(button);
    }
    return action;
}

// Linear search of the menu's buttons; null for an action without one.
QAbstractButton *FramedDialog::boutonMenu(const QAction *action) const
{
    for (auto *b : m_sv->findChildren<QToolButton *>()) {
        if (b->defaultAction() == action)
            return b;
    }
    return nullptr;
}

void FramedDialog::setMenuOuvert(bool open)
{
    // Asking for the current state does nothing and emits nothing.
    if (open == m_menuOpen)
        return;
    m_menuOpen = open;
    // Captions only while open; the window keeps its width, the content gives way.
    for (auto *b : m_sv->findChildren<QToolButton *>())
        b->setToolButtonStyle(open ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    // The animation starts from the present width, so reversing midway continues from where the
    // menu is.
    m_animation->stop();
    m_animation->setStartValue(m_sv->width());
    m_animation->setEndValue(open ? largeurMenuOuvert() : LargeurMenuFerme);
    m_animation->start();
    // Emitted at once, before the animation ends.
    emit menuBascule(open);
}

// Each visible button needs the compact width plus its caption's advance plus two average
// characters; the widest wins, never below LargeurMenuOuvert. With a compact width C, a caption
// 150 pixels long and 7-pixel characters the need is C + 164. Hidden buttons are ignored.
int FramedDialog::largeurMenuOuvert() const
{
    // As wide as the longest caption needs ("SUPPRIMER RENDEZ-VOUS"), whatever the font and scale.
    int largeur = LargeurMenuOuvert;
    for (const QToolButton *b : m_sv->findChildren<QToolButton *>()) {
        if (b->isHidden())
            continue;
        largeur = std::max(largeur, LargeurMenuFerme + b->fontMetrics().horizontalAdvance(b->text()) +
                                        b->fontMetrics().averageCharWidth() * 2);
    }
    return largeur;
}

// By default no key is taken: every key reaches its control.
bool FramedDialog::previewKey(QWidget *, QKeyEvent *)
{
    return false;
}

bool FramedDialog::eventFilter(QObject *watched, QEvent *event)
{
    // An application-wide filter sees every object's events, so only key presses of widgets in
    // this window while it is visible reach previewKey, whose result decides whether the key is
    // consumed.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->window() == this && isVisible())
            return previewKey(w, static_cast<QKeyEvent *>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void FramedDialog::showEvent(QShowEvent *event)
{
    // Seeing the keys before the controls needs the application's filter while the window shows.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        // The flag keeps later shows from installing the filter again and tells hideEvent and the
        // destructor to remove it.
        m_filtering = true;
    }
    ui::InitComposant(this);
    // The gap between the two groups only separates something: a window that hides every action
    // of the first group shows its second group at the top.
    bool premierGroupe = false;
    // A group-one entry counts only if it has a widget that is not hidden.
    for (int i = 0; i < m_menuGroup1->count(); ++i) {
        if (const QWidget *w = m_menuGroup1->itemAt(i)->widget(); w && !w->isHidden())
            premierGroupe = true;
    }
    m_menuGroup2->setContentsMargins(0, premierGroupe ? 16 : 0, 0, 0);
    // Captions and visibility may have changed since the last show, so the open width is refitted,
    // except while an animation drives it.
    if (m_menuOpen && m_animation->state() != QAbstractAnimation::Running)
        m_sv->setFixedWidth(largeurMenuOuvert());
    QDialog::showEvent(event);
}

void FramedDialog::hideEvent(QHideEvent *event)
{
    // Removing the filter at hide leaves hidden windows out of key routing.
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    QDialog::hideEvent(event);
}

// --- BarreNavigation ------------------------------------------------------------------------------

namespace {
QToolButton *roundButton(QWidget *parent, const QString &name, ui::Icon icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(ui::makeIcon(icon, ui::colorFromDelphi(ui::palette::TextColour)));
    b->setIconSize(QSize(16, 16));
    // A 30-pixel square with a 15-pixel radius draws a circle.
    b->setFixedSize(30, 30);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(
        u"QToolButton { border: 1px solid rgb(171, 171, 171); border-radius: 15px; background: white; }"
        u"QToolButton:hover { border-color: rgb(203, 117, 117); }"
        u"QToolButton:disabled { color: rgb(192, 192, 192); }"_s);
    return b;
}
} // namespace

BarreNavigation::BarreNavigation(QWidget *parent)
    : QWidget(parent), m_first(roundButton(this, u"BtnFirst"_s, ui::Icon::First)),
      m_prior(roundButton(this, u"BtnPrior"_s, ui::Icon::Prior)),
      m_next(roundButton(this, u"BtnNext"_s, ui::Icon::Next)),
      m_last(roundButton(this, u"BtnLast"_s, ui::Icon::Last))
{
    auto *line = new QFrame(this);
    line->setFixedHeight(2);
    fill(line, BandGrey);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 4);
    buttons->addStretch(1);
    for (auto *b : {m_first, m_prior, m_next, m_last})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(line);
    layout->addLayout(buttons);

    // Each button passes its RecordCursor action as a plain function pointer to deplacer.
    connect(m_first, &QToolButton::clicked, this, [this] { deplacer(&ActionBtnFirst); });
    connect(m_prior, &QToolButton::clicked, this, [this] { deplacer(&ActionBtnPrior); });
    connect(m_next, &QToolButton::clicked, this, [this] { deplacer(&ActionBtnNext); });
    connect(m_last, &QToolButton::clicked, this, [this] { deplacer(&ActionBtnLast); });
    // The buttons start from the cursor's initial state, before any view is linked.
    majBoutons();
}

void BarreNavigation::lier(QAbstractItemView *view)
{
    // Connections to a previous view and model are dropped first, so relinking does not stack
    // slots.
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_view = view;
    // A null view or model leaves nothing linked and the cursor reset to zero rows.
    if (view != nullptr && view->model() != nullptr) {
        QAbstractItemModel *model = view->model();
        m_links << connect(model, &QAbstractItemModel::modelReset, this, &BarreNavigation::rouvrir);
        m_links << connect(model, &QAbstractItemModel::layoutChanged, this, &BarreNavigation::rouvrir);
        m_links << connect(model, &QAbstractItemModel::rowsInserted, this, &BarreNavigation::rouvrir);
        m_links << connect(model, &QAbstractItemModel::rowsRemoved, this, &BarreNavigation::rouvrir);
        // A valid current row moves the cursor; an invalid one leaves it but still refreshes the
        // buttons.
        m_links << connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                           [this](const QModelIndex &current) {
                               if (current.isValid())
                                   m_cursor.moveTo(current.row());
                               majBoutons();
                           });
        m_links << connect(view, &QAbstractItemView::clicked, this, &BarreNavigation::majBoutons);
    }
    rouvrir();
}

void BarreNavigation::rouvrir()
{
    // Counts the rows under the view's root index, not the whole model.
    const int rows = (m_view && m_view->model()) ? m_view->model()->rowCount(m_view->rootIndex()) : 0;
    m_cursor.reset(rows);
    suivreVue();
    majBoutons();
}

void BarreNavigation::deplacer(void (*action)(RecordCursor &))
{
    action(m_cursor);
    suivreVue();
    majBoutons();
}

void BarreNavigation::suivreVue()
{
    // A negative current position means no record, and the view is left alone.
    if (!m_view || !m_view->model() || m_cursor.current() < 0)
        return;
    const QModelIndex index = m_view->model()->index(m_cursor.current(), 0, m_view->rootIndex());
    // Setting the current index only when the row differs avoids a redundant currentRowChanged
    // round trip; scrolling always happens.
    if (m_view->currentIndex().row() != index.row())
        m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
}

void BarreNavigation::majBoutons()
{
    const EtatBoutonsNavigation etat = ActionMajBoutons(m_cursor);
    m_first->setEnabled(etat.first);
    m_prior->setEnabled(etat.prior);
    m_next->setEnabled(etat.next);
    m_last->setEnabled(etat.last);
}

// --- CreerFicheSelect -----------------------------------------------------------------------------

FichesOuvertes &FichesOuvertes::application()
{
    // Recreated on the next call if it was deleted. Owned by the application instance, which must
    // exist.
    static QPointer<FichesOuvertes> fiches;
    if (!fiches)
        fiches = new FichesOuvertes(QCoreApplication::instance());
    return *fiches;
}

QDialog *FichesOuvertes::trouver(const QMetaObject &classe) const
{
    for (const auto &f : m_fiches) {
        // Exact class match: a window of a subclass is not found by asking for its base class.
        if (f && f->metaObject() == &classe)
            return f;
    }
    return nullptr;
}

void FichesOuvertes::ajouter(QDialog *fiche)
{
    // Entries of already deleted windows are purged before the new one is added.
    m_fiches.removeAll(QPointer<QDialog>());
    m_fiches << fiche;
    // Finished means released: between its close and its deletion it must not be shown again.
    connect(fiche, &QDialog::finished, this, [this, fiche] { m_fiches.removeAll(QPointer<QDialog>(fiche)); });
}

int FichesOuvertes::nombre() const
{
    // Only windows still alive are counted.
    int n = 0;
    for (const auto &f : m_fiches)
        n += f ? 1 : 0;
    return n;
}

QDialog *trouverOuCreerFiche(FichesOuvertes &fiches, const QMetaObject &classe, bool selection,
                             const std::function<QDialog *()> &creer)
{
    // An open window is returned as it is: flags, position and registration are left unchanged.
    if (QDialog *open = fiches.trouver(classe))
        return open;
    // The wait cursor is restored by the destructor, even when creer throws.
    struct HourGlass
    {
        HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~HourGlass() { QApplication::restoreOverrideCursor(); }
    } hourGlass;
    // A constructor that throws has already released what it built.
    QDialog *fiche = creer();
    // Selection windows are frameless; the others keep a title bar with a close button.
    if (selection)
        fiche->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    else
        fiche->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint);
    // Closing deletes the window; its finished signal has already removed it from the list.
    fiche->setAttribute(Qt::WA_DeleteOnClose);
    // Centred on the primary screen's available area; with no screen the window stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = fiche->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        fiche->move(frame.topLeft());
    }
    fiches.ajouter(fiche);
    return fiche;
}

void montrerFicheModale(QDialog *fiche)
{
    // A minimised window is restored first.
    if (fiche->isMinimized())
        fiche->showNormal();
    if (fiche->isVisible()) {
        // Already running modally further down the stack: bring it to the front.
        fiche->raise();
        fiche->activateWindow();
        return;
    }
    // Blocks until the dialog closes. One made by trouverOuCreerFiche has WA_DeleteOnClose, and Qt
    // deletes such a dialog when exec returns, so the pointer must not be used afterwards.
    fiche->exec();
}

// --- Error marks and the back-to-list routines ----------------------------------------------------

QLabel *creerMarqueErreur(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The property lets HideValidatorForm tell marks from other labels.
    label->setProperty(MarqueErreurProperty, true);
    label->setStyleSheet(u"QLabel { color: white; background: rgb(200, 40, 40); padding: 2px 6px; }"_s);
    // Created hidden; ChampDate and validators show it.
    label->hide();
    return label;
}

void HideValidatorForm(QWidget *window)
{
    // Searches every descendant of the window, not just its direct children.
    for (auto *label : window->findChildren<QLabel *>()) {
        if (label->property(MarqueErreurProperty).toBool())
            label->hide();
    }
}

void ActionBtnAnnuler(UserInterfacePort &ui, DatasetEdite &dataset, QStackedWidget *pager, QWidget *window)
{
    // The dataset is cancelled first, then the marks are hidden and the pager returns to its first
    // page, the list.
    ActionAnnuler(ui, dataset);
    HideValidatorForm(window);
    pager->setCurrentIndex(0);
}

RetourListe ActionRetourListe(UserInterfacePort &ui, QWidget *window, bool HNouveau, QStackedWidget *pager,
                              const std::function<void()> &save, DatasetEdite &dataset, bool HWModification)
{
    // The qualified name reaches the namespace function that decides, not this overload.
    const RetourListe r = velora::ActionRetourListe(ui, dataset, HNouveau, HWModification, save);
    // Marks are hidden only when the changes were abandoned; the pager returns to the list
    // whatever the result.
    if (r == RetourListe::Annule)
        HideValidatorForm(window);
    pager->setCurrentIndex(0);
    return r;
}

} // namespace velora
