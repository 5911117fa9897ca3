#include "data/MBaseFactDev.h"

#include "app/UserInterfacePort.h"

namespace velora {

TMdBaseFactDev::TMdBaseFactDev(db::ConnectionParams params, UserInterfacePort &ui, const Clock &clock)
    : m_params(std::move(params)), m_ui(ui), m_clock(clock)
{
}

TMdBaseFactDev::~TMdBaseFactDev() = default;

db::Database &TMdBaseFactDev::db()
{
    if (!m_db)
        m_db = db::Database::open(m_params);
    return *m_db;
}

std::vector<db::Row> TMdBaseFactDev::QrEntreprise()
{
    return db().select(QStringLiteral("SELECT * FROM ENTREPRISE"));
}

std::vector<db::Row> TMdBaseFactDev::QrParamGene()
{
    return db().select(QStringLiteral("SELECT * FROM PARAM_GENE_APPLI"));
}

} // namespace velora
