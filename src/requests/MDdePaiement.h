#pragma once
// Payment request data: the editing buffer of one request (up to ten invoices), the look-ups into
// the host's invoices that fill a line, the discount arithmetic of invoice lines, and the rows a
// save or a recomputation writes, built from the buffer. The statements on the request rows, and
// their rules, are the request rows' module's (data/LignesDdePaiement.h).

#include "data/LignesDdePaiement.h"
#include "db/Database.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

class TMdBaseFactDev;
class UserInterfacePort;

namespace demande {
inline constexpr int NbLignesMax = 10;
inline constexpr QStringView Creation = u"Création";

inline constexpr QStringView FactureIntrouvable =
    u"Aucune référence à cette facture trouvée dans l'application de gestion, utilisez le bouton \"Loupe\" "
    u"pour sélectionner la facture à intégrer";
inline constexpr QStringView FactureDejaPresente = lignesdp::FactureDejaPresente;
inline constexpr QStringView LigneDeplacee = lignesdp::LigneDeplacee;
} // namespace demande

// The zero date of the host application: "no date" in a column that cannot be NULL.
QDateTime dateZero();

// One line n of the editing buffer (the fields ..._n).
struct LigneDemande
{
    int ORDER_ID = 0;
    QString DF_NUM;
    QDateTime DATE_FACT; // invalid: null or the zero date, both shown empty
    QDateTime DATE_DEB_EMPLOI;
    QDateTime DATE_FIN_EMPLOI;
    double MONTANT_TTC = 0;
    QString CONTROLE_DATA; // "T" in use and shown, "F" hidden
    double ACPTE_VERSE = 0;
    int CODE_STATUT = 0;
    QString STATUT;
    QDateTime DATE_VERSEMENT_ACOMPTE;
    // The stored row is with URSSAF, at one of its statuses or being sent: shown, never rewritten.
    bool FIGEE = false;
};

// The editing buffer (CdsDdePaiement): one record while a request is created, modified or viewed.
struct CdsDdePaiement
{
    std::array<LigneDemande, demande::NbLignesMax> lignes;
    QString CLI_CODE;
    QString NOMNAISSANCE;
    QString NOMUSAGE;
    QString PRENOMS;

    LigneDemande &ligne(int n) { return lignes.at(std::size_t(n - 1)); }
    const LigneDemande &ligne(int n) const { return lignes.at(std::size_t(n - 1)); }

    // A new record: lines 2 to 10 at status 1 "Création", every other field empty.
    static CdsDdePaiement nouveau();
};

// Calculated fields of an invoice line: the amount after the line's and the invoice's discounts.
struct CalculLigneDF
{
    std::optional<double> DF_MNT_HT_REMISE; // null when the line's discount kind is unknown
    std::optional<double> DF_MNT_REMISE;
    QString formatRemise; // display format of DF_REMISE, empty when unchanged
};

// The invoice's global discount rate in percent. `montantHT` is asked only for an amount discount;
// a zero amount without tax gives no rate (0) rather than a division by zero.
double tauxRemiseGlobale(const QString &typeRemise, double remise, double montantHT);
CalculLigneDF calculLigneDF(double tauxGlobal, const QString &typeRemiseLigne, double remise, double pu,
                            double qte, double mntLigne);

// The unit amount of a detail row; a zero quantity gives the line amount itself.
double montantUnitaire(int decimales, double montantRemise, double qte);

// The list's search, its keys and its index belong to the request rows' module.
using FiltreDemandes = lignesdp::FiltreDemandes;
using CleDemande = lignesdp::CleDemande;
using IndexDemandes = lignesdp::IndexDemandes;

class TMdDdePaiement
{
public:
    explicit TMdDdePaiement(TMdBaseFactDev &data);

    TMdBaseFactDev &data() const { return m_data; }
    UserInterfacePort &ui() const;

    // --- Look-ups -----------------------------------------------------------------------------------
    std::optional<db::Row> QrRechFacture(const QString &numFact, const QString &cliCode);
    bool QrRechFactDDE(const QString &numFact);
    bool QrRechFactureOuv(const QString &cliCode);
    std::optional<db::Row> QrRechCliSAP(const QString &cliCode);
    // Answers recorded for one invoice number, newest first, with LIB_STATUT, NOMNAISSANCE, PRENOMS.
    std::vector<db::Row> QrSAPDdePaiementRetour(const QString &numFact);

    // First and last day of the services of the invoice (invalid when it has no intervention).
    std::pair<QDateTime, QDateTime> RechercheDateMinDateMax(const QString &numFact);
    double CalculMontantFact(const QString &numFact, const QString &typeDF);
    double CalculMontantHT(const QString &numFact, const QString &typeDF);
    double RechercheAcompteVerse(const QString &numFact);
    QDateTime RechercheDateAcompteVerse(const QString &numFact);
    // "T" when the request may still be changed.
    QString SpModifPossible(int id);

    // Validation of an invoice number typed on line n of the buffer: shows the refusal and throws
    // SilentAbort (the line unchanged), or fills the line from the host's invoice.
    void validerNumFact(CdsDdePaiement &cds, int n, const QString &valeur);
    // Steps 5 and 6 of the validation: the client's names and the line's period, amount and deposit.
    void completerLigne(CdsDdePaiement &cds, int n, const QString &numFact);

    // --- The list -----------------------------------------------------------------------------------
    // The request rows (with NOMUSAGE of the client) that the search finds, in ID then ORDER_ID order,
    // from row `debut` (from 0), at most `nombre` of them (all when negative).
    std::vector<db::Row> lireListe(const FiltreDemandes &filtre = {}, int debut = 0, int nombre = -1);
    // The same rows by their keys, in the keys' order; a row removed since is left out.
    std::vector<db::Row> lireListe(const std::vector<CleDemande> &cles);
    // The dates of every row below status 10 brought in line with the host's invoices, in one statement.
    void resynchroniserDates();

    // --- Writes -------------------------------------------------------------------------------------
    int nouvelIdDemande();
    // Writes the buffer's lines as request `idDemande`, in one transaction. For a stored request
    // (`remplacer`), its rows are removed and written again within the same transaction, and rows
    // with URSSAF (its identifier, or status 10 or more) keep their status, identifier and URSSAF
    // columns; a request being sent is refused. An invoice on two lines is refused.
    // Returns the ORDER_ID of the last row written (0 when none).
    int EnregistrerDemande(const CdsDdePaiement &cds, int idDemande, const QString &numeroSAP,
                           bool remplacer);
    // Rebuilds the lines of stored request `idDemande` that are not with URSSAF from the host's
    // invoices, and removes the stored rows whose line is now empty, in one transaction; the buffer's
    // dates and amounts follow. Returns the number of lines rebuilt.
    int recalculerDemande(CdsDdePaiement &cds, int idDemande, const QString &numeroSAP);
    // Removes every row of the request, unless one of them is with URSSAF or being sent: returns
    // the refusal's text then (`refusUrssaf` for a row with URSSAF), otherwise an empty text.
    QString SpSuppDdePaiement(int id, const QString &refusUrssaf);
    // The history's repair: URSSAF's identifier put on row (id, ordre) of invoice `numFact` when it
    // has none. True when written.
    bool reparerIdentifiant(int id, int ordre, const QString &numFact, const QString &identifiant);

private:
    struct LigneFacture;
    db::Params ligneDemande(const CdsDdePaiement &cds, const db::Row &cliSap, int idDemande, int n) const;
    // The detail rows of invoice `numFact` as a save writes them, read in the save's transaction.
    std::vector<db::Params> detailsFacture(db::Transaction &tr, const QString &numFact,
                                           const QString &numeroSAP, int decimalesUnitaire);

    TMdBaseFactDev &m_data;
};

} // namespace velora
