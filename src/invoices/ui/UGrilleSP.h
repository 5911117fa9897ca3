#pragma once
// What the invoice grids share: design widths scaled to the screen, and flag columns drawn as a
// check box in the middle of the cell.

#include <QStyledItemDelegate>

class QTableView;

namespace velora {

// Design pixels at 96 dots per inch, on this screen.
int echelleSP(const QWidget *w, int pixels);

// Each column at its design width, widened to show its header and its texts whole; the columns of
// `souples` share what the view has left, so the grid keeps filling the window when the side menu
// opens or closes. Run again after the rows change.
void ajusterColonnes(QTableView *vue, const QList<int> &largeurs, const QList<int> &souples);

class CaseCocheeCentree : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace velora
