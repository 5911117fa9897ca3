#pragma once
// "Obtenir les informations des demandes de paiement": the sent requests of a period, URSSAF asked
// for their current state ("LANCER TRAITEMENT"), and the details of the request under the cursor.

#include "base/ui/FAjoutDataRef.h"
#include "invoices/MInfosDdePaiement.h"
#include "urssaf/UClasses.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace velora {

class BarreNavigation;
class ChampDate;

class TFrmInfosDdePaiement : public TFrmAjoutDataRef
{
    Q_OBJECT
public:
    // Widening of the name and first-name columns when the side menu opens, at 96 dots per inch.
    static constexpr int ElargissementColonnes = 70;

    explicit TFrmInfosDdePaiement(UrssafContext context, QWidget *parent = nullptr);
    ~TFrmInfosDdePaiement() override;

    TMdInfosDdePaiement &MdInfosDdePaiement() { return m_md; }
    QLineEdit *EdDateDebut() const { return m_edDebut; }
    QLineEdit *EdDateFin() const { return m_edFin; }
    QPushButton *BtnRechercher() const { return m_rechercher; }
    QTableView *DbgDdePaiement() const { return m_grid; }
    BarreNavigation *navigation() const { return m_navigation; }
    QAction *ActLancerTraitement() const { return m_lancer; }
    QWidget *PnlDetails() const { return m_details; }
    // The value shown beside a detail caption ("Montant virement", …), or null.
    QLabel *valeurDetail(const QString &libelle) const;

    // The two date fields, then the list for them.
    void setPeriode(const QDate &debut, const QDate &fin);
    void BtnRechercherClick();
    void ActLancerTraitementExecute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void afficherListe();
    void afficherDetails();
    void largeurs(bool menuOuvert);
    void ouvrirCalendrier(ChampDate *champ);

    UrssafContext m_context;
    TMdInfosDdePaiement m_md;
    QAction *m_lancer;
    QLineEdit *m_edDebut;
    QLineEdit *m_edFin;
    QToolButton *m_calDebut;
    QToolButton *m_calFin;
    QLabel *m_erreurDebut;
    QLabel *m_erreurFin;
    ChampDate *m_champDebut;
    ChampDate *m_champFin;
    QPushButton *m_rechercher;
    QStandardItemModel *m_model;
    QTableView *m_grid;
    BarreNavigation *m_navigation;
    QToolButton *m_titreDetails;
    QWidget *m_details;
    QList<QPair<QString, QLabel *>> m_valeurs;
    bool m_premiereFois = true;
};

// The main window's third tile: opens the follow-up window modally and returns when it closes.
void ouvrirInfosDdePaiement(const UrssafContext &context, QWidget *parent);

} // namespace velora
