#include "db/Database.h"

#include "base/JournalTechnique.h"
#include "db/FbClient.h"
#include "db/TextCodec.h"

#include <firebird/Interface.h>

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <limits>
#include <unordered_map>
#include <utility>

#include <cmath>
#include <cstring>

using namespace Firebird;
using namespace Qt::StringLiterals;

namespace velora::db {

namespace {

IMaster *master()
{
    static IMaster *m = fbClient().getMasterInterface();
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
    Status() : m_wrapper(threadStatus()) { m_wrapper.init(); }
    ThrowStatusWrapper *operator&() { return &m_wrapper; }

private:
    // One status object per thread, cleared before each use: asking the master for a new one at
    // every call costs an allocation. An error is copied into the exception that carries it.
    static IStatus *threadStatus()
    {
        struct Holder
        {
            IStatus *status = master()->getStatus();
            ~Holder() { status->dispose(); }
        };
        thread_local Holder holder;
        return holder.status;
    }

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
        if (v[1] == isc_lock_conflict || v[1] == isc_deadlock || v[1] == isc_update_conflict ||
            v[1] == isc_lock_timeout)
            return TexteConflitModification.toString();
        if (v[1] == isc_date_range_exceeded || v[1] == isc_datetime_range_exceeded ||
            v[1] == isc_time_range_exceeded)
            return QStringLiteral("Une date hors des limites que la base de données accepte a été refusée : "
                                  "vérifiez les dates saisies (du 01/01/1900 au 31/12/2100).");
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

// A server sends the system's error as its text, not its number: the texts of the systems a
// Firebird server runs on, for the two errors that have an explanation of their own.
int osErrorFromText(const QString &text)
{
    static const QList<std::pair<QString, int>> known{
        {u"No such file or directory"_s, 2},
        {u"The system cannot find the file specified"_s, 2},
        {u"The system cannot find the path specified"_s, 3},
        {u"Le fichier spécifié est introuvable"_s, 2},
        {u"Le chemin d'accès spécifié est introuvable"_s, 3},
        {u"Permission denied"_s, 13},
        {u"Access is denied"_s, 5},
        {u"Accès refusé"_s, 5},
    };
    for (const auto &[start, code] : known)
        if (text.trimmed().startsWith(start, Qt::CaseInsensitive))
            return code;
    return 0;
}

Causes causes(const intptr_t *vector)
{
    Causes c;
    int fromText = 0;
    for (const intptr_t *v = vector; v && *v != isc_arg_end; v += (v[0] == isc_arg_cstring ? 3 : 2)) {
        if (v[0] == isc_arg_gds)
            c.codes << v[1];
        else if (v[0] == isc_arg_unix || v[0] == isc_arg_win32)
            c.osError = int(v[1]);
        else if (v[0] == isc_arg_interpreted && !fromText)
            fromText = osErrorFromText(QString::fromLocal8Bit(reinterpret_cast<const char *>(v[1])));
    }
    if (!c.osError)
        c.osError = fromText;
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

// The message of a procedure's own exception (EXCEPTION SAP_ERREUR 'text'): the engine writes
// "exception N", the exception's name, its text, then where it was raised; the user reads the text.
std::optional<QString> exceptionMessage(const intptr_t *vector, const QString &server)
{
    bool exception = false;
    for (const intptr_t *v = vector; v && *v != isc_arg_end; v += (v[0] == isc_arg_cstring ? 3 : 2))
        if (v[0] == isc_arg_gds && (v[1] == isc_except || v[1] == isc_except2))
            exception = true;
    if (!exception)
        return std::nullopt;
    QStringList lines;
    for (QString line : server.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'-'))
            line.remove(0, 1);
        lines << line.trimmed();
    }
    QStringList message;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(u"At "_s))
            break;
        if (!lines.at(i).isEmpty())
            message << lines.at(i);
    }
    if (message.isEmpty())
        return std::nullopt;
    return message.join(u'\n');
}

bool dateHorsLimites(const intptr_t *vector)
{
    for (const intptr_t *v = vector; v && *v != isc_arg_end; v += (v[0] == isc_arg_cstring ? 3 : 2))
        if (v[0] == isc_arg_gds && (v[1] == isc_date_range_exceeded || v[1] == isc_datetime_range_exceeded ||
                                    v[1] == isc_time_range_exceeded))
            return true;
    return false;
}

bool conflit(const intptr_t *vector)
{
    for (const intptr_t *v = vector; v && *v != isc_arg_end; v += (v[0] == isc_arg_cstring ? 3 : 2))
        if (v[0] == isc_arg_gds && (v[1] == isc_lock_conflict || v[1] == isc_deadlock ||
                                    v[1] == isc_update_conflict || v[1] == isc_lock_timeout))
            return true;
    return false;
}

// The user reads French: a procedure's own message, or what to do; the engine's whole text goes to
// the technical journal (and stays after the French text when there is nothing better to say).
[[noreturn]] void rethrow(const FbException &e)
{
    const intptr_t *vector = e.getStatus()->getErrors();
    const int sqlCode = int(fbClient().sqlcode(vector));
    const qint64 gds = (vector && vector[0] == isc_arg_gds) ? qint64(vector[1]) : 0;
    const QString server = statusText(e.getStatus());
    journalTechnique(QStringLiteral("Base de données : ") + server);
    if (const std::optional<QString> message = exceptionMessage(vector, server))
        throw DbError(*message, sqlCode, gds);
    const QString french = explanation(vector);
    if (conflit(vector) || dateHorsLimites(vector))
        throw DbError(french, sqlCode, gds, conflit(vector));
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

// A local date and time. Qt asks the C library for the zone's offset at every construction, and
// glibc, when TZ is not set, checks /etc/localtime on disk at each of those calls: several
// microseconds per value read. Naming that same file in TZ once lets glibc keep what it loaded,
// with the same zone and so the same dates and times.
QDateTime localDateTime(const QDate &d, const QTime &t)
{
    return QDateTime(d, t);
}

void settleLocalZone()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    static const bool done = [] {
        if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
            return false;
        qputenv("TZ", ":/etc/localtime");
        tzset();
        return true;
    }();
    Q_UNUSED(done);
#endif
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

namespace {

// Calls `each` with every statement of a script, comments removed, SET TERM honoured. Plain text is
// copied in runs, not character by character: reference scripts run to megabytes.
template <typename F> void forEachStatement(const QString &script, F &&each)
{
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString terminator = QStringLiteral(";");
    QString current;
    const QChar *text = script.constData();
    const qsizetype n = script.size();
    qsizetype i = 0;
    qsizetype run = 0; // start of the plain text not yet copied

    auto copyRun = [&](qsizetype end) {
        if (end > run)
            current.append(text + run, end - run);
    };
    auto flush = [&]() {
        QString s = current.trimmed();
        current.clear();
        if (s.isEmpty())
            return;
        if (s.startsWith(u"SET", Qt::CaseInsensitive)) {
            const auto m = setTerm.match(s);
            if (m.hasMatch()) {
                terminator = m.captured(1);
                return;
            }
        }
        each(std::move(s));
    };

    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            ++i;
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            copyRun(i);
            const qsizetype end = script.indexOf(u'\n', i);
            i = end < 0 ? n : end;
            run = i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            copyRun(i);
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current.append(u' ');
            run = i;
        } else if (c == terminator.front() &&
                   QStringView(text + i, std::min(n - i, terminator.size())) == terminator) {
            copyRun(i);
            flush();
            i += terminator.size();
            run = i;
        } else {
            ++i;
        }
    }
    copyRun(n);
    flush();
}

// INSERT … VALUES (literals): the statement's head and its values, so rows of reference data can go
// through one prepared statement instead of being parsed one by one by the engine. Anything else —
// an expression, a function, a sub-select — is left to the engine as written.
bool parseLiteralInsert(const QString &statement, QString &head, QVariantList &values)
{
    if (!statement.startsWith(u"INSERT", Qt::CaseInsensitive))
        return false;
    const qsizetype n = statement.size();
    const QChar *text = statement.constData();
    // VALUES followed by "(", with nothing quoted or parameter-like before it.
    qsizetype v = -1;
    for (qsizetype i = 6; i + 6 <= n; ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u':' || c == u'?')
            return false;
        if ((c == u'V' || c == u'v') && (text[i - 1].isSpace() || text[i - 1] == u')') &&
            QStringView(text + i, 6).compare(u"VALUES", Qt::CaseInsensitive) == 0) {
            v = i;
            break;
        }
    }
    if (v < 0)
        return false;
    qsizetype i = v + 6;
    while (i < n && text[i].isSpace())
        ++i;
    if (i >= n || text[i] != u'(')
        return false;
    ++i;
    values.clear();
    for (;;) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            return false;
        const QChar c = text[i];
        if (c == u'\'') {
            QString s;
            ++i;
            qsizetype run = i;
            for (;;) {
                if (i >= n)
                    return false;
                if (text[i] == u'\'') {
                    s.append(text + run, i - run);
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        s.append(u'\'');
                        i += 2;
                        run = i;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            values.append(s);
        } else if (c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && i + 1 < n &&
                                   (text[i + 1].isDigit() || text[i + 1] == u'.'))) {
            const qsizetype start = i;
            ++i;
            while (i < n && (text[i].isDigit() || text[i] == u'.'))
                ++i;
            if (i < n && (text[i].isLetter() || text[i] == u'_'))
                return false; // 1E5, or not a number at all
            values.append(QString(text + start, i - start));
        } else if ((c == u'N' || c == u'n') && i + 4 <= n &&
                   QStringView(text + i, 4).compare(u"NULL", Qt::CaseInsensitive) == 0 &&
                   (i + 4 == n || !(text[i + 4].isLetterOrNumber() || text[i + 4] == u'_'))) {
            values.append(QVariant());
            i += 4;
        } else {
            return false;
        }
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            return false;
        if (text[i] == u',') {
            ++i;
            continue;
        }
        if (text[i] != u')')
            return false;
        ++i;
        break;
    }
    while (i < n && text[i].isSpace())
        ++i;
    if (i != n || values.isEmpty())
        return false;
    head = statement.left(v).trimmed();
    return true;
}

} // namespace

QStringList splitScript(const QString &script)
{
    QStringList statements;
    forEachStatement(script, [&](QString statement) {
        statements.append(std::move(statement));
        return true;
    });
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
// Database

namespace {

struct ProcedureInfo
{
    QStringList inputs;
    bool selectable = false;
};

} // namespace

struct Prepared;

struct Database::Impl
{
    IAttachment *attachment = nullptr;
    QHash<QString, ProcedureInfo> procedures; // parameter lists, read once per connection
    // Statements stay prepared on the connection, found again by their text: preparing costs the
    // engine far more than running. One in use elsewhere is not shared; another is prepared.
    QHash<QString, std::shared_ptr<Prepared>> cache;
    std::shared_ptr<void> connection = std::make_shared<int>(0);
    static constexpr qsizetype kCachedStatements = 256;

    std::shared_ptr<Prepared> statementFor(Database &db, ITransaction *transaction, const QString &sql);
    void dropIdleStatements();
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
    d->cache.clear();
    d->connection.reset();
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
    settleLocalZone();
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
        throw DbError(french + QStringLiteral("\n(") + detail + u')', int(fbClient().sqlcode(v)),
                      (v && v[0] == isc_arg_gds) ? qint64(v[1]) : 0);
    }
    return db;
}

std::unique_ptr<Database> Database::create(const ConnectionParams &params)
{
    settleLocalZone();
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
    auto tr = std::make_unique<Transaction>(*this);
    // Rows of literals go through statements prepared once per transaction, by their head.
    std::unordered_map<QString, Statement> inserts;
    auto renew = [&] {
        inserts.clear();
        tr->commit();
        tr = std::make_unique<Transaction>(*this);
    };
    int done = 0;
    QString head;
    QVariantList values;
    forEachStatement(script, [&](const QString &statement) {
        bool ran = false;
        if (parseLiteralInsert(statement, head, values)) {
            auto it = inserts.find(head);
            if (it == inserts.end()) {
                QString sql = head + QStringLiteral(" VALUES (");
                for (int i = 0; i < values.size(); ++i)
                    sql += (i ? QStringLiteral(", :P") : QStringLiteral(":P")) + QString::number(i);
                sql += u')';
                try {
                    it = inserts.emplace(head, tr->prepare(sql)).first;
                } catch (const DbError &) {
                    it = inserts.end(); // the engine reads it as written, with its own message
                }
            }
            if (it != inserts.end() && it->second.parameterNames().size() == values.size()) {
                try {
                    it->second.executeRow(values);
                    ran = true;
                } catch (const DbError &) {
                    // A literal our conversion does not read (a date in another format, say), or
                    // a row the engine refused, which a failed statement leaves undone: the engine
                    // gets the text below and says what it thinks of it.
                }
            }
        }
        if (!ran) {
            if (commit.match(statement).hasMatch()) {
                renew();
            } else {
                const bool ddl = isDdl(statement);
                if (ddl) // DDL sees committed metadata only, and the next statement may need it
                    renew();
                try {
                    tr->executeRaw(statement);
                } catch (const DbError &e) {
                    throw DbError(e.message() + QStringLiteral("\nInstruction : ") + statement.left(300),
                                  e.sqlCode(), e.gdsCode());
                }
                if (ddl)
                    renew();
            }
        }
        ++done;
        if (progress && done % 500 == 0)
            progress(done);
        return true;
    });
    inserts.clear();
    tr->commit();
    if (progress)
        progress(done);
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database &db, LockWait wait) : m_db(db)
{
    if (!db.d->attachment)
        throw DbError(QStringLiteral("La connexion à la base de données est fermée."));
    // Read committed, record version, wait for locks at most one minute (or not at all).
    static const unsigned char tpb[] = {isc_tpb_version3,
                                        isc_tpb_write,
                                        isc_tpb_read_committed,
                                        isc_tpb_rec_version,
                                        isc_tpb_wait,
                                        isc_tpb_lock_timeout,
                                        1,
                                        60};
    static const unsigned char tpbNoWait[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                              isc_tpb_rec_version, isc_tpb_nowait};
    Status st;
    try {
        m_handle = wait == LockWait::Wait
                       ? db.d->attachment->startTransaction(&st, sizeof tpb, tpb)
                       : db.d->attachment->startTransaction(&st, sizeof tpbNoWait, tpbNoWait);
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
    if (!m_db.d->cache.isEmpty() && isDdl(sql))
        m_db.d->dropIdleStatements();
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

namespace {

// Where one value lives in a message buffer, read from the metadata once per statement.
struct Field
{
    unsigned type = 0; // SQL type, nullable bit removed
    unsigned offset = 0;
    unsigned nullOffset = 0;
    unsigned length = 0;
    int scale = 0;
    int subType = 0;
    TextKind text = TextKind::Win1252;
};

std::vector<Field> fieldsOf(IMessageMetadata *meta, const QString &connectionCharset, ThrowStatusWrapper *st)
{
    std::vector<Field> fields(meta->getCount(st));
    for (unsigned i = 0; i < fields.size(); ++i) {
        Field &f = fields[i];
        f.type = meta->getType(st, i) & ~1u;
        f.offset = meta->getOffset(st, i);
        f.nullOffset = meta->getNullOffset(st, i);
        f.length = meta->getLength(st, i);
        f.scale = meta->getScale(st, i);
        f.subType = meta->getSubType(st, i);
        if (f.type == SQL_TEXT || f.type == SQL_VARYING)
            f.text = textKind(charsetName(meta->getCharSet(st, i), connectionCharset));
        else if (f.type == SQL_BLOB)
            f.text = textKind(connectionCharset);
    }
    return fields;
}

QString decodeField(TextKind kind, const char *bytes, qsizetype size)
{
    switch (kind) {
    case TextKind::Utf8:
        return QString::fromUtf8(bytes, size);
    case TextKind::Latin1:
        return QString::fromLatin1(bytes, size);
    case TextKind::Win1252:
        break;
    }
    return decodeWin1252(bytes, size);
}

constexpr int kFirebirdEpoch = 2400001; // Julian day of 17 November 1858, day 0 of ISC_DATE

inline QDate dateOf(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + kFirebirdEpoch);
}

inline QTime timeOf(ISC_TIME t)
{
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rows

// Where each column of a result lives in a stored record. A record holds a bitmap of the NULLs, a
// slot per column — the value's own bytes for numbers, dates and times; for text and BLOBs the
// offset where their bytes end — then the bytes of the text and BLOBs one after the other, as the
// engine sent them. A result of 100 000 rows then costs a few allocations instead of a QVariant and
// a QString per value, and text is decoded only when it is read.
struct RowLayout
{
    struct Column
    {
        Field field;
        unsigned slot = 0;
        unsigned size = 0;     // bytes of a fixed value; 0 for a type we cannot read
        bool variable = false; // text or BLOB
        int previousEnd = -1;  // slot of the previous variable column, where this one starts
    };
    std::vector<Column> columns;
    std::shared_ptr<const QStringList> names;
    unsigned fixedSize = 0;
    unsigned variableCount = 0;
    int lastEnd = -1;   // slot of the last variable column, where the record ends
    bool narrow = true; // records always under 64 KiB: ends take two bytes

    quint32 endAt(const unsigned char *slot) const
    {
        if (narrow) {
            quint16 v;
            std::memcpy(&v, slot, sizeof v);
            return v;
        }
        quint32 v;
        std::memcpy(&v, slot, sizeof v);
        return v;
    }
    void setEnd(unsigned char *slot, quint32 end) const
    {
        if (narrow) {
            const auto v = quint16(end);
            std::memcpy(slot, &v, sizeof v);
        } else {
            std::memcpy(slot, &end, sizeof end);
        }
    }
    size_t sizeOf(const unsigned char *record) const
    {
        return lastEnd < 0 ? fixedSize : endAt(record + lastEnd);
    }
};

struct RowStore
{
    std::shared_ptr<const RowLayout> layout; // none for a row built from values
    std::shared_ptr<const QStringList> names;
    QVariantList values;

    mutable std::atomic<long> refs{0}; // the rows and StoreRefs sharing it

    RowStore() = default;
    RowStore(std::shared_ptr<const RowLayout> l, size_t firstChunk)
        : layout(std::move(l)), names(layout->names), m_next(firstChunk)
    {
    }

    // Room for one record. Records never move: rows point at them.
    unsigned char *allocate(size_t size)
    {
        if (size > m_room) {
            if (!m_chunks.empty())
                m_chunks.back().used = m_chunks.back().size - m_room;
            const size_t chunk = std::max(size, m_next);
            m_next = std::min<size_t>(std::max<size_t>(m_next * 2, 4096), kLargestChunk);
            m_chunks.push_back({std::make_unique_for_overwrite<unsigned char[]>(chunk), chunk, 0});
            m_free = m_chunks.back().bytes.get();
            m_room = chunk;
        }
        unsigned char *out = m_free;
        m_free += size;
        m_room -= size;
        return out;
    }

    // Forgets every record, keeping the latest chunk, the largest, for the next ones.
    void reuse()
    {
        if (m_chunks.empty())
            return;
        std::swap(m_chunks.front(), m_chunks.back());
        m_chunks.resize(1);
        m_free = m_chunks.front().bytes.get();
        m_room = m_chunks.front().size;
    }

    // Calls `each` with every record, in the order they were stored.
    template <typename F> void forEachRecord(F &&each) const
    {
        for (size_t i = 0; i < m_chunks.size(); ++i) {
            const Chunk &c = m_chunks[i];
            const unsigned char *p = c.bytes.get();
            const unsigned char *end = p + (i + 1 == m_chunks.size() ? c.size - m_room : c.used);
            while (p < end) {
                each(p);
                p += layout->sizeOf(p);
            }
        }
    }

private:
    struct Chunk
    {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size;
        size_t used;
    };
    static constexpr size_t kLargestChunk = size_t(1) << 20;
    std::vector<Chunk> m_chunks;
    unsigned char *m_free = nullptr;
    size_t m_room = 0;
    size_t m_next = 0;
};

namespace {

void retain(const RowStore *store) noexcept
{
    if (store)
        store->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(const RowStore *store) noexcept
{
    if (store && store->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete store;
}

// A counted reference to a store, for the code that fills it.
class StoreRef
{
public:
    explicit StoreRef(RowStore *store = nullptr) noexcept : m(store) { retain(m); }
    StoreRef(const StoreRef &other) noexcept : m(other.m) { retain(m); }
    StoreRef &operator=(StoreRef other) noexcept
    {
        std::swap(m, other.m);
        return *this;
    }
    ~StoreRef() { release(m); }

    RowStore *get() const { return m; }
    RowStore *operator->() const { return m; }
    RowStore &operator*() const { return *m; }
    explicit operator bool() const { return m != nullptr; }
    long use_count() const { return m ? m->refs.load(std::memory_order_acquire) : 0; }

private:
    RowStore *m;
};

template <typename... Args> StoreRef makeStore(Args &&...args)
{
    return StoreRef(new RowStore(std::forward<Args>(args)...));
}

unsigned fixedSizeOf(unsigned type)
{
    switch (type) {
    case SQL_SHORT:
        return sizeof(ISC_SHORT);
    case SQL_LONG:
        return sizeof(ISC_LONG);
    case SQL_INT64:
        return sizeof(ISC_INT64);
    case SQL_FLOAT:
        return sizeof(float);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return sizeof(double);
    case SQL_TIMESTAMP:
        return sizeof(ISC_TIMESTAMP);
    case SQL_TYPE_DATE:
        return sizeof(ISC_DATE);
    case SQL_TYPE_TIME:
        return sizeof(ISC_TIME);
    case SQL_BOOLEAN:
        return sizeof(FB_BOOLEAN);
    default:
        return 0;
    }
}

std::shared_ptr<const RowLayout> layoutOf(const std::vector<Field> &fields,
                                          std::shared_ptr<const QStringList> names)
{
    auto layout = std::make_shared<RowLayout>();
    layout->names = std::move(names);
    // Ends take two bytes when no record can reach 64 KiB: no BLOB, and text of bounded length.
    size_t largest = fields.size() * 8 + (fields.size() + 7) / 8;
    for (const Field &f : fields)
        largest += f.type == SQL_BLOB ? 65536 : (f.type == SQL_TEXT || f.type == SQL_VARYING) ? f.length : 0;
    layout->narrow = largest < 65536;
    const unsigned endSize = layout->narrow ? sizeof(quint16) : sizeof(quint32);
    unsigned slot = unsigned(fields.size() + 7) / 8; // the NULL bitmap
    int previousEnd = -1;
    for (const Field &f : fields) {
        RowLayout::Column c;
        c.field = f;
        c.slot = slot;
        c.variable = f.type == SQL_TEXT || f.type == SQL_VARYING || f.type == SQL_BLOB;
        if (c.variable) {
            c.size = endSize;
            c.previousEnd = previousEnd;
            previousEnd = int(slot);
            ++layout->variableCount;
        } else {
            c.size = fixedSizeOf(f.type);
        }
        slot += c.size;
        layout->columns.push_back(c);
    }
    layout->fixedSize = std::max(slot, 1u); // never an empty record: records are walked by size
    layout->lastEnd = previousEnd;
    return layout;
}

template <typename T> inline T load(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The value of column `i` of a stored record, as the rest of the program reads it.
QVariant storedValue(const RowLayout &layout, const unsigned char *record, unsigned i)
{
    if (record[i >> 3] & (1u << (i & 7)))
        return {};
    const RowLayout::Column &c = layout.columns[i];
    const Field &f = c.field;
    const unsigned char *data = record + c.slot;
    if (c.variable) {
        const quint32 begin = c.previousEnd < 0 ? layout.fixedSize : layout.endAt(record + c.previousEnd);
        const quint32 end = layout.endAt(data);
        const char *bytes = reinterpret_cast<const char *>(record + begin);
        if (f.type != SQL_BLOB || f.subType == 1)
            return decodeField(f.text, bytes, qsizetype(end - begin));
        return QByteArray(bytes, qsizetype(end - begin));
    }
    switch (f.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 n = f.type == SQL_SHORT  ? qint64(load<ISC_SHORT>(data))
                         : f.type == SQL_LONG ? qint64(load<ISC_LONG>(data))
                                              : qint64(load<ISC_INT64>(data));
        if (f.scale < 0)
            return double(n) / std::pow(10.0, -f.scale);
        if (f.type == SQL_INT64)
            return QVariant::fromValue<qlonglong>(n);
        return int(n);
    }
    case SQL_FLOAT:
        return double(load<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return load<double>(data);
    case SQL_TIMESTAMP: {
        const auto v = load<ISC_TIMESTAMP>(data);
        const QDate d = dateOf(v.timestamp_date);
        if (d == kZeroDate) // the host's "no date"
            return {};
        return localDateTime(d, timeOf(v.timestamp_time));
    }
    case SQL_TYPE_DATE: {
        const QDate d = dateOf(load<ISC_DATE>(data));
        if (d == kZeroDate)
            return {};
        return d;
    }
    case SQL_TYPE_TIME:
        return timeOf(load<ISC_TIME>(data));
    case SQL_BOOLEAN:
        return bool(load<FB_BOOLEAN>(data));
    default:
        return {}; // never stored: a value of such a column is refused when fetched
    }
}

} // namespace

Row::Row(std::shared_ptr<const QStringList> names, QVariantList values)
{
    auto *store = new RowStore();
    store->names = std::move(names);
    store->values = std::move(values);
    retain(store);
    m_store = store;
}

Row::Row(const RowStore *store, const unsigned char *record) noexcept : m_store(store), m_record(record)
{
    retain(m_store);
}

Row::Row(const Row &other) noexcept : m_store(other.m_store), m_record(other.m_record)
{
    retain(m_store);
}

Row::Row(Row &&other) noexcept
    : m_store(std::exchange(other.m_store, nullptr)), m_record(std::exchange(other.m_record, nullptr))
{
}

Row &Row::operator=(const Row &other) noexcept
{
    retain(other.m_store);
    release(m_store);
    m_store = other.m_store;
    m_record = other.m_record;
    return *this;
}

Row &Row::operator=(Row &&other) noexcept
{
    if (this != &other) {
        release(m_store);
        m_store = std::exchange(other.m_store, nullptr);
        m_record = std::exchange(other.m_record, nullptr);
    }
    return *this;
}

Row::~Row()
{
    release(m_store);
}

const QStringList &Row::columns() const
{
    static const QStringList none;
    return m_store && m_store->names ? *m_store->names : none;
}

int Row::size() const
{
    if (!m_store)
        return 0;
    return m_store->layout ? int(m_store->layout->columns.size()) : int(m_store->values.size());
}

int Row::indexOf(const QString &column) const
{
    if (!m_store || !m_store->names)
        return -1;
    const QString key = column.toUpper();
    return int(m_store->names->indexOf(key));
}

int Row::require(const QString &column) const
{
    const int i = indexOf(column);
    if (i < 0)
        throw DbError(QStringLiteral("Colonne inconnue : %1 (colonnes lues : %2)")
                          .arg(column, columns().join(QStringLiteral(", "))));
    return i;
}

QVariant Row::value(int index) const
{
    if (!m_store)
        return {};
    if (!m_store->layout)
        return m_store->values.value(index);
    if (index < 0 || index >= int(m_store->layout->columns.size()))
        return {};
    return storedValue(*m_store->layout, m_record, unsigned(index));
}

QVariant Row::value(const QString &column) const
{
    return value(require(column));
}

bool Row::isNull(const QString &column) const
{
    return value(require(column)).isNull();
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

// A statement prepared on the connection with everything needed to run it again: the engine's
// handle, its messages' layout and buffers, and where each named parameter goes.
struct Prepared
{
    struct Input
    {
        QString name;
        std::vector<unsigned> positions;
    };

    std::weak_ptr<void> connection; // gone once the database is detached
    IStatement *statement = nullptr;
    IMessageMetadata *in = nullptr;
    IMessageMetadata *out = nullptr;
    unsigned type = 0;
    QStringList names; // per position
    std::vector<Input> inputs;
    // The input each key of the previous run's parameters went to (-1: none), by the keys' order:
    // a statement run in a loop gets the same keys every time, so matching is one comparison each.
    std::vector<QString> lastKeys;
    std::vector<int> lastInputs;
    std::vector<Field> inFields;
    std::vector<Field> outFields;
    std::shared_ptr<const QStringList> columns;
    std::shared_ptr<const RowLayout> layout;
    std::vector<unsigned> lengths; // of the variable values of the row being stored
    std::vector<QByteArray> blobs;
    std::vector<unsigned char> inBuffer;
    std::vector<unsigned char> outBuffer;
    quint64 runs = 0;
    std::weak_ptr<AffectedRows::State> lastCount;

    ~Prepared()
    {
        if (in)
            in->release();
        if (out)
            out->release();
        if (!statement)
            return;
        if (connection.expired()) {
            statement->release();
            return;
        }
        Status st;
        try {
            statement->free(&st);
        } catch (const FbException &) {
            statement->release();
        }
    }

    // The count of the previous run, while the engine still knows it, for a caller still holding it.
    void settleCount(ThrowStatusWrapper *st);
};

struct AffectedRows::State
{
    std::shared_ptr<Prepared> prepared;
    quint64 run = 0;
    int count = -1;
};

void Prepared::settleCount(ThrowStatusWrapper *st)
{
    if (auto pending = lastCount.lock(); pending && pending->count < 0)
        pending->count = int(statement->getAffectedRecords(st));
}

AffectedRows::operator int() const
{
    if (!m)
        return 0;
    if (m->count < 0) {
        Prepared &p = *m->prepared;
        if (!p.statement || p.connection.expired() || p.runs != m->run)
            return 0;
        Status st;
        try {
            m->count = int(p.statement->getAffectedRecords(&st));
        } catch (const FbException &e) {
            rethrow(e);
        }
    }
    return m->count;
}

struct Statement::Impl
{
    Database &db;
    ITransaction *transaction;
    std::shared_ptr<Prepared> p;

    Impl(Database &d, ITransaction *t, std::shared_ptr<Prepared> prepared)
        : db(d), transaction(t), p(std::move(prepared))
    {
    }

    void bind(const Params &params);
    void bindRow(const QVariantList &values);
    std::shared_ptr<AffectedRows::State> run();
    void writeValue(unsigned index, const QVariant &value, ThrowStatusWrapper *st);
    // Copies the fetched row into `store`; returns its record.
    const unsigned char *storeRow(RowStore &store, ThrowStatusWrapper *st);
    QByteArray readBlob(const unsigned char *id, ThrowStatusWrapper *st);

    // Opens a cursor and hands each fetched row to `each` until it returns false.
    template <typename F> void fetch(const Params &params, F &&each);
};

namespace {

std::shared_ptr<Prepared> prepareStatement(Database &db, IAttachment *attachment, ITransaction *transaction,
                                           const QString &sql, const std::weak_ptr<void> &connection)
{
    const ParsedSql parsed = parseNamedParameters(sql);
    auto p = std::make_shared<Prepared>();
    p->connection = connection;
    p->names = parsed.names;
    Status st;
    try {
        p->statement = attachment->prepare(&st, transaction, 0, db.encode(parsed.sql).constData(),
                                           SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        p->type = p->statement->getType(&st);
        p->in = p->statement->getInputMetadata(&st);
        p->out = p->statement->getOutputMetadata(&st);
        p->inBuffer.resize(std::max(1u, p->in->getMessageLength(&st)));
        p->outBuffer.resize(std::max(1u, p->out->getMessageLength(&st)));
        p->inFields = fieldsOf(p->in, db.params().charset, &st);
        p->outFields = fieldsOf(p->out, db.params().charset, &st);
        QStringList cols;
        for (unsigned i = 0; i < p->outFields.size(); ++i)
            cols.append(QString::fromUtf8(p->out->getAlias(&st, i)).trimmed().toUpper());
        p->columns = std::make_shared<const QStringList>(std::move(cols));
        p->layout = layoutOf(p->outFields, p->columns);
        p->lengths.resize(p->layout->variableCount);
        p->blobs.resize(p->layout->variableCount);
    } catch (const FbException &e) {
        rethrow(e);
    }
    if (p->inFields.size() != size_t(p->names.size()))
        throw DbError(QStringLiteral("Paramètres anonymes (?) non pris en charge ; nommez-les (:NOM)."));
    for (unsigned i = 0; i < unsigned(p->names.size()); ++i) {
        auto it = std::find_if(p->inputs.begin(), p->inputs.end(),
                               [&](const Prepared::Input &in) { return in.name == p->names[int(i)]; });
        if (it == p->inputs.end())
            p->inputs.push_back({p->names[int(i)], {i}});
        else
            it->positions.push_back(i);
    }
    return p;
}

} // namespace

std::shared_ptr<Prepared> Database::Impl::statementFor(Database &db, ITransaction *transaction,
                                                       const QString &sql)
{
    const auto it = cache.constFind(sql);
    if (it != cache.constEnd() && it.value().use_count() == 1)
        return it.value();
    const bool ddl = isDdl(sql);
    if (ddl) // statements kept prepared would hold the objects the definition changes
        dropIdleStatements();
    auto p = prepareStatement(db, attachment, transaction, sql, connection);
    if (!ddl && it == cache.constEnd()) {
        if (cache.size() >= kCachedStatements)
            dropIdleStatements();
        cache.insert(sql, p);
    }
    return p;
}

void Database::Impl::dropIdleStatements()
{
    for (auto it = cache.begin(); it != cache.end();) {
        if (it.value().use_count() == 1)
            it = cache.erase(it);
        else
            ++it;
    }
}

Statement::Statement(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Statement::~Statement() = default;
Statement::Statement(Statement &&) noexcept = default;
Statement &Statement::operator=(Statement &&) noexcept = default;

QStringList Statement::parameterNames() const
{
    return d->p->names;
}

void Statement::Impl::bind(const Params &params)
{
    Prepared &prep = *p;
    if (prep.inputs.empty())
        return;
    std::fill(prep.inBuffer.begin(), prep.inBuffer.end(), 0);
    // Which inputs got a value; statements have few parameters, so a word of bits is plenty and the
    // rare longer ones fall back to a vector.
    const size_t count = prep.inputs.size();
    quint64 filled = 0;
    std::vector<bool> filledBeyond(count > 64 ? count : 0);
    const auto inputOf = [&](const QString &key) {
        auto input = std::find_if(prep.inputs.begin(), prep.inputs.end(),
                                  [&](const Prepared::Input &in) { return in.name == key; });
        if (input == prep.inputs.end())
            input = std::find_if(prep.inputs.begin(), prep.inputs.end(), [&](const Prepared::Input &in) {
                return in.name.compare(key, Qt::CaseInsensitive) == 0;
            });
        return input == prep.inputs.end() ? -1 : int(input - prep.inputs.begin());
    };
    Status st;
    try {
        size_t k = 0;
        for (auto it = params.cbegin(); it != params.cend(); ++it, ++k) {
            const QString &key = it.key();
            int index;
            // Callers pass the same keys in the same order run after run, mostly the very same
            // string data (literals, shared copies): equal data pointers spare the comparison.
            if (k < prep.lastKeys.size() &&
                (prep.lastKeys[k].constData() == key.constData() ? prep.lastKeys[k].size() == key.size()
                                                                 : prep.lastKeys[k] == key)) {
                index = prep.lastInputs[k];
            } else {
                index = inputOf(key);
                prep.lastKeys.resize(std::max(prep.lastKeys.size(), k + 1));
                prep.lastInputs.resize(prep.lastKeys.size());
                prep.lastKeys[k] = key;
                prep.lastInputs[k] = index;
            }
            if (index < 0)
                continue;
            if (index < 64)
                filled |= quint64(1) << index;
            else
                filledBeyond[size_t(index)] = true;
            for (unsigned position : prep.inputs[size_t(index)].positions)
                writeValue(position, it.value(), &st);
        }
    } catch (const FbException &e) {
        rethrow(e);
    }
    for (size_t i = 0; i < count; ++i)
        if (i < 64 ? !(filled & (quint64(1) << i)) : !filledBeyond[i])
            throw DbError(QStringLiteral("Paramètre :%1 non renseigné.").arg(prep.inputs[i].name));
}

void Statement::Impl::bindRow(const QVariantList &values)
{
    Prepared &prep = *p;
    if (size_t(values.size()) != prep.inputs.size())
        throw DbError(QStringLiteral("%1 valeurs données pour les %2 paramètres de l'instruction.")
                          .arg(values.size())
                          .arg(prep.inputs.size()));
    std::fill(prep.inBuffer.begin(), prep.inBuffer.end(), 0);
    Status st;
    try {
        for (size_t i = 0; i < prep.inputs.size(); ++i)
            for (unsigned position : prep.inputs[i].positions)
                writeValue(position, values[qsizetype(i)], &st);
    } catch (const FbException &e) {
        rethrow(e);
    }
}

void Statement::Impl::writeValue(unsigned i, const QVariant &value, ThrowStatusWrapper *st)
{
    const Field &f = p->inFields[i];
    unsigned char *base = p->inBuffer.data();
    const unsigned type = f.type;
    const unsigned length = f.length;
    auto *nullFlag = reinterpret_cast<short *>(base + f.nullOffset);
    unsigned char *data = base + f.offset;
    const QString &name = p->names[int(i)];

    const int valueType = value.typeId();
    const bool isNull =
        value.isNull() || !value.isValid() ||
        (valueType == QMetaType::QDate && !static_cast<const QDate *>(value.constData())->isValid()) ||
        (valueType == QMetaType::QDateTime && !static_cast<const QDateTime *>(value.constData())->isValid());
    if (isNull || type == SQL_NULL) {
        *nullFlag = -1;
        return;
    }
    *nullFlag = 0;

    auto tooLong = [&](qsizetype got) {
        return DbError(QStringLiteral("Texte trop long pour le paramètre :%1 (%2 octets, %3 au plus).")
                           .arg(name)
                           .arg(got)
                           .arg(length));
    };
    auto notConvertible = [&](const char *what) {
        return DbError(QStringLiteral("Valeur « %1 » impossible à convertir en %2 pour le paramètre :%3.")
                           .arg(value.toString(), QLatin1String(what), name));
    };
    auto outOfRange = [&](qint64 low, qint64 high) {
        const int decimals = std::max(0, -f.scale);
        const double unit = std::pow(10.0, decimals);
        return DbError(QStringLiteral("Valeur « %1 » hors des limites du paramètre :%2 (de %3 à %4).")
                           .arg(value.toString(), name)
                           .arg(double(low) / unit, 0, 'f', decimals)
                           .arg(double(high) / unit, 0, 'f', decimals));
    };

    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        if (valueType == QMetaType::QString && f.text == TextKind::Win1252) {
            // One byte per UTF-16 unit, written straight into the message.
            const auto &text = *static_cast<const QString *>(value.constData());
            const qsizetype size = text.size();
            if (unsigned(size) > length)
                throw tooLong(size);
            char *to = reinterpret_cast<char *>(type == SQL_TEXT ? data : data + sizeof(ISC_USHORT));
            encodeWin1252(text, to);
            if (type == SQL_TEXT) {
                std::memset(to + size, ' ', length - size_t(size));
            } else {
                const auto len = ISC_USHORT(size);
                std::memcpy(data, &len, sizeof len);
            }
            return;
        }
        QByteArray bytes;
        if (valueType == QMetaType::Double)
            bytes = QByteArray::number(value.toDouble(), 'g', 15);
        else if (valueType == QMetaType::Bool)
            bytes = value.toBool() ? QByteArrayLiteral("T") : QByteArrayLiteral("F");
        else
            bytes = encodeText(f.text, valueType == QMetaType::QString
                                           ? *static_cast<const QString *>(value.constData())
                                           : value.toString());
        if (unsigned(bytes.size()) > length)
            throw tooLong(bytes.size());
        if (type == SQL_TEXT) {
            std::memcpy(data, bytes.constData(), size_t(bytes.size()));
            std::memset(data + bytes.size(), ' ', length - size_t(bytes.size()));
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
        const int scale = f.scale;
        bool ok = true;
        qint64 n = 0;
        // What the column can hold once scaled; an out-of-range value is refused, never wrapped.
        const qint64 low = type == SQL_SHORT  ? std::numeric_limits<ISC_SHORT>::min()
                           : type == SQL_LONG ? std::numeric_limits<ISC_LONG>::min()
                                              : std::numeric_limits<ISC_INT64>::min();
        const qint64 high = type == SQL_SHORT  ? std::numeric_limits<ISC_SHORT>::max()
                            : type == SQL_LONG ? std::numeric_limits<ISC_LONG>::max()
                                               : std::numeric_limits<ISC_INT64>::max();
        const auto fromDouble = [&](double v) {
            if (!std::isfinite(v))
                throw notConvertible("nombre");
            const double r = std::round(v);
            if (r < double(low) || r >= -double(low))
                throw outOfRange(low, high);
            return qint64(r);
        };
        switch (valueType) {
        case QMetaType::Int:
            if (scale >= 0) { // the common case, without QVariant's conversions
                n = *static_cast<const int *>(value.constData());
                break;
            }
            [[fallthrough]];
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            if (scale < 0) {
                n = fromDouble(value.toDouble() * std::pow(10.0, -scale));
            } else if (valueType == QMetaType::ULongLong || valueType == QMetaType::ULong) {
                const qulonglong u = value.toULongLong();
                if (u > qulonglong(high))
                    throw outOfRange(low, high);
                n = qint64(u);
            } else {
                n = value.toLongLong();
            }
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double v = valueType == QMetaType::Double ? *static_cast<const double *>(value.constData())
                                                            : value.toDouble();
            n = fromDouble(v * (scale < 0 ? std::pow(10.0, -scale) : 1.0));
            break;
        }
        case QMetaType::Bool:
            n = value.toBool() ? 1 : 0;
            break;
        default:
            if (scale < 0) {
                const double v = value.toString().trimmed().toDouble(&ok);
                if (!ok)
                    throw notConvertible("nombre");
                n = fromDouble(v * std::pow(10.0, -scale));
            } else {
                const QString s = value.toString().trimmed();
                n = s.toLongLong(&ok);
                if (!ok) {
                    // Digits beyond 64 bits still are a number, just one too large for the column.
                    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
                    if (digits.match(s).hasMatch())
                        throw outOfRange(low, high);
                    throw notConvertible("nombre");
                }
            }
        }
        if (n < low || n > high)
            throw outOfRange(low, high);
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
        const double v =
            valueType == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            throw notConvertible("nombre");
        if (type == SQL_FLOAT) {
            const float fl = float(v);
            std::memcpy(data, &fl, sizeof fl);
        } else {
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: {
        QDate date;
        QTime time(0, 0);
        if (valueType == QMetaType::QDate) {
            date = value.toDate();
        } else if (valueType == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            date = dt.date();
            time = dt.time();
        } else if (valueType == QMetaType::QTime) {
            date = QDate(2000, 1, 1);
            time = value.toTime();
        } else {
            const QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODate);
            date = dt.date();
            time = dt.time();
        }
        if (!date.isValid() || !time.isValid())
            throw notConvertible("date");
        const auto d = ISC_DATE(date.toJulianDay() - kFirebirdEpoch);
        const auto t = ISC_TIME(time.msecsSinceStartOfDay()) * 10;
        if (type == SQL_TYPE_DATE) {
            std::memcpy(data, &d, sizeof d);
        } else if (type == SQL_TYPE_TIME) {
            std::memcpy(data, &t, sizeof t);
        } else {
            ISC_TIMESTAMP v;
            v.timestamp_date = d;
            v.timestamp_time = t;
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_BOOLEAN: {
        const FB_BOOLEAN b = valueType == QMetaType::QString ? FB_BOOLEAN(value.toString() == u"T")
                                                             : FB_BOOLEAN(value.toBool());
        std::memcpy(data, &b, sizeof b);
        return;
    }
    case SQL_BLOB: {
        const QByteArray bytes =
            valueType == QMetaType::QByteArray ? value.toByteArray() : db.encode(value.toString());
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
        throw DbError(
            QStringLiteral("Type de paramètre non pris en charge (%1) pour :%2.").arg(type).arg(name));
    }
}

QByteArray Statement::Impl::readBlob(const unsigned char *data, ThrowStatusWrapper *st)
{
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
    return bytes;
}

const unsigned char *Statement::Impl::storeRow(RowStore &store, ThrowStatusWrapper *st)
{
    Prepared &prep = *p;
    const RowLayout &layout = *prep.layout;
    const unsigned char *message = prep.outBuffer.data();
    const auto isNull = [&](const Field &f) { return load<short>(message + f.nullOffset) != 0; };

    // The sizes of the text and BLOB values first, to take the record's room in one piece.
    size_t size = layout.fixedSize;
    unsigned k = 0;
    for (unsigned i = 0; i < layout.columns.size(); ++i) {
        const RowLayout::Column &c = layout.columns[i];
        const Field &f = c.field;
        if (!c.variable) {
            if (c.size == 0 && !isNull(f))
                throw DbError(QStringLiteral("Type de colonne non pris en charge (%1) pour %2.")
                                  .arg(f.type)
                                  .arg(prep.columns->value(int(i))));
            continue;
        }
        unsigned length = 0;
        if (!isNull(f)) {
            const unsigned char *data = message + f.offset;
            if (f.type == SQL_VARYING) {
                length = load<ISC_USHORT>(data);
            } else if (f.type == SQL_TEXT) {
                length = f.length;
                while (length > 0 && data[length - 1] == ' ') // CHAR(n) comes padded
                    --length;
            } else {
                prep.blobs[k] = readBlob(data, st);
                length = unsigned(prep.blobs[k].size());
            }
        }
        prep.lengths[k++] = length;
        size += length;
    }

    unsigned char *record = store.allocate(size);
    std::memset(record, 0, (layout.columns.size() + 7) / 8);
    quint32 end = layout.fixedSize;
    k = 0;
    for (unsigned i = 0; i < layout.columns.size(); ++i) {
        const RowLayout::Column &c = layout.columns[i];
        const Field &f = c.field;
        const bool null = isNull(f);
        if (null)
            record[i >> 3] |= (1u << (i & 7));
        if (c.variable) {
            const unsigned length = prep.lengths[k];
            if (length) {
                const unsigned char *from =
                    f.type == SQL_VARYING ? message + f.offset + sizeof(ISC_USHORT)
                    : f.type == SQL_TEXT  ? message + f.offset
                                         : reinterpret_cast<const unsigned char *>(prep.blobs[k].constData());
                std::memcpy(record + end, from, length);
                end += length;
            }
            if (f.type == SQL_BLOB)
                prep.blobs[k].clear();
            layout.setEnd(record + c.slot, end);
            ++k;
        } else if (!null) {
            std::memcpy(record + c.slot, message + f.offset, c.size);
        }
    }
    return record;
}

template <typename F> void Statement::Impl::fetch(const Params &params, F &&each)
{
    bind(params);
    Status st;
    IResultSet *cursor = nullptr;
    try {
        cursor = p->statement->openCursor(&st, transaction, p->in, p->inBuffer.data(), p->out, 0);
        unsigned char *buffer = p->outBuffer.data();
        while (cursor->fetchNext(&st, buffer) == IStatus::RESULT_OK) {
            if (!each(&st))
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

AffectedRows Statement::execute(const Params &params)
{
    d->bind(params);
    return AffectedRows(d->run());
}

AffectedRows Statement::executeRow(const QVariantList &values)
{
    d->bindRow(values);
    return AffectedRows(d->run());
}

std::shared_ptr<AffectedRows::State> Statement::Impl::run()
{
    Prepared &prep = *p;
    Status st;
    try {
        prep.settleCount(&st);
        const bool hasOutput = !prep.outFields.empty();
        prep.statement->execute(&st, transaction, prep.in, prep.inBuffer.data(),
                                hasOutput ? prep.out : nullptr, hasOutput ? prep.outBuffer.data() : nullptr);
    } catch (const FbException &e) {
        rethrow(e);
    }
    auto state = std::make_shared<AffectedRows::State>();
    state->prepared = p;
    state->run = ++prep.runs;
    prep.lastCount = state;
    return state;
}

Row Statement::executeReturning(const Params &params)
{
    d->bind(params);
    Prepared &p = *d->p;
    Status st;
    try {
        p.settleCount(&st);
        ++p.runs;
        const bool hasOutput = !p.outFields.empty();
        p.statement->execute(&st, d->transaction, p.in, p.inBuffer.data(), hasOutput ? p.out : nullptr,
                             hasOutput ? p.outBuffer.data() : nullptr);
        if (!hasOutput)
            return Row(p.columns, {});
        auto store = makeStore(p.layout, 0);
        const unsigned char *record = d->storeRow(*store, &st);
        return Row(store.get(), record);
    } catch (const FbException &e) {
        rethrow(e);
    }
}

void Statement::forEach(const Params &params, const std::function<bool(const Row &)> &each)
{
    // A row the callback did not keep leaves its store free for the next one.
    StoreRef store;
    d->fetch(params, [&](ThrowStatusWrapper *st) {
        if (store && store.use_count() == 1)
            store->reuse();
        else
            store = makeStore(d->p->layout, 512);
        const Row row(store.get(), d->storeRow(*store, st));
        return each(row);
    });
}

std::vector<Row> Statement::select(const Params &params)
{
    // The records first, then the rows at their final count: no vector grown by doubling.
    auto store = makeStore(d->p->layout, 4096);
    size_t count = 0;
    d->fetch(params, [&](ThrowStatusWrapper *st) {
        d->storeRow(*store, st);
        ++count;
        return true;
    });
    std::vector<Row> rows;
    rows.reserve(count);
    store->forEachRecord([&](const unsigned char *record) { rows.push_back(Row(store.get(), record)); });
    return rows;
}

struct Cursor::Impl
{
    std::unique_ptr<Statement::Impl> statement;
    IResultSet *cursor = nullptr;
    bool atEnd = false;

    ~Impl() { close(); }

    void close() noexcept
    {
        if (!cursor)
            return;
        Status st;
        try {
            cursor->close(&st);
        } catch (const FbException &) {
            cursor->release();
        }
        cursor = nullptr;
    }
};

Cursor::Cursor() = default;
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor &&) noexcept = default;
Cursor &Cursor::operator=(Cursor &&) noexcept = default;

Cursor Statement::open(const Params &params)
{
    d->bind(params);
    Cursor out;
    out.d = std::make_unique<Cursor::Impl>();
    Status st;
    try {
        out.d->cursor =
            d->p->statement->openCursor(&st, d->transaction, d->p->in, d->p->inBuffer.data(), d->p->out, 0);
    } catch (const FbException &e) {
        rethrow(e);
    }
    // The cursor keeps the prepared statement busy, so no one else runs it while rows remain.
    out.d->statement = std::make_unique<Statement::Impl>(d->db, d->transaction, d->p);
    return out;
}

std::vector<Row> Cursor::fetch(int count)
{
    std::vector<Row> rows;
    if (!d || d->atEnd)
        return rows;
    Statement::Impl &s = *d->statement;
    rows.reserve(size_t(std::max(0, count)));
    auto store = makeStore(s.p->layout, 4096);
    Status st;
    try {
        while (int(rows.size()) < count) {
            if (d->cursor->fetchNext(&st, s.p->outBuffer.data()) != IStatus::RESULT_OK) {
                d->atEnd = true;
                d->close();
                break;
            }
            rows.push_back(Row(store.get(), s.storeRow(*store, &st)));
        }
    } catch (const FbException &e) {
        d->atEnd = true;
        d->close();
        rethrow(e);
    }
    return rows;
}

bool Cursor::atEnd() const
{
    return !d || d->atEnd;
}

Statement Transaction::prepare(const QString &sql)
{
    if (!m_handle)
        throw DbError(QStringLiteral("La transaction est déjà terminée."));
    auto *transaction = static_cast<ITransaction *>(m_handle);
    return Statement(
        std::make_unique<Statement::Impl>(m_db, transaction, m_db.d->statementFor(m_db, transaction, sql)));
}

std::vector<Row> Transaction::select(const QString &sql, const Params &params)
{
    return prepare(sql).select(params);
}

std::optional<Row> Transaction::selectOne(const QString &sql, const Params &params)
{
    std::optional<Row> first;
    Statement st = prepare(sql);
    st.d->fetch(params, [&](ThrowStatusWrapper *status) {
        auto store = makeStore(st.d->p->layout, 0);
        const unsigned char *record = st.d->storeRow(*store, status);
        first.emplace(Row(store.get(), record));
        return false;
    });
    return first;
}

QVariant Transaction::scalar(const QString &sql, const Params &params)
{
    const auto row = selectOne(sql, params);
    return row && row->size() > 0 ? row->value(0) : QVariant();
}

AffectedRows Transaction::execute(const QString &sql, const Params &params)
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
