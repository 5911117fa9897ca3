#pragma once
// The follow-up that runs by itself, and what the main window tells of it.
//
// A run "since the last one" covers the invoice dates from the earlier of two days: the end of the
// period the last run covered (a month back on the first run), and the invoice date of the oldest
// sent request whose status can still change. The second keeps a request in the follow-up until it
// reaches a final status, however old its invoice and however late it was sent.
//
// The main window counts the requests whose status changed since the user last looked at the
// follow-up: the look leaves a mark (its time and the status of every request that could still
// change then), compared with the statuses stored since.

#include "db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <map>
#include <optional>

namespace velora {

class AppSettings;

// URSSAF moves a request no further: refused, paid or cancelled.
bool statutFinal(int statut);

struct PeriodeSuivi
{
    QDate debut;
    QDate fin;
};

// The end of the last period covered for the database, when a run has stored one.
std::optional<QDate> dernierSuiviCouvert(const AppSettings &settings, const QString &database);
void memoriserSuiviCouvert(AppSettings &settings, const QString &database, const PeriodeSuivi &periode);

// The period a run since the last one covers today (see above); never after today.
PeriodeSuivi periodeDepuisDernierSuivi(db::Database &db, const std::optional<QDate> &dernierFin,
                                       const QDate &today);

// The user's last look at the follow-up.
struct MarqueConsultation
{
    QDateTime quand;
    QHash<QString, int> statuts; // URSSAF identifier -> status, for the requests not final then
};

MarqueConsultation prendreMarque(db::Database &db, const QDateTime &maintenant);
std::optional<MarqueConsultation> marqueConsultation(const AppSettings &settings, const QString &database);
void memoriserMarque(AppSettings &settings, const QString &database, const MarqueConsultation &marque);

// The requests whose status changed since the mark, counted by their current status. A request
// sent after the mark counts when it has left the status its acceptance gave it (10).
std::map<int, int> changementsDepuis(db::Database &db, const MarqueConsultation &marque);

// "3 payées, 1 refusée": the counts in the order that matters to the user, empty when none.
QString resumeChangements(const std::map<int, int> &changements);

} // namespace velora
