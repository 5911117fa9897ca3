/*
 * Backs the detail window of one invoice. It loads every invoice line with its total after
 * discount, keeps a current line and a current intervention as indexes into the loaded vectors,
 * and reads the current line's interventions each time the line changes. A line found without
 * interventions receives one for a default worker, inserted and committed at once, so moving
 * between lines can write to the database. The quantity check walks all lines through that same
 * path and logs the gaps; both ways of closing run it unless a button close was already accepted,
 * and the two optional callbacks signal each change of line or intervention.
 */
#include "invoices/MDetailFactureSP.h"

#include "base/Clock.h"
#include "base/ExchangeLog.h"
#include "base/UStdCom1.h"
#include "db/Database.h"

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const QString SqlLignes = u"SELECT DF_NUM, DF_TYPE, DF_LIG, ART_CODE, ART_LIBCOURT, ART_QTE, UNITE, ART_PU, "
                          u"DF_MNT_LIG, DF_TYPE_REMISE, DF_REMISE FROM LIGNE_DF "
                          u"WHERE DF_NUM = :DF_NUM AND DF_TYPE = :DF_TYPE ORDER BY DF_LIG"_s;

// The LEFT JOIN keeps an intervention whose worker is missing from INTERVENANT, with empty name
// fields.
const QString SqlInterventions =
    u"SELECT I.INT_CODE, I.CLI_CODE, I.DATE_PRESTA_DEBUT, I.DATE_PRESTA, I.UNIT_J_H, I.INT_DUREE, "
    u"N.INT_NOM, N.INT_PRENOM FROM INTERVENTIONS I LEFT JOIN INTERVENANT N ON N.INT_CODE = I.INT_CODE "
    u"WHERE I.DF_NUM = :DF_NUM AND I.DF_TYPE = :DF_TYPE AND I.DF_LIG = :DF_LIG AND I.ART_CODE = :ART_CODE "
    u"ORDER BY I.DATE_PRESTA, I.INT_CODE"_s;

const QString SqlIntervenantExiste = u"SELECT INT_CODE FROM INTERVENANT WHERE INT_CODE = :INT_CODE"_s;
// The worker already declared on the invoice's other lines, then the invoice's own worker.
const QString SqlIntervenantFacture =
    u"SELECT FIRST 1 I.INT_CODE FROM INTERVENTIONS I JOIN INTERVENANT N ON N.INT_CODE = I.INT_CODE "
    u"WHERE I.DF_NUM = :DF_NUM AND I.DF_TYPE = :DF_TYPE ORDER BY I.DF_LIG, I.DATE_PRESTA, I.INT_CODE"_s;
// The join drops a header worker who no longer exists, so the caller falls through to its next
// choice.
const QString SqlIntervenantEntete = u"SELECT F.INT_CODE FROM FACTDEV F JOIN INTERVENANT N ON N.INT_CODE = "
                                     u"F.INT_CODE WHERE F.DF_NUM = :DF_NUM AND F.DF_TYPE = :DF_TYPE"_s;
const QString SqlPremierIntervenant = u"SELECT FIRST 1 INT_CODE FROM INTERVENANT ORDER BY INT_CODE"_s;

const QString SqlArticle = u"SELECT UNIT_J_H FROM ARTICLES WHERE ART_CODE = :ART_CODE"_s;

const QString SqlInsertIntervention =
    u"INSERT INTO INTERVENTIONS (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, CLI_CODE, DATE_PRESTA, "
    u"UNIT_J_H, INT_DUREE, DATE_PRESTA_DEBUT, SP_FACTURATION_MENS) VALUES (:DF_NUM, :DF_TYPE, :ART_CODE, "
    u":DF_LIG, :INT_CODE, :CLI_CODE, :DATE_PRESTA, :UNIT_J_H, :INT_DUREE, NULL, NULL)"_s;

} // namespace

QString TexteTypeRemise(const QString &code)
{
    if (code == u"A")
        return u"Aucune"_s;
    if (code == u"M")
        return u"En €uros"_s;
    if (code == u"P")
        return u"En %"_s;
    return {};
}

// The inverse of TexteTypeRemise: a label matching none of the three, an empty one included, keeps
// the current code.
QString CodeTypeRemise(const QString &texte, const QString &actuel)
{
    for (const QString &code : {u"A"_s, u"M"_s, u"P"_s})
        if (texte == TexteTypeRemise(code))
            return code;
    return actuel;
}

// Returns the line's net amount, since escompte is totalBrut minus the net and is then taken back
// from totalBrut. For 2 × 10 with P and 10: net = 2 × 10 × 90 / 100 = 18, escompte = 20 −
// arrondi(3, 18), result arrondi(2, 18). With M and 3, the net is 2 × 10 − 3 = 17. Any other code,
// A included, gives escompte 0 and returns totalBrut through arrondi.
double TotalRemise(const QString &typeRemise, double quantite, double prixUnitaire, double remise,
                   double totalBrut)
{
    // Products in extended precision, intermediate results kept as doubles.
    double escompte = 0;
    if (typeRemise == u"P") {
        const long double net =
            static_cast<long double>(quantite) * prixUnitaire * (100.0L - remise) / 100.0L;
        escompte = totalBrut - arrondi(3, static_cast<double>(net));
    } else if (typeRemise == u"M") {
        const double net = static_cast<double>(static_cast<long double>(quantite) * prixUnitaire - remise);
        escompte = totalBrut - net;
    }
    return arrondi(2, totalBrut - escompte);
}

TMdDetailFactureSP::TMdDetailFactureSP(ContexteFactures contexte, FactureAfficher facture)
    : m_contexte(std::move(contexte)), m_facture(std::move(facture))
{
}

void TMdDetailFactureSP::ouvrir()
{
    // Clearing the button flag lets a later window close run the check again.
    m_btnFermeture = false;
    m_lignes.clear();
    const auto rows = m_contexte.db.select(
        SqlLignes, {{u"DF_NUM"_s, m_facture.numFact}, {u"DF_TYPE"_s, m_facture.typeFact}});
    for (const db::Row &r : rows) {
        LigneFactureSP l;
        l.DF_NUM = r.text(u"DF_NUM"_s);
        l.DF_TYPE = r.text(u"DF_TYPE"_s);
        l.DF_LIG = r.integer(u"DF_LIG"_s);
        l.ART_CODE = r.text(u"ART_CODE"_s);
        l.ART_LIBCOURT = r.text(u"ART_LIBCOURT"_s);
        l.ART_QTE = r.number(u"ART_QTE"_s);
        l.UNITE = r.text(u"UNITE"_s);
        l.ART_PU = r.number(u"ART_PU"_s);
        l.DF_MNT_LIG = r.number(u"DF_MNT_LIG"_s);
        l.DF_TYPE_REMISE = r.text(u"DF_TYPE_REMISE"_s);
        l.DF_REMISE = r.number(u"DF_REMISE"_s);
        // The total after discount is computed here from the stored gross amount, not read from
        // the database.
        l.DF_MNT_LIG_TTC = TotalRemise(l.DF_TYPE_REMISE, l.ART_QTE, l.ART_PU, l.DF_REMISE, l.DF_MNT_LIG);
        m_lignes.push_back(std::move(l));
    }
    m_ligne = m_lignes.empty() ? -1 : 0;
    changementLigne();
}

void TMdDetailFactureSP::allerLigne(int index)
{
    if (index < 0 || index >= int(m_lignes.size()))
        return;
    m_ligne = index;
    changementLigne();
}

void TMdDetailFactureSP::allerIntervention(int index)
{
    if (index < 0 || index >= int(m_interventions.size()))
        return;
    m_intervention = index;
    if (interventionsDeplacees)
        interventionsDeplacees();
}

std::vector<InterventionSP> TMdDetailFactureSP::lireInterventions(const LigneFactureSP &ligne) const
{
    std::vector<InterventionSP> result;
    const db::Params cle{{u"DF_NUM"_s, ligne.DF_NUM},
                         {u"DF_TYPE"_s, ligne.DF_TYPE},
                         {u"DF_LIG"_s, ligne.DF_LIG},
                         {u"ART_CODE"_s, ligne.ART_CODE}};
    for (const db::Row &r : m_contexte.db.select(SqlInterventions, cle)) {
        InterventionSP i;
        i.INT_CODE = r.text(u"INT_CODE"_s);
        i.NOM = r.text(u"INT_NOM"_s);
        i.PRENOM = r.text(u"INT_PRENOM"_s);
        i.CLI_CODE = r.text(u"CLI_CODE"_s);
        i.DATE_PRESTA_DEBUT = r.dateTime(u"DATE_PRESTA_DEBUT"_s);
        i.DATE_PRESTA = r.dateTime(u"DATE_PRESTA"_s);
        i.UNIT_J_H = r.integer(u"UNIT_J_H"_s);
        i.INT_DUREE = r.number(u"INT_DUREE"_s);
        result.push_back(std::move(i));
    }
    return result;
}

// Tries in order: the configured default worker if it exists, then the first worker of the
// invoice's existing interventions by line, date and code, then the worker on the invoice header,
// then the lowest worker code. The result is empty only when none of these returns a row.
QString TMdDetailFactureSP::intervenantParDefaut()
{
    db::Database &db = m_contexte.db;
    if (db.selectOne(SqlIntervenantExiste, {{u"INT_CODE"_s, IntervenantParDefaut.toString()}}))
        return IntervenantParDefaut.toString();
    const db::Params facture{{u"DF_NUM"_s, m_facture.numFact}, {u"DF_TYPE"_s, m_facture.typeFact}};
    for (const QString &sql : {SqlIntervenantFacture, SqlIntervenantEntete})
        if (const auto r = db.selectOne(sql, facture))
            return r->text(u"INT_CODE"_s);
    if (const auto r = db.selectOne(SqlPremierIntervenant))
        return r->text(u"INT_CODE"_s);
    return {};
}

void TMdDetailFactureSP::insererIntervention(const LigneFactureSP &ligne, const QString &intCode)
{
    // The article's unit is read outside the transaction, and an unknown article gives 0. The
    // duration is set to the line's quantity, so the new intervention leaves no gap for the check.
    const auto article = m_contexte.db.selectOne(SqlArticle, {{u"ART_CODE"_s, ligne.ART_CODE}});
    db::Transaction tr(m_contexte.db);
    tr.execute(SqlInsertIntervention, {{u"DF_NUM"_s, ligne.DF_NUM},
                                       {u"DF_TYPE"_s, ligne.DF_TYPE},
                                       {u"ART_CODE"_s, ligne.ART_CODE},
                                       {u"DF_LIG"_s, ligne.DF_LIG},
                                       {u"INT_CODE"_s, intCode},
                                       {u"CLI_CODE"_s, m_facture.cliCode},
                                       {u"DATE_PRESTA"_s, m_facture.dateFact},
                                       {u"UNIT_J_H"_s, article ? article->integer(u"UNIT_J_H"_s) : 0},
                                       {u"INT_DUREE"_s, ligne.ART_QTE}});
    tr.commit();
}

void TMdDetailFactureSP::changementLigne()
{
    // Cleared first, so a line with nothing to show never keeps the previous line's interventions
    // or selection.
    m_interventions.clear();
    m_intervention = -1;
    if (m_ligne >= 0) {
        const LigneFactureSP &ligne = m_lignes[m_ligne];
        m_interventions = lireInterventions(ligne);
        if (!m_interventions.empty()) {
            m_intervention = 0;
        } else if (const QString intCode = intervenantParDefaut(); !intCode.isEmpty()) {
            insererIntervention(ligne, intCode);
            m_interventions = lireInterventions(ligne);
            // The loop has no break: if several interventions carry the chosen worker, the last
            // one becomes current.
            for (int i = 0; i < int(m_interventions.size()); ++i)
                if (m_interventions[i].INT_CODE == intCode)
                    m_intervention = i;
        } else if (!m_sansIntervenantSignale) {
            // The missing-worker message is shown at most once per object; ouvrir does not clear
            // the flag.
            m_sansIntervenantSignale = true;
            MessageDlgErreur(m_contexte.ui,
                             u"Aucun intervenant n'est enregistré : les lignes de la facture N° "_s +
                                 m_facture.numFact +
                                 u" sans intervention n'en ont pas reçu. Créez un intervenant dans "
                                 u"l'application de gestion, puis rouvrez le détail de la facture."_s);
        }
    }
    if (lignesDeplacees)
        lignesDeplacees();
    if (interventionsDeplacees)
        interventionsDeplacees();
}

// Moving through every line with changementLigne means the check itself may insert interventions
// for lines that had none, and the gap test then sees those inserted durations.
bool TMdDetailFactureSP::ControleOK()
{
    const ExchangeLog log = OuvrirLogErreursSP(m_contexte);
    const int ligneMemo = m_ligne;
    const int interventionMemo = m_intervention;
    // Restores the line and intervention that were current before the check. allerIntervention
    // ignores -1, so when there was no previous intervention, the one chosen by changementLigne
    // stays.
    const auto revenir = [&] {
        m_ligne = ligneMemo;
        changementLigne();
        allerIntervention(interventionMemo);
    };
    int erreurs = 0;
    try {
        for (int i = 0; i < int(m_lignes.size()); ++i) {
            m_ligne = i;
            changementLigne();
            const LigneFactureSP &ligne = m_lignes[i];
            double somme = 0;
            for (const InterventionSP &intervention : m_interventions)
                somme += intervention.INT_DUREE;
            if (QuantitesDifferentes(ligne.ART_QTE, somme)) {
                ++erreurs;
                log.writeLine(
                    TexteEcartQuantite(QString::number(ligne.DF_LIG), ligne.ART_CODE, ligne.ART_QTE, somme));
            }
        }
    } catch (...) {
        try {
            revenir();
        } catch (...) {
            // The first failure is the one the user must see.
        }
        throw;
    }
    // The user is back on the starting line before the log is finished and any dialog appears.
    revenir();
    log.writeLine(erreurs == 0 ? u"Aucune erreur détectée"_s
                               : TexteErreursDetectees(erreurs, m_contexte.adresseSupport, u"  "));
    m_contexte.ui.logWritten(log.path());
    if (erreurs > 0)
        ProposerLogErreurs(m_contexte.ui, log.path());
    return erreurs == 0;
}

bool TMdDetailFactureSP::fermerParBouton()
{
    // Set before the check, so fermerParCase called meanwhile returns true at once. Afterwards it
    // stays true only if closing was chosen, and it is cleared on refusal or exception.
    m_btnFermeture = true;
    bool fermer = false;
    try {
        fermer = ControleOK() || MessageDlgInfoAsk(m_contexte.ui, TexteFermerAvecErreurs.toString());
    } catch (...) {
        m_btnFermeture = false;
        throw;
    }
    m_btnFermeture = fermer;
    return fermer;
}

bool TMdDetailFactureSP::fermerParCase()
{
    // Once a button close was accepted, the close that follows skips a second check.
    if (m_btnFermeture)
        return true;
    return ControleOK() || MessageDlgInfoAsk(m_contexte.ui, TexteFermerSansCorriger.toString());
}

} // namespace velora
