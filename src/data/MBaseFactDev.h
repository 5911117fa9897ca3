#pragma once
// The central data module: the one database connection and the queries shared by several
// subsystems, plus the bookkeeping operations that write URSSAF's answers into the host's records.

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

    db::Database &db(); // opens the connection when needed (throws db::DbError)
    bool isOpen() const { return m_db != nullptr; }
    UserInterfacePort &ui() const { return m_ui; }
    const Clock &clock() const { return m_clock; }

    // Shared queries; each reads the table again.
    std::vector<db::Row> QrEntreprise(); // SELECT * FROM ENTREPRISE
    std::vector<db::Row> QrParamGene();  // SELECT * FROM PARAM_GENE_APPLI

private:
    db::ConnectionParams m_params;
    UserInterfacePort &m_ui;
    const Clock &m_clock;
    std::unique_ptr<db::Database> m_db;
};

} // namespace velora
