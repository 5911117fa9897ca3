#include "db/Database.h"

#include "db/TextCodec.h"

#include <firebird/Interface.h>

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <cstring>

using namespace Firebird;
using namespace Qt::StringLiterals;

namespace velora::db {

namespace {

IMaster *master()
{
    static IMaster *m = fb_get_master_interface();
    return m;
}

IUtil *util()
{
    return master()->getUtilInterface();
}

// One status object per call sequence; the wrapper throws FbException on any error.
class Status
{
public:
    Status() : m_wrapper(master()->getStatus()) {}
    ~Status() { m_wrapper.dispose(); }
    ThrowStatusWrapper *operator&() { return &m_wrapper; }

private:
    ThrowStatusWrapper m_wrapper;
};

QString statusText(const IStatus *status)
{
    char buffer[4096];
    util()->formatStatus(buffer, sizeof buffer, const_cast<IStatus *>(status));
    // Engine messages are ASCII; a procedure's exception text comes in the connection's character
    // set, Windows-1252 with ours. Text that is not valid UTF-8 is read as Windows-1252.
    QString text = QString::fromUtf8(buffer);
    if (text.contains(QChar(0xFFFD)))
        text = decodeWin1252(QByteArray(buffer));
    return text.trimmed();
}

// The first string argument that follows `code` in a status vector (the object an error names).
std::optional<QString> argumentAfter(const intptr_t *vector, intptr_t code)
{
    bool seen = false;
    for (const intptr_t *v = vector; v && *v != isc_arg_end; v += 2) {
        if (v[0] == isc_arg_gds && v[1] == code)
            seen = true;
        else if (seen && (v[0] == isc_arg_string || v[0] == isc_arg_interpreted))
            return QString::fromUtf8(reinterpret_cast<const char *>(v[1]));
        else if (v[0] == isc_arg_cstring)
            v += 1; // length, then text: one more slot
    }
    return std::nullopt;
}

// The errors a user meets when the database is not the one expected, said in French with what to
// do; the server's own text follows.
QString explanation(const intptr_t *vector)
{
    const QString fix =
        QStringLiteral(" La base ne correspond pas à celle qu'attend Velora SAP : vérifiez le chemin "
                       "de la base et mettez à jour Velora Devis-Factures.");
    if (auto name = argumentAfter(vector, isc_dsql_relation_err))
        return QStringLiteral("Table inconnue dans la base de données : %1.").arg(*name) + fix;
    if (auto name = argumentAfter(vector, isc_dsql_procedure_err))
        return QStringLiteral("Procédure stockée inconnue dans la base de données : %1.").arg(*name) + fix;
    if (auto name = argumentAfter(vector, isc_dsql_field_err))
        return QStringLiteral("Colonne inconnue dans la base de données : %1.").arg(*name) + fix;
    for (const intptr_t *v = vector; v && *v != isc_arg_end; v += (v[0] == isc_arg_cstring ? 3 : 2)) {
        if (v[0] != isc_arg_gds)
            continue;
        if (v[1] == isc_lock_conflict || v[1] == isc_deadlock || v[1] == isc_update_conflict)
            return QStringLiteral(
                "Ces données sont en cours de modification dans un autre poste ou programme. "
                "Réessayez dans un instant.");
        if (v[1] == isc_login)
            return QStringLiteral("Utilisateur ou mot de passe de la base de données refusé : vérifiez les "
                                  "identifiants de connexion à la base.");
    }
    return {};
}

// What a status vector holds besides its messages: its error codes and the system's error number.
struct Causes
{
    QList<intptr_t> codes;
    int osError = 0;
    bool has(intptr_t code) const { return codes.contains(code); }
};

Causes causes(const intptr_t *vector)
{
    Causes c;
    for (const intptr_t *v = vector; v && *v != isc_arg_end; v += (v[0] == isc_arg_cstring ? 3 : 2)) {
        if (v[0] == isc_arg_gds)
            c.codes << v[1];
        else if (v[0] == isc_arg_unix || v[0] == isc_arg_win32)
            c.osError = int(v[1]);
    }
    return c;
}

// Why a database could not be opened, in French with what to do; empty when the engine's text is
// all there is to say.
QString openExplanation(const intptr_t *vector, const QString &database)
{
    const Causes c = causes(vector);
    const QString nom = u"« "_s + database + u" »"_s;
    if (c.has(isc_login))
        return u"Utilisateur ou mot de passe de la base de données refusé : vérifiez les identifiants de "
               u"connexion à la base (variables VELORA_SAP_DB_USER et VELORA_SAP_DB_PASSWORD)."_s;
    if (c.has(isc_network_error) || c.has(isc_net_connect_err))
        return u"Le serveur de la base de données "_s + nom +
               u" ne répond pas : vérifiez que le serveur Firebird est démarré et que son adresse et son "
               u"port sont justes, puis réessayez."_s;
    if (c.has(isc_already_opened))
        return u"La base de données "_s + nom +
               u" est utilisée par un autre programme : fermez-le (Velora Devis-Factures, une autre "
               u"session de Velora SAP), ou passez par un serveur Firebird pour travailler à plusieurs, "
               u"puis réessayez."_s;
    // ENOENT / ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
    if (c.has(isc_io_open_err) && (c.osError == 2 || c.osError == 3))
        return u"La base de données "_s + nom +
               u" est introuvable : vérifiez le chemin de la base (réglage Version/Data de Velora "
               u"Devis-Factures ou variable VELORA_SAP_DATABASE) et que le fichier existe."_s;
    // EACCES, EPERM / ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION
    if (c.has(isc_io_access_err) || c.osError == 13 || c.osError == 1 ||
        (c.has(isc_io_open_err) && (c.osError == 5 || c.osError == 32)))
        return u"Accès refusé à la base de données "_s + nom +
               u" : vérifiez que vous avez le droit de lire et d'écrire ce fichier et son dossier."_s;
    // A file too short, a folder, or a file whose header is not a database's.
    if (c.has(isc_bad_db_format) || c.has(isc_io_read_err) ||
        (c.has(isc_io_error) && argumentAfter(vector, isc_io_error) == u"read"_s))
        return u"Le fichier "_s + nom +
               u" n'est pas une base de données Firebird : vérifiez le chemin de la base (le fichier "
               u"KORAL.GDB de Velora Devis-Factures)."_s;
    return {};
}

[[noreturn]] void rethrow(const FbException &e)
{
    const intptr_t *vector = e.getStatus()->getErrors();
    const int sqlCode = int(isc_sqlcode(vector));
    const qint64 gds = (vector && vector[0] == isc_arg_gds) ? qint64(vector[1]) : 0;
    const QString server = statusText(e.getStatus());
    const QString french = explanation(vector);
    throw DbError(french.isEmpty() ? server : french + QStringLiteral("\n(") + server + u')', sqlCode, gds);
}

// Firebird character set ids we meet in message metadata.
QString charsetName(unsigned id, const QString &connectionCharset)
{
    switch (id & 0xFF) {
    case 0: // NONE: bytes as the connection sends them
    case 1: // OCTETS
        return connectionCharset;
    case 3:
        return QStringLiteral("UNICODE_FSS");
    case 4:
        return QStringLiteral("UTF8");
    case 21:
        return QStringLiteral("ISO8859_1");
    case 53:
        return QStringLiteral("WIN1252");
    default:
        return connectionCharset;
    }
}

const QDate kZeroDate(1899, 12, 30);

ISC_DATE encodeDate(const QDate &d)
{
    return util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

ISC_TIME encodeTime(const QTime &t)
{
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                              unsigned(t.msec()) * 10);
}

QDate decodeDate(ISC_DATE d)
{
    unsigned y = 0, m = 0, day = 0;
    util()->decodeDate(d, &y, &m, &day);
    return QDate(int(y), int(m), int(day));
}

QTime decodeTime(ISC_TIME t)
{
    unsigned h = 0, m = 0, s = 0, f = 0;
    util()->decodeTime(t, &h, &m, &s, &f);
    return QTime(int(h), int(m), int(s), int(f / 10));
}

QString upper(const QString &s)
{
    return s.trimmed().toUpper();
}

bool isDdl(const QString &statement)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE|DECLARE|COMMENT|GRANT|REVOKE|SET\\s+GENERATOR)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

ParsedSql parseNamedParameters(const QString &sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text or identifier; a doubled quote stays inside.
            const QChar q = c;
            out.sql.append(c);
            ++i;
            while (i < n) {
                out.sql.append(sql[i]);
                if (sql[i] == q) {
                    if (i + 1 < n && sql[i + 1] == q) {
                        out.sql.append(sql[i + 1]);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out.sql.append(sql.mid(i, stop - i));
            i = stop;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out.sql.append(sql.mid(i, stop - i));
            i = stop;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            out.names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.sql.append(u'?');
            i = j;
        } else {
            out.sql.append(c);
            ++i;
        }
    }
    return out;
}

QStringList splitScript(const QString &script)
{
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;

    auto flush = [&](const QString &text) {
        const QString s = text.trimmed();
        if (s.isEmpty())
            return;
        const auto m = setTerm.match(s);
        if (m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        statements.append(s);
    };

    while (i < n) {
        const QChar c = script[i];
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            current.append(c);
            ++i;
            while (i < n) {
                current.append(script[i]);
                if (script[i] == q) {
                    if (i + 1 < n && script[i + 1] == q) {
                        current.append(script[i + 1]);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            const qsizetype end = script.indexOf(u'\n', i);
            i = end < 0 ? n : end;
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current.append(u' ');
        } else if (script.mid(i, terminator.size()) == terminator) {
            flush(current);
            current.clear();
            i += terminator.size();
        } else {
            current.append(c);
            ++i;
        }
    }
    flush(current);
    return statements;
}

bool ConnectionParams::isRemote() const
{
    // host:path or host/port:path; a Windows drive letter (C:\…) is a local file.
    const qsizetype colon = database.indexOf(u':');
    if (colon <= 0)
        return false;
    if (colon == 1 && database.size() > 2 && (database[2] == u'\\' || database[2] == u'/'))
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Row

const QStringList &Row::columns() const
{
    static const QStringList none;
    return m_names ? *m_names : none;
}

int Row::indexOf(const QString &column) const
{
    if (!m_names)
        return -1;
    const QString key = column.toUpper();
    return int(m_names->indexOf(key));
}

int Row::require(const QString &column) const
{
    const int i = indexOf(column);
    if (i < 0)
        throw DbError(QStringLiteral("Colonne inconnue : %1 (colonnes lues : %2)")
                          .arg(column, columns().join(QStringLiteral(", "))));
    return i;
}

QVariant Row::value(const QString &column) const
{
    return m_values.at(require(column));
}

bool Row::isNull(const QString &column) const
{
    return m_values.at(require(column)).isNull();
}

QString Row::text(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

int Row::integer(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::Double)
        return int(std::llround(v.toDouble()));
    return v.toInt();
}

qint64 Row::bigint(const QString &column) const
{
    return value(column).toLongLong();
}

double Row::number(const QString &column) const
{
    return value(column).toDouble();
}

QDate Row::date(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return {};
}

QDateTime Row::dateTime(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Database

namespace {

struct ProcedureInfo
{
    QStringList inputs;
    bool selectable = false;
};

} // namespace

struct Database::Impl
{
    IAttachment *attachment = nullptr;
    QHash<QString, ProcedureInfo> procedures; // parameter lists, read once per connection
};

namespace {

QByteArray buildDpb(const ConnectionParams &p, bool create, int forcedWrites = -1)
{
    Status st;
    try {
        IXpbBuilder *dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
        if (!p.password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, p.password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, p.charset.toUtf8().constData());
        if (create) {
            dpb->insertInt(&st, isc_dpb_page_size, 16384);
            dpb->insertString(&st, isc_dpb_set_db_charset, p.charset.toUtf8().constData());
        }
        if (forcedWrites >= 0)
            dpb->insertInt(&st, isc_dpb_force_write, forcedWrites);
        QByteArray out(reinterpret_cast<const char *>(dpb->getBuffer(&st)), int(dpb->getBufferLength(&st)));
        dpb->dispose();
        return out;
    } catch (const FbException &e) {
        rethrow(e);
    }
}

} // namespace

Database::Database(const ConnectionParams &params) : m_params(params), d(std::make_unique<Impl>()) {}

Database::~Database()
{
    if (d->attachment) {
        Status st;
        try {
            d->attachment->detach(&st);
        } catch (const FbException &) {
            d->attachment->release();
        }
    }
}

std::unique_ptr<Database> Database::open(const ConnectionParams &params)
{
    if (params.database.trimmed().isEmpty())
        throw DbError(QStringLiteral("Aucune base de données n'est indiquée : renseignez le chemin de la "
                                     "base (réglage ou variable VELORA_SAP_DATABASE)."));
    std::unique_ptr<Database> db(new Database(params));
    const QByteArray dpb = buildDpb(params, false);
    Status st;
    try {
        IProvider *provider = master()->getDispatcher();
        db->d->attachment =
            provider->attachDatabase(&st, params.database.toUtf8().constData(), unsigned(dpb.size()),
                                     reinterpret_cast<const unsigned char *>(dpb.constData()));
        provider->release();
    } catch (const FbException &e) {
        const intptr_t *v = e.getStatus()->getErrors();
        const QString detail = statusText(e.getStatus());
        QString french = openExplanation(v, params.database);
        if (french.isEmpty())
            french =
                QStringLiteral("Impossible d'ouvrir la base de données « %1 » : vérifiez le chemin de la "
                               "base et que le fichier existe et vous est accessible.")
                    .arg(params.database);
        throw DbError(french + QStringLiteral("\n(") + detail + u')', int(isc_sqlcode(v)),
                      (v && v[0] == isc_arg_gds) ? qint64(v[1]) : 0);
    }
    return db;
}

std::unique_ptr<Database> Database::create(const ConnectionParams &params)
{
    std::unique_ptr<Database> db(new Database(params));
    // Synchronous writes are off while the database is filled (each DDL statement commits);
    // setForcedWrites(true) puts them back once it is ready.
    const QByteArray dpb = buildDpb(params, true, 0);
    Status st;
    try {
        IProvider *provider = master()->getDispatcher();
        db->d->attachment =
            provider->createDatabase(&st, params.database.toUtf8().constData(), unsigned(dpb.size()),
                                     reinterpret_cast<const unsigned char *>(dpb.constData()));
        provider->release();
    } catch (const FbException &e) {
        throw DbError(QStringLiteral("Impossible de créer la base de données « %1 » : %2")
                          .arg(params.database, statusText(e.getStatus())));
    }
    return db;
}

std::unique_ptr<Database> Database::reopenWithForcedWrites(std::unique_ptr<Database> db)
{
    const ConnectionParams params = db->params();
    db.reset();
    const QByteArray dpb = buildDpb(params, false, 1);
    std::unique_ptr<Database> out(new Database(params));
    Status st;
    try {
        IProvider *provider = master()->getDispatcher();
        out->d->attachment =
            provider->attachDatabase(&st, params.database.toUtf8().constData(), unsigned(dpb.size()),
                                     reinterpret_cast<const unsigned char *>(dpb.constData()));
        provider->release();
    } catch (const FbException &e) {
        rethrow(e);
    }
    return out;
}

QByteArray Database::encode(const QString &text) const
{
    return encodeText(m_params.charset, text);
}

QString Database::decode(const QByteArray &bytes) const
{
    return decodeText(m_params.charset, bytes);
}

std::vector<Row> Database::select(const QString &sql, const Params &params)
{
    Transaction tr(*this);
    auto rows = tr.select(sql, params);
    tr.commit();
    return rows;
}

std::optional<Row> Database::selectOne(const QString &sql, const Params &params)
{
    Transaction tr(*this);
    auto row = tr.selectOne(sql, params);
    tr.commit();
    return row;
}

int Database::execute(const QString &sql, const Params &params)
{
    Transaction tr(*this);
    const int n = tr.execute(sql, params);
    tr.commit();
    return n;
}

Row Database::executeProcedure(const QString &name, const Params &inputs)
{
    Transaction tr(*this);
    Row out = tr.executeProcedure(name, inputs);
    tr.commit();
    return out;
}

bool Database::tableExists(const QString &table)
{
    return selectOne(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T"),
                     {{QStringLiteral("T"), table.toUpper()}})
        .has_value();
}

QStringList Database::columnsOf(const QString &table)
{
    QStringList out;
    for (const Row &r : select(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS NAME FROM RDB$RELATION_FIELDS "
                                              "WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION"),
                               {{QStringLiteral("T"), table.toUpper()}}))
        out.append(r.text(QStringLiteral("NAME")));
    return out;
}

void Database::executeScript(const QString &script, const std::function<void(int)> &progress)
{
    static const QRegularExpression commit(QStringLiteral("^\\s*COMMIT(\\s+WORK)?\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QStringList statements = splitScript(script);
    auto tr = std::make_unique<Transaction>(*this);
    int done = 0;
    for (const QString &statement : statements) {
        if (commit.match(statement).hasMatch()) {
            tr->commit();
            tr = std::make_unique<Transaction>(*this);
        } else {
            const bool ddl = isDdl(statement);
            if (ddl) { // DDL sees committed metadata only, and the next statement may need it
                tr->commit();
                tr = std::make_unique<Transaction>(*this);
            }
            try {
                tr->executeRaw(statement);
            } catch (const DbError &e) {
                throw DbError(e.message() + QStringLiteral("\nInstruction : ") + statement.left(300),
                              e.sqlCode(), e.gdsCode());
            }
            if (ddl) {
                tr->commit();
                tr = std::make_unique<Transaction>(*this);
            }
        }
        ++done;
        if (progress && done % 500 == 0)
            progress(done);
    }
    tr->commit();
    if (progress)
        progress(done);
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database &db) : m_db(db)
{
    if (!db.d->attachment)
        throw DbError(QStringLiteral("La connexion à la base de données est fermée."));
    // Read committed, record version, wait for locks at most one minute.
    static const unsigned char tpb[] = {isc_tpb_version3,
                                        isc_tpb_write,
                                        isc_tpb_read_committed,
                                        isc_tpb_rec_version,
                                        isc_tpb_wait,
                                        isc_tpb_lock_timeout,
                                        1,
                                        60};
    Status st;
    try {
        m_handle = db.d->attachment->startTransaction(&st, sizeof tpb, tpb);
    } catch (const FbException &e) {
        rethrow(e);
    }
}

Transaction::~Transaction()
{
    if (m_handle) {
        Status st;
        try {
            static_cast<ITransaction *>(m_handle)->rollback(&st);
        } catch (const FbException &) {
            static_cast<ITransaction *>(m_handle)->release();
        }
    }
}

bool Transaction::isActive() const
{
    return m_handle != nullptr;
}

void Transaction::commit()
{
    if (!m_handle)
        throw DbError(QStringLiteral("La transaction est déjà terminée."));
    Status st;
    try {
        static_cast<ITransaction *>(m_handle)->commit(&st);
        m_handle = nullptr;
    } catch (const FbException &e) {
        rethrow(e);
    }
}

void Transaction::rollback()
{
    if (!m_handle)
        return;
    Status st;
    try {
        static_cast<ITransaction *>(m_handle)->rollback(&st);
        m_handle = nullptr;
    } catch (const FbException &e) {
        rethrow(e);
    }
}

void Transaction::executeRaw(const QString &sql)
{
    if (!m_handle)
        throw DbError(QStringLiteral("La transaction est déjà terminée."));
    Status st;
    try {
        m_db.d->attachment->execute(&st, static_cast<ITransaction *>(m_handle), 0,
                                    m_db.encode(sql).constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                                    nullptr);
    } catch (const FbException &e) {
        rethrow(e);
    }
}

// ---------------------------------------------------------------------------------------------
// Statement

struct Statement::Impl
{
    Database &db;
    ITransaction *transaction;
    IStatement *statement = nullptr;
    IMessageMetadata *in = nullptr;
    IMessageMetadata *out = nullptr;
    QStringList names;
    std::shared_ptr<const QStringList> columns;
    std::vector<unsigned char> inBuffer;
    std::vector<unsigned char> outBuffer;
    unsigned type = 0;

    Impl(Database &d, ITransaction *t) : db(d), transaction(t) {}

    ~Impl()
    {
        Status st;
        try {
            if (in)
                in->release();
            if (out)
                out->release();
            if (statement)
                statement->free(&st);
        } catch (const FbException &) {
            if (statement)
                statement->release();
        }
    }

    void bind(const Params &params);
    void writeValue(unsigned index, const QVariant &value, ThrowStatusWrapper *st);
    Row readRow(ThrowStatusWrapper *st);
    QVariant readValue(unsigned index, ThrowStatusWrapper *st);
};

Statement::Statement(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Statement::~Statement() = default;
Statement::Statement(Statement &&) noexcept = default;
Statement &Statement::operator=(Statement &&) noexcept = default;

QStringList Statement::parameterNames() const
{
    return d->names;
}

void Statement::Impl::bind(const Params &params)
{
    QHash<QString, QVariant> byName;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        byName.insert(it.key().toUpper(), it.value());
    std::fill(inBuffer.begin(), inBuffer.end(), 0);
    Status st;
    try {
        for (int i = 0; i < names.size(); ++i) {
            const auto it = byName.constFind(names[i]);
            if (it == byName.constEnd())
                throw DbError(QStringLiteral("Paramètre :%1 non renseigné.").arg(names[i]));
            writeValue(unsigned(i), it.value(), &st);
        }
    } catch (const FbException &e) {
        rethrow(e);
    }
}

void Statement::Impl::writeValue(unsigned i, const QVariant &value, ThrowStatusWrapper *st)
{
    unsigned char *base = inBuffer.data();
    const unsigned type = in->getType(st, i) & ~1u;
    const unsigned offset = in->getOffset(st, i);
    const unsigned length = in->getLength(st, i);
    auto *nullFlag = reinterpret_cast<short *>(base + in->getNullOffset(st, i));
    unsigned char *data = base + offset;

    const bool isNull = value.isNull() || !value.isValid() ||
                        (value.typeId() == QMetaType::QDate && !value.toDate().isValid()) ||
                        (value.typeId() == QMetaType::QDateTime && !value.toDateTime().isValid());
    if (isNull || type == SQL_NULL) {
        *nullFlag = -1;
        return;
    }
    *nullFlag = 0;

    auto tooLong = [&](qsizetype got) {
        return DbError(QStringLiteral("Texte trop long pour le paramètre :%1 (%2 octets, %3 au plus).")
                           .arg(names[int(i)])
                           .arg(got)
                           .arg(length));
    };
    auto notConvertible = [&](const char *what) {
        return DbError(QStringLiteral("Valeur « %1 » impossible à convertir en %2 pour le paramètre :%3.")
                           .arg(value.toString(), QLatin1String(what), names[int(i)]));
    };

    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        const QString cs = charsetName(in->getCharSet(st, i), db.params().charset);
        QString text = value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 15)
                       : value.typeId() == QMetaType::Bool
                           ? (value.toBool() ? QStringLiteral("T") : QStringLiteral("F"))
                           : value.toString();
        const QByteArray bytes = encodeText(cs, text);
        if (unsigned(bytes.size()) > length)
            throw tooLong(bytes.size());
        if (type == SQL_TEXT) {
            std::memset(data, ' ', length);
            std::memcpy(data, bytes.constData(), size_t(bytes.size()));
        } else {
            const auto len = ISC_USHORT(bytes.size());
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + sizeof len, bytes.constData(), size_t(bytes.size()));
        }
        return;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int scale = in->getScale(st, i);
        bool ok = true;
        qint64 n = 0;
        if (scale < 0) {
            const double v = value.toDouble(&ok);
            n = std::llround(v * std::pow(10.0, -scale));
        } else if (value.typeId() == QMetaType::Double) {
            n = std::llround(value.toDouble());
        } else if (value.typeId() == QMetaType::Bool) {
            n = value.toBool() ? 1 : 0;
        } else {
            n = value.toString().trimmed().toLongLong(&ok);
        }
        if (!ok)
            throw notConvertible("nombre");
        if (type == SQL_SHORT) {
            const auto v = ISC_SHORT(n);
            std::memcpy(data, &v, sizeof v);
        } else if (type == SQL_LONG) {
            const auto v = ISC_LONG(n);
            std::memcpy(data, &v, sizeof v);
        } else {
            const auto v = ISC_INT64(n);
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        bool ok = true;
        const double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                              : value.toDouble(&ok);
        if (!ok)
            throw notConvertible("nombre");
        if (type == SQL_FLOAT) {
            const float f = float(v);
            std::memcpy(data, &f, sizeof f);
        } else {
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QTime)
            dt = QDateTime(QDate(2000, 1, 1), value.toTime());
        else
            dt = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (!dt.isValid())
            throw notConvertible("date");
        if (type == SQL_TYPE_DATE) {
            const ISC_DATE v = encodeDate(dt.date());
            std::memcpy(data, &v, sizeof v);
        } else if (type == SQL_TYPE_TIME) {
            const ISC_TIME v = encodeTime(dt.time());
            std::memcpy(data, &v, sizeof v);
        } else {
            ISC_TIMESTAMP v;
            v.timestamp_date = encodeDate(dt.date());
            v.timestamp_time = encodeTime(dt.time());
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_BOOLEAN: {
        const FB_BOOLEAN b = value.typeId() == QMetaType::QString ? FB_BOOLEAN(value.toString() == u"T")
                                                                  : FB_BOOLEAN(value.toBool());
        std::memcpy(data, &b, sizeof b);
        return;
    }
    case SQL_BLOB: {
        const QByteArray bytes =
            value.typeId() == QMetaType::QByteArray ? value.toByteArray() : db.encode(value.toString());
        ISC_QUAD id;
        IBlob *blob = db.d->attachment->createBlob(st, transaction, &id, 0, nullptr);
        for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
            const auto chunk = unsigned(std::min<qsizetype>(32768, bytes.size() - pos));
            blob->putSegment(st, chunk, bytes.constData() + pos);
        }
        blob->close(st);
        std::memcpy(data, &id, sizeof id);
        return;
    }
    default:
        throw DbError(QStringLiteral("Type de paramètre non pris en charge (%1) pour :%2.")
                          .arg(type)
                          .arg(names[int(i)]));
    }
}

QVariant Statement::Impl::readValue(unsigned i, ThrowStatusWrapper *st)
{
    const unsigned char *base = outBuffer.data();
    if (*reinterpret_cast<const short *>(base + out->getNullOffset(st, i)))
        return {};
    const unsigned type = out->getType(st, i) & ~1u;
    const unsigned char *data = base + out->getOffset(st, i);
    switch (type) {
    case SQL_TEXT: {
        const QString cs = charsetName(out->getCharSet(st, i), db.params().charset);
        QByteArray bytes(reinterpret_cast<const char *>(data), int(out->getLength(st, i)));
        while (!bytes.isEmpty() && bytes.endsWith(' ')) // CHAR(n) comes padded
            bytes.chop(1);
        return decodeText(cs, bytes);
    }
    case SQL_VARYING: {
        const QString cs = charsetName(out->getCharSet(st, i), db.params().charset);
        ISC_USHORT len = 0;
        std::memcpy(&len, data, sizeof len);
        return decodeText(cs, QByteArray(reinterpret_cast<const char *>(data + sizeof len), len));
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 n = 0;
        if (type == SQL_SHORT) {
            ISC_SHORT v;
            std::memcpy(&v, data, sizeof v);
            n = v;
        } else if (type == SQL_LONG) {
            ISC_LONG v;
            std::memcpy(&v, data, sizeof v);
            n = v;
        } else {
            ISC_INT64 v;
            std::memcpy(&v, data, sizeof v);
            n = v;
        }
        const int scale = out->getScale(st, i);
        if (scale < 0)
            return double(n) / std::pow(10.0, -scale);
        if (type == SQL_INT64)
            return QVariant::fromValue<qlonglong>(n);
        return int(n);
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, data, sizeof f);
        return double(f);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, data, sizeof v);
        const QDate d = decodeDate(v.timestamp_date);
        if (d == kZeroDate) // the host's "no date"
            return {};
        return QDateTime(d, decodeTime(v.timestamp_time));
    }
    case SQL_TYPE_DATE: {
        ISC_DATE v;
        std::memcpy(&v, data, sizeof v);
        const QDate d = decodeDate(v);
        if (d == kZeroDate)
            return {};
        return d;
    }
    case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, data, sizeof v);
        return decodeTime(v);
    }
    case SQL_BOOLEAN: {
        FB_BOOLEAN b;
        std::memcpy(&b, data, sizeof b);
        return bool(b);
    }
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        IBlob *blob = db.d->attachment->openBlob(st, transaction, &id, 0, nullptr);
        QByteArray bytes;
        char chunk[32768];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(st, sizeof chunk, chunk, &got);
            if (r == IStatus::RESULT_NO_DATA)
                break;
            bytes.append(chunk, int(got));
        }
        blob->close(st);
        if (out->getSubType(st, i) == 1)
            return db.decode(bytes);
        return bytes;
    }
    default:
        throw DbError(QStringLiteral("Type de colonne non pris en charge (%1) pour %2.")
                          .arg(type)
                          .arg(columns ? columns->value(int(i)) : QString()));
    }
}

Row Statement::Impl::readRow(ThrowStatusWrapper *st)
{
    QVariantList values;
    const unsigned count = out->getCount(st);
    values.reserve(int(count));
    for (unsigned i = 0; i < count; ++i)
        values.append(readValue(i, st));
    return Row(columns, std::move(values));
}

int Statement::execute(const Params &params)
{
    d->bind(params);
    Status st;
    try {
        const bool hasOutput = d->out && d->out->getCount(&st) > 0;
        d->statement->execute(&st, d->transaction, d->in, d->inBuffer.data(), hasOutput ? d->out : nullptr,
                              hasOutput ? d->outBuffer.data() : nullptr);
        return int(d->statement->getAffectedRecords(&st));
    } catch (const FbException &e) {
        rethrow(e);
    }
}

Row Statement::executeReturning(const Params &params)
{
    d->bind(params);
    Status st;
    try {
        const bool hasOutput = d->out->getCount(&st) > 0;
        d->statement->execute(&st, d->transaction, d->in, d->inBuffer.data(), hasOutput ? d->out : nullptr,
                              hasOutput ? d->outBuffer.data() : nullptr);
        return hasOutput ? d->readRow(&st) : Row(d->columns, {});
    } catch (const FbException &e) {
        rethrow(e);
    }
}

void Statement::forEach(const Params &params, const std::function<bool(const Row &)> &each)
{
    d->bind(params);
    Status st;
    IResultSet *cursor = nullptr;
    try {
        cursor = d->statement->openCursor(&st, d->transaction, d->in, d->inBuffer.data(), d->out, 0);
        while (cursor->fetchNext(&st, d->outBuffer.data()) == IStatus::RESULT_OK) {
            if (!each(d->readRow(&st)))
                break;
        }
        cursor->close(&st);
        cursor = nullptr;
    } catch (const FbException &e) {
        if (cursor)
            cursor->release();
        rethrow(e);
    } catch (...) {
        if (cursor)
            cursor->release();
        throw;
    }
}

std::vector<Row> Statement::select(const Params &params)
{
    std::vector<Row> rows;
    forEach(params, [&](const Row &r) {
        rows.push_back(r);
        return true;
    });
    return rows;
}

Statement Transaction::prepare(const QString &sql)
{
    if (!m_handle)
        throw DbError(QStringLiteral("La transaction est déjà terminée."));
    const ParsedSql parsed = parseNamedParameters(sql);
    auto impl = std::make_unique<Statement::Impl>(m_db, static_cast<ITransaction *>(m_handle));
    impl->names = parsed.names;
    Status st;
    try {
        impl->statement =
            m_db.d->attachment->prepare(&st, impl->transaction, 0, m_db.encode(parsed.sql).constData(),
                                        SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        impl->type = impl->statement->getType(&st);
        impl->in = impl->statement->getInputMetadata(&st);
        impl->out = impl->statement->getOutputMetadata(&st);
        impl->inBuffer.resize(std::max(1u, impl->in->getMessageLength(&st)));
        impl->outBuffer.resize(std::max(1u, impl->out->getMessageLength(&st)));
        QStringList cols;
        const unsigned count = impl->out->getCount(&st);
        for (unsigned i = 0; i < count; ++i)
            cols.append(QString::fromUtf8(impl->out->getAlias(&st, i)).trimmed().toUpper());
        impl->columns = std::make_shared<const QStringList>(std::move(cols));
        if (impl->in->getCount(&st) != unsigned(impl->names.size()))
            throw DbError(QStringLiteral("Paramètres anonymes (?) non pris en charge ; nommez-les (:NOM)."));
    } catch (const FbException &e) {
        rethrow(e);
    }
    return Statement(std::move(impl));
}

std::vector<Row> Transaction::select(const QString &sql, const Params &params)
{
    return prepare(sql).select(params);
}

std::optional<Row> Transaction::selectOne(const QString &sql, const Params &params)
{
    std::optional<Row> first;
    prepare(sql).forEach(params, [&](const Row &r) {
        first = r;
        return false;
    });
    return first;
}

QVariant Transaction::scalar(const QString &sql, const Params &params)
{
    const auto row = selectOne(sql, params);
    return row && row->size() > 0 ? row->value(0) : QVariant();
}

int Transaction::execute(const QString &sql, const Params &params)
{
    return prepare(sql).execute(params);
}

namespace {

const ProcedureInfo &procedureInfo(Transaction &tr, QHash<QString, ProcedureInfo> &cache, const QString &name)
{
    const QString key = upper(name);
    auto it = cache.find(key);
    if (it != cache.end())
        return it.value();
    const auto proc = tr.selectOne(QStringLiteral("SELECT RDB$PROCEDURE_TYPE AS T FROM RDB$PROCEDURES "
                                                  "WHERE RDB$PROCEDURE_NAME = :N"),
                                   {{QStringLiteral("N"), key}});
    if (!proc)
        throw DbError(QStringLiteral("La procédure stockée %1 n'existe pas dans la base de données : la base "
                                     "ne correspond pas à la version attendue.")
                          .arg(key));
    ProcedureInfo info;
    info.selectable = proc->integer(QStringLiteral("T")) == 1;
    for (const Row &r :
         tr.select(QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME) AS P FROM RDB$PROCEDURE_PARAMETERS "
                                  "WHERE RDB$PROCEDURE_NAME = :N AND RDB$PARAMETER_TYPE = 0 "
                                  "ORDER BY RDB$PARAMETER_NUMBER"),
                   {{QStringLiteral("N"), key}}))
        info.inputs.append(r.text(QStringLiteral("P")));
    return cache.insert(key, info).value();
}

QString procedureCall(const QString &verb, const QString &name, const QStringList &inputs)
{
    QStringList placeholders;
    for (const QString &p : inputs)
        placeholders.append(u':' + p);
    QString sql = verb + upper(name);
    if (!inputs.isEmpty())
        sql += u'(' + placeholders.join(QStringLiteral(", ")) + u')';
    return sql;
}

Params normalisedInputs(const QString &name, const QStringList &declared, const Params &given)
{
    Params out;
    for (const QString &p : declared)
        out.insert(p, QVariant());
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const QString key = it.key().toUpper();
        if (!declared.contains(key))
            throw DbError(QStringLiteral("La procédure %1 n'a pas de paramètre %2.").arg(upper(name), key));
        out.insert(key, it.value());
    }
    return out;
}

} // namespace

Row Transaction::executeProcedure(const QString &name, const Params &inputs)
{
    const auto &info = procedureInfo(*this, m_db.d->procedures, name);
    const Params values = normalisedInputs(name, info.inputs, inputs);
    if (info.selectable) {
        auto row = selectOne(procedureCall(QStringLiteral("SELECT * FROM "), name, info.inputs), values);
        return row ? *row : Row();
    }
    Statement st = prepare(procedureCall(QStringLiteral("EXECUTE PROCEDURE "), name, info.inputs));
    return st.executeReturning(values);
}

std::vector<Row> Transaction::selectProcedure(const QString &name, const Params &inputs)
{
    const auto &info = procedureInfo(*this, m_db.d->procedures, name);
    const Params values = normalisedInputs(name, info.inputs, inputs);
    return select(procedureCall(QStringLiteral("SELECT * FROM "), name, info.inputs), values);
}

} // namespace velora::db
