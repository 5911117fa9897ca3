#pragma once
// The central data module: the one database connection, the queries shared by several subsystems,
// and the return tables whose rows are saved as soon as they are posted.

#include "data/CachedTable.h"
#include "db/Database.h"

#include <memory>
#include <type_traits>
#include <optional>

namespace velora {

class UserInterfacePort;
class Clock;

class TMdBaseFactDev
{
public:
    // Nothing is opened yet: the connection opens on first use. `supportContact` is named in the
    // messages that ask the user to call the publisher's support.
    TMdBaseFactDev(
        db::ConnectionParams params, UserInterfacePort &ui, const Clock &clock,
        QString supportContact = QStringLiteral("le support Velora (support@velora-logiciels.fr)"));
    ~TMdBaseFactDev();

    // The connection "DBKORAL"; opened on first use (throws db::DbError).
    db::Database &db();
    bool isOpen() const { return m_db != nullptr; }
    const db::ConnectionParams &connectionParams() const { return m_params; }
    UserInterfacePort &ui() const { return m_ui; }
    const Clock &clock() const { return m_clock; }

    // Bookkeeping of one answer as a whole. While a Lot is open, the shared queries and the
    // bookkeeping below read and write through its one transaction, so a call's answers cost one
    // commit and are stored all together or not at all: valider() commits; a Lot left without it
    // (an exception on the way) rolls everything back. A write that fails inside a Lot is reported
    // as it is outside, then ends the action (SilentAbort) instead of going on with the rest. A Lot
    // opened while another is open joins it.
    class Lot
    {
    public:
        explicit Lot(TMdBaseFactDev &md);
        ~Lot();
        Lot(const Lot &) = delete;
        Lot &operator=(const Lot &) = delete;
        void valider();

    private:
        TMdBaseFactDev &m_md;
        std::unique_ptr<db::Transaction> m_tr; // null when joining an outer Lot
    };
    bool lotOuvert() const { return m_lot != nullptr; }

    // Shared queries. Each runs again at every call, so a change made meanwhile by the host
    // application is seen at once.
    std::vector<db::Row> QrEntreprise();
    std::vector<db::Row> QrParamGene();
    std::optional<db::Row> QrServPers(); // CLIENT_ID, CLIENT_SECRET
    std::optional<db::Row> QrCliSAP(const QString &cliCode);
    std::optional<db::Row> TblFactures(const QString &dfNum); // invoice (FA) by number
    std::vector<db::Row> QrRechAcomptePaye(const QString &cliCode, const QString &dfFactAss);
    bool QrRechFactAA(const QString &dfNum); // a deposit credit note exists
    std::optional<db::Row> QrRechExercice(const QDate &dateFact);
    std::optional<db::Row> QrPrefixe(); // first row
    std::vector<db::Row> QrClient();
    std::optional<db::Row> QrRechClient(const QString &cliCode);
    std::optional<db::Row> QrRechPaysNaiss(const QString &cog);

    // Return rows of the exchanges: every posted row is saved at once, in its own transaction (or with
    // the open Lot).
    void postSAPInsCliRetour(const db::Params &row);
    void postSAPDPRetour(const db::Params &row);

    // --- Bookkeeping: URSSAF's answers written into the host's records ---------------------------

    // Next credit-note number for that date ("AV"), or deposit credit-note number ("AA"); empty
    // after an error dialog when the stored numbers cannot be read.
    QString Num_Fact_AV(const QDate &Date_Fact);
    QString Num_Fact_AA(const QDate &Date_Fact);
    // Cancels the invoice of the request by credit notes, asking the user at each step. False when
    // the user declined the credit note (the invoice stays as it was); true otherwise.
    bool Maj_Facture_Annulation(const QString &idDemandePaiement);
    void MAJ_Facture_Validation(const QString &idDdePaiement);
    void MAJ_Facture_Payee(const QString &idDdePaiement, double MntVirement, const QDate &DateVirement);
    // Stores a request's state as URSSAF reports it. An identifier unknown here (its answer was
    // lost) is first attached to the one unsent row of invoice NumFactureTiers and of that amount;
    // false, after the ERR-DDE-INCONNUE message and with nothing changed, when there is no such row.
    bool MAJ_Dde_Paiement(const QString &idDdePaiement, const QString &NumFactureTiers,
                          const QString &LibStatut, const QDateTime &DateMaJ, const QDateTime &DateVirement,
                          double MntVirement, int Statut, const QString &CommRejet, const QString &CodeRejet);
    QString RechercheLibStatutDemandeDP(int Statut);
    int ID_SAP_RETOUR(const QString &CodeClient);
    int ID_SAP_DP_RETOUR(const QString &CodeClient);
    bool Maj_DP_Client(const QString &CodeClient, const QString &NumFactureTiers,
                       const QDateTime &DateEnvoiDP, const QString &StatutDemande,
                       const QString &LibStatutDemande, const QString &idDemandePaiement);
    bool Maj_ID_Client_URSSAF(const QString &CodeClient, const QString &IdClient);
    // The return row of an accepted registration and the identifier URSSAF gave the client, in one
    // transaction: a client URSSAF knows is never left unmarked here. Throws db::DbError, with
    // nothing written, when either write fails.
    void enregistrerInscriptionAcceptee(const db::Params &retour, const QString &CodeClient,
                                        const QString &IdClient);
    // Width of CLI_SAP.ID_CLIENT_URSSAF.
    static constexpr int kLargeurIdClientUrssaf = 50;

    // Runs `f` with the open Lot's transaction, or in a transaction of its own, committed after: the
    // request rows' statements (data/LignesDdePaiement) take part in the bookkeeping's Lot this way.
    template <class F>
    auto dansLot(F &&f)
    {
        if (m_lot)
            return f(*m_lot);
        db::Transaction tr(db());
        if constexpr (std::is_void_v<decltype(f(tr))>) {
            f(tr);
            tr.commit();
        } else {
            auto out = f(tr);
            tr.commit();
            return out;
        }
    }

private:
    // Through the open Lot's transaction, or in a transaction of their own.
    std::vector<db::Row> lire(const QString &sql, const db::Params &params = {});
    std::optional<db::Row> lireUn(const QString &sql, const db::Params &params = {});
    db::Row procedure(const QString &name, const db::Params &inputs);
    // dansLot for a write of one statement: a conflict undoes that statement alone, and read committed
    // sees the other workstation's change once it is committed, so one more try is safe.
    template <class F>
    auto ecrire(F &&f)
    {
        try {
            return dansLot(f);
        } catch (const db::DbError &e) {
            if (!e.conflit())
                throw;
        }
        return dansLot(f);
    }
    // After a failed write's message: inside a Lot, nothing of it may be committed.
    void echecEcriture();

    void postNow(CachedTable &table, const db::Params &row);
    // The row with any registered secret masked in its texts (see base/Secrets.h).
    static db::Params maskedRow(const db::Params &row);
    QString nextCreditNoteNumber(const QDate &date, const QString &type);
    struct CreditNote
    {
        QDate date;
        QString number;
    };
    CreditNote obtainCreditNote(const QString &type, const QDate &depositDate, bool manualDepositNumbers);
    int financialYear(const QDate &date);
    void runCreditNote(const QString &name, const QString &numFact, const CreditNote &note, int exercice);

    db::ConnectionParams m_params;
    UserInterfacePort &m_ui;
    const Clock &m_clock;
    QString m_supportContact;
    std::unique_ptr<db::Database> m_db;
    db::Transaction *m_lot = nullptr;
    CachedTable m_insCliRetour;
};

// The provider's home-service number: "SAP" followed by the company's SIREN, read again each time.
QString NumeroSAP(TMdBaseFactDev &data);

} // namespace velora
