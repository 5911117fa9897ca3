#pragma once
// The refusals of a payment request that our own data can predict, checked on the body as it will
// be sent. The program runs them before a submission leaves the machine, and the local sandbox runs
// the very same rules to answer with URSSAF's codes: one table, so the two cannot drift apart.

#include "urssaf/JsonText.h"

#include <QDate>
#include <QString>

#include <vector>

namespace velora::controle {

// One thing URSSAF would refuse in an invoice of a submission.
struct Anomalie
{
    QString code;    // URSSAF's error code, "ERR_TOTAL_PRESTATIONS"
    QString facture; // numFactureTiers
    int ligne = 0;   // position of the service in inputPrestations, from 1; 0 for the invoice itself
    QString texte;   // what is wrong, in French
    QString action;  // what repairs it in the program; empty when the invoice itself must change
};

// Largest gap URSSAF tolerates between the sum of the services and the invoice's amount.
inline constexpr double kToleranceTotal = 0.05;
// Most services one invoice may carry.
inline constexpr int kPrestationsMax = 10;
// No payment before the opening of the scheme (14 June 2022).
QDate ouvertureDispositif();

// The nature codes URSSAF knows and accepts for the advance (270 exists but is not eligible).
bool codeNatureConnu(const QString &code);

// Every rule broken by one invoice object of a submission body, in the table's order; `aujourdhui`
// is the day the service judges "the future" from.
std::vector<Anomalie> ControlerFacture(const JsonValue &facture, const QDate &aujourdhui);
// The same for every invoice of a body (an array of invoice objects), invoice after invoice.
std::vector<Anomalie> ControlerDemande(const JsonValue &factures, const QDate &aujourdhui);

// One list of what to fix, invoice by invoice and line by line, with the action that repairs each
// point where there is one; `entete` is the first line.
QString MessageAnomalies(const QString &entete, const std::vector<Anomalie> &anomalies);

} // namespace velora::controle
