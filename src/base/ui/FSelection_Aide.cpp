/*
 * A selection window: a read-only, single-row table over a model the caller supplies, a navigation
 * bar linked to that table, and VALIDER and ANNULER actions. VALIDER accepts only when the
 * navigation bar's cursor is not empty. Enter on the grid or on a filter field triggers VALIDER,
 * and a double click on the grid accepts directly. ANNULER and Escape reject. After the window
 * closes, ligneChoisie and valeurChoisie read the grid's current row.
 */
#include "base/ui/FSelection_Aide.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velora {

TFrmSelection_Aide::TFrmSelection_Aide(QWidget *parent)
    : FramedDialog(parent, QSize(837, 508)), m_grid(new QTableView(content())),
      m_navigation(new BarreNavigation(content())), m_valider(ajouterAction(u"VALIDER"_s, {}, 1)),
      m_annuler(ajouterAction(u"ANNULER"_s, QKeySequence(Qt::CTRL | Qt::Key_A), 1))
{
    setWindowTitle(u"Sélection"_s);
    m_valider->setObjectName(u"ActValider"_s);
    m_annuler->setObjectName(u"ActAnnuler"_s);

    m_grid->setObjectName(u"DbgListe"_s);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setFixedHeight(22);
    QFont headerFont(u"Segoe UI"_s);
    headerFont.setBold(true);
    m_grid->horizontalHeader()->setFont(headerFont);
    QPalette p = m_grid->palette();
    p.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    m_grid->setPalette(p);
    // The filter goes on the viewport because the view's mouse events arrive there.
    m_grid->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_navigation);

    connect(m_valider, &QAction::triggered, this, &TFrmSelection_Aide::ActValiderExecute);
    connect(m_annuler, &QAction::triggered, this, &QDialog::reject);
}

void TFrmSelection_Aide::setModel(QAbstractItemModel *model)
{
    m_grid->setModel(model);
    // The navigation bar is linked to the grid again each time a model is set.
    m_navigation->lier(m_grid);
}

QAbstractItemModel *TFrmSelection_Aide::model() const
{
    return m_grid->model();
}

int TFrmSelection_Aide::ligneChoisie() const
{
    // With no model or no rows the result is -1, before any current index is read.
    if (m_grid->model() == nullptr || m_grid->model()->rowCount() == 0)
        return -1;
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

QVariant TFrmSelection_Aide::valeurChoisie(const QString &colonne) const
{
    const int row = ligneChoisie();
    const QAbstractItemModel *m = m_grid->model();
    // This is checked before m is used, since -1 also covers a null model.
    if (row < 0)
        return {};
    for (int c = 0; c < m->columnCount(); ++c) {
        // The first column whose header matches wins, so "code" finds a "CODE" header. The cell is
        // read with the display role.
        if (m->headerData(c, Qt::Horizontal).toString().compare(colonne, Qt::CaseInsensitive) == 0)
            return m->index(row, c).data();
    }
    return {};
}

void TFrmSelection_Aide::ActValiderExecute()
{
    // The outcome depends on the navigation bar's cursor, not on the grid's current row.
    if (m_navigation->curseur().isEmpty())
        reject();
    else
        accept();
}

bool TFrmSelection_Aide::previewKey(QWidget *receiver, QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the grid or its viewport validates straight away.
        if (receiver == m_grid || receiver == m_grid->viewport()) {
            m_valider->trigger();
            return true;
        }
        // Enter in a filter takes the row the filter led to: the current one, else the first. An
        // empty list keeps the window open, so the filter can be corrected.
        if (qobject_cast<QLineEdit *>(receiver) && content()->isAncestorOf(receiver)) {
            if (!m_grid->model() || m_grid->model()->rowCount() == 0)
                return true;
            if (!m_grid->currentIndex().isValid())
                m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
            m_valider->trigger();
            return true;
        }
        // Enter on any other widget is left to that widget.
        return false;
    case Qt::Key_Escape:
        // Escape rejects whatever widget has focus.
        reject();
        return true;
    default:
        return false;
    }
}

bool TFrmSelection_Aide::eventFilter(QObject *watched, QEvent *event)
{
    // Any double click on the grid chooses, even on an empty list: the caller then finds no row.
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // This calls accept directly and skips VALIDER's cursor check.
        accept();
        return true;
    }
    return FramedDialog::eventFilter(watched, event);
}

} // namespace velora
