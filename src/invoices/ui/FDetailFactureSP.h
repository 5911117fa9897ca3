#pragma once
// "Détail de la facture": the invoice's lines above, the interventions of the current line below.
// Every close checks the lines against their interventions.

#include "base/ui/FAjoutDataRef.h"
#include "invoices/MDetailFactureSP.h"

class QLabel;
class QStandardItemModel;
class QTableView;

namespace velora {

class TFrmDetailFactureSP : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    TFrmDetailFactureSP(ContexteFactures contexte, const FactureAfficher &facture, QWidget *parent = nullptr);

    // Reads the invoice before the window is shown: its failures go to the caller.
    void ouvrir();

    TMdDetailFactureSP &md() { return m_md; }
    QTableView *DbgLignes() const { return m_lignes; }
    QTableView *DbgInterventions() const { return m_interventions; }
    BarreNavigation *navigationLignes() const { return m_navLignes; }
    BarreNavigation *navigationInterventions() const { return m_navInterventions; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ActFermerExecute();
    void remplirLignes();
    void suivreLigne();
    void remplirInterventions();
    void largeurs();

    ContexteFactures m_contexte;
    TMdDetailFactureSP m_md;
    QStandardItemModel *m_modelLignes;
    QStandardItemModel *m_modelInterventions;
    QTableView *m_lignes;
    QTableView *m_interventions;
    BarreNavigation *m_navLignes;
    BarreNavigation *m_navInterventions;
    bool m_synchro = false;
};

// Opens the detail of the invoice modally and returns when it closes. Reading the invoice may fail
// before the window opens: the error goes to the caller.
void DetailFactureSP(const ContexteFactures &contexte, const FactureAfficher &facture,
                     QWidget *parent = nullptr);

} // namespace velora
