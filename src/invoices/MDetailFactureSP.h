#pragma once
// One invoice with all its lines and, for the current line, the interventions declared for it.
// A line without intervention receives at once one covering its whole quantity; the check run
// at every close compares each line's quantity with its interventions.

#include "base/UserInterfacePort.h"
#include "invoices/UControleSP.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace velora {

inline constexpr QStringView TexteFermerAvecErreurs =
    u"Voulez-vous fermer la fenêtre (la ou les erreurs sont à corriger dans l'application de gestion) ?";
inline constexpr QStringView TexteFermerSansCorriger =
    u"Voulez-vous fermer la fenêtre sans corriger les erreurs ?";
inline constexpr QStringView IntervenantParDefaut = u"IN00001";

// The discount type as the grid shows it: 'A' "Aucune", 'M' "En €uros", 'P' "En %", else empty.
QString TexteTypeRemise(const QString &code);
// The stored code of a shown text; any other text leaves `actuel` unchanged.
QString CodeTypeRemise(const QString &texte, const QString &actuel);

// "Total remisé": the gross line total less its discount. A percentage discount rounds the net
// amount to 3 decimals first; a type other than 'P' or 'M' counts as no discount.
double TotalRemise(const QString &typeRemise, double quantite, double prixUnitaire, double remise,
                   double totalBrut);

struct LigneFactureSP
{
    QString DF_NUM;
    QString DF_TYPE;
    int DF_LIG = 0;
    QString ART_CODE;
    QString ART_LIBCOURT;
    double ART_QTE = 0;
    QString UNITE;
    double ART_PU = 0;
    double DF_MNT_LIG = 0;
    QString DF_TYPE_REMISE;
    double DF_REMISE = 0;
    double DF_MNT_LIG_TTC = 0; // calculated
};

struct InterventionSP
{
    QString INT_CODE;
    QString NOM;    // looked up in INTERVENANT
    QString PRENOM; // looked up in INTERVENANT
    QString CLI_CODE;
    QDateTime DATE_PRESTA_DEBUT;
    QDateTime DATE_PRESTA;
    int UNIT_J_H = 0;
    double INT_DUREE = 0;
};

class TMdDetailFactureSP
{
public:
    TMdDetailFactureSP(ContexteFactures contexte, FactureAfficher facture);

    const FactureAfficher &facture() const { return m_facture; }

    // Reads the lines and stands on the first one (which gets its default intervention).
    void ouvrir();

    const std::vector<LigneFactureSP> &TblLigneDF() const { return m_lignes; }
    const std::vector<InterventionSP> &TblInterventions() const { return m_interventions; }
    int ligneCourante() const { return m_ligne; }
    int interventionCourante() const { return m_intervention; }

    // Moves to another line: its interventions are read again, a default one stored when it has none.
    void allerLigne(int index);
    void allerIntervention(int index);

    // Every line against its interventions, into the check log; asks about the log when they
    // disagree. True when every line is consistent.
    bool ControleOK();

    // "FERMER": the check, and with errors the question; true when the window may close.
    bool fermerParBouton();
    // Any other close: the check unless "FERMER" has just run it, and with errors the question.
    bool fermerParCase();
    bool BtnFermeture() const { return m_btnFermeture; }

    // Called after each move of a grid, so that its navigation buttons follow.
    std::function<void()> lignesDeplacees;
    std::function<void()> interventionsDeplacees;

private:
    void changementLigne();
    std::vector<InterventionSP> lireInterventions(const LigneFactureSP &ligne) const;
    QString intervenantParDefaut();
    void insererIntervention(const LigneFactureSP &ligne, const QString &intCode);

    ContexteFactures m_contexte;
    FactureAfficher m_facture;
    std::vector<LigneFactureSP> m_lignes;
    std::vector<InterventionSP> m_interventions;
    int m_ligne = -1;
    int m_intervention = -1;
    bool m_btnFermeture = false;
    bool m_sansIntervenantSignale = false;
};

} // namespace velora
