#pragma once
// The date-selection window base: the descendant supplies the content and gives "VALIDER" its
// meaning (ActValiderExecute); "ANNULER", Escape and the close box end it with Rejected.

#include "base/ui/UHeritage.h"

namespace velora {

class TFrmHSelection_Date : public FramedDialog
{
    Q_OBJECT
public:
    explicit TFrmHSelection_Date(QWidget *parent = nullptr);

    QAction *ActValider() const { return m_valider; }
    QAction *ActAnnuler() const { return m_annuler; }

protected:
    virtual void ActValiderExecute() {}
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;

private:
    QAction *m_valider;
    QAction *m_annuler;
};

} // namespace velora
