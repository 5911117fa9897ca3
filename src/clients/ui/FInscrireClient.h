#pragma once
// "Inscrire client": the registration record of one client, typed and sent to URSSAF.

#include "base/ui/FAjoutDataRef.h"
#include "clients/MInscrireClient.h"

#include <QHash>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace velora {

class ChampDate;
class TMdBaseFactDev;
struct UrssafContext;

class TFrmInscrireClient : public TFrmAjoutDataRef, public InscrireClientVue
{
    Q_OBJECT
public:
    TFrmInscrireClient(TMdBaseFactDev &data, UrssafContext &urssaf, const QString &raisoc,
                       const QString &cliCode, QWidget *parent = nullptr);

    TMdInscrireClient &md() { return m_md; }
    // A control by its name (EdSAPNomNaiss, RbCliCiv1, …).
    template <class T = QWidget> T *controle(const QString &name) const { return findChild<T *>(name); }

    // InscrireClientVue
    void focusSur(const QString &controle) override;
    void communeNaissanceActive(bool active, const QString &libelle) override;
    std::optional<CommuneNaissance> choisirCommuneNaissance(const QString &filtre) override;
    std::optional<PaysNaissance> choisirPaysNaissance(const QString &filtre) override;

protected:
    bool previewKey(QWidget *receiver, QKeyEvent *event) override;
    // "ANNULER"'s question; Escape, "FERMER" and the close box ask it too on typed changes.
    bool abandonnerModifications() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void construireIdentite(QGridLayout *gauche, const QString &cliCode, const QString &raisoc);
    void construireNaissance(QGridLayout *gauche);
    void construireContact(QGridLayout *gauche);
    void construireAdresse(QGridLayout *droite);
    void construireBanque(QGridLayout *droite);
    void construireDisposition(QGridLayout *gauche, QGridLayout *droite);
    QLineEdit *edit(const char *name, int maxLength, const char *colonne = nullptr);
    QComboBox *liste(const char *name, const std::vector<CodeLibelle> &lignes, int maxLength);
    void afficher();
    // The edit's text goes to its column; a refused change restores the field and keeps the focus.
    bool appliquer(QLineEdit *e);
    bool sortieListe(QComboBox *combo);
    // The code a street list holds, typed or picked.
    static QString codeListe(const QComboBox *combo);
    void sortieCodePostal();
    void sortieVille();
    void sortieListeVille();
    void sortieListeCP();
    void forcerCP(bool forcer);
    void choisirPays();
    void choisirCommune();
    // After a picker filled `champ`: the focus goes to the field after it.
    void apresChoix(QWidget *champ);
    void ajouterCommune();
    void ActSauvegarderExecute();
    void ActAnnulerExecute();

    TMdBaseFactDev &m_data;
    UserInterfacePort &m_ui;
    UrssafContext &m_urssaf;
    TMdInscrireClient m_md;
    QHash<QLineEdit *, QString> m_colonnes;
    std::vector<LigneCodePostal> m_lignesVille;
    std::vector<LigneCodePostal> m_lignesCP;
    QRadioButton *m_civ1 = nullptr;
    QRadioButton *m_civ2 = nullptr;
    ChampDate *m_date = nullptr;
    QLabel *m_lblCommuneNaiss = nullptr;
    QLineEdit *m_communeNaiss = nullptr;
    QLineEdit *m_pays = nullptr;
    QToolButton *m_btnAide = nullptr;
    QToolButton *m_btnAjoutCommune = nullptr;
    QLineEdit *m_confirmer = nullptr;
    QComboBox *m_lettre = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_cp = nullptr;
    QLineEdit *m_ville = nullptr;
    QComboBox *m_listCP = nullptr;
    QComboBox *m_listVille = nullptr;
    QCheckBox *m_forcer = nullptr;
    QLineEdit *m_iban = nullptr;
    QLineEdit *m_bic = nullptr;
    QLineEdit *m_titulaire = nullptr;
};

// The main window's first tile, once the client is chosen and confirmed: the registration window, modal.
void ouvrirInscriptionClient(TMdBaseFactDev &data, UrssafContext &urssaf, const ClientChoisi &client,
                             QWidget *parent);

} // namespace velora
