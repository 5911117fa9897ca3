/*
 * Helpers shared by the invoice grids. Design widths at 96 dpi are scaled to the widget's logical
 * dpi. Each fixed column is sized to the widest of its design width, its header and its cells. A
 * delegate draws the check state as a lone box centred in the cell.
 */
#include "invoices/ui/UGrilleSP.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QTableView>

namespace velora {

int echelleSP(const QWidget *w, int pixels)
{
    // Example: 100 design pixels on a 144 dpi screen give qRound(100 * 144 / 96.0) = 150.
    return qRound(pixels * w->logicalDpiX() / 96.0);
}

void ajusterColonnes(QTableView *vue, const QList<int> &largeurs, const QList<int> &souples)
{
    const QAbstractItemModel *m = vue->model();
    QHeaderView *entete = vue->horizontalHeader();
    const QFontMetrics texte(vue->font());
    const QFontMetrics titres(entete->font());
    // Columns beyond the end of either the widths list or the model are left as they are.
    for (int c = 0; c < largeurs.size() && c < m->columnCount(); ++c) {
        if (souples.contains(c)) {
            entete->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        // The header text gets a 20-pixel margin and the cells a 12-pixel one; these margins are
        // not scaled with the dpi.
        int largeur = qMax(echelleSP(vue, largeurs.at(c)),
                           titres.horizontalAdvance(m->headerData(c, Qt::Horizontal).toString()) + 20);
        // Every row is measured, so the cost grows with the number of rows times the number of
        // fixed columns.
        for (int r = 0; r < m->rowCount(); ++r)
            largeur = qMax(largeur, texte.horizontalAdvance(m->index(r, c).data().toString()) + 12);
        entete->setSectionResizeMode(c, QHeaderView::Fixed);
        vue->setColumnWidth(c, largeur);
    }
}

void CaseCocheeCentree::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // The background and selection as for any cell, then the box alone, centred.
    QStyleOptionViewItem fond = option;
    initStyleOption(&fond, index);
    // The check indicator and the text are removed so the style paints only the cell background
    // and selection.
    fond.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    fond.text.clear();
    const QWidget *vue = option.widget;
    QStyle *style = vue ? vue->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &fond, painter, vue);

    QStyleOptionViewItem caseOpt = option;
    caseOpt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect boite = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &caseOpt, vue);
    // The box keeps the size the style gives it but is re-centred on the cell's centre.
    caseOpt.rect = QRect(QPoint(0, 0), boite.size());
    caseOpt.rect.moveCenter(option.rect.center());
    // Focus is cleared on the box's own option so no focus frame is drawn around it.
    caseOpt.state &= ~QStyle::State_HasFocus;
    // Any value other than Qt::Checked, including partially checked, is drawn as unchecked.
    caseOpt.state |=
        index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &caseOpt, painter, vue);
}

} // namespace velora
