/*
 * Finds a client's invoices that may still enter a payment request within a period, checks the two
 * typed bounds of that period, and backs the list window. Opening updates the interventions under
 * a waiting window, sets the current calendar year, recomputes the amounts and reads the list. A
 * later search replaces both the period and the rows. Checking one invoice sums each
 * personal-service line's intervention durations, logs every line whose quantity differs, then
 * shows the no-error message or offers the log.
 */
#include "invoices/MDdeLstFacturesSP.h"

#include "data/LignesDdePaiement.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/ExchangeLog.h"
#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"
#include "db/Database.h"

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// The end day counts whole: an invoice stamped during that day is still within the period.
const QString SqlFacturesEligibles =
    u"SELECT F.DF_NUM, F.DF_TYPE, F.DF_REF, F.DF_DATE, F.DF_MONTANT, F.DF_VALIDE, F.DF_REGLEE, "
    u"F.DF_DATE_REGLEE, F.CLI_CODE FROM FACTDEV F "
    u"WHERE F.DF_TYPE = 'FA' AND F.DF_REGLEE = 'F' AND F.DF_ANNULEE = 'F' AND F.CLI_CODE = :CLI_CODE "
    u"AND F.DF_DATE >= :DATE_DEB AND F.DF_DATE < DATEADD(1 DAY TO CAST(:DATE_FIN AS TIMESTAMP)) "
    u"AND EXISTS (SELECT 1 FROM LIGNE_DF L WHERE L.DF_NUM = F.DF_NUM AND L.DF_TYPE = F.DF_TYPE "
    u"AND L.SERV_PERS = 'T') "
    u"AND "_s +
    lignesdp::sqlSansDemande(u"F"_s) + u" ORDER BY F.DF_NUM DESC"_s;

const QString SqlLignesSP = u"SELECT DF_NUM, DF_TYPE, DF_LIG, ART_CODE, ART_QTE FROM LIGNE_DF "
                            u"WHERE DF_NUM = :DF_NUM AND DF_TYPE = :DF_TYPE AND SERV_PERS = 'T' "
                            u"ORDER BY DF_LIG"_s;

const QString SqlDureesLigne = u"SELECT INT_DUREE FROM INTERVENTIONS WHERE DF_NUM = :DF_NUM AND "
                               u"DF_TYPE = :DF_TYPE AND DF_LIG = :DF_LIG AND ART_CODE = :ART_CODE"_s;

// Midnight at the start of the day, so both bounds bind as timestamps. For a one-day period,
// DATE_DEB is that midnight, and the query's DATEADD on DATE_FIN makes the upper bound the next
// midnight.
QDateTime minuit(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

} // namespace

std::vector<FactureEligible> FacturesEligibles(db::Database &db, const QString &cliCode, const QDate &debut,
                                               const QDate &fin)
{
    std::vector<FactureEligible> lignes;
    // A code longer than the column can name no client.
    if (cliCode.size() > 7)
        return lignes;
    const db::Params params{
        {u"CLI_CODE"_s, cliCode}, {u"DATE_DEB"_s, minuit(debut)}, {u"DATE_FIN"_s, minuit(fin)}};
    // Rows keep the query's order, invoice number descending, and are copied field by field into
    // the list.
    for (const db::Row &r : db.select(SqlFacturesEligibles, params)) {
        FactureEligible f;
        f.DF_NUM = r.text(u"DF_NUM"_s);
        f.DF_TYPE = r.text(u"DF_TYPE"_s);
        f.DF_REF = r.text(u"DF_REF"_s);
        f.DF_DATE = r.dateTime(u"DF_DATE"_s);
        f.DF_MONTANT = r.number(u"DF_MONTANT"_s);
        f.DF_VALIDE = r.text(u"DF_VALIDE"_s);
        f.DF_REGLEE = r.text(u"DF_REGLEE"_s);
        f.DF_DATE_REGLEE = r.dateTime(u"DF_DATE_REGLEE"_s);
        f.CLI_CODE = r.text(u"CLI_CODE"_s);
        lignes.push_back(std::move(f));
    }
    return lignes;
}

PeriodeControlee ControlePeriode(UserInterfacePort &ui, const QString &debut, const QString &fin,
                                 const QDate &today)
{
    PeriodeControlee r;
    // The checks run in a fixed order and stop at the first failure: empty start, empty end, a
    // bound outside the engine's limits, a text that is no date, then an end before the start.
    // Each failure has already shown its message and returns only the field to focus, with no
    // period.
    if (debut.trimmed().isEmpty()) {
        MessageDlgErreur(ui, TexteDateDebutObligatoire.toString());
        r.focus = PeriodeControlee::DateDebut;
        return r;
    }
    if (fin.trimmed().isEmpty()) {
        MessageDlgErreur(ui, TexteDateFinObligatoire.toString());
        r.focus = PeriodeControlee::DateFin;
        return r;
    }
    // A date the engine cannot hold is said plainly, before the field's own refusal.
    for (const auto &[texte, champ] :
         {std::pair{debut, PeriodeControlee::DateDebut}, std::pair{fin, PeriodeControlee::DateFin}}) {
        // A text the short format cannot parse gives an invalid date and is skipped here, leaving
        // ControleDate to decide on it below.
        const QDate lue = QDate::fromString(texte.trimmed(), ShortDateFormat.toString());
        if (lue.isValid() && !DateDansLimites(lue)) {
            MessageDlgErreur(ui, TexteDateHorsLimites.toString());
            r.focus = champ;
            return r;
        }
    }
    // A text that is no date is refused the way its field refuses it on leaving.
    const auto d = ControleDate(debut, 0, today);
    if (!d) {
        ui.balloon(u"EdDateDebut"_s, TexteDateSaisieIncorrecte.toString());
        r.focus = PeriodeControlee::DateDebut;
        return r;
    }
    const auto f = ControleDate(fin, 0, today);
    if (!f) {
        ui.balloon(u"EdDateFin"_s, TexteDateSaisieIncorrecte.toString());
        r.focus = PeriodeControlee::DateFin;
        return r;
    }
    // Equal bounds are accepted as a one-day period; an end before the start sends the focus back
    // to the start field.
    if (f->date < d->date) {
        MessageDlgErreur(ui, TexteDateFinAnterieure.toString());
        r.focus = PeriodeControlee::DateDebut;
        return r;
    }
    r.periode = Periode{d->date, f->date};
    return r;
}

TMdDdeLstFacturesSP::TMdDdeLstFacturesSP(ContexteFactures contexte, QString cliCode)
    : m_contexte(std::move(contexte)), m_cliCode(std::move(cliCode))
{
}

void TMdDdeLstFacturesSP::ouvrir()
{
    {
        // The inner braces close the waiting window once the interventions are updated, before the
        // amounts are recomputed; an exception from that update leaves ouvrir.
        WaitScope attente(m_contexte.ui, TexteChargementDonnees.toString());
        m_contexte.db.executeProcedure(u"MAJ_INTERVENTIONS"_s);
    }
    const int annee = m_contexte.clock.today().year();
    m_periode = Periode{QDate(annee, 1, 1), QDate(annee, 12, 31)};
    try {
        m_contexte.db.executeProcedure(u"MAJ_MONTANT"_s);
    } catch (const std::exception &) {
        // The list then shows the amounts as stored.
    }
    rechercher(m_periode);
}

void TMdDdeLstFacturesSP::rechercher(const Periode &periode)
{
    // The period is stored before the query, so a query that throws leaves the new period with the
    // previous rows.
    m_periode = periode;
    m_lignes = FacturesEligibles(m_contexte.db, m_cliCode, periode.debut, periode.fin);
}

ResultatVerification TMdDdeLstFacturesSP::Verifier(const QString &dfNum, const QString &dfType)
{
    const ExchangeLog log = OuvrirLogErreursSP(m_contexte);
    // The log is opened before any query, so its path is returned even when the invoice has no
    // gap.
    ResultatVerification r{log.path(), 0};
    const auto lignes = m_contexte.db.select(SqlLignesSP, {{u"DF_NUM"_s, dfNum}, {u"DF_TYPE"_s, dfType}});
    for (const db::Row &ligne : lignes) {
        double somme = 0;
        const db::Params cle{{u"DF_NUM"_s, ligne.text(u"DF_NUM"_s)},
                             {u"DF_TYPE"_s, ligne.text(u"DF_TYPE"_s)},
                             {u"DF_LIG"_s, ligne.integer(u"DF_LIG"_s)},
                             {u"ART_CODE"_s, ligne.value(u"ART_CODE"_s)}};
        // One query per personal-service line; a line with no intervention keeps a sum of 0 and is
        // compared as such.
        for (const db::Row &i : m_contexte.db.select(SqlDureesLigne, cle))
            somme += i.number(u"INT_DUREE"_s);
        const double quantite = ligne.number(u"ART_QTE"_s);
        // QuantitesDifferentes decides the gap; each differing line adds one error and one log
        // line naming the invoice.
        if (QuantitesDifferentes(quantite, somme)) {
            ++r.erreurs;
            log.writeLine(u"Facture N° "_s + dfNum + u" - "_s +
                          TexteEcartQuantite(QString::number(ligne.integer(u"DF_LIG"_s)),
                                             ligne.text(u"ART_CODE"_s), quantite, somme));
        }
    }
    // The summary line closes the log before the interface is told it was written, and only then
    // comes the message or the offer to open it.
    if (r.erreurs == 0)
        log.writeLine(u"Aucune erreur détectée pour la facture N° "_s + dfNum);
    else
        log.writeLine(TexteErreursDetectees(r.erreurs, m_contexte.adresseSupport, u" ; "));
    m_contexte.ui.logWritten(log.path());
    if (r.erreurs == 0)
        MessageDlgInfo(m_contexte.ui, u"Aucune erreur détectée pour la facture N° "_s + dfNum);
    else
        ProposerLogErreurs(m_contexte.ui, log.path());
    return r;
}

} // namespace velora
