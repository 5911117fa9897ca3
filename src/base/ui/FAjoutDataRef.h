#pragma once
// The editor window base: side menu "SAUVEGARDER", "ANNULER" / "FERMER"; Enter anywhere runs the
// save action, Escape closes. Descendants connect the actions to their data object.
//
// Typed changes are never lost without a word: the descendant takes a snapshot of the form's values
// once loaded (and again once saved); while any value differs from it, Escape, "FERMER" and the
// close box (all of them end in reject()) ask through abandonnerModifications() first.

#include "base/ui/UHeritage.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QVariant>

namespace velora {

class TFrmAjoutDataRef : public FramedDialog
{
    Q_OBJECT
public:
    explicit TFrmAjoutDataRef(QWidget *parent = nullptr);

    QAction *ActSauvegarder() const { return m_sauvegarder; }
    QAction *ActAnnuler() const { return m_annuler; }
    QAction *ActFermer() const { return m_fermer; }

    // Records the values the form's fields show now.
    void prendreInstantane();
    // True when a field shows another value than at the last snapshot (typing then reverting is no
    // change). A field with the property "veloraHorsInstantane" set is left out. A descendant adds
    // what its form shows outside editable fields (a client picked, shown in a label).
    virtual bool modifie() const;

    // Closes, asking first when the form holds changes.
    void reject() override;

protected:
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;
    // Asked before the window closes on changes: true lets it close (the descendant has discarded
    // the changes), false keeps it open. By default the changes go without a question.
    virtual bool abandonnerModifications() { return true; }
    // Closes without asking (after the descendant's own question, or a save).
    void fermerSansQuestion();

private:
    QList<QPair<QPointer<QWidget>, QVariant>> valeurs() const;

    QAction *m_sauvegarder;
    QAction *m_annuler;
    QAction *m_fermer;
    QList<QPair<QPointer<QWidget>, QVariant>> m_instantane;
};

} // namespace velora
