/*
 * Builds the list/detail base around a stacked widget with two pages. The list page holds a
 * read-only grid with one selectable row and a navigation bar bound to it by setModel(). The
 * detail page holds a back button, the area for the descendant's fields, and
 * "Enregistrer"/"Annuler". Each show of the window starts on the list page, and Escape is
 * swallowed. When the side menu opens or closes, the "LIBELLE" column shrinks or widens to give or
 * take back the menu's room.
 */
#include "base/ui/FListeDetail.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

namespace {
// The list button turns hover blue under the pointer; the dialog buttons take the hot grey border.
const QString StyleBoutonListe =
    u"QPushButton { background: white; border: 1px solid white; padding: 6px 12px; }"
    u"QPushButton:hover, QPushButton:pressed { background: rgb(30, 144, 255); "
    u"border-color: rgb(30, 144, 255); }"_s;
// The dialog buttons keep a minimum of 90×34 pixels and darken their border under the pointer.
const QString StyleBoutonDialogue =
    u"QPushButton { background: white; color: black; font-family: 'Segoe UI'; "
    u"border: 1px solid rgb(224, 224, 224); min-width: 90px; min-height: 34px; }"
    u"QPushButton:hover { border-color: rgb(166, 166, 166); }"_s;
} // namespace

// The initializers run in the order the members are declared, and each child needs its parent
// built first (for example, m_liste needs m_pager). Reordering the members in the header would
// therefore pass parents that are not yet built.
TFrmListeDetail::TFrmListeDetail(QWidget *parent)
    : FramedDialog(parent, QSize(1000, 600)), m_pager(new QStackedWidget(content())),
      m_liste(new QWidget(m_pager)), m_detail(new QWidget(m_pager)), m_detailContent(new QWidget(m_detail)),
      m_grid(new QTableView(m_liste)), m_navigation(new BarreNavigation(m_liste)),
      m_retour(new QPushButton(u"Retour à la liste"_s, m_detail)),
      m_enregistrer(new QPushButton(u"Enregistrer"_s, m_detail)),
      m_btnAnnuler(new QPushButton(u"Annuler"_s, m_detail)),
      m_creer(ajouterAction(u"CREER"_s, QKeySequence(Qt::CTRL | Qt::Key_Insert), 1)),
      m_modifier(ajouterAction(u"MODIFIER"_s, QKeySequence(Qt::CTRL | Qt::Key_M), 1)),
      m_supprimer(ajouterAction(u"SUPPRIMER"_s, {}, 1)), m_fermer(ajouterAction(u"FERMER"_s, {}, 2))
{
    m_pager->setObjectName(u"PgControl"_s);
    m_liste->setObjectName(u"TabListe"_s);
    m_detail->setObjectName(u"TabDetail"_s);
    m_grid->setObjectName(u"DbgListe"_s);
    m_retour->setObjectName(u"BtnRetourListe"_s);
    m_enregistrer->setObjectName(u"BtnEnregistrer"_s);
    m_btnAnnuler->setObjectName(u"BtnAnnuler"_s);
    m_creer->setObjectName(u"ActCreer"_s);
    m_modifier->setObjectName(u"ActModifier"_s);
    m_supprimer->setObjectName(u"ActSupprimer"_s);
    m_fermer->setObjectName(u"ActFermer"_s);

    // The grid only selects whole rows, one at a time, and never edits cells in place.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->hide();
    auto *listLayout = new QVBoxLayout(m_liste);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(m_grid, 1);
    listLayout->addWidget(m_navigation);

    m_retour->setStyleSheet(StyleBoutonListe);
    m_enregistrer->setStyleSheet(StyleBoutonDialogue);
    m_btnAnnuler->setStyleSheet(StyleBoutonDialogue);
    // With auto-default off, Enter typed in a detail field does not press any of these three
    // buttons.
    for (auto *b : {m_retour, m_enregistrer, m_btnAnnuler})
        b->setAutoDefault(false);
    auto *top = new QHBoxLayout;
    top->addWidget(m_retour);
    top->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_enregistrer);
    bottom->addWidget(m_btnAnnuler);
    auto *detailLayout = new QVBoxLayout(m_detail);
    detailLayout->addLayout(top);
    detailLayout->addWidget(m_detailContent, 1);
    detailLayout->addLayout(bottom);

    // The list page is index 0 and the detail page is index 1.
    m_pager->addWidget(m_liste);
    m_pager->addWidget(m_detail);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pager);

    connect(m_fermer, &QAction::triggered, this, &QDialog::close);
    // menuBascule carries whether the side menu is now open.
    connect(this, &FramedDialog::menuBascule, this, &TFrmListeDetail::ajusterLibelle);
}

void TFrmListeDetail::setModel(QAbstractItemModel *model)
{
    m_grid->setModel(model);
    // The navigation bar is bound after the model is set, so it works on the grid's current model;
    // a new model means calling this again.
    m_navigation->lier(m_grid);
}

void TFrmListeDetail::afficherListe()
{
    m_pager->setCurrentWidget(m_liste);
}

void TFrmListeDetail::afficherDetail()
{
    m_pager->setCurrentWidget(m_detail);
}

void TFrmListeDetail::showEvent(QShowEvent *event)
{
    // The page is reset before the base class handles the show, so a reopened window never starts
    // on a stale detail.
    afficherListe();
    FramedDialog::showEvent(event);
}

// Returning true consumes Escape without acting on it, while every other key is left unhandled.
bool TFrmListeDetail::previewKey(QWidget *, QKeyEvent *event)
{
    // Escape must not close the window over a detail being typed.
    return event->key() == Qt::Key_Escape;
}

void TFrmListeDetail::ajusterLibelle(bool menuOuvert)
{
    // Without a model there is no header to search, so nothing changes.
    const QAbstractItemModel *model = m_grid->model();
    if (model == nullptr)
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        // The header match ignores case, and only the first "LIBELLE" column is adjusted.
        if (model->headerData(c, Qt::Horizontal).toString().compare(u"LIBELLE", Qt::CaseInsensitive) != 0)
            continue;
        // The side menu takes or gives back that room, in pixels of a 96-dpi screen.
        const int delta = 140 * logicalDpiX() / 96;
        const int width = m_grid->columnWidth(c);
        m_grid->setColumnWidth(c, menuOuvert ? qMax(0, width - delta) : width + delta);
        return;
    }
}

} // namespace velora
