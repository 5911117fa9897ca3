// The engine's status vectors as text: the server's own message, the French explanation of the
// errors a user can do something about, and the DbError the rest of the program catches.
#include "base/JournalTechnique.h"
#include "db/FbClient.h"
#include "db/TextCodec.h"
#include "db/detail/Firebird.h"

using namespace Firebird;
using namespace Qt::StringLiterals;

namespace velora::db::detail {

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

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

} // namespace velora::db::detail
