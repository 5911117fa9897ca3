#include "base/ui/FAjoutDataRef.h"

#include <QAction>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace velora {

TFrmAjoutDataRef::TFrmAjoutDataRef(QWidget *parent)
    : FramedDialog(parent, QSize(866, 484)),
      m_sauvegarder(ajouterAction(u"SAUVEGARDER"_s, QKeySequence(Qt::CTRL | Qt::Key_Insert), 1)),
      m_annuler(ajouterAction(u"ANNULER"_s, QKeySequence(Qt::CTRL | Qt::Key_M), 1)),
      m_fermer(ajouterAction(u"FERMER"_s, {}, 2))
{
    m_sauvegarder->setObjectName(u"ActSauvegarder"_s);
    m_annuler->setObjectName(u"ActAnnuler"_s);
    m_fermer->setObjectName(u"ActFermer"_s);
    connect(m_fermer, &QAction::triggered, this, &QDialog::close);
}

bool TFrmAjoutDataRef::previewKey(QWidget *, QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & ~Qt::KeypadModifier)
            return false;
        m_sauvegarder->trigger();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

} // namespace velora
