#pragma once
// The planning as an iCalendar file (RFC 5545) that phone calendars import: one VEVENT per
// appointment, a series whole with its rule and its exclusions, in Paris time.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace velora {

class TMdPlanning;
class UserInterfacePort;

struct FiltreAgenda
{
    QString intCode; // one worker's appointments; all when empty
    QDate de;        // the appointments with an occurrence in [de, a], both days included; all when invalid
    QDate a;
};

// "Planning.ics", or "Planning-<worker>.ics" for one worker.
QString nomFichierAgenda(const QString &intCode);

// The calendar's text for the appointments `filtre` keeps; `maintenant` stamps the events.
QByteArray agendaIcs(TMdPlanning &md, const FiltreAgenda &filtre, const QDateTime &maintenant);

// Writes it to `chemin` (replaced whole or left as it was) and returns the number of appointments.
// Throws velora::Error with a French message when the folder is missing or the file cannot be written.
int exporterAgendaIcs(const QString &chemin, TMdPlanning &md, const FiltreAgenda &filtre,
                      const QDateTime &maintenant);

// The planning window's "EXPORTER (AGENDA)": the days shown (from `de` to `a`), or, when an appointment
// of a worker is selected and the user chooses so, that worker's whole agenda; the file goes to the
// shared folder and the user is told where. Returns the file's path.
QString ExporterAgenda(TMdPlanning &md, UserInterfacePort &ui, const QString &dossier, const QDate &de,
                       const QDate &a, const QString &intCodeSelectionne, const QDateTime &maintenant);

} // namespace velora
