#pragma once
// The editor window base: side menu "SAUVEGARDER", "ANNULER" / "FERMER"; Enter anywhere runs the
// save action, Escape closes. Descendants connect the actions to their data object.

#include "base/ui/UHeritage.h"

namespace velora {

class TFrmAjoutDataRef : public FramedDialog
{
    Q_OBJECT
public:
    explicit TFrmAjoutDataRef(QWidget *parent = nullptr);

    QAction *ActSauvegarder() const { return m_sauvegarder; }
    QAction *ActAnnuler() const { return m_annuler; }
    QAction *ActFermer() const { return m_fermer; }

protected:
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;

private:
    QAction *m_sauvegarder;
    QAction *m_annuler;
    QAction *m_fermer;
};

} // namespace velora
