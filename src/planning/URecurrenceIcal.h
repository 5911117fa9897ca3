#pragma once
// The recurrence rules as libical reads them, for the expansion and the iCalendar export.

#include <QDate>
#include <QString>

#include <optional>

extern "C" {
#include <libical/ical.h>
}

namespace velora {

// The rule part of a RECURRENCY text; nullopt when libical recognises no rule. An UNTIL at 00:00:00
// is read as the end of that day, and BYDAY is sorted from the week's first day, as libical expects.
std::optional<icalrecurrencetype> regleIcal(const QString &recurrency);
// The first day of the rule's weekdays (BYDAY) in the week (from WKST) that holds `jour`.
QDate premierJourSemaineRegle(const icalrecurrencetype &regle, const QDate &jour);

} // namespace velora
