#pragma once
// The Firebird client library of the user's machine, opened when first needed rather than linked:
// without one the program still starts and says what to install, and on Windows it uses the
// client of the Firebird server the host application runs on.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Firebird {
class IMaster;
}

namespace velora::db {

struct FbClientApi
{
    Firebird::IMaster *(*getMasterInterface)() = nullptr;
    // isc_sqlcode: the SQLCODE of a status vector.
    std::int32_t (*sqlcode)(const intptr_t *status) = nullptr;
    QString path; // the file it was opened from
};

// Shown when no client library opens.
QString fbClientMissingMessage();

// The files tried, in order. Windows: VELORA_SAP_FBCLIENT, the default Firebird instance's folder
// from the registry, the program's folder, then the bare name for the system search path.
// Elsewhere: VELORA_SAP_FBCLIENT, then libfbclient.so.2 through the loader's search path.
QStringList fbClientCandidates();

// The first of `candidates` that opens and has both entry points.
std::optional<FbClientApi> openFbClient(const QStringList &candidates);

// The client, opened once for the process; throws DbError (fbClientMissingMessage()) when none opens.
const FbClientApi &fbClient();
// Opens the client if needed; false and the message in *error when none opens.
bool fbClientAvailable(QString *error = nullptr);

} // namespace velora::db
