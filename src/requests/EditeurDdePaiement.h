#pragma once
// What the payment request window does, without its widgets: the list and its search, the editor's
// three modes and line operations, saving, sending, recomputing, deleting and the history of an
// invoice. The window shows this state and forwards its events here; the headless program drives
// it the same way.

#include "requests/MDdePaiement.h"

#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace velora {

struct UrssafContext;

namespace demande {
inline constexpr QStringView TitreFenetre = u"Transmettre vos demandes de paiement";
inline constexpr QStringView TitreListe = u"Demandes de paiement";
inline constexpr QStringView TitreCreation = u"Demandes de paiement - Création";
inline constexpr QStringView TitreModification = u"Demandes de paiement - Modification";
inline constexpr QStringView TitreVisualisation = u"Demandes de paiement - Visualisation";
inline constexpr QStringView TitreHistorique = u"Demandes de paiement - Historique de la demande";
inline constexpr QStringView Modifier = u"MODIFIER";
inline constexpr QStringView Visualiser = u"VISUALISER";

inline constexpr QStringView AttenteOuverture =
    u"Inscription de votre client au service Tiers de Prestations de l'Urssaf....";
inline constexpr QStringView CreerPendantSaisie =
    u"Vous devez enregistrer ou annuler vos modifications avant de créer une nouvelle demande de paiement";
inline constexpr QStringView ModifierPendantSaisie =
    u"Vous devez enregistrer ou annuler vos modifications avant de modifier une nouvelle demande de paiement";
inline constexpr QStringView ClientNonInscrit =
    u"Le client sélectionné n'a pas été inscrit au service de l'API Tiers de Prestations, veuillez procéder "
    u"à son inscription avant toute demande de paiement le concernant";
inline constexpr QStringView AucuneFactureEligible =
    u"Aucune facture pour votre client ne peut faire l'objet d'une demande de paiement";
inline constexpr QStringView AucuneDemandeModifiable = u"Aucune demande de paiement ne peut être modifiée";
inline constexpr QStringView MaximumLignes =
    u"Le maximum de lignes (10) est atteint, vous ne pouvez pas ajouter de ligne supplémentaire";
inline constexpr QStringView PremiereLigne = u"Vous ne pouvez pas supprimer la première ligne";
inline constexpr QStringView AnnulerSaisie = u"Etes-vous certain de vouloir annuler cette saisie ?";
// Asked before typed lines are left behind, as in the other editors.
inline constexpr QStringView AbandonSaisie = u"Voulez-vous annuler votre saisie ?";

inline constexpr QStringView EnvoiPendantSaisie =
    u"Vous devez enregistrer vos modifications et retourner sur la page principale pour transmettre votre "
    u"demande de paiement";
inline constexpr QStringView AucuneDemandeATransmettre =
    u"Aucune demande de paiement ne peut être transmise, veuillez créer une demande de paiement";
inline constexpr QStringView IdentifiantsAbsents =
    u"Vous devez renseigner dans le paramétrage des services à la personne votre client-id et client-secret "
    u"fournis par l'Urssaf";
inline constexpr QStringView AbandonEnvoi = u" Abandon de l'envoi de la demande";
inline constexpr QStringView ClientPasInscrit =
    u"Votre client n'a pas encore été inscrit au service, vous devez procéder à son inscription avant "
    u"d'envoyer des demandes de paiement le concernant";
inline constexpr QStringView ToutesOuSelection =
    u"Voulez-vous transmettre toutes les demandes non envoyées ou uniquement celle sélectionnée dans le "
    u"tableau";
inline constexpr QStringView Toutes = u"Toutes";
inline constexpr QStringView Selection = u"Sélection";
inline constexpr QStringView DejaEnvoyee =
    u"Votre demande de paiement a déjà été envoyée, veuillez sélectionner une autre demande de paiement";
inline constexpr QStringView VoirResultats =
    u"Voulez-vous visualiser les résultats de l'envoi de vos demandes de paiement";
inline constexpr QStringView TitreResultats =
    u"Erreur(s) rencontrée(s) lors de la transmission de votre demande de paiement";
inline constexpr QStringView AttenteEnvoi = u"Envoi des demandes de paiement à l'Urssaf....";
inline constexpr QStringView EnvoisRetenus =
    u"Demande(s) de paiement non transmise(s) (factures N° %1) : elles sont en cours d'envoi depuis un "
    u"autre poste, ou l'URSSAF n'a pas pu confirmer si elle a reçu leur premier envoi. Le détail est dans "
    u"le journal ; transmettez-les de nouveau plus tard.";
inline constexpr QStringView ProgressionEnvoi = u"Envoi de la demande %1 sur %2 …";

inline constexpr QStringView SupprimerPendantSaisie =
    u"Vous devez enregistrer ou annuler vos modifications avant de supprimer une demande de paiement";
inline constexpr QStringView AucuneDemandeSupprimable = u"Aucune demande de paiement ne peut être supprimée";
inline constexpr QStringView ConfirmerSuppression =
    u"Confirmez-vous la suppression de cette demande de paiement ?";
inline constexpr QStringView SuppressionImpossible =
    u"Suppression impossible d'une demande de paiement qui a été intégrée au système d'information de "
    u"l'URSSAF";

inline constexpr QStringView HistoriqueListeVide =
    u"Aucune demande existante, visualisation de l'historique impossible";
inline constexpr QStringView AucunHistorique =
    u"Aucun historique pour cette demande de paiement, vous devez transmettre votre demande avant d'en "
    u"visualiser l'historique";
} // namespace demande

class EditeurDdePaiement
{
public:
    enum class Page { Liste, Detail, Historique };

    explicit EditeurDdePaiement(TMdBaseFactDev &data);

    TMdDdePaiement &md() { return m_md; }
    UserInterfacePort &ui() const { return m_md.ui(); }

    // --- Opening and the list -----------------------------------------------------------------------
    // The window's showing: dates re-synchronised under the waiting window, then every row read.
    void ouvrir();
    // The list read again from the database, after a write or when asked.
    void Recherche();
    // The search as typed: answered from the index of the list's keys once it is read, otherwise
    // (or for a text the engine must compare itself) as Recherche.
    void RechercheSaisie();
    // Reads the index a slice at a time, so a window stays responsive meanwhile; true once it is
    // complete (or could not be read: the searches then go to the database). A write forgets it.
    bool avancerIndex(int nombre);
    void setFiltre(const FiltreDemandes &filtre) { m_filtre = filtre; }
    const FiltreDemandes &filtre() const { return m_filtre; }
    const std::vector<db::Row> &liste() const { return m_liste; }
    int courant() const { return m_courant; } // -1 when the list is empty
    const db::Row *ligneCourante() const;
    // Moves the list (every move runs the modification check).
    void setCourant(int index);
    // The first row of request id; false when the list holds none.
    bool positionnerSurDemande(int id);
    void premiere() { setCourant(0); }
    void precedente() { setCourant(m_courant - 1); }
    void suivante() { setCourant(m_courant + 1); }
    void derniere();
    // The list is read a page at a time, so that a keystroke in the search stays quick on a long
    // history; the rest comes as the grid scrolls, or at once for what needs every row.
    static constexpr int kPage = 200;
    bool listeComplete() const { return m_complet; }
    // The next page; false when everything was read already.
    bool lireSuite();
    void chargerTout();
    const QString &captionModifier() const { return m_captionModifier; }

    // --- Pages --------------------------------------------------------------------------------------
    Page page() const { return m_page; }
    QString titre() const;

    // --- The editor ---------------------------------------------------------------------------------
    void creer();
    // "CREER" once the client is chosen: its checks, then the detail page of a new request.
    void creerPourClient(const QString &cliCode);
    void modifier();
    const CdsDdePaiement &cds() const { return m_cds; }
    bool nouveau() const { return m_nouveau; }
    bool modification() const { return m_modification; }
    bool modeVisu() const { return m_modeVisu; }
    int NbLignes() const { return m_nbLignes; }
    int idDemandeModif() const { return m_idDemandeModif; }
    bool ligneVisible(int n) const { return m_visible.at(std::size_t(n - 1)); }
    bool ligneActive(int n) const { return m_active.at(std::size_t(n - 1)); }
    bool boutonsSaisieActifs() const { return m_saisie; } // add, remove, save, cancel
    bool rafraichirActif() const { return m_rafraichir; }
    bool transmettreActif() const { return m_transmettre; }

    // Typing an invoice number on line n (the focus left the edit): the line validation.
    void saisirNumFact(int n, const QString &valeur);
    // Lines 1, 2, 3, 5 and 10 take the focus back after an unknown invoice number.
    static bool focusApresRefus(int n);
    void ajouterLigne();
    void retirerDerniereLigne();
    void SupprimerLigne(int k);
    // The magnifier of line n: `texte` is what the line's edit holds.
    void choisirFacture(int n, const QString &texte);
    void enregistrer();
    // The number of the request the last save wrote (0 before any).
    int idEnregistre() const { return m_idEnregistre; }
    void annulerSaisie();
    void retourListe();
    // True while the detail page of a new or modified request holds other invoices or lines than
    // when it opened.
    bool saisieModifiee() const;
    // Before the typed lines are left (return to the list, the window closing): asks whether to drop
    // them when `modifiee`; false when the user keeps them.
    bool abandonnerSaisie(bool modifiee);
    void recalculer();

    // --- Sending, deleting --------------------------------------------------------------------------
    void envoyer(UrssafContext &urssaf);
    void supprimer();

    // --- History ------------------------------------------------------------------------------------
    void ouvrirHistorique();
    const std::vector<db::Row> &historique() const { return m_historique; }
    const QString &numFactHistorique() const { return m_numFactHistorique; }
    // "Rafraichir" of the history: the missing URSSAF identifier of the invoice's row repaired.
    void reparerIdentifiant();
    void retourListeDepuisHistorique();

private:
    void Initialiser();
    void AffichageDetail();
    void AffichageOuverture();
    void preparerDetail();
    void ActiverSelonStatut(int ligne, const LigneDemande &l);
    void viderLigne(int n, int codeStatut, const QString &statut);
    void relireSur(int id, int orderId);
    void lirePremierePage();
    void oublierIndex();
    int trouver(int id, int orderId);
    void SuppressionDdePaiement();
    void envoyerToutes(UrssafContext &urssaf, const QString &token);
    void retenirOuverture();

    TMdDdePaiement m_md;
    FiltreDemandes m_filtre;
    std::vector<db::Row> m_liste;
    bool m_complet = true;
    std::unique_ptr<IndexDemandes> m_index;
    bool m_indexImpossible = false;
    // The keys of the search answered from the index, and the next one to read.
    std::optional<std::vector<CleDemande>> m_cles;
    std::size_t m_cleSuivante = 0;
    int m_courant = -1;
    QString m_captionModifier = demande::Visualiser.toString();
    Page m_page = Page::Liste;

    CdsDdePaiement m_cds;
    bool m_nouveau = false;
    bool m_modification = false;
    bool m_modeVisu = false;
    int m_nbLignes = 1;
    QString m_cliCode;
    int m_idDemandeModif = 0;
    std::array<bool, demande::NbLignesMax> m_visible{};
    std::array<bool, demande::NbLignesMax> m_active{};
    // The invoice numbers and shown lines of the detail page as it opened.
    std::array<QString, demande::NbLignesMax> m_numsOuverts;
    std::array<bool, demande::NbLignesMax> m_visiblesOuverts{};
    bool m_saisie = false;
    bool m_rafraichir = false;
    bool m_transmettre = true;
    int m_idEnregistre = 0;

    std::vector<db::Row> m_historique;
    QString m_numFactHistorique;
    int m_idHistorique = 0;
    int m_ordreHistorique = 0;
};

} // namespace velora
