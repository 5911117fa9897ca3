#pragma once
// The client's URSSAF registration record (CLI_SAP): defaults, birth-place rules, address look-ups,
// the save's checks and the registration. The window only binds controls to it.

#include "base/UserInterfacePort.h"
#include "clients/ChampsInscription.h"
#include "clients/MSelNaissance.h"
#include "db/Database.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>
#include <vector>

namespace velora {

class TMdBaseFactDev;
struct UrssafContext;

// --- Messages -------------------------------------------------------------------------------------

namespace inscription {
inline constexpr QStringView ValeurHorsListe = u"Valeur non présente dans la liste";
inline constexpr QStringView CiviliteObligatoire =
    u"La sélection de la civilité de votre client est obligatoire";
inline constexpr QStringView NomNaissanceIncorrect =
    u"Le nom de naissance ne doit pas comporter de chiffres, ni de caractères spéciaux à l’exception de "
    u"l'apostrophe ('), du tiret (-) et de l’espace ( ). Il ne doit ni commencer ni finir par un caractère "
    u"spécial. Veuillez vérifier votre saisie.";
inline constexpr QStringView NomUsageIncorrect =
    u"Le nom d'usage ne doit pas comporter de chiffres, ni de caractères spéciaux à l’exception de "
    u"l'apostrophe ('), du tiret (-) et de l’espace ( ). Il ne doit ni commencer ni finir par un caractère "
    u"spécial. Veuillez vérifier votre saisie.";
inline constexpr QStringView PrenomIncorrect =
    u"Le prénom ne doit pas comporter de chiffres, ni de caractères spéciaux à l’exception de "
    u"l'apostrophe ('), du tiret (-) et de l’espace ( ). Il ne doit ni commencer ni finir par un caractère "
    u"spécial. Veuillez vérifier votre saisie.";
inline constexpr QStringView DateNaissanceObligatoire =
    u"La date de naissance de votre client est obligatoire.";
inline constexpr QStringView DateNaissanceHorsLimites =
    u"La date de naissance de votre client doit être comprise entre le 01/01/1900 et aujourd'hui. Veuillez "
    u"vérifier votre saisie.";
inline constexpr QStringView CommuneNaissanceObligatoire =
    u"La commune de naissance de votre client est obligatoire pour une naissance en France : choisissez-la "
    u"avec le bouton « ? » ou créez-la avec le bouton « + ».";
// A name refused only for its accents: %1 the field, %2 the typed text, %3 the text without accents.
inline constexpr QStringView NomAvecAccents =
    u"L'URSSAF attend le champ « %1 » sans accents : « %2 » ne peut pas être transmis.";
inline constexpr QStringView NomSansAccents = u"Voulez-vous le remplacer par « %1 » ?";
inline constexpr QStringView PrendreSansAccents = u"Sans accents";
inline constexpr QStringView CorrigerMoiMeme = u"Je corrige";
inline constexpr QStringView TelephoneIncorrect =
    u"Le numéro de téléphone doit être composé de 10 chiffres (ou de 12 chiffres si le premier caractère "
    u"est un +). Il doit commencer par 06, 07 ou +33. Veuillez vérifier votre saisie.";
inline constexpr QStringView MailIncorrect =
    u"L'adresse mail saisie est invalide. Veuillez vérifier votre saisie.";
inline constexpr QStringView MailAConfirmer =
    u"Vous devez confirmer l'adresse mail de votre client. Veuillez vérifier votre saisie.";
inline constexpr QStringView MailsDifferents =
    u"Il existe une différence entre les 2 adresses mails saisies, veuillez vérifier votre saisie.";
inline constexpr QStringView NumeroVoieZero =
    u"Le numéro de la voie ne peut être égal à \"0\", \"00\", \"000\" ou \"0000\". Veuillez vérifier votre "
    u"saisie.";
inline constexpr QStringView NumeroVoieChiffres =
    u"Le numéro de la voie ne doit comporter que des chiffres (bis, ter… se choisissent dans la liste "
    u"« Mention »). Veuillez vérifier votre saisie.";
inline constexpr QStringView NumeroVoieObligatoire =
    u"Le numéro de la voie est obligatoire lorsque la mention est renseignée, veuillez vérifier votre "
    u"saisie.";
inline constexpr QStringView LibelleVoieObligatoire =
    u"Le libellé de la voie est obligatoire lorsque le numéro de la voie est renseigné. Veuillez vérifier "
    u"votre saisie.";
inline constexpr QStringView AdresseIncomplete =
    u"Vous devez renseigner le libellé de la voie, le lieu-dit ou le complément. Veuillez vérifier "
    u"votre saisie.";
inline constexpr QStringView CodePostalIncorrect =
    u"Le code postal doit comporter 5 chiffres. Veuillez vérifier votre saisie.";
inline constexpr QStringView CodeInseeAdresseIntrouvable =
    u"Aucun code INSEE trouvé pour le code postal et la commune de l'adresse de votre client.";
inline constexpr QStringView IbanObligatoire =
    u"La saisie de l'IBAN du compte bancaire de votre client est obligatoire.";
inline constexpr QStringView IbanIncorrect = u"L'IBAN saisi est incorrect. Veuillez vérifier votre saisie.";
inline constexpr QStringView BicObligatoire =
    u"La saisie du BIC du compte bancaire de votre client est obligatoire.";
inline constexpr QStringView BicIncorrect = u"Le BIC saisi est incorrect. Veuillez vérifier votre saisie.";
inline constexpr QStringView TitulaireObligatoire =
    u"La saisie du titulaire du compte bancaire de votre client est obligatoire.";
// A text longer than its column: %1 the field, %2 the column's size, %3 what is kept.
inline constexpr QStringView TexteCoupe =
    u"Le champ « %1 » est limité à %2 caractères : il a été coupé en « %3 ».";

inline constexpr QStringView CommuneInconnue =
    u"La commune saisie n'existe pas dans le référentiel INSEE, veuillez vérifier votre saisie ou cliquer "
    u"sur le bouton aide.";
inline constexpr QStringView CommunesHomonymes =
    u"Plusieurs communes correspondant à votre saisie ont été trouvées, veuillez choisir la vôtre avec le "
    u"bouton « ? ».";
inline constexpr QStringView PaysInconnu =
    u"Le pays saisi n'existe pas dans le référentiel INSEE, veuillez vérifier votre saisie ou cliquer sur "
    u"le bouton aide.";
inline constexpr QStringView PaysHomonymes =
    u"Plusieurs pays correspondant à votre saisie ont été trouvés, veuillez choisir le vôtre avec le "
    u"bouton « ? ».";
inline constexpr QStringView LibelleCommuneNaiss = u"Commune de naissance";
inline constexpr QStringView LibelleCommuneNaissObligatoire = u"Commune de naissance *";

inline constexpr QStringView AucunCodePostal = u"Aucun code postal trouvé pour cette commune";
inline constexpr QStringView ConfirmezSaisie = u"Confirmez-vous votre saisie ?";

inline constexpr QStringView IdentifiantsAbsents =
    u"Vous devez renseigner dans le paramétrage des services à la personne votre client-id et client-secret "
    u"fournis par l'URSSAF.";
inline constexpr QStringView AbandonInscription = u" / Abandon de l'inscription";
inline constexpr QStringView AttenteInscription =
    u"Inscription de votre client au service Tiers de Prestations de l'URSSAF....";
inline constexpr QStringView ErreurInscription =
    u"Une erreur s'est produite lors de l'inscription de votre client. Message d'erreur : ";

inline constexpr QStringView AucunClient =
    u"Vous devez créer vos clients dans l'application Velora Devis-Factures avant de les inscrire au service "
    u"avance immédiate de crédit d'impôt";
inline constexpr QStringView ClientInconnu =
    u"Le client \"%1\" n'existe pas dans l'application Velora Devis-Factures : vérifiez son code.";
inline constexpr QStringView DejaInscrit = u"Votre client a déjà été inscrit au service";
inline constexpr QStringView ConfirmezInscription = u"Confirmez-vous que vous souhaitez inscrire le client ";
inline constexpr QStringView InscriptionAbandonnee = u"Inscription abandonnée";
inline constexpr QStringView AnnulerSaisie = u"Voulez-vous annuler votre saisie ?";
} // namespace inscription

// --- Field rules ----------------------------------------------------------------------------------

// Birth name, usage name, first names: unaccented letters, apostrophe, hyphen and blank, beginning
// and ending with a letter.
bool RegleNom(const QString &text);
// 06/07 then eight digits, or +336/+337 then eight digits; no blanks.
bool RegleTelephone(const QString &text);
bool RegleMail(const QString &text);
// On the trimmed text: the French-style layout (2 letters, 2 digits, 4 alphanumerics, 7 digits, up
// to 16 alphanumerics) and the ISO 13616 check digits (mod 97).
bool RegleIBAN(const QString &text);
bool RegleBIC(const QString &text);
// The ISO 13616 check alone, on an IBAN without blanks.
bool IbanCleValide(const QString &iban);

// The text with its accents and ligatures taken off (Raphaël → Raphael, Œuf → OEuf), case kept.
QString SansAccents(const QString &text);
// The key under which typed birth places are compared with the reference: no accents, capitals,
// blanks trimmed.
QString CleLieu(const QString &text);
// The text without any blank: IBAN and mobile numbers are typed as printed, in groups.
QString SansBlancs(const QString &text);

// The typed text columns of the record in the form's order: sizes enforced, characters checked.
const std::vector<ChampInscription> &ChampsInscription();

// --- The record -----------------------------------------------------------------------------------

// A refused check: its number in the save's order (0 for a character the database cannot hold, or a
// field rule outside the save) and the control that takes the focus.
struct RefusSaisie
{
    int controle = 0;
    QString champ;
};

struct CodeLibelle
{
    QString code;
    QString libelle;
};

// A row of the postal-code base (CODE_POSTAUX).
struct LigneCodePostal
{
    QString codePostal; // CODE_POSTAL
    QString ville;      // VILLE
    QString codeInsee;  // CODE_INSEE
};

// What the window shows after an address look-up.
struct ResultatRecherche
{
    enum Issue { Aucun, Un, Plusieurs };
    Issue issue = Aucun;
    std::vector<LigneCodePostal> lignes; // the drop-down's rows when several
    bool refocus = false;                // the user refused to keep an unknown commune
};

// The window, as the birth-place rules see it while it is open.
class InscrireClientVue
{
public:
    virtual ~InscrireClientVue();
    virtual void focusSur(const QString &controle) = 0;
    virtual void communeNaissanceActive(bool active, const QString &libelle) = 0;
    // A typed birth place that matches several rows: the window offers its picker filtered on the
    // text. nullopt when the user closes it without a choice, or when there is no picker to offer.
    virtual std::optional<CommuneNaissance> choisirCommuneNaissance(const QString &filtre);
    virtual std::optional<PaysNaissance> choisirPaysNaissance(const QString &filtre);
};

// The bank details typed in the window; never stored in CLI_SAP.
struct DonneesBancaires
{
    QString iban;
    QString bic;
    QString titulaire;
};

struct ResultatInscription
{
    enum Issue {
        Refuse,    // a check failed: `refus` names the control
        Abandonne, // credentials, token or the exchange ended the action after its own message
        Echec,     // the exchange raised an error, shown with its message
        Inscrit    // URSSAF returned the client's identifier: the window closes
    };
    Issue issue = Refuse;
    RefusSaisie refus;
    QString idClientUrssaf;
};

class TMdInscrireClient
{
public:
    explicit TMdInscrireClient(TMdBaseFactDev &data);

    // Opens the client's record, or a new one with its defaults; reads the street lists and whether
    // the stored birth country needs a commune. The rules do not run while opening.
    void ouvrir(const QString &cliCode);
    bool estNouveau() const { return m_nouveau; }
    const QString &cliCode() const { return m_cliCode; }

    void setVue(InscrireClientVue *vue) { m_vue = vue; }

    // Column values (CLI_SAP column names).
    QVariant valeur(const QString &colonne) const { return m_record.value(colonne); }
    QString texte(const QString &colonne) const { return m_record.value(colonne).toString(); }
    int civilite() const { return m_record.value(QStringLiteral("CIVILITE")).toInt(); }
    QDate dateNaissance() const { return m_record.value(QStringLiteral("DATENAISSANCE")).toDate(); }

    // Sets a column: a too long text is cut with a message, the birth places run their rule (unless
    // detached); a refused change shows its message, keeps the previous value and throws SilentAbort.
    void setValeur(const QString &colonne, const QVariant &valeur);

    // Keeps the rules from running while a window sets fields itself.
    class ReglesDetachees
    {
    public:
        explicit ReglesDetachees(TMdInscrireClient &md) : m_md(md), m_avant(md.m_regles)
        {
            md.m_regles = false;
        }
        ~ReglesDetachees() { m_md.m_regles = m_avant; }
        ReglesDetachees(const ReglesDetachees &) = delete;
        ReglesDetachees &operator=(const ReglesDetachees &) = delete;

    private:
        TMdInscrireClient &m_md;
        bool m_avant;
    };

    // Birth places picked from the lists: code first, then the name, which runs its rule.
    void choisirPaysNaissance(const QString &cog, const QString &libelle);
    void choisirCommuneNaissance(const QString &codeCommune, const QString &libelle,
                                 const QString &departement);
    // A commune just created: stored on the record without the rule.
    void affecterCommuneNaissance(const QString &departement, const QString &codeCommune,
                                  const QString &libelle);

    // Whether the birth country asks for a commune (label, edit and buttons enabled).
    bool communeNaissanceActive() const { return m_communeActive; }
    QString libelleCommuneNaissance() const;

    // Reference lists of the street type and street letter drop-downs.
    const std::vector<CodeLibelle> &typesVoie() const { return m_typesVoie; }
    const std::vector<CodeLibelle> &lettresVoie() const { return m_lettresVoie; }
    // Leaving a drop-down: an empty text empties the field; another must be a key of the list, else
    // the balloon is shown and false returned (the field keeps the focus).
    bool sortieTypeVoie(const QString &text);
    bool sortieLettreVoie(const QString &text);

    // --- Address look-ups ---
    bool trouve() const { return m_trouve; }
    bool forcerCP() const { return texte(QStringLiteral("FORCER_CP")) == u"T"; }
    void setForcerCP(bool forcer);
    // Typing in the postal-code or commune edit.
    void saisieCodePostal(const QString &text);
    void saisieVille(const QString &text);
    // Leaving the postal-code edit: the communes of the typed prefix.
    ResultatRecherche sortieCodePostal();
    // Leaving the commune edit: the postal codes of the typed commune prefix.
    ResultatRecherche sortieVille();
    // A row chosen in the commune drop-down, or in the postal-code drop-down.
    void choixVille(const LigneCodePostal &ligne);
    void choixCodePostal(const LigneCodePostal &ligne);

    // --- "INSCRIRE CLIENT" ---
    // The save's checks in their order (characters first); the first failure shows its message and is
    // returned. On success CIVILITE, ACTIF and CODECOMMUNE are set.
    std::optional<RefusSaisie> controler(const QString &confirmationMail, const DonneesBancaires &banque);
    // Stores the record in one transaction; on failure nothing is stored and the error goes on.
    void enregistrer();
    // Checks, stores, obtains a token and registers the client with URSSAF.
    ResultatInscription inscrire(UrssafContext &urssaf, const QString &confirmationMail,
                                 const DonneesBancaires &banque);
    // "ANNULER" after the user's yes: the record goes back to what is stored.
    void annuler();

private:
    void regleCommuneNaissance(const QString &nom, bool choisie);
    QString ajuster(const QString &colonne, const QString &valeur);
    std::optional<RefusSaisie> controleNom(int controle, const QString &colonne, QStringView message);
    void reglePaysNaissance(const QString &nom, const QString &cogChoisi = {});
    void setCommuneActive(bool active);
    bool controleListe(const std::vector<CodeLibelle> &liste, const QString &colonne, const QString &champ,
                       const QString &text);
    bool requis(const QString &colonne);
    std::vector<LigneCodePostal> codesPostaux(const QString &sql, const QString &prefixe);
    void nouveau();
    void focus(const QString &controle);

    TMdBaseFactDev &m_data;
    UserInterfacePort &m_ui;
    InscrireClientVue *m_vue = nullptr;
    QString m_cliCode;
    db::Params m_record;
    db::Params m_stocke; // the record as last stored or read
    bool m_nouveau = true;
    bool m_regles = true;
    bool m_communeActive = true;
    bool m_trouve = false;
    std::vector<CodeLibelle> m_typesVoie;
    std::vector<CodeLibelle> m_lettresVoie;
};

// Before the registration window: a client is picked (or `code` given), not yet registered, and the
// user confirms. nullopt: the action stopped, after its message when one is due.
std::optional<ClientChoisi> ChoisirClientAInscrire(TMdBaseFactDev &data, UserInterfacePort &ui,
                                                   const std::optional<QString> &code = std::nullopt);

} // namespace velora
