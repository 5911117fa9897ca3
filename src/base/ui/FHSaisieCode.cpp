/*
 * Builds the code-entry base with its two side-menu actions. Escape calls reject(), and Enter
 * triggers the save action with any modifiers held.
 */
#include "base/ui/FHSaisieCode.h"

#include <QAction>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace velora {

TFrmHSaisieCode::TFrmHSaisieCode(QWidget *parent)
    : FramedDialog(parent, QSize(560, 190)),
      m_sauvegarder(ajouterAction(u"SAUVEGARDER"_s, QKeySequence(Qt::CTRL | Qt::Key_Insert), 1)),
      m_annuler(ajouterAction(u"ANNULER"_s, QKeySequence(Qt::CTRL | Qt::Key_M), 1))
{
    m_sauvegarder->setObjectName(u"ActSauvegarder"_s);
    m_annuler->setObjectName(u"ActAnnuler"_s);
}

bool TFrmHSaisieCode::previewKey(QWidget *, QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No modifier check is made here, so Shift+Enter or Ctrl+Enter also saves.
        m_sauvegarder->trigger();
        return true;
    default:
        return false;
    }
}

} // namespace velora
