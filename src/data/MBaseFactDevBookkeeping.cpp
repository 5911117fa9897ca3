// Bookkeeping of the central data module: what URSSAF reports is written into the host's records
// through its stored procedures, each committed on its own, or all together within a Lot.
#include "data/MBaseFactDev.h"

#include "base/Clock.h"
#include "base/UStdCom1.h"
#include "base/UserInterfacePort.h"
#include "data/LignesDdePaiement.h"

namespace velora {

namespace {

using db::Params;

// Credit-note types, compared by value to choose the prefix column, the messages and the numbering
// rule.
const QString kAV = QStringLiteral("AV");
const QString kAA = QStringLiteral("AA");

// An invalid date gives empty text in the messages.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

} // namespace

QString TMdBaseFactDev::Num_Fact_AV(const QDate &Date_Fact)
{
    return nextCreditNoteNumber(Date_Fact, kAV);
}

QString TMdBaseFactDev::Num_Fact_AA(const QDate &Date_Fact)
{
    return nextCreditNoteNumber(Date_Fact, kAA);
}

// The next number is built from the stored prefix pattern. The placeholders AAAA and MM become the
// date's year and month. The existing numbers of that type that start with the result are scanned
// for their largest counter after the last dash, and that counter plus one is appended with width
// length - dash + 5. With no PREFIXE row the prefix is empty, and every number of that type is
// scanned.
QString TMdBaseFactDev::nextCreditNoteNumber(const QDate &date, const QString &type)
{
    const auto prefixRow = QrPrefixe();
    const QString stored = prefixRow ? prefixRow->text(type == kAV ? QStringLiteral("PREF_FACT_AV")
                                                                   : QStringLiteral("PREF_FACT_AA"))
                                     : QString();
    const qsizetype length = stored.size();

    // Both placeholders are located in the stored text; same-length replacements keep them valid.
    QString prefix = stored;
    const qsizetype year = stored.indexOf(QStringLiteral("AAAA"));
    const qsizetype month = stored.indexOf(QStringLiteral("MM"));
    if (year >= 0)
        prefix.replace(year, 4, QString::number(date.year()).rightJustified(4, u'0'));
    if (month >= 0)
        prefix.replace(month, 2, QString::number(date.month()).rightJustified(2, u'0'));

    // Example: a stored prefix "AV-" (length 3) has its last dash at index 2, so dash is 3 and
    // width is 3 - 3 + 5 = 5; a prefix with no dash gives dash 0 and width length + 5.
    const qsizetype dash = prefix.lastIndexOf(u'-') + 1; // position from 1, 0 when there is none
    const int width = int(length - dash + 5);

    // STARTING WITH rather than LIKE: a "_" or "%" in a prefix is text, not a wildcard.
    const auto rows = lire(QStringLiteral("SELECT DF_NUM FROM FACTDEV WHERE DF_TYPE = :DF_TYPE AND "
                                          "DF_NUM STARTING WITH :PREFIXE ORDER BY DF_NUM"),
                           {{QStringLiteral("DF_TYPE"), type}, {QStringLiteral("PREFIXE"), prefix}});
    qint64 maximum = 0;
    for (const db::Row &r : rows) {
        const QString num = r.text(QStringLiteral("DF_NUM"));
        bool ok = false;
        // The counter is the text after the last dash, or the whole number when there is no dash;
        // for "AV-00012" it is 12. One unreadable counter stops the scan.
        const qint64 counter = num.mid(num.lastIndexOf(u'-') + 1).toLongLong(&ok);
        if (!ok) {
            MessageDlgErreur(
                m_ui, type == kAV
                          ? QStringLiteral("Calcul impossible du numéro de bon de l'avoir, vous allez "
                                           "être redirigé vers la saisie manuelle du numéro de l'avoir")
                          : QStringLiteral("Calcul impossible du numéro de l'avoir d'acompte, vous "
                                           "allez être redirigé vers la saisie manuelle du numéro de "
                                           "l'avoir d'acompte."));
            // The empty result makes obtainCreditNote ask the user to type the number instead.
            return {};
        }
        // With no matching number the maximum stays 0, so the first number gets counter 1.
        maximum = std::max(maximum, counter);
    }
    return prefix + StrFill(QString::number(maximum + 1), width);
}

// Asks for the date with today proposed, then gets the number: typed by the user for deposit
// credit notes under manual numbering, otherwise computed, with a typed number as fallback.
TMdBaseFactDev::CreditNote TMdBaseFactDev::obtainCreditNote(const QString &type, const QDate &depositDate,
                                                            bool manualDepositNumbers)
{
    const std::optional<QDate> chosen = m_ui.selectDateFact(m_clock.today(), type);
    // The date check runs only when a valid deposit date is given; full credit notes pass an empty
    // date and are never refused here. A cancelled date choice falls back to today.
    if (chosen && depositDate.isValid() && *chosen < depositDate) {
        MessageDlgErreur(m_ui,
                         QStringLiteral("La date de l'avoir ne peut être antérieure à la date de la facture, "
                                        "création de l'avoir impossible"));
        // SilentAbort ends the whole operation after the message; inside a Lot, the credit notes
        // already run are rolled back with it.
        throw SilentAbort();
    }
    CreditNote note;
    note.date = chosen ? *chosen : m_clock.today();
    if (type == kAA && manualDepositNumbers) {
        note.number = m_ui.saisieNumFact(type);
    } else {
        note.number = nextCreditNoteNumber(note.date, type);
        if (note.number.isEmpty())
            note.number = m_ui.saisieNumFact(type);
    }
    // A credit note without a number would be a document nobody can find again: the user who
    // cancels the number entry cancels the operation.
    if (note.number.trimmed().isEmpty())
        throw SilentAbort();
    return note;
}

// The credit note's year is the EXERCICES row that encloses its date; that row's ID is passed to
// the procedure as EXERCICE.
int TMdBaseFactDev::financialYear(const QDate &date)
{
    const auto year = QrRechExercice(date);
    if (!year) {
        MessageDlgErreur(
            m_ui, QStringLiteral("Il n'existe pas d'exercice pour à la date de la création de l'avoir, "
                                 "votre avoir d'annulation ne peut pas être créé."));
        throw SilentAbort();
    }
    return year->integer(QStringLiteral("ID"));
}

void TMdBaseFactDev::runCreditNote(const QString &name, const QString &numFact, const CreditNote &note,
                                   int exercice)
{
    // All four credit-note procedures take the same inputs, and procedure retries once on a
    // conflict.
    procedure(name, {{QStringLiteral("NUM_FACT"), numFact},
                     {QStringLiteral("NUM_AVOIR"), note.number},
                     {QStringLiteral("EXERCICE"), exercice},
                     {QStringLiteral("DATE_FACT"), note.date}});
}

// Returns true with nothing done when no request row carries the identifier, when the invoice is
// missing or already cancelled, or when its DF_REGLEE is neither T nor F. Returns false only when
// the user declines the first confirmation. Later dialogs can still end the call with SilentAbort.
bool TMdBaseFactDev::Maj_Facture_Annulation(const QString &idDemandePaiement)
{
    const auto prefix = QrPrefixe();
    // The value "Manuelle" in PREF_FACT_AA means deposit credit-note numbers are typed by the user
    // rather than computed.
    const bool manualDepositNumbers = prefix && prefix->text(QStringLiteral("PREF_FACT_AA")) == u"Manuelle";

    const auto requests =
        dansLot([&](db::Transaction &tr) { return lignesdp::parIdentifiant(tr, idDemandePaiement); });
    if (requests.empty())
        return true;
    // Only the first request row is used to find the invoice.
    const auto invoice = TblFactures(requests.front().text(QStringLiteral("NUMFACTURECLIENT")));
    if (!invoice || invoice->text(QStringLiteral("DF_ANNULEE")) != u"F")
        return true;
    const QString dfNum = invoice->text(QStringLiteral("DF_NUM"));
    const QString reglee = invoice->text(QStringLiteral("DF_REGLEE"));

    // A fully paid invoice gets a single total credit note through AVOIR_FACT; its deposits are
    // not looked at.
    if (reglee == u"T") {
        if (!MessageDlgInfoAsk(
                m_ui, QStringLiteral("La Facture N°") + dfNum + QStringLiteral(" a été réglée en totalité"),
                QStringLiteral("Confirmez-vous la création d'un avoir total pour cette facture ?"),
                QStringLiteral("Oui"), QStringLiteral("Non")))
            return false;
        const CreditNote note = obtainCreditNote(kAV, {}, manualDepositNumbers);
        // The year is looked up here as on the other paths, so every credit note belongs to one.
        runCreditNote(QStringLiteral("AVOIR_FACT"), dfNum, note, financialYear(note.date));
        return true;
    }
    if (reglee != u"F")
        return true;

    if (!MessageDlgInfoAsk(
            m_ui, QStringLiteral("La Facture N°") + dfNum + QStringLiteral(" n'a pas été réglée"),
            QStringLiteral("Confirmez-vous la création d'un avoir pour annuler cette facture ?"),
            QStringLiteral("Oui"), QStringLiteral("Non")))
        return false;

    // Deposits come in date order, then number order. A paid one (DF_REGLEE not F) gets
    // AVOIR_FACT_AC unless a deposit credit note already exists for it. An unpaid, uncancelled one
    // gets AVOIR_FACT_AA. An unpaid, cancelled one is left alone.
    for (const db::Row &deposit : QrRechAcomptePaye(invoice->text(QStringLiteral("CLI_CODE")), dfNum)) {
        const QString depositNum = deposit.text(QStringLiteral("DF_NUM"));
        const QDate depositDate = deposit.date(QStringLiteral("DF_DATE_ACT"));
        if (deposit.text(QStringLiteral("DF_REGLEE")) != u"F") {
            if (QrRechFactAA(depositNum))
                continue;
            MessageDlgInfo(
                m_ui,
                QStringLiteral("Un acompte N° ") + depositNum + QStringLiteral(" en date du ") +
                    dateText(depositDate) +
                    QStringLiteral(" réglé existe sur cette facture, un avoir d'acompte va être créé "));
            // The deposit's date is the lower bound for the credit note's date.
            const CreditNote note = obtainCreditNote(kAA, depositDate, manualDepositNumbers);
            runCreditNote(QStringLiteral("AVOIR_FACT_AC"), depositNum, note, financialYear(note.date));
        } else if (deposit.text(QStringLiteral("DF_ANNULEE")) == u"F") {
            MessageDlgInfo(
                m_ui, QStringLiteral("Un acompte N°") + depositNum + QStringLiteral(" en date du ") +
                          dateText(depositDate) +
                          QStringLiteral(" rattaché à cette facture n'a pas été réglé, un avoir d'acompte "
                                         "va être créé pour cet acompte"));
            const CreditNote note = obtainCreditNote(kAA, depositDate, manualDepositNumbers);
            runCreditNote(QStringLiteral("AVOIR_FACT_AA"), depositNum, note, financialYear(note.date));
        }
    }

    // The invoice itself is cancelled last, after every deposit has its credit note.
    const CreditNote note = obtainCreditNote(kAV, {}, manualDepositNumbers);
    runCreditNote(QStringLiteral("ANNUL_FACT"), dfNum, note, financialYear(note.date));
    return true;
}

void TMdBaseFactDev::MAJ_Facture_Validation(const QString &idDdePaiement)
{
    // A failure is shown to the user; outside a Lot it is then swallowed, and inside one
    // echecEcriture ends the action.
    try {
        procedure(QStringLiteral("SAP_MAJ_FACTURE_VALIDATION"),
                  {{QStringLiteral("IDDEMANDEPAIEMENT"), idDdePaiement}});
    } catch (const db::DbError &) {
        MessageDlgErreur(
            m_ui, QStringLiteral("Une erreur s'est produite lors de la mise à jour de la facture associée "
                                 "à la demande de paiement (identifiant : ") +
                      idDdePaiement + u')');
        echecEcriture();
    }
}

void TMdBaseFactDev::MAJ_Facture_Payee(const QString &idDdePaiement, double MntVirement,
                                       const QDate &DateVirement)
{
    try {
        // The transfer date and amount go in with the identifier; a failure is handled as in
        // MAJ_Facture_Validation.
        procedure(QStringLiteral("SAP_MAJ_FACTURE_PAYEE"),
                  {{QStringLiteral("IDDEMANDEPAIEMENT"), idDdePaiement},
                   {QStringLiteral("DATEVIREMENT"), DateVirement},
                   {QStringLiteral("MNTVIREMENT"), MntVirement}});
    } catch (const db::DbError &) {
        MessageDlgErreur(
            m_ui, QStringLiteral("Une erreur s'est produite lors de la mise à jour de la facture associée "
                                 "à la demande de paiement (identifiant : ") +
                      idDdePaiement + u')');
        echecEcriture();
    }
}

// Checks whether a request row holds the identifier, attaches it to a row when none does, then
// writes URSSAF's state. Returns true even when the state write fails outside a Lot, since that
// failure is only reported.
bool TMdBaseFactDev::MAJ_Dde_Paiement(const QString &idDdePaiement, const QString &NumFactureTiers,
                                      const QString &LibStatut, const QDateTime &DateMaJ,
                                      const QDateTime &DateVirement, double MntVirement, int Statut,
                                      const QString &CommRejet, const QString &CodeRejet)
{
    const bool connue =
        !dansLot([&](db::Transaction &tr) { return lignesdp::parIdentifiant(tr, idDdePaiement); }).empty();
    if (!connue) {
        // A request accepted while its answer was lost: attach the identifier to the one row of the
        // invoice URSSAF names marked as being sent, with the same total. The total alone would match
        // any client's invoice of the same amount.
        const QString num = NumFactureTiers.trimmed();
        // An empty invoice number skips the search and leads straight to the unknown-request
        // message.
        const auto ligne =
            num.isEmpty() ? std::nullopt : dansLot([&](db::Transaction &tr) {
                return lignesdp::marqueePourFacture(tr, num, MntVirement);
            });
        if (!ligne) {
            MessageDlgErreur(m_ui, QStringLiteral("ERR-DDE-INCONNUE - Cette demande de paiement ") +
                                       idDdePaiement +
                                       QStringLiteral(" est inconnue du système, veuillez contacter ") +
                                       m_supportContact + u'.');
            return false;
        }
        // A DbError from attaching the identifier is not caught here and reaches the caller;
        // ecrire has already retried a conflict once.
        ecrire([&](db::Transaction &tr) { lignesdp::donnerIdentifiant(tr, *ligne, idDdePaiement); });
    }
    try {
        lignesdp::EtatUrssaf etat;
        etat.idDemandePaiement = idDdePaiement;
        etat.statut = Statut;
        etat.libelle = LibStatut;
        etat.codeRejet = CodeRejet;
        etat.commentaireRejet = CommRejet;
        etat.mntVirement = MntVirement;
        etat.dateVirement = DateVirement;
        etat.dateMiseAJour = DateMaJ;
        // ecrire retries once on a conflict before the failure reaches the handler below.
        ecrire([&](db::Transaction &tr) { lignesdp::ecrireEtat(tr, etat); });
    } catch (const db::DbError &) {
        MessageDlgErreur(m_ui,
                         QStringLiteral("Une erreur s'est produite lors de la mise à jour de la demande de "
                                        "paiement, identifiant : ") +
                             idDdePaiement);
        echecEcriture();
    }
    return true;
}

QString TMdBaseFactDev::RechercheLibStatutDemandeDP(int Statut)
{
    const db::Row out =
        procedure(QStringLiteral("SAP_RECH_LIB_STATUT_DP"), {{QStringLiteral("STATUT_DEMANDE"), Statut}});
    // Gives empty text when the procedure's output has no LIBELLE_STATUT column.
    return out.has(QStringLiteral("LIBELLE_STATUT")) ? out.text(QStringLiteral("LIBELLE_STATUT")) : QString();
}

int TMdBaseFactDev::ID_SAP_RETOUR(const QString &CodeClient)
{
    // The new return-row identifier is the ID output of the procedure for that client.
    return procedure(QStringLiteral("ID_SAP_INSCLI_RETOUR"), {{QStringLiteral("CLI_CODE"), CodeClient}})
        .integer(QStringLiteral("ID"));
}

int TMdBaseFactDev::ID_SAP_DP_RETOUR(const QString &CodeClient)
{
    // Because it goes through dansLot, the identifier is drawn inside an open Lot or in a
    // transaction committed at once.
    return dansLot([&](db::Transaction &tr) { return lignesdp::nouvelIdRetour(tr, CodeClient); });
}

bool TMdBaseFactDev::Maj_DP_Client(const QString &CodeClient, const QString &NumFactureTiers,
                                   const QDateTime &DateEnvoiDP, const QString &StatutDemande,
                                   const QString &LibStatutDemande, const QString &idDemandePaiement)
{
    try {
        // Unlike the invoice updates, a failure here does not call echecEcriture: it returns false
        // with the database's message, inside a Lot as well.
        ecrire([&](db::Transaction &tr) {
            lignesdp::ecrireReponseEnvoi(tr, CodeClient, NumFactureTiers, DateEnvoiDP, StatutDemande,
                                         LibStatutDemande, idDemandePaiement);
        });
        return true;
    } catch (const db::DbError &e) {
        MessageDlgErreur(m_ui,
                         QStringLiteral("Une erreur s'est produite lors de la mise à jour de la demande de "
                                        "paiement : ") +
                             e.message());
        return false;
    }
}

bool TMdBaseFactDev::Maj_ID_Client_URSSAF(const QString &CodeClient, const QString &IdClient)
{
    try {
        // Goes through procedure, so a conflict is retried once before the message is shown and
        // false is returned.
        procedure(QStringLiteral("MAJ_CLI_SAP_IDENTIFIANT"),
                  {{QStringLiteral("CLI_CODE"), CodeClient}, {QStringLiteral("ID_CLIENT_URSSAF"), IdClient}});
        return true;
    } catch (const db::DbError &e) {
        MessageDlgErreur(
            m_ui, QStringLiteral("Une erreur s'est produite lors de la mise à jour de l'identifiant de "
                                 "votre client : ") +
                      e.message());
        return false;
    }
}

void TMdBaseFactDev::enregistrerInscriptionAcceptee(const db::Params &retour, const QString &CodeClient,
                                                    const QString &IdClient)
{
    // A separate CachedTable on the same table and key columns holds only this row, masked as in
    // postNow.
    CachedTable row(m_insCliRetour.table(), m_insCliRetour.keyColumns());
    row.insert(maskedRow(retour));
    // This transaction is opened on the connection even when a Lot is open, and it commits both
    // writes together; an exception before the commit leaves both uncommitted.
    db::Transaction tr(db());
    row.applyIn(tr);
    tr.executeProcedure(
        QStringLiteral("MAJ_CLI_SAP_IDENTIFIANT"),
        {{QStringLiteral("CLI_CODE"), CodeClient}, {QStringLiteral("ID_CLIENT_URSSAF"), IdClient}});
    tr.commit();
}

QString NumeroSAP(TMdBaseFactDev &data)
{
    const auto company = data.QrEntreprise();
    // With no ENTREPRISE row the number is "SAP" alone; with several rows, the first row's SIREN
    // is used.
    return QStringLiteral("SAP") +
           (company.empty() ? QString() : company.front().text(QStringLiteral("ENT_SIREN")));
}

} // namespace velora
