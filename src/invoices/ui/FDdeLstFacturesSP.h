#pragma once
// The pick of an invoice for a payment request line: the client's invoices that may still enter a
// request, over a period, with their check ("VERIFIER") and their detail ("VISUALISER").

#include "base/UserInterfacePort.h"
#include "base/ui/FSelection_Aide.h"
#include "invoices/MDdeLstFacturesSP.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QToolButton;

namespace velora {

class ChampDate;

class TFrmDdeLstFacturesSP : public TFrmSelection_Aide
{
    Q_OBJECT
public:
    TFrmDdeLstFacturesSP(ContexteFactures contexte, const QString &cliCode, QWidget *parent = nullptr);
    ~TFrmDdeLstFacturesSP() override;

    // The data module's opening, before the window is shown: its failures go to the caller.
    void ouvrir();

    TMdDdeLstFacturesSP &md() { return m_md; }
    QLineEdit *EdDateDebut() const { return m_edDebut; }
    QLineEdit *EdDateFin() const { return m_edFin; }
    QPushButton *BtnRechercher() const { return m_rechercher; }
    QAction *ActVisualiser() const { return m_visualiser; }
    QAction *ActVerifier() const { return m_verifier; }

    // "Rechercher": the period's checks, then the list again.
    void rechercher();
    // The invoice of the current row, when there is one.
    std::optional<FactureChoisie> factureChoisie() const;

private:
    void remplir();
    const FactureEligible *courante() const;
    void ActVisualiserExecute();
    void ActVerifierExecute();
    QToolButton *boutonCalendrier(ChampDate *champ, const char *nom);

    ContexteFactures m_contexte;
    TMdDdeLstFacturesSP m_md;
    QStandardItemModel *m_model;
    QLineEdit *m_edDebut;
    QLineEdit *m_edFin;
    ChampDate *m_champDebut;
    ChampDate *m_champFin;
    QPushButton *m_rechercher;
    QAction *m_visualiser;
    QAction *m_verifier;
};

// SelectFactureDdePaiement: the invoice accepted in the window, nullopt when it was cancelled or
// closed on an empty list. The opening's failures go to the caller.
std::optional<FactureChoisie> SelectFactureDdePaiement(const ContexteFactures &contexte,
                                                       const QString &cliCode, QWidget *parent = nullptr);

} // namespace velora
