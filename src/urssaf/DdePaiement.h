#pragma once
// Submission of payment requests to URSSAF: the body built from a request's unsent invoices, the
// exchange itself and the reading of the per-invoice answer into the return table, the request
// rows, the invoices and the exchange log.

#include "base/ExchangeLog.h"
#include "urssaf/ControleAvantEnvoi.h"
#include "urssaf/Echange.h"
#include "urssaf/JsonText.h"
#include "urssaf/UClasses.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace velora {

// What the payment request window lends to the exchange: its current request row and its modify
// action.
struct DdePaiementCaller
{
    QString CliCode;    // CLI_CODE of the current request row: the client of the return rows
    QString NumFacture; // NUMFACTURECLIENT of the current request row, named in the log lines
    // Opens the request in the editor; called when an invoice of the request has to be refreshed
    // before sending. May be empty.
    std::function<void()> ouvrirDemande;
};

// The body of request idDemande: one object per row without IDDEMANDEPAIEMENT, in ORDER_ID order
// (an empty array when every row has been sent). A row whose MNTFACTURETTC is 0 stops everything:
// the "La facture N°" message, the caller's ouvrirDemande, then SilentAbort.
JsonValue CreateArrayDP(UrssafContext &context, const DdePaiementCaller &caller, const QString &client_id,
                        const QDate &DateNaiss, int idDemande);

// Sends the unsent invoices of request idDemande and tells the user the outcome. apikey is the
// access token, client_id the client's URSSAF identifier, Datenaiss the client's birth date. Writes
// its own log (log_Envoi_demandes). A body URSSAF would refuse (controle::ControlerDemande) is not
// sent: the user is shown what to fix, then SilentAbort. Rate limit, security refusal and transport
// failure end the action (SilentAbort after the message); an unreadable answer throws velora::Error.
void EnvoiDdePaiement(UrssafContext &context, const DdePaiementCaller &caller, const QString &apikey,
                      const QString &client_id, const QDate &Datenaiss, int idDemande);

// The same for one request of a bulk send: outcomes go to NomFicLog, whose header the caller wrote;
// only the abandoning errors are shown, and they end the caller's loop. A body URSSAF would refuse is
// not sent: its faults are added to `refus` (when given) for the caller to show once, and a line
// says so in the log. Returns the HTTP status of URSSAF's answer (200: read and stored), 0 when
// nothing was sent, -1 when it was held back (sent from another workstation, or a first send that
// URSSAF could not confirm), which the log says.
int EnvoiDdePaiementMasse(UrssafContext &context, const DdePaiementCaller &caller, const QString &apikey,
                          const QString &client_id, const ExchangeLog &NomFicLog, const QDate &Datenaiss,
                          int idDemande, std::vector<controle::Anomalie> *refus = nullptr);

// The rows of every request whose send was cut before its answer was stored (and that no other
// workstation is sending): URSSAF is asked about them by a search by period; an identifier found is
// stored, a row URSSAF does not hold becomes sendable again, and the others stay as they are. Writes
// its own log (log_search_demandes).
void RetrouverEnvoisInacheves(UrssafContext &context, const QString &apikey);

// The first line of the list of what to fix, for one request or for a bulk send.
QString enteteRefusAvantEnvoi(bool plusieurs);

// Reads a 200 answer (StrJson): one return row per identifier and per refusal, request rows and
// invoices updated, errors written to the log. True when the last update stored was an acceptance
// (or nothing was stored), false when it was a refusal. An answer that is not a readable JSON array
// throws velora::Error before anything is written; an element that cannot be read throws before any
// of its rows is written, the elements before it staying recorded.
bool ReadJSONDP(UrssafContext &context, const QString &StrJson, const QString &CliCode,
                const QString &StatutRetour, const QString &DataSend, const ExchangeLog &NomFicLog,
                int StatutCode);

// Pieces shared by the submission and the search exchanges.
namespace ddepaiement {

// The headers of a search call, by identifiers or by period.
const QList<QPair<QByteArray, QByteArray>> &searchHeaders();

} // namespace ddepaiement

// The nature code as URSSAF wants it: trimmed; a code beginning with "0" gives instead its 2nd and
// 3rd characters as stored ("060" gives "60").
QString FormaterCodeNature(const QString &code);

} // namespace velora
