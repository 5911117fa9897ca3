/*
 * Reads, computes and writes payment requests for TMdDdePaiement. Look-ups either query the
 * invoice tables directly or call stored procedures and lignesdp helpers, and they fill a
 * CdsDdePaiement buffer line by line. Saving and recalculating both go through ligneDemande, which
 * builds one request row's parameters, and detailsFacture, which builds that invoice's service
 * rows. The free functions turn an invoice's discounts into per-line amounts for those detail
 * rows. Before anything is written, required dates that are missing become dateZero and text is
 * cut to the column sizes.
 */
#include "requests/MDdePaiement.h"

#include "base/Error.h"
#include "base/UStdCom1.h"
#include "base/UserInterfacePort.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"

#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Column sizes of the request tables: the host's values may be longer.
constexpr int kTailleNom = 80;
constexpr int kTailleActivite = 6;
constexpr int kTailleUnite = 7;
constexpr int kTailleComplement = 50;

// Used for columns that must not be null: an invalid date is written as dateZero instead.
QVariant dateRequise(const QDateTime &date)
{
    return date.isValid() ? date : dateZero();
}

// Used for optional columns: an invalid date becomes a null QVariant rather than a placeholder.
QVariant dateOuNull(const QDateTime &date)
{
    return date.isValid() ? QVariant(date) : QVariant();
}

} // namespace

// The fixed date written when a required date is missing. Every caller that needs a placeholder
// gets this same midnight value.
QDateTime dateZero()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

CdsDdePaiement CdsDdePaiement::nouveau()
{
    CdsDdePaiement cds;
    for (int n = 2; n <= demande::NbLignesMax; ++n) {
        cds.ligne(n).CODE_STATUT = 1;
        cds.ligne(n).STATUT = demande::Creation.toString();
    }
    return cds;
}

// Turns an invoice-wide discount into a percentage. For "M" the amount is taken against the HT
// total, so a remise of 50 on 500 gives 10. A zero HT gives 0 instead of dividing. "P" is already
// a percentage, and any other type means no global discount.
double tauxRemiseGlobale(const QString &typeRemise, double remise, double montantHT)
{
    if (typeRemise == u"M"_s)
        return montantHT == 0 ? 0 : remise * 100 / montantHT;
    if (typeRemise == u"P"_s)
        return remise;
    return 0;
}

// f applies the global rate on top of the line's own discount. Example with taux 10, type P,
// remise 20, pu 50, qte 2: 0.8 × 100 × 0.9 = 72, and with mntLigne 100 that gives DF_MNT_REMISE =
// 28. Type "A" has no line discount and no format. An unknown type returns with DF_MNT_HT_REMISE
// unset and DF_MNT_REMISE untouched.
CalculLigneDF calculLigneDF(double tauxGlobal, const QString &typeRemiseLigne, double remise, double pu,
                            double qte, double mntLigne)
{
    const double f = 1 - tauxGlobal / 100;
    CalculLigneDF c;
    if (typeRemiseLigne == u"P"_s) {
        c.formatRemise = u"##0.00%;-##0.00%;-"_s;
        c.DF_MNT_HT_REMISE = (100 - remise) / 100 * pu * qte * f;
    } else if (typeRemiseLigne == u"M"_s) {
        c.formatRemise = u"##0.00€;-##0.00€;-"_s;
        c.DF_MNT_HT_REMISE = (pu * qte - remise) * f;
    } else if (typeRemiseLigne == u"A"_s) {
        c.DF_MNT_HT_REMISE = pu * qte * f;
    } else {
        return c;
    }
    c.DF_MNT_REMISE = mntLigne - *c.DF_MNT_HT_REMISE;
    return c;
}

// A zero quantity returns the whole amount rounded, which avoids a division by zero. Otherwise 100
// / 7 with 3 decimals gives 14.286.
double montantUnitaire(int decimales, double montantRemise, double qte)
{
    return arrondi(decimales, qte == 0 ? montantRemise : montantRemise / qte);
}

TMdDdePaiement::TMdDdePaiement(TMdBaseFactDev &data) : m_data(data) {}

UserInterfacePort &TMdDdePaiement::ui() const
{
    return m_data.ui();
}

// --- Look-ups -------------------------------------------------------------------------------------

std::optional<db::Row> TMdDdePaiement::QrRechFacture(const QString &numFact, const QString &cliCode)
{
    // Matches only invoices (type FA) that belong to the given client. An empty optional means the
    // number is unknown for that client.
    return m_data.db().selectOne(
        u"SELECT DF_NUM, DF_TYPE, DF_DATE, CLI_CODE FROM FACTDEV WHERE DF_NUM = :NUM "
        u"AND DF_TYPE = 'FA' AND CLI_CODE = :CLI"_s,
        {{u"NUM"_s, numFact}, {u"CLI"_s, cliCode}});
}

bool TMdDdePaiement::QrRechFactDDE(const QString &numFact)
{
    return lignesdp::factureDansUneDemande(m_data.db(), numFact);
}

bool TMdDdePaiement::QrRechFactureOuv(const QString &cliCode)
{
    return lignesdp::factureOuverteSansDemande(m_data.db(), cliCode);
}

std::optional<db::Row> TMdDdePaiement::QrRechCliSAP(const QString &cliCode)
{
    return m_data.QrCliSAP(cliCode);
}

std::vector<db::Row> TMdDdePaiement::QrSAPDdePaiementRetour(const QString &numFact)
{
    return lignesdp::historique(m_data.db(), numFact);
}

std::pair<QDateTime, QDateTime> TMdDdePaiement::RechercheDateMinDateMax(const QString &numFact)
{
    // Reads the lines and their interventions in one transaction, so both queries see the same
    // data.
    db::Transaction tr(m_data.db());
    QDateTime min, max;
    // Prepared once and re-run for each invoice line, using that line's number, type and article.
    db::Statement interventions =
        tr.prepare(u"SELECT MIN(DATE_PRESTA_DEBUT) AS DATE_MIN, MAX(DATE_PRESTA) AS DATE_MAX FROM "
                   u"INTERVENTIONS WHERE DF_NUM = :NUM AND DF_TYPE = :TYPE AND ART_CODE = :ART"_s);
    // Result is the earliest intervention start and latest intervention end over all the invoice's
    // lines. Example: lines with ranges 3–10 and 1–8 give 1–10. With no lines, or no dated
    // interventions, both values stay invalid.
    for (const db::Row &ligne :
         tr.select(u"SELECT DF_NUM, DF_TYPE, ART_CODE FROM LIGNE_DF WHERE DF_NUM = :NUM AND DF_TYPE = 'FA' "
                   u"ORDER BY DF_LIG"_s,
                   {{u"NUM"_s, numFact}})) {
        const auto agg = interventions.select({{u"NUM"_s, ligne.value(u"DF_NUM"_s)},
                                               {u"TYPE"_s, ligne.value(u"DF_TYPE"_s)},
                                               {u"ART"_s, ligne.value(u"ART_CODE"_s)}});
        if (agg.empty())
            continue;
        const QDateTime dMin = agg.front().dateTime(u"DATE_MIN"_s);
        const QDateTime dMax = agg.front().dateTime(u"DATE_MAX"_s);
        // Null aggregates are skipped, so one line without interventions cannot erase a bound
        // found on another line.
        if (dMin.isValid() && (!min.isValid() || dMin < min))
            min = dMin;
        if (dMax.isValid() && (!max.isValid() || dMax > max))
            max = dMax;
    }
    return {min, max};
}

double TMdDdePaiement::CalculMontantFact(const QString &numFact, const QString &typeDF)
{
    return m_data.db()
        .executeProcedure(u"CALCUL_MONTANT_FACT"_s, {{u"DF_NUM"_s, numFact}, {u"DF_TYPE"_s, typeDF}})
        .number(u"MONTANT"_s);
}

double TMdDdePaiement::CalculMontantHT(const QString &numFact, const QString &typeDF)
{
    return m_data.db()
        .executeProcedure(u"CALCUL_MONTANT_HT"_s, {{u"DF_NUM"_s, numFact}, {u"DF_TYPE"_s, typeDF}})
        .number(u"MONTANT_HT"_s);
}

double TMdDdePaiement::RechercheAcompteVerse(const QString &numFact)
{
    return m_data.db().executeProcedure(u"MNT_REGLE_AFF"_s, {{u"NUM_FACT"_s, numFact}}).number(u"MONTANT"_s);
}

QDateTime TMdDdePaiement::RechercheDateAcompteVerse(const QString &numFact)
{
    const db::Row r =
        m_data.db().executeProcedure(u"SAP_RECH_DATE_ACOMPTE_VERSE"_s, {{u"NUM_FACT"_s, numFact}});
    // The procedure reports whether a deposit date exists through TROUVE. Anything but "T" yields
    // an invalid date, which is later written as null.
    return r.text(u"TROUVE"_s) == u"T"_s ? r.dateTime(u"DF_DATE_ACOMPTE_VERSE"_s) : QDateTime();
}

QString TMdDdePaiement::SpModifPossible(int id)
{
    return lignesdp::modifPossible(m_data.db(), id);
}

void TMdDdePaiement::validerNumFact(CdsDdePaiement &cds, int n, const QString &valeur)
{
    // Clearing the edit empties only the invoice number. The line's other fields are kept.
    if (valeur.isEmpty()) {
        cds.ligne(n).DF_NUM.clear();
        return;
    }
    const auto facture = QrRechFacture(valeur, cds.CLI_CODE);
    // After the error dialog, SilentAbort stops the caller without a second message. Every check
    // runs before the buffer changes, so a refused number leaves the line untouched.
    if (!facture) {
        MessageDlgErreur(ui(), demande::FactureIntrouvable.toString());
        throw SilentAbort{};
    }
    bool ailleurs = false;
    // The duplicate check compares the stored invoice number, without regard to case, against
    // every other line. QrRechFactDDE then checks whether another request already holds the typed
    // value.
    for (int k = 1; k <= demande::NbLignesMax; ++k)
        if (k != n && cds.ligne(k).DF_NUM.compare(facture->text(u"DF_NUM"_s), Qt::CaseInsensitive) == 0)
            ailleurs = true;
    if (ailleurs || QrRechFactDDE(valeur)) {
        MessageDlgErreur(ui(), demande::FactureDejaPresente.toString());
        throw SilentAbort{};
    }
    cds.ligne(n).DATE_FACT = facture->dateTime(u"DF_DATE"_s);
    completerLigne(cds, n, facture->text(u"DF_NUM"_s));
}

void TMdDdePaiement::completerLigne(CdsDdePaiement &cds, int n, const QString &numFact)
{
    // The client's names are refreshed on the buffer only when the client's SAP row exists.
    // Otherwise the previous names remain.
    if (const auto cli = QrRechCliSAP(cds.CLI_CODE)) {
        cds.NOMNAISSANCE = cli->text(u"NOMNAISSANCE"_s);
        cds.NOMUSAGE = cli->text(u"NOMUSAGE"_s);
        cds.PRENOMS = cli->text(u"PRENOMS"_s);
    }
    LigneDemande &l = cds.ligne(n);
    l.DF_NUM = numFact;
    // The employment period comes from the invoice's interventions, not from the invoice date.
    std::tie(l.DATE_DEB_EMPLOI, l.DATE_FIN_EMPLOI) = RechercheDateMinDateMax(numFact);
    l.MONTANT_TTC = CalculMontantFact(numFact, u"FA"_s);
    l.ACPTE_VERSE = RechercheAcompteVerse(numFact);
    l.DATE_VERSEMENT_ACOMPTE = RechercheDateAcompteVerse(numFact);
}

// --- The list ---------------------------------------------------------------------------------------

std::vector<db::Row> TMdDdePaiement::lireListe(const FiltreDemandes &filtre, int debut, int nombre)
{
    return lignesdp::liste(m_data.db(), filtre, debut, nombre);
}

std::vector<db::Row> TMdDdePaiement::lireListe(const std::vector<CleDemande> &cles)
{
    return lignesdp::liste(m_data.db(), cles);
}

void TMdDdePaiement::resynchroniserDates()
{
    lignesdp::resynchroniserDates(m_data.db());
}

// --- Writes -----------------------------------------------------------------------------------------

int TMdDdePaiement::nouvelIdDemande()
{
    return lignesdp::nouvelId(m_data.db());
}

QString TMdDdePaiement::SpSuppDdePaiement(int id, const QString &refusUrssaf)
{
    return lignesdp::supprimerDemande(m_data.db(), id, refusUrssaf);
}

bool TMdDdePaiement::reparerIdentifiant(int id, int ordre, const QString &numFact, const QString &identifiant)
{
    return lignesdp::reparerIdentifiant(m_data.db(), id, ordre, numFact, identifiant);
}

db::Params TMdDdePaiement::ligneDemande(const CdsDdePaiement &cds, const db::Row &cliSap, int idDemande,
                                        int n) const
{
    const LigneDemande &l = cds.ligne(n);
    // Required dates fall back to dateZero and the deposit date to null. Client fields that are
    // absent become empty strings, and names are cut to kTailleNom. Every row is written as status
    // 1 (Creation), with no sending date and no URSSAF identifier yet.
    return {
        {u"ID"_s, idDemande},
        {u"ORDER_ID"_s, n},
        {u"IDTIERSFACTURATION"_s, u"Velora"_s},
        {u"IDCLIENT"_s, cliSap.has(u"ID_CLIENT_URSSAF"_s) ? cliSap.text(u"ID_CLIENT_URSSAF"_s) : QString()},
        {u"CLI_CODE"_s, cds.CLI_CODE},
        {u"DATENAISSANCECLIENT"_s,
         dateRequise(cliSap.has(u"DATENAISSANCE"_s) ? cliSap.dateTime(u"DATENAISSANCE"_s) : QDateTime())},
        {u"NUMFACTURECLIENT"_s, l.DF_NUM},
        {u"DATEFACTURE"_s, dateRequise(l.DATE_FACT)},
        {u"DATEDEBUTEMPLOI"_s, dateRequise(l.DATE_DEB_EMPLOI)},
        {u"DATEFINEMPLOI"_s, dateRequise(l.DATE_FIN_EMPLOI)},
        {u"MNTACOMPTE"_s, l.ACPTE_VERSE},
        {u"DATEVERSEMENTACOMPTE"_s, dateOuNull(l.DATE_VERSEMENT_ACOMPTE)},
        {u"MNTFACTURETTC"_s, l.MONTANT_TTC},
        {u"MNTFACTUREHT"_s, l.MONTANT_TTC},
        {u"DATE_ENVOI_DEMANDE"_s, QVariant()},
        {u"IDDEMANDEPAIEMENT"_s, QString()},
        {u"NOMNAISSANCE"_s,
         cliSap.has(u"NOMNAISSANCE"_s) ? cliSap.text(u"NOMNAISSANCE"_s).left(kTailleNom) : QString()},
        {u"PRENOMS"_s, cliSap.has(u"PRENOMS"_s) ? cliSap.text(u"PRENOMS"_s).left(kTailleNom) : QString()},
        {u"STATUTDEMANDE"_s, 1},
        {u"LIBSTATUTDEMANDE"_s, demande::Creation.toString()}};
}

std::vector<db::Params> TMdDdePaiement::detailsFacture(db::Transaction &tr, const QString &numFact,
                                                       const QString &numeroSAP, int decimalesUnitaire)
{
    // An invoice without a header row counts as having no global discount.
    const auto facture = tr.selectOne(
        u"SELECT DF_TYPE_REMISE, DF_REMISE FROM FACTDEV WHERE DF_NUM = :NUM AND DF_TYPE = 'FA'"_s,
        {{u"NUM"_s, numFact}});
    const QString typeRemise = facture ? facture->text(u"DF_TYPE_REMISE"_s) : QString();
    const double remise = facture ? facture->number(u"DF_REMISE"_s) : 0;
    // CalculMontantHT is called only for amount discounts, the one case where tauxRemiseGlobale
    // uses it.
    const double taux =
        tauxRemiseGlobale(typeRemise, remise, typeRemise == u"M"_s ? CalculMontantHT(numFact, u"FA"_s) : 0);
    std::vector<db::Params> details;
    for (const db::Row &l : tr.select(u"SELECT * FROM LIGNE_DF WHERE DF_NUM = :NUM AND DF_TYPE = 'FA' ORDER "
                                      u"BY DF_LIG"_s,
                                      {{u"NUM"_s, numFact}})) {
        const double qte = l.number(u"ART_QTE"_s);
        const CalculLigneDF c = calculLigneDF(taux, l.text(u"DF_TYPE_REMISE"_s), l.number(u"DF_REMISE"_s),
                                              l.number(u"ART_PU"_s), qte, l.number(u"DF_MNT_LIG"_s));
        // Lines with an unknown discount type come out with a zero amount. The unit price is
        // rounded to decimalesUnitaire and the totals to 2 decimals, and VAT is always written as
        // 0.
        const double montant = c.DF_MNT_HT_REMISE.value_or(0);
        details.push_back({{u"CODE_ACTIVITE"_s, l.text(u"CODE_ACTIVITE"_s).left(kTailleActivite)},
                           {u"CODE_NATURE"_s, l.value(u"CODE_NATURE"_s)},
                           {u"QUANTITE"_s, qte},
                           {u"UNITE"_s, l.text(u"UNITE"_s).left(kTailleUnite)},
                           {u"MNTUNITAIRETTC"_s, montantUnitaire(decimalesUnitaire, montant, qte)},
                           {u"MNTPRESTATIONTTC"_s, arrondi(2, montant)},
                           {u"MNTPRESTATIONHT"_s, arrondi(2, montant)},
                           {u"MNTPRESTATIONTVA"_s, 0.0},
                           {u"COMPLEMENT1"_s, l.text(u"ART_LIBCOURT"_s).left(kTailleComplement)},
                           {u"COMPLEMENT2"_s, numeroSAP.left(kTailleComplement)}});
    }
    return details;
}

int TMdDdePaiement::EnregistrerDemande(const CdsDdePaiement &cds, int idDemande, const QString &numeroSAP,
                                       bool remplacer)
{
    // Without a SAP row for the client, an empty Row lets ligneDemande fall back to its defaults.
    const db::Row cliSap = QrRechCliSAP(cds.CLI_CODE).value_or(db::Row());
    std::vector<lignesdp::LigneAEcrire> lignes;
    // Only lines holding an invoice number are written, each keeping its own position as ORDER_ID.
    // FIGEE goes along so lignesdp::enregistrer can treat frozen lines apart.
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        const LigneDemande &l = cds.ligne(n);
        if (!l.DF_NUM.isEmpty())
            lignes.push_back({n, l.DF_NUM, ligneDemande(cds, cliSap, idDemande, n), l.FIGEE});
    }
    return lignesdp::enregistrer(m_data.db(), idDemande, cds.CLI_CODE, remplacer, lignes,
                                 [&](db::Transaction &tr, const QString &numFact) {
                                     return detailsFacture(tr, numFact, numeroSAP, 3);
                                 });
}

int TMdDdePaiement::recalculerDemande(CdsDdePaiement &cds, int idDemande, const QString &numeroSAP)
{
    const db::Row cliSap = QrRechCliSAP(cds.CLI_CODE).value_or(db::Row());
    // The buffer follows the invoices first; the stored rows change only if the whole write succeeds.
    int recalculees = 0;
    std::vector<lignesdp::LigneAEcrire> occupees;
    for (int n = 1; n <= demande::NbLignesMax; ++n) {
        LigneDemande &l = cds.ligne(n);
        if (l.DF_NUM.isEmpty())
            continue;
        // Frozen lines, and lines whose status code is 10 or more, are neither refreshed nor
        // recounted. They are passed as figee with no columns so that their order stays reserved.
        if (l.FIGEE || l.CODE_STATUT >= 10) {
            occupees.push_back({n, l.DF_NUM, {}, true});
            continue;
        }
        // The buffer's period, invoice date and TTC amount follow the invoice again. Its deposit
        // fields are not refreshed here.
        std::tie(l.DATE_DEB_EMPLOI, l.DATE_FIN_EMPLOI) = RechercheDateMinDateMax(l.DF_NUM);
        const auto facture = QrRechFacture(l.DF_NUM, cds.CLI_CODE);
        l.DATE_FACT = facture ? facture->dateTime(u"DF_DATE"_s) : QDateTime();
        l.MONTANT_TTC = CalculMontantFact(l.DF_NUM, u"FA"_s);
        ++recalculees;
        occupees.push_back({n, l.DF_NUM, {}, false});
    }
    // Columns are built in a second pass, after every refreshable line of the buffer has been
    // updated.
    for (lignesdp::LigneAEcrire &o : occupees) {
        if (o.figee)
            continue;
        o.colonnes = ligneDemande(cds, cliSap, idDemande, o.ordre);
        // The deposit is read again; the buffer keeps what it showed.
        o.colonnes.insert(u"MNTACOMPTE"_s, RechercheAcompteVerse(o.numFacture));
        o.colonnes.insert(u"DATEVERSEMENTACOMPTE"_s, dateOuNull(RechercheDateAcompteVerse(o.numFacture)));
    }
    // Three decimals as in the save: with two, quantity × unit no longer gives the line's amount
    // (7 × 14,29 = 100,03 for 100,00) and URSSAF refuses the line (ERR_MNT_PREST_TTC).
    lignesdp::recalculer(m_data.db(), idDemande, occupees, [&](db::Transaction &tr, const QString &numFact) {
        return detailsFacture(tr, numFact, numeroSAP, 3);
    });
    // Counts only the lines refreshed from their invoices, not the frozen ones.
    return recalculees;
}

} // namespace velora
