#pragma once
// The code-entry window base: side menu "SAUVEGARDER" / "ANNULER"; Enter saves, Escape and the close
// box end it with Rejected. Descendants add the field and connect the actions.

#include "base/ui/UHeritage.h"

namespace velora {

class TFrmHSaisieCode : public FramedDialog
{
    Q_OBJECT
public:
    explicit TFrmHSaisieCode(QWidget *parent = nullptr);

    QAction *ActSauvegarder() const { return m_sauvegarder; }
    QAction *ActAnnuler() const { return m_annuler; }

protected:
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;

private:
    QAction *m_sauvegarder;
    QAction *m_annuler;
};

} // namespace velora
