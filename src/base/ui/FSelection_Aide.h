#pragma once
// The list-selection window base: a grid over the caller's model, the four navigation buttons,
// "VALIDER" / "ANNULER". The result is Accepted when a row was chosen; descendants then read
// `ligneChoisie()` (which may be -1 after a double click on an empty list).

#include "base/ui/UHeritage.h"

class QAbstractItemModel;
class QTableView;

namespace velora {

class TFrmSelection_Aide : public FramedDialog
{
    Q_OBJECT
public:
    explicit TFrmSelection_Aide(QWidget *parent = nullptr);

    // The rows to choose from (`QrSelect`); the window does not take ownership.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const;

    QTableView *DbgListe() const { return m_grid; }
    BarreNavigation *navigation() const { return m_navigation; }
    QAction *ActValider() const { return m_valider; }
    QAction *ActAnnuler() const { return m_annuler; }

    // The current row of the grid, -1 when there is none.
    int ligneChoisie() const;
    // A cell of the current row, by column header (case-insensitive); invalid when none.
    QVariant valeurChoisie(const QString &colonne) const;

protected:
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ActValiderExecute();

    QTableView *m_grid;
    BarreNavigation *m_navigation;
    QAction *m_valider;
    QAction *m_annuler;
};

} // namespace velora
