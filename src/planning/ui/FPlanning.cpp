/*
 * Shows appointments in a scrollable day or week grid and handles the planning window's actions
 * around it. TFrmPlanning builds a VuePlanning from m_md for m_premierJour over 1 or 7 days and
 * passes it to PlannerJours::setVue. The planner draws it, tracks the selected item or cell range,
 * and reports clicks, double clicks and drags back as signals. The window runs the matching model
 * call inside runAction and then rebuilds the view with rafraichir. Item numbers in signals index
 * the current view's items, while ItemPlanning::index indexes m_md.rendezVous(). Nothing is built
 * until the first showEvent opens the model and sets the first day.
 */
#include "planning/ui/FPlanning.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"
#include "base/ui/Icons.h"
#include "base/ui/UComponents.h"
#include "planning/UAgendaIcs.h"
#include "planning/ui/FRendezVousSimple.h"

#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

using ui::colorFromDelphi;
namespace palette = ui::palette;

const QString kTitre = u"Planning de mon activité"_s;
const QString kLegende = u"MON PLANNING DE RENDEZ-VOUS"_s;
const QString kMsgModifier =
    u"Vous devez sélectionner un rendez-vous dans le planning avant de cliquer sur le "
    u"bouton \"Modifier\""_s;

// Dims the window's client area while a user action runs, however it ends.
class Voile
{
public:
    // The veil is fitted to its parent's current rect on each use, so a window resized between
    // actions is still fully covered, and raise() puts it above the content widgets.
    explicit Voile(QWidget *voile) : m_voile(voile)
    {
        m_voile->setGeometry(m_voile->parentWidget()->rect());
        m_voile->raise();
        m_voile->show();
    }
    ~Voile() { m_voile->hide(); }
    Voile(const Voile &) = delete;
    Voile &operator=(const Voile &) = delete;

private:
    QWidget *m_voile;
};

} // namespace

// --- Planner widget --------------------------------------------------------------------------------

PlannerJours::PlannerJours(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"Planner"_s);
    // The minimum height is the header plus 48 slot rows, the whole day at full slot height, so
    // the scroll area scrolls instead of squeezing the grid.
    setMinimumHeight(HauteurEntete + 48 * HauteurCreneau);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

QSize PlannerJours::sizeHint() const
{
    return {760, HauteurEntete + 48 * HauteurCreneau};
}

GeometriePlanning PlannerJours::geometrie() const
{
    return GeometriePlanning(QRectF(rect()), m_vue, HauteurEntete);
}

double PlannerJours::hautVisible() const
{
    // Inside the scroll area, the top of the visible region is the scrolled offset; the drawing
    // and the header hit test take it from here, and a hidden widget gives 0.
    return visibleRegion().isEmpty() ? 0 : visibleRegion().boundingRect().top();
}

// The new view brings no selection, so it is rebuilt here. An item matches the old selection by
// appointment (index) and occurrence start, and the last match wins. For example, old item 3
// (appointment 5 at 10:00) found as new item 1 gives selection 1; no match gives -1.
void PlannerJours::setVue(VuePlanning vue)
{
    // The selection follows the occurrence it was on.
    int selection = -1;
    if (m_vue.selection >= 0 && m_vue.selection < int(m_vue.items.size())) {
        const ItemPlanning &avant = m_vue.items[size_t(m_vue.selection)];
        for (int i = 0; i < int(vue.items.size()); ++i)
            if (vue.items[size_t(i)].index == avant.index && vue.items[size_t(i)].debut == avant.debut)
                selection = i;
    }
    vue.selection = selection;
    // The cell range is not part of the incoming view, so the planner's own copy is put back.
    vue.selDebut = m_selDebut;
    vue.selFin = m_selFin;
    m_vue = std::move(vue);
    update();
}

void PlannerJours::selectionnerItem(int index)
{
    // Any index outside the items reads as no selection, and the signal is emitted even when
    // nothing changed.
    m_vue.selection = index >= 0 && index < int(m_vue.items.size()) ? index : -1;
    update();
    emit selectionChangee();
}

void PlannerJours::selectionnerCellules(const QDateTime &debut, const QDateTime &fin)
{
    // The range is kept both in the members and in the view, so the next setVue can restore it.
    m_selDebut = m_vue.selDebut = debut;
    m_selFin = m_vue.selFin = fin;
    update();
}

QRectF PlannerJours::rectItem(int index) const
{
    return geometrie().rectItem(m_vue, index);
}

int PlannerJours::itemA(const QPointF &point) const
{
    const GeometriePlanning g = geometrie();
    // The search runs backwards, so where rectangles overlap, the item latest in the list is
    // returned.
    for (int i = int(m_vue.items.size()) - 1; i >= 0; --i)
        if (g.rectItem(m_vue, i).contains(point))
            return i;
    return -1;
}

void PlannerJours::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    dessinerPlanning(p, QRectF(rect()), m_vue, HauteurEntete, hautVisible());
    // The ghost is drawn only once the press has moved past the drag threshold and a target slot
    // is known.
    if (m_deplace && m_glisse >= 0 && m_cible.isValid()) {
        // Where the dragged item would land.
        VuePlanning fantome = m_vue;
        ItemPlanning &i = fantome.items[size_t(m_glisse)];
        // The copy keeps the item's length and moves it to the target. Resetting its placement to
        // column 0 of 1 makes the ghost span the whole day column.
        i.fin = m_cible.addSecs(i.debut.secsTo(i.fin));
        i.debut = m_cible;
        fantome.placements[size_t(m_glisse)] = {};
        const QRectF r = geometrie().rectItem(fantome, m_glisse);
        p.setPen(QPen(colorFromDelphi(palette::HighlightOrange), 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    }
}

void PlannerJours::mousePressEvent(QMouseEvent *event)
{
    // Presses on the header band, drawn at the visible top, are ignored.
    if (event->position().y() < hautVisible() + HauteurEntete)
        return;
    const int i = itemA(event->position());
    if (i >= 0) {
        selectionnerItem(i);
        // Only the left button can start a drag; other buttons just select.
        if (event->button() == Qt::LeftButton) {
            m_glisse = i;
            m_depart = event->position();
            m_deplace = false;
        }
        return;
    }
    const QDateTime c = geometrie().creneauA(event->position());
    if (!c.isValid())
        return;
    // The item selection is cleared directly rather than through selectionnerItem, so only the one
    // selectionChangee below is emitted.
    m_vue.selection = -1;
    m_ancre = c;
    // A press on an empty cell anchors a range and selects one 30-minute cell.
    selectionnerCellules(c, c.addSecs(1800));
    emit selectionChangee();
}

void PlannerJours::mouseMoveEvent(QMouseEvent *event)
{
    const GeometriePlanning g = geometrie();
    if (m_glisse >= 0) {
        // A move of under 6 pixels from the press point is not yet a drag, so a slightly shaky
        // click stays a click.
        if (!m_deplace && (event->position() - m_depart).manhattanLength() < 6)
            return;
        m_deplace = true;
        // The target is the item's start plus the day and time difference between the slots under
        // the press and under the cursor, so the grab offset is kept. Press on Tue 10:00, cursor
        // on Thu 11:30, item at Tue 09:45: target Thu 11:15. Off the grid, the last target is
        // kept.
        const QDateTime de = g.creneauA(m_depart);
        const QDateTime vers = g.creneauA(event->position());
        if (de.isValid() && vers.isValid())
            m_cible = m_vue.items[size_t(m_glisse)]
                          .debut.addDays(de.date().daysTo(vers.date()))
                          .addSecs(de.time().secsTo(vers.time()));
        update();
        return;
    }
    if (m_ancre.isValid() && (event->buttons() & Qt::LeftButton)) {
        // The point is pinned 1 pixel inside the anchor's day column, so a range only grows in
        // time within that day. min/max allow dragging upward, and the extra 1800 s includes the
        // last cell: anchor 14:00 dragged to 12:30 gives 12:30–14:30.
        const QDateTime c = g.creneauA(
            QPointF(g.xJour(int(g.premierJour.daysTo(m_ancre.date()))) + 1, event->position().y()));
        if (c.isValid())
            selectionnerCellules(std::min(m_ancre, c), std::max(m_ancre, c).addSecs(1800));
    }
}

void PlannerJours::mouseReleaseEvent(QMouseEvent *)
{
    // The drag state is copied and cleared before emitting, because the receiver rebuilds the
    // view. A move is reported only when the start actually changes.
    const int glisse = m_glisse;
    const bool deplace = m_deplace;
    const QDateTime cible = m_cible;
    m_glisse = -1;
    m_deplace = false;
    m_cible = {};
    m_ancre = {};
    update();
    if (glisse >= 0 && deplace && cible.isValid() && cible != m_vue.items[size_t(glisse)].debut)
        emit itemDeplace(glisse, cible);
}

void PlannerJours::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on an item opens it, one on an empty cell adds an appointment, and one
    // outside the grid does nothing.
    const int i = itemA(event->position());
    if (i >= 0)
        emit doubleClicItem(i);
    else if (geometrie().creneauA(event->position()).isValid())
        emit doubleClicCellule();
}

bool PlannerJours::event(QEvent *event)
{
    // Tooltips are handled here entirely. Returning true when no item is hit keeps any other
    // tooltip from showing.
    if (event->type() == QEvent::ToolTip) {
        auto *aide = static_cast<QHelpEvent *>(event);
        const int i = itemA(aide->pos());
        if (i < 0) {
            QToolTip::hideText();
            return true;
        }
        const ItemPlanning &item = m_vue.items[size_t(i)];
        // Subject and notes are HTML-escaped because the tooltip is rich text; sujets and notes
        // run parallel to items.
        QToolTip::showText(aide->globalPos(),
                           u"<b>"_s + m_vue.sujets[size_t(i)].toHtmlEscaped() + u"</b><br>"_s +
                               item.debut.toString(u"dd/MM/yyyy"_s) + u' ' + heuresItem(item) + u"<br>"_s +
                               m_vue.notes[size_t(i)].toHtmlEscaped(),
                           this);
        return true;
    }
    return QWidget::event(event);
}

// --- Window -------------------------------------------------------------------------------------

TFrmPlanning::TFrmPlanning(TMdBaseFactDev &data, UserInterfacePort &ui, const Clock &clock,
                           QString dossierPartage, QWidget *parent)
    : TFrmAjoutDataRef(parent), m_ui(ui), m_clock(clock), m_dossier(std::move(dossierPartage)),
      m_md(data, ui), m_ajouter(ajouterAction(u"AJOUTER RENDEZ-VOUS"_s, {}, 1)),
      m_modifier(ajouterAction(u"MODIFIER RENDEZ-VOUS"_s, {}, 1)),
      m_supprimer(ajouterAction(u"SUPPRIMER RENDEZ-VOUS"_s, {}, 1)),
      m_exporter(ajouterAction(u"EXPORTER (PDF)"_s, {}, 1)),
      m_exporterAgenda(ajouterAction(u"EXPORTER (AGENDA)"_s, {}, 1)),
      m_facturer(ajouterAction(u"FACTURER"_s, {}, 1)), m_planner(new PlannerJours),
      m_defilement(new QScrollArea(content())), m_calendrier(new QCalendarWidget(content())),
      m_vueJour(new QRadioButton(u"Vue jour"_s, content())),
      m_vueSemaine(new QRadioButton(u"Vue semaine"_s, content())), m_aujourdhui(new QLabel(content())),
      m_voile(new QWidget(this))
{
    setObjectName(u"FrmPlanning"_s);
    setWindowTitle(u"Planning"_s);
    lblTitle()->setText(kTitre);
    resize(1180, 720);
    m_ajouter->setObjectName(u"ActAjouter"_s);
    m_modifier->setObjectName(u"ActModifier"_s);
    m_supprimer->setObjectName(u"ActSupprimer"_s);
    m_exporter->setObjectName(u"ActExporter"_s);
    m_exporterAgenda->setObjectName(u"ActExporterAgenda"_s);
    m_facturer->setObjectName(u"ActFacturer"_s);
    // This window edits nothing itself: no save nor cancel.
    for (QAction *a : {ActSauvegarder(), ActAnnuler()}) {
        a->setEnabled(false);
        if (QAbstractButton *b = boutonMenu(a))
            b->hide();
    }
    setMenuOuvert(false);

    auto *legende = new QLabel(kLegende, content());
    legende->setObjectName(u"LblLegende"_s);
    QFont f(u"Segoe UI"_s, 11);
    f.setBold(true);
    legende->setFont(f);
    legende->setAlignment(Qt::AlignCenter);
    legende->setFixedHeight(30);
    legende->setStyleSheet(
        u"QLabel { background: %1; color: white; }"_s.arg(colorFromDelphi(palette::Accent).name()));

    m_defilement->setObjectName(u"ScrPlanner"_s);
    m_defilement->setWidget(m_planner);
    m_defilement->setWidgetResizable(true);
    m_defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_defilement->setFrameShape(QFrame::NoFrame);
    // Scrolling moves the visible top that the header is drawn at, so each scroll repaints.
    connect(m_defilement->verticalScrollBar(), &QScrollBar::valueChanged, m_planner,
            qOverload<>(&QWidget::update));

    auto *gauche = new QVBoxLayout;
    gauche->setSpacing(0);
    gauche->addWidget(legende);
    gauche->addWidget(m_defilement, 1);

    m_aujourdhui->setObjectName(u"LblAujourdhui"_s);
    m_aujourdhui->setAlignment(Qt::AlignCenter);
    m_aujourdhui->setFont(ui::uiFont(10, true));
    m_aujourdhui->setWordWrap(true);
    m_vueJour->setObjectName(u"RbVueJour"_s);
    m_vueSemaine->setObjectName(u"RbVueSemaine"_s);
    auto *groupe = new QButtonGroup(this);
    groupe->addButton(m_vueJour);
    groupe->addButton(m_vueSemaine);
    // Checked before the toggled connections further down exist, so choisirVue does not run here.
    m_vueSemaine->setChecked(true);
    auto *vues = new QHBoxLayout;
    vues->addWidget(m_vueJour);
    vues->addWidget(m_vueSemaine);
    // The planner moves by one day in the day view, by seven in the week view.
    auto *precedent = new QToolButton(content());
    auto *suivant = new QToolButton(content());
    precedent->setObjectName(u"BtnPrecedent"_s);
    suivant->setObjectName(u"BtnSuivant"_s);
    precedent->setToolTip(u"Période précédente"_s);
    suivant->setToolTip(u"Période suivante"_s);
    precedent->setIcon(ui::makeIcon(ui::Icon::Prior, Qt::black));
    suivant->setIcon(ui::makeIcon(ui::Icon::Next, Qt::black));
    connect(precedent, &QToolButton::clicked, this,
            [this] { setPremierJour(m_premierJour.addDays(m_vueJour->isChecked() ? -1 : -7)); });
    connect(suivant, &QToolButton::clicked, this,
            [this] { setPremierJour(m_premierJour.addDays(m_vueJour->isChecked() ? 1 : 7)); });
    vues->addWidget(precedent);
    vues->addWidget(suivant);

    m_calendrier->setObjectName(u"Calendrier"_s);
    m_calendrier->setLocale(QLocale(QLocale::French, QLocale::France));
    m_calendrier->setFirstDayOfWeek(Qt::Monday);
    m_calendrier->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    m_calendrier->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_calendrier->setGridVisible(true);
    m_calendrier->setFixedHeight(230);
    m_calendrier->setFont(ui::uiFont(8));
    // The calendar's own month buttons are found by their Qt object names to give them French
    // tooltips; if one is absent, it is left as is.
    if (auto *b = m_calendrier->findChild<QToolButton *>(u"qt_calendar_prevmonth"_s))
        b->setToolTip(u"Mois précédent"_s);
    if (auto *b = m_calendrier->findChild<QToolButton *>(u"qt_calendar_nextmonth"_s))
        b->setToolTip(u"Mois suivant"_s);
    auto *anneePrecedente = new QToolButton(content());
    auto *anneeSuivante = new QToolButton(content());
    anneePrecedente->setObjectName(u"BtnAnneePrecedente"_s);
    anneeSuivante->setObjectName(u"BtnAnneeSuivante"_s);
    anneePrecedente->setToolTip(u"Année précédente"_s);
    anneeSuivante->setToolTip(u"Année suivante"_s);
    anneePrecedente->setIcon(ui::makeIcon(ui::Icon::First, Qt::black));
    anneeSuivante->setIcon(ui::makeIcon(ui::Icon::Last, Qt::black));
    connect(anneePrecedente, &QToolButton::clicked, this, [this] { m_calendrier->showPreviousYear(); });
    connect(anneeSuivante, &QToolButton::clicked, this, [this] { m_calendrier->showNextYear(); });
    auto *annees = new QHBoxLayout;
    annees->addWidget(anneePrecedente);
    annees->addStretch(1);
    annees->addWidget(anneeSuivante);

    auto *droite = new QVBoxLayout;
    droite->setContentsMargins(8, 8, 8, 8);
    droite->addWidget(m_aujourdhui);
    droite->addSpacing(8);
    droite->addLayout(vues);
    droite->addSpacing(8);
    droite->addLayout(annees);
    droite->addWidget(m_calendrier);
    droite->addStretch(1);

    auto *principal = new QHBoxLayout(content());
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(0);
    principal->addLayout(gauche, 1);
    auto *cote = new QWidget(content());
    cote->setFixedWidth(300);
    cote->setLayout(droite);
    principal->addWidget(cote);

    m_voile->setObjectName(u"Voile"_s);
    // A translucent child of the window itself, not of content(), so it can cover the whole client
    // area; it stays hidden until a Voile shows it.
    m_voile->setStyleSheet(u"background: rgba(0, 0, 0, 70);"_s);
    m_voile->hide();

    connect(m_ajouter, &QAction::triggered, this, &TFrmPlanning::ActAjouterExecute);
    connect(m_modifier, &QAction::triggered, this, &TFrmPlanning::ActModifierExecute);
    connect(m_supprimer, &QAction::triggered, this, &TFrmPlanning::ActSupprimerExecute);
    connect(m_exporter, &QAction::triggered, this, &TFrmPlanning::ActExporterExecute);
    connect(m_exporterAgenda, &QAction::triggered, this, &TFrmPlanning::ActExporterAgendaExecute);
    connect(m_facturer, &QAction::triggered, this, &TFrmPlanning::ActFacturerExecute);
    connect(m_vueJour, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            choisirVue();
    });
    connect(m_vueSemaine, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            choisirVue();
    });
    // Clicking a date moves the planner to the date DatePremierJourSemaine gives for it, in the
    // day view as well.
    connect(m_calendrier, &QCalendarWidget::clicked, this,
            [this](QDate d) { setPremierJour(DatePremierJourSemaine(d)); });
    // The press before the double click has already selected the item, so editing the selection
    // edits the one clicked.
    connect(m_planner, &PlannerJours::doubleClicItem, this, [this](int) { ActModifierExecute(); });
    connect(m_planner, &PlannerJours::doubleClicCellule, this, &TFrmPlanning::ActAjouterExecute);
    connect(m_planner, &PlannerJours::itemDeplace, this, [this](int index, const QDateTime &nouveauDebut) {
        // The item is copied and its key read before the model call, because rafraichir replaces
        // the view the index points into.
        const ItemPlanning item = m_planner->vue().items[size_t(index)];
        const QString key = m_md.rendezVous()[size_t(item.index)].KEY_FIELD;
        runAction(m_ui, [&] { m_md.DeplacerRendezVous(key, item.debut, item.fin, nouveauDebut); });
        rafraichir();
    });
}

void TFrmPlanning::showEvent(QShowEvent *event)
{
    TFrmAjoutDataRef::showEvent(event);
    // Only the first show initialises; later shows keep the period and the selection.
    if (m_ouvert)
        return;
    m_ouvert = true;
    const QDate aujourdhui = m_clock.today();
    m_aujourdhui->setText(u"Aujourd'hui : "_s +
                          QLocale(QLocale::French, QLocale::France).toString(aujourdhui, u"dd MMMM yyyy"_s));
    // The model is opened before setPremierJour, whose rafraichir reads it.
    m_md.open();
    const QDate lundi = DatePremierJourSemaine(aujourdhui);
    {
        // The signal is blocked so choisirVue does not also set the first day, to today's week
        // start.
        const QSignalBlocker b1(m_vueSemaine);
        m_vueSemaine->setChecked(true);
    }
    setPremierJour(lundi);
    m_planner->selectionnerCellules(QDateTime(lundi, QTime(HeureActiveDebut, 0)),
                                    QDateTime(lundi, QTime(HeureActiveDebut + 1, 0)));
    // Two slots per hour puts HeureActiveDebut's row at the top, less 4 pixels. With 8 and a
    // 20-pixel slot this is 316.
    m_defilement->verticalScrollBar()->setValue(HeureActiveDebut * 2 * PlannerJours::HauteurCreneau - 4);
}

bool TFrmPlanning::previewKey(QWidget *, QKeyEvent *event)
{
    // Escape closes the window; any other key goes on to normal handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void TFrmPlanning::setPremierJour(const QDate &jour)
{
    m_premierJour = jour;
    {
        // The calendar's selection follows without its signals reaching other listeners.
        const QSignalBlocker b(m_calendrier);
        m_calendrier->setSelectedDate(jour);
    }
    rafraichir();
}

void TFrmPlanning::choisirVue()
{
    const QDate aujourdhui = m_clock.today();
    // Switching view restarts at today, or at its week's first day, rather than keeping the
    // current period.
    setPremierJour(m_vueJour->isChecked() ? aujourdhui : DatePremierJourSemaine(aujourdhui));
}

void TFrmPlanning::rafraichir()
{
    // Before the first show there is no first day and nothing to build.
    if (!m_premierJour.isValid())
        return;
    m_planner->setVue(vuePlanning(m_md, m_premierJour, m_vueJour->isChecked() ? 1 : 7));
}

const RendezVous *TFrmPlanning::rendezVousSelectionne() const
{
    // The pointer is into m_md's list, so it is usable only until the model changes.
    const int i = m_planner->itemSelectionne();
    if (i < 0)
        return nullptr;
    return &m_md.rendezVous()[size_t(m_planner->vue().items[size_t(i)].index)];
}

void TFrmPlanning::executerEditeur(RendezVous row, const QDate &jour, const QTime &debut, const QTime &fin)
{
    const std::optional<RendezVous> resultat =
        CreerRendezvousSimple(m_md, m_ui, m_clock, row, jour, debut, fin, this);
    // A confirmed editor result is saved; the view is rebuilt either way.
    if (resultat)
        m_md.enregistrer(*resultat);
    rafraichir();
}

void TFrmPlanning::ActAjouterExecute()
{
    runAction(m_ui, [this] {
        const Voile voile(m_voile);
        QDateTime debut = m_planner->debutSelection();
        QDateTime fin = m_planner->finSelection();
        // Without a usable cell range, one hour from HeureActiveDebut on the first shown day is
        // used.
        if (!debut.isValid() || fin <= debut) {
            debut = QDateTime(m_premierJour, QTime(HeureActiveDebut, 0));
            fin = debut.addSecs(3600);
        }
        // A range that crosses midnight is cut at 23:59 on its start day: 22:00 to 00:30 the next
        // day becomes 22:00–23:59.
        executerEditeur(RendezVous{}, debut.date(), debut.time(),
                        fin.date() == debut.date() ? fin.time() : QTime(23, 59));
    });
}

void TFrmPlanning::ActModifierExecute()
{
    runAction(m_ui, [this] {
        const RendezVous *r = rendezVousSelectionne();
        if (!r) {
            MessageDlgErreur(m_ui, kMsgModifier);
            return;
        }
        // Copied because r points into the model's list.
        const RendezVous row = *r;
        const ItemPlanning item = m_planner->vue().items[size_t(m_planner->itemSelectionne())];
        // For the occurrence scope, the editor gets the occurrence's own values and times, and its
        // result is detached from the series. Otherwise the whole series is edited from its first
        // occurrence's STARTTIME and ENDTIME, not the clicked one. The veil is raised only around
        // the editor.
        if (m_md.porteeModification(row.KEY_FIELD) == TMdPlanning::Portee::Occurrence) {
            const Voile voile(m_voile);
            const std::optional<RendezVous> seul = CreerRendezvousSimple(
                m_md, m_ui, m_clock, m_md.rendezVousDeLOccurrence(row.KEY_FIELD, item.debut, item.fin),
                item.debut.date(), item.debut.time(), item.fin.time(), this);
            if (seul)
                m_md.detacherOccurrence(row.KEY_FIELD, item.debut, item.fin, *seul);
            rafraichir();
            return;
        }
        const Voile voile(m_voile);
        executerEditeur(row, row.STARTTIME.date(), row.STARTTIME.time(), row.ENDTIME.time());
    });
}

void TFrmPlanning::ActSupprimerExecute()
{
    runAction(m_ui, [this] {
        const int i = m_planner->itemSelectionne();
        // With nothing selected, nothing happens and no message is shown.
        if (i < 0)
            return;
        const ItemPlanning item = m_planner->vue().items[size_t(i)];
        const QString key = m_md.rendezVous()[size_t(item.index)].KEY_FIELD;
        // The selection is cleared only when the model reports the deletion done.
        if (m_md.SupprimerRendezVous(key, item.debut, item.fin))
            m_planner->selectionnerItem(-1);
        rafraichir();
    });
}

void TFrmPlanning::ActExporterExecute()
{
    runAction(m_ui, [this] {
        // The PDF gets a fixed name in the shared folder and covers the period shown.
        const QString chemin = QDir(m_dossier).filePath(NomFichierPdf);
        exporterPlanningPdf(chemin, m_md, m_premierJour, m_vueJour->isChecked() ? 1 : 7);
        MessageDlgInfo(m_ui, u"Le planning a été exporté dans le fichier "_s + NomFichierPdf +
                                 u" du dossier <B>"_s + QDir::toNativeSeparators(m_dossier) + u"</B>"_s);
    });
}

void TFrmPlanning::ActExporterAgendaExecute()
{
    runAction(m_ui, [this] {
        const RendezVous *r = rendezVousSelectionne();
        const int jours = m_vueJour->isChecked() ? 1 : 7;
        // The period runs from the first shown day to the last one inclusive, hence jours - 1. The
        // selected appointment's INT_CODE is passed, or an empty string when none.
        ExporterAgenda(m_md, m_ui, m_dossier, m_premierJour, m_premierJour.addDays(jours - 1),
                       r ? r->INT_CODE : QString(), m_clock.now());
    });
}

void TFrmPlanning::ActFacturerExecute()
{
    runAction(m_ui, [this] { MessageDlgInfo(m_ui, u"Bientôt disponible"_s); });
}

void ouvrirPlanning(TMdBaseFactDev &data, UserInterfacePort &ui, const Clock &clock,
                    const QString &dossierPartage, QWidget *parent)
{
    // The window comes from the factory passed to CreerFicheSelect, with the application's open
    // windows.
    runAction(ui, [&] {
        QPointer<TFrmPlanning> fenetre;
        CreerFicheSelect<TFrmPlanning>(FichesOuvertes::application(), fenetre, false, [&] {
            return new TFrmPlanning(data, ui, clock, dossierPartage, parent);
        });
    });
}

} // namespace velora
