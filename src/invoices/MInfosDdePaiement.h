#pragma once
// Following the payment requests already sent to URSSAF: the sent requests of a period, the checks
// of the period, and "LANCER TRAITEMENT", which asks URSSAF for their current state ten at a time
// and lists them again with what the answers changed.

#include "base/UStdDate.h"
#include "db/Database.h"
#include "urssaf/RechercheDdePaiement.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <vector>

namespace velora {

struct UrssafContext;
struct BilanSuivi;

// What a follow-up changed, as the user reads it at its end: "13 demandes suivies : 2 payées,
// 1 refusée, 10 sans changement", then the transfers to check.
QString resumeSuivi(int suivies, const BilanSuivi &bilan);

inline constexpr QStringView TexteIdentifiantsSuiviAbsents =
    u"Vous devez renseigner dans le paramétrage des services à la personne votre client-id et client-secret "
    u"fournis par l'Urssaf";
inline constexpr QStringView TexteAbandonRecherche = u" ERR-SAPDDEINFO-1 Abandon de la recherche";
inline constexpr QStringView TexteAttenteSuivi = u"Obtention des informations des demandes de paiement...";

// The period the window opens on: the same day one month earlier (that month's last day when it is
// shorter) to today.
QDate debutPeriodeSuivi(const QDate &today);

// Outcome of the checks of "Rechercher": which field is at fault (and takes the focus), or none.
struct VerificationPeriode
{
    enum class Champ { Aucun, EdDateDebut, EdDateFin };
    Champ focus = Champ::Aucun;
    QString message;
    bool ok() const { return focus == Champ::Aucun; }
};
// No date stands for an empty field. Equal dates are accepted.
VerificationPeriode verifierPeriode(const QDate &debut, const QDate &fin);

class TMdInfosDdePaiement
{
public:
    explicit TMdInfosDdePaiement(UrssafContext &context);

    // The requests sent (status 10 or more) whose invoice date lies in the period, both days
    // included, by invoice date then invoice number descending; every column of SAP_DDE_PAIEMENT
    // and the client's NOMUSAGE; the identifiers to follow are those of these rows, in their order.
    void recharger(const QDate &debut, const QDate &fin);
    const std::vector<db::Row> &TblDdePaiement() const { return m_rows; }
    const DemandesASuivre &demandes() const { return m_demandes; }
    QDate dateDebut() const { return m_debut; }
    QDate dateFin() const { return m_fin; }

    // "Rechercher": the checks, each failure shown with the error dialog (its field is returned for
    // the focus); then the list for the period. Nothing is asked of URSSAF.
    VerificationPeriode Rechercher(const QDate &debut, const QDate &fin);

    // "LANCER TRAITEMENT" for the period as it stands: the credentials, one token, then one search
    // call per ten listed requests (one call when none is listed) under the waiting window, which
    // reports how far it went; then the list again. A call that ends the action (a refusal already
    // shown, an unreadable answer, a transport failure) stops the calls, and the list is read again
    // all the same before the action ends, since the answers stored so far stay stored. Ends with
    // the summary of what changed (resumeSuivi), shown as information, also after a stop.
    void LancerTraitement();

    // Search calls made by the last LancerTraitement, and the summary it ended with.
    int appelsRecherche() const { return m_appels; }
    const QString &resume() const { return m_resume; }

private:
    UrssafContext &m_context;
    std::vector<db::Row> m_rows;
    DemandesASuivre m_demandes;
    QDate m_debut;
    QDate m_fin;
    int m_appels = 0;
    QString m_resume;
};

} // namespace velora
