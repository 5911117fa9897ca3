#pragma once
// "Transmettre vos demandes de paiement": the list of request rows with its search, the detail page
// of one request (ten invoice lines), and the history of URSSAF's answers for one invoice. The
// window shows the state of an EditeurDdePaiement and forwards every event to it.

#include "base/ui/FListeDetail.h"
#include "requests/EditeurDdePaiement.h"
#include "urssaf/UClasses.h"

#include <array>

class QTimer;

class QAbstractTableModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QToolButton;

namespace velora {

class TFrmDdePaiement : public TFrmListeDetail
{
    Q_OBJECT
public:
    TFrmDdePaiement(TMdBaseFactDev &data, const UrssafContext &urssaf, QWidget *parent = nullptr);
    ~TFrmDdePaiement() override;

    // The showing: dates re-synchronised and the list read. False when that failed (already shown).
    bool ouvrir();

    EditeurDdePaiement &editeur() { return m_editeur; }
    QTableView *DbgHistorique() const { return m_dbgHistorique; }
    QAction *ActEnvoyerDde() const { return m_actEnvoyer; }
    QAction *ActHistorique() const { return m_actHistorique; }
    QLineEdit *EdNumFact(int n) const { return m_lignes.at(std::size_t(n - 1)).numFact; }
    QToolButton *BtnLoupe(int n) const { return m_lignes.at(std::size_t(n - 1)).loupe; }
    QPushButton *BtnAddLigne() const { return m_btnAdd; }
    QPushButton *BtnDeleteLigne() const { return m_btnDelete; }
    QPushButton *BtnRafraichir() const { return m_btnRafraichir; }

    // Shows the editor's state: page, title, list, lines, buttons, history.
    void afficher();

    // FERMER, the close box and Escape: asks first when the detail page holds typed lines.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;

private:
    struct Ligne
    {
        QLineEdit *numFact = nullptr;
        QToolButton *loupe = nullptr;
        QLabel *dateFacture = nullptr;
        QLabel *dateDebut = nullptr;
        QLabel *dateFin = nullptr;
        QLabel *acompte = nullptr;
        QLabel *montant = nullptr;
        QLabel *statut = nullptr;
        QToolButton *supprimer = nullptr;
        QList<QWidget *> controles() const;
    };

    QWidget *construireRecherche();
    void construireDetail();
    QWidget *construireHistorique();
    void agir(const std::function<void()> &action);
    void numFactSaisi(int n);
    void rechercher();
    void menuBascule(bool ouvert);
    // The editor's changes, or a number still in its edit, not yet taken.
    bool saisieEnCours() const;

    EditeurDdePaiement m_editeur;
    UrssafContext m_urssaf;
    QAbstractTableModel *m_modeleListe;
    QAbstractTableModel *m_modeleHisto;
    QAction *m_actEnvoyer;
    QAction *m_actHistorique;
    QLineEdit *m_edRechClient = nullptr;
    QLineEdit *m_edRechNomNaissance = nullptr;
    QLineEdit *m_edRechPrenoms = nullptr;
    QLabel *m_clientCode = nullptr;
    QLabel *m_clientNomNaissance = nullptr;
    QLabel *m_clientNomUsage = nullptr;
    QLabel *m_clientPrenoms = nullptr;
    std::array<Ligne, demande::NbLignesMax> m_lignes;
    QPushButton *m_btnAdd = nullptr;
    QPushButton *m_btnDelete = nullptr;
    QPushButton *m_btnRafraichir = nullptr;
    QWidget *m_historique = nullptr;
    QTableView *m_dbgHistorique = nullptr;
    QLabel *m_histoClient = nullptr;
    QLabel *m_histoNom = nullptr;
    QLabel *m_histoPrenoms = nullptr;
    QGroupBox *m_details = nullptr;
    QLabel *m_detStatut = nullptr;
    QLabel *m_detCode = nullptr;
    QLabel *m_detMessage = nullptr;
    QPlainTextEdit *m_detDescription = nullptr;
    bool m_maj = false;
    // Reads the index of the list's search between events, after the opening and after each write.
    QTimer *m_lectureIndex = nullptr;
};

// Tile 2 of the main window: the payment request window, modal.
void ouvrirDdePaiement(TMdBaseFactDev &data, const UrssafContext &urssaf, QWidget *parent);

} // namespace velora
