/*
 * Builds the date-selection base. "VALIDER" calls the virtual ActValiderExecute(), while "ANNULER"
 * and Escape call reject().
 */
#include "base/ui/FHSelection_Date.h"

#include <QAction>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace velora {

TFrmHSelection_Date::TFrmHSelection_Date(QWidget *parent)
    : FramedDialog(parent, QSize(686, 187)), m_valider(ajouterAction(u"VALIDER"_s, {}, 1)),
      m_annuler(ajouterAction(u"ANNULER"_s, QKeySequence(Qt::CTRL | Qt::Key_A), 1))
{
    m_valider->setObjectName(u"ActValider"_s);
    m_annuler->setObjectName(u"ActAnnuler"_s);
    // The virtual call happens when the action fires, after construction, so the descendant's
    // override runs rather than the empty default.
    connect(m_valider, &QAction::triggered, this, [this] { ActValiderExecute(); });
    connect(m_annuler, &QAction::triggered, this, &QDialog::reject);
}

bool TFrmHSelection_Date::previewKey(QWidget *, QKeyEvent *event)
{
    // Only Escape is handled; Enter does not trigger "VALIDER" here.
    if (event->key() != Qt::Key_Escape)
        return false;
    reject();
    return true;
}

} // namespace velora
