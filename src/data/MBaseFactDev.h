#pragma once
// The central data module: the one database connection, the queries shared by several subsystems,
// and the return tables whose rows are saved as soon as they are posted.

#include "data/CachedTable.h"
#include "db/Database.h"

#include <memory>
#include <optional>

namespace velora {

class UserInterfacePort;
class Clock;

class TMdBaseFactDev
{
public:
    // Nothing is opened yet: the connection opens on first use.
    TMdBaseFactDev(db::ConnectionParams params, UserInterfacePort &ui, const Clock &clock);
    ~TMdBaseFactDev();

    // The connection "DBKORAL"; opened on first use (throws db::DbError).
    db::Database &db();
    bool isOpen() const { return m_db != nullptr; }
    const db::ConnectionParams &connectionParams() const { return m_params; }
    UserInterfacePort &ui() const { return m_ui; }
    const Clock &clock() const { return m_clock; }

    // Shared queries. Each runs again at every call, so a change made meanwhile by the host
    // application is seen at once.
    std::vector<db::Row> QrEntreprise();
    std::vector<db::Row> QrParamGene();
    std::optional<db::Row> QrServPers(); // CLIENT_ID, CLIENT_SECRET
    std::optional<db::Row> QrCliSAP(const QString &cliCode);
    std::vector<db::Row> TblDdePaiement(int id);
    std::vector<db::Row> TblDdePaiementDetail(int id, int orderId);
    std::optional<db::Row> TblFactures(const QString &dfNum); // invoice (FA) by number
    std::vector<db::Row> QrDdePaiement(const QString &idDemandePaiement);
    std::vector<db::Row> QrSAPDdePaiement();    // requests accepted by URSSAF
    int QrRechDdePaiement2(double mntVirement); // unsent rows of that total
    std::vector<db::Row> QrRechDdePaiement3(double mntVirement);
    std::vector<db::Row> QrRechAcomptePaye(const QString &cliCode, const QString &dfFactAss);
    bool QrRechFactAA(const QString &dfNum); // a deposit credit note exists
    std::optional<db::Row> QrRechExercice(const QDate &dateFact);
    std::optional<db::Row> QrPrefixe(); // first row
    std::vector<db::Row> QrClient();
    std::optional<db::Row> QrRechClient(const QString &cliCode);
    std::optional<db::Row> QrRechPaysNaiss(const QString &cog);

    // Return rows of the exchanges: every posted row is saved at once, in its own transaction.
    void postSAPInsCliRetour(const db::Params &row);
    void postSAPDPRetour(const db::Params &row);

    // The list of URSSAF request identifiers to follow, filled by the status search window.
    struct IdDP
    {
        QString ID;
        QString TRAITE;
    };
    std::vector<IdDP> CdsIdDP;

private:
    void postNow(CachedTable &table, const db::Params &row);

    db::ConnectionParams m_params;
    UserInterfacePort &m_ui;
    const Clock &m_clock;
    std::unique_ptr<db::Database> m_db;
    CachedTable m_insCliRetour;
    CachedTable m_dpRetour;
};

} // namespace velora
