#pragma once
// Follow-up of the payment requests sent to URSSAF: their current status, rejection and transfer,
// written back into the request rows and the host's invoices.

#include "urssaf/UClasses.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace velora {

// Asks URSSAF for at most 10 of the requests still marked "F" in TMdBaseFactDev::CdsIdDP over the
// period, marks them "T" and applies the answer (ReadJSONOP). The caller calls it again as long as a
// request is left at "F". Writes its log (log_search_demandes): the body, then what a refusal says.
// Rate limit, empty search (400), security refusal and transport failure end the action
// (SilentAbort after the message); an unreadable answer throws velora::Error.
void ObtenirDdePaiement(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                        const QDateTime &DateFin);

// ObtenirDdePaiement again and again until no request is left at "F" (once at least), with the same
// requests, bodies, logs, messages and rows; but each call after the first goes out as soon as the
// answer before it has been read, and travels while that answer is stored (unless that answer
// cancels an invoice: the user is asked about a credit note and may stop there). avantAppel runs
// before each call takes its identifiers.
void SuivreDdePaiements(UrssafContext &context, const QString &ApiKey, const QDateTime &DateDebut,
                        const QDateTime &DateFin, const std::function<void()> &avantAppel);

// Applies the JSON text of a 200 search answer, element after element: the request's state through
// MAJ_Dde_Paiement, then the invoice validated (10, 20, 30, 50), cancelled (40, 110) or paid (70).
// The answer is stored as a whole, in one transaction: an element without identifier or status
// code, with a transfer date that is not a date, or paid without a transfer date, throws
// velora::Error before anything is written; a write that fails, or a credit note the user cancels,
// undoes the answer's other writes. Answers stored by earlier calls stay stored.
void ReadJSONOP(UrssafContext &context, const QString &StrJson);

} // namespace velora
