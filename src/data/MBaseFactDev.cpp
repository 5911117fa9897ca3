/*
 * Holds the one database connection, opened lazily, and sends every shared query, stored procedure
 * and return-table post either through it or through the transaction of an open Lot. The pointer
 * m_lot is the shared state. A Lot sets it when it starts a transaction and clears it on valider()
 * or on destruction, and lire, lireUn, procedure, postNow and dansLot all check it first. A Lot
 * nested inside another leaves the pointer alone, so only the outermost one commits. Write
 * failures inside a Lot end the action through echecEcriture, which throws SilentAbort.
 */
#include "data/MBaseFactDev.h"

#include "base/Secrets.h"
#include "base/UserInterfacePort.h"
#include "data/LignesDdePaiement.h"

namespace velora {

namespace {

using db::Params;

// Keeps only the first of any number of rows, and gives nothing for an empty result.
std::optional<db::Row> first(std::vector<db::Row> rows)
{
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

} // namespace

TMdBaseFactDev::TMdBaseFactDev(db::ConnectionParams params, UserInterfacePort &ui, const Clock &clock,
                               QString supportContact)
    : m_params(std::move(params)), m_ui(ui), m_clock(clock), m_supportContact(std::move(supportContact)),
      m_insCliRetour(QStringLiteral("SAP_INSCLI_RETOUR"),
                     {QStringLiteral("CLI_CODE"), QStringLiteral("ID"), QStringLiteral("ORDER_ID")})
{
}

TMdBaseFactDev::~TMdBaseFactDev() = default;

db::Database &TMdBaseFactDev::db()
{
    // m_db stays null when opening throws, so the next call tries to open again.
    if (!m_db) {
        try {
            m_db = db::Database::open(m_params);
        } catch (const db::DbError &e) {
            // The embedded engine opens a file for one program at a time; its own words for that
            // ("already opened with engine instance") tell the user nothing.
            if (!e.message().contains(QLatin1String("already opened"), Qt::CaseInsensitive))
                throw;
            // Only an engine error that mentions "already opened", in any letter case, is reworded
            // here; its SQL and engine codes are carried over unchanged.
            throw db::DbError(
                QStringLiteral("La base de données « %1 » est utilisée par un autre programme (Velora_SAP, "
                               "le logiciel de facturation ou une sauvegarde) : fermez-le puis réessayez.")
                    .arg(m_params.database),
                e.sqlCode(), e.gdsCode());
        }
    }
    return *m_db;
}

TMdBaseFactDev::Lot::Lot(TMdBaseFactDev &md) : m_md(md)
{
    // A Lot created while another is open joins it: m_tr stays null, so its valider() and its
    // destructor touch nothing, and only the outer Lot commits or rolls back.
    if (m_md.m_lot)
        return;
    m_tr = std::make_unique<db::Transaction>(m_md.db());
    // From here on, every read and write of the module goes through this transaction until
    // valider() or the destructor clears the pointer.
    m_md.m_lot = m_tr.get();
}

TMdBaseFactDev::Lot::~Lot()
{
    // The pointer is cleared only if it still names this Lot's transaction; after valider() it is
    // already null.
    if (m_tr && m_md.m_lot == m_tr.get())
        m_md.m_lot = nullptr;
    // m_tr rolls back what was not committed.
}

void TMdBaseFactDev::Lot::valider()
{
    if (!m_tr)
        return;
    // The pointer is cleared before the commit, so even when commit throws, the module no longer
    // sends work into this transaction.
    m_md.m_lot = nullptr;
    m_tr->commit();
}

std::vector<db::Row> TMdBaseFactDev::lire(const QString &sql, const db::Params &params)
{
    // Without an open Lot, the read goes to the connection itself, which opens on first use.
    return m_lot ? m_lot->select(sql, params) : db().select(sql, params);
}

std::optional<db::Row> TMdBaseFactDev::lireUn(const QString &sql, const db::Params &params)
{
    return m_lot ? m_lot->selectOne(sql, params) : db().selectOne(sql, params);
}

db::Row TMdBaseFactDev::procedure(const QString &name, const db::Params &inputs)
{
    const auto executer = [&] {
        return m_lot ? m_lot->executeProcedure(name, inputs) : db().executeProcedure(name, inputs);
    };
    // A conflict undoes the statement alone, and read committed sees the other workstation's change
    // once it is committed: one more try is safe. Once only, so that rows held long are told.
    try {
        return executer();
    } catch (const db::DbError &e) {
        // Any error other than a conflict reaches the caller, and so does a second conflict on the
        // retry.
        if (!e.conflit())
            throw;
    }
    return executer();
}

void TMdBaseFactDev::echecEcriture()
{
    // Outside a Lot this returns, and the caller goes on after showing its message.
    if (m_lot)
        throw SilentAbort();
}

std::vector<db::Row> TMdBaseFactDev::QrEntreprise()
{
    return lire(QStringLiteral("SELECT * FROM ENTREPRISE"));
}

std::vector<db::Row> TMdBaseFactDev::QrParamGene()
{
    return lire(QStringLiteral("SELECT * FROM PARAM_GENE_APPLI"));
}

std::optional<db::Row> TMdBaseFactDev::QrServPers()
{
    return lireUn(QStringLiteral("SELECT CLIENT_ID, CLIENT_SECRET FROM SERV_PERS"));
}

std::optional<db::Row> TMdBaseFactDev::QrCliSAP(const QString &cliCode)
{
    return lireUn(QStringLiteral("SELECT * FROM CLI_SAP WHERE CLI_CODE = :CLI_CODE"),
                  {{QStringLiteral("CLI_CODE"), cliCode}});
}

std::optional<db::Row> TMdBaseFactDev::TblFactures(const QString &dfNum)
{
    // Only rows of type FA are found, so a credit note or deposit with the same number gives
    // nothing.
    return lireUn(QStringLiteral("SELECT * FROM FACTDEV WHERE DF_NUM = :DF_NUM AND DF_TYPE = 'FA'"),
                  {{QStringLiteral("DF_NUM"), dfNum}});
}

std::vector<db::Row> TMdBaseFactDev::QrRechAcomptePaye(const QString &cliCode, const QString &dfFactAss)
{
    return lire(
        QStringLiteral("SELECT * FROM FACTACT WHERE CLI_CODE = :CLI_CODE AND DF_FACT_ASS = :DF_FACT_ASS "
                       "ORDER BY DF_DATE_ACT, DF_NUM"),
        {{QStringLiteral("CLI_CODE"), cliCode}, {QStringLiteral("DF_FACT_ASS"), dfFactAss}});
}

bool TMdBaseFactDev::QrRechFactAA(const QString &dfNum)
{
    return lireUn(QStringLiteral("SELECT DF_NUM FROM CLI_AVOIR WHERE DF_NUM = :DF_NUM"),
                  {{QStringLiteral("DF_NUM"), dfNum}})
        .has_value();
}

std::optional<db::Row> TMdBaseFactDev::QrRechExercice(const QDate &dateFact)
{
    // The date is bound twice, once per comparison; a year matches when its start and end enclose
    // the date, both bounds included.
    return lireUn(QStringLiteral("SELECT * FROM EXERCICES WHERE DT_DEB_EX <= :DATE_FACT_1 AND "
                                 "DT_FIN_EX >= :DATE_FACT_2"),
                  {{QStringLiteral("DATE_FACT_1"), dateFact}, {QStringLiteral("DATE_FACT_2"), dateFact}});
}

std::optional<db::Row> TMdBaseFactDev::QrPrefixe()
{
    // Every row is read and the first is kept, so a table with several rows still gives one
    // result.
    return first(lire(QStringLiteral("SELECT * FROM PREFIXE")));
}

std::vector<db::Row> TMdBaseFactDev::QrClient()
{
    return lire(QStringLiteral("SELECT CLI_CODE, CLI_RAISOC FROM CLIENT"));
}

std::optional<db::Row> TMdBaseFactDev::QrRechClient(const QString &cliCode)
{
    return lireUn(QStringLiteral("SELECT CLI_CODE, CLI_RAISOC FROM CLIENT WHERE CLI_CODE = :CLI_CODE"),
                  {{QStringLiteral("CLI_CODE"), cliCode}});
}

std::optional<db::Row> TMdBaseFactDev::QrRechPaysNaiss(const QString &cog)
{
    return lireUn(QStringLiteral("SELECT * FROM SAP_PAYS_INSEE WHERE COG = :COG"),
                  {{QStringLiteral("COG"), cog}});
}

db::Params TMdBaseFactDev::maskedRow(const db::Params &row)
{
    db::Params out = row;
    // Only string values go through secrets::masked; numbers, dates and nulls are copied as they
    // are.
    for (auto it = out.begin(); it != out.end(); ++it)
        if (it->typeId() == QMetaType::QString)
            *it = secrets::masked(it->toString());
    return out;
}

void TMdBaseFactDev::postNow(CachedTable &table, const db::Params &row)
{
    // The cached row is the masked copy, so no registered secret reaches the table.
    table.insert(maskedRow(row));
    if (m_lot) {
        // Stored with the rest of the Lot, or not at all.
        table.applyIn(*m_lot);
        table.commitApplied();
        return;
    }
    table.applyUpdates(db());
}

void TMdBaseFactDev::postSAPInsCliRetour(const db::Params &row)
{
    postNow(m_insCliRetour, row);
}

void TMdBaseFactDev::postSAPDPRetour(const db::Params &row)
{
    // Goes through dansLot, so the row joins an open Lot or is committed in a transaction of its
    // own.
    dansLot([&](db::Transaction &tr) { lignesdp::ajouterRetour(tr, row); });
}

} // namespace velora
