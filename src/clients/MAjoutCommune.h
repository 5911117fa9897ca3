#pragma once
// Adding to SAP_COMMUNE a birth commune that the reference lacks, and giving it to the client being
// registered.

#include "clients/MInscrireClient.h"

namespace velora {

namespace ajoutcommune {
inline constexpr QStringView CodeInseeLongueur =
    u"Le code INSEE doit comporter 5 caractères, veuillez vérifier votre saisie.";
inline constexpr QStringView CodePostalLongueur =
    u"Le code postal doit comporter 5 caractères, veuillez vérifier votre saisie.";
inline constexpr QStringView AffecterCommune =
    u"Voulez-vous affecter la commune de naissance à votre client particulier ?";
} // namespace ajoutcommune

class TMdAjoutCommune
{
public:
    TMdAjoutCommune(db::Database &database, UserInterfacePort &ui);

    // The pending row: CODE, CODE_POSTAL, LIBELLE_COMMUNE, CODE_DEPARTEMENT, CODE_COMMUNE, REFERENTIEL.
    // A new window starts with every text empty and REFERENTIEL "F".
    void nouveau();
    QString texte(const QString &colonne) const { return m_row.value(colonne).toString(); }
    void setTexte(const QString &colonne, const QString &valeur) { m_row[colonne] = valeur; }
    bool enAttente() const { return m_enAttente; }

    // The checks before posting, in order (the first failure shows its message and is returned),
    // then the insert in one transaction. A database refusal (a commune already there) rolls back,
    // leaves the row pending and goes to the caller.
    std::optional<RefusSaisie> poster();
    // "SAUVEGARDER": posts, then offers to give the commune to the record being registered (when one
    // is open). Returns the refusal of a check; nullopt when the window may close.
    std::optional<RefusSaisie> sauvegarder(TMdInscrireClient *inscription);
    // "ANNULER" after the user's yes.
    void annuler();

private:
    db::Database &m_db;
    UserInterfacePort &m_ui;
    db::Params m_row;
    bool m_enAttente = false;
};

} // namespace velora
