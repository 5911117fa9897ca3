#pragma once
// What the two invoice checks share: the context they run in, the comparison of a line's quantity
// with its interventions, and the texts of their log file (log_erreurs_SP-…).

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace velora {

class Clock;
class ExchangeLog;
class UserInterfacePort;

namespace db {
class Database;
}

// Where the invoice windows read their data and write their check logs.
struct ContexteFactures
{
    db::Database &db;
    UserInterfacePort &ui;
    const Clock &clock;
    QString dossierLogs;    // the shared folder
    QString adresseSupport; // named in the closing line of a check with errors
};

inline constexpr QStringView TexteControleAvecErreurs = u"Contrôle terminé avec des erreurs";
inline constexpr QStringView TexteVisualiser = u"Visualiser";
inline constexpr QStringView TexteFermer = u"Fermer";
inline constexpr QStringView TitreLogErreursSP = u"Erreurs dans les services à la personne";

// Quantities are typed and shown with two decimals: a sum of durations that differs from the
// invoiced quantity by less than half a hundredth is the same quantity (0.1 + 0.2 is 0.3).
bool QuantitesDifferentes(double quantite, double somme);

// The quantity part of an error line, both numbers written "### ##0.00;-### ##0.00;0.00".
QString TexteEcartQuantite(const QString &dfLig, const QString &artCode, double quantite, double somme);

// The closing line of a check with `erreurs` errors (at least one). `separateur` goes between the
// request to correct and the invitation to contact the support.
QString TexteErreursDetectees(int erreurs, const QString &adresseSupport, QStringView separateur);

// The check's log file for a check started now: folder created, three header lines written.
ExchangeLog OuvrirLogErreursSP(const ContexteFactures &contexte);

// After a check with errors: the question, and the log viewer when the user asks for it.
void ProposerLogErreurs(UserInterfacePort &ui, const QString &chemin);

} // namespace velora
