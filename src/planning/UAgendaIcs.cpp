/*
 * Turns the planning's appointments into iCalendar text and writes it to a file that a phone can
 * import into its calendar. ExporterAgenda picks the filter (the days shown, or one worker's whole
 * agenda) and the file name, then exporterAgendaIcs checks the folder, counts the kept rows, gets
 * the text from agendaIcs and writes it. agendaIcs walks TMdPlanning::rendezVous(), keeps rows
 * through garder and makes one VEVENT per kept row, with a series written as RRULE plus EXDATEs.
 * Times are copied as wall-clock fields tagged TZID=Europe/Paris, and the embedded VTIMEZONE block
 * lets readers resolve that zone.
 */
#include "planning/UAgendaIcs.h"

#include "base/Error.h"
#include "base/UserInterfacePort.h"
#include "planning/MPlanning.h"
#include "planning/URecurrenceIcal.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

constexpr const char *ZoneParis = "Europe/Paris";

const QString kQuestionAgenda =
    u"Exporter l'agenda des jours affichés, ou tout l'agenda de l'intervenant %1 ?"_s;
const QString kMsgAgendaExporte =
    u"L'agenda a été exporté dans le fichier %1 du dossier <B>%2</B> : ouvrez ce "
    u"fichier sur le téléphone pour l'ajouter à son calendrier."_s;
const QString kMsgDossierAbsent =
    u"Le dossier %1 n'existe pas : créez-le ou indiquez un autre dossier partagé, "
    u"puis exportez de nouveau l'agenda."_s;
const QString kMsgEcritureImpossible =
    u"Impossible d'écrire le fichier %1 : vérifiez la place libre et vos droits "
    u"sur le dossier, puis exportez de nouveau l'agenda."_s;

// Paris time as the European Union has kept it since 1996, as calendar applications write it.
constexpr const char *VTimezoneParis = "BEGIN:VTIMEZONE\r\n"
                                       "TZID:Europe/Paris\r\n"
                                       "BEGIN:DAYLIGHT\r\n"
                                       "TZOFFSETFROM:+0100\r\n"
                                       "TZOFFSETTO:+0200\r\n"
                                       "TZNAME:CEST\r\n"
                                       "DTSTART:19700329T020000\r\n"
                                       "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                                       "END:DAYLIGHT\r\n"
                                       "BEGIN:STANDARD\r\n"
                                       "TZOFFSETFROM:+0200\r\n"
                                       "TZOFFSETTO:+0100\r\n"
                                       "TZNAME:CET\r\n"
                                       "DTSTART:19701025T030000\r\n"
                                       "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                                       "END:STANDARD\r\n"
                                       "END:VTIMEZONE\r\n";

struct LibererComposant
{
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Composant = std::unique_ptr<icalcomponent, LibererComposant>;

// Copies the date and time fields as they read, with no zone, so the value is floating until
// enParis tags it; milliseconds are dropped.
icaltimetype heureParis(const QDateTime &moment)
{
    icaltimetype t = icaltime_null_time();
    t.year = moment.date().year();
    t.month = moment.date().month();
    t.day = moment.date().day();
    t.hour = moment.time().hour();
    t.minute = moment.time().minute();
    t.second = moment.time().second();
    return t;
}

// Only tags the copied fields as UTC, so the caller must pass a moment already converted with
// toUTC(): 10:00 Paris in summer becomes 08:00 and is written 080000Z.
icaltimetype heureUtc(const QDateTime &moment)
{
    icaltimetype t = heureParis(moment);
    t.zone = icaltimezone_get_utc_timezone();
    return t;
}

// A date-time property in Paris time: DTSTART;TZID=Europe/Paris:20240107T100000.
icalproperty *enParis(icalproperty *p)
{
    icalproperty_add_parameter(p, icalparameter_new_tzid(ZoneParis));
    return p;
}

QByteArray utf8(const QString &texte)
{
    return texte.toUtf8();
}

// Trims each part and skips blank ones so no separator is doubled: {"Dupont", "", " 3 rue X "}
// with ", " gives "Dupont, 3 rue X".
QString joindre(const QStringList &parties, const QString &separateur)
{
    QStringList presentes;
    for (const QString &p : parties)
        if (!p.trimmed().isEmpty())
            presentes << p.trimmed();
    return presentes.join(separateur);
}

// A UID that stays the same at each export, so that a phone updates its events instead of
// doubling them.
QString uid(const QString &key)
{
    // Braces are removed and letters lowered, so "{AB-1}" gives "ab-1@velora-sap".
    QString k = key;
    k.remove(u'{');
    k.remove(u'}');
    return k.toLower() + u"@velora-sap"_s;
}

// An empty worker code keeps every worker, and codes are compared trimmed. With either date
// invalid there is no date limit; otherwise a row is kept when at least one occurrence meets the
// half-open range from the start of `de` to the start of the day after `a`, so the last day counts
// whole.
bool garder(const RendezVous &r, const FiltreAgenda &filtre)
{
    if (!filtre.intCode.isEmpty() && r.INT_CODE.trimmed() != filtre.intCode.trimmed())
        return false;
    if (!filtre.de.isValid() || !filtre.a.isValid())
        return true;
    return !occurrences({r.STARTTIME, r.ENDTIME, r.RECURRENCY}, filtre.de.startOfDay(),
                        filtre.a.addDays(1).startOfDay())
                .empty();
}

} // namespace

// Only ASCII letters and digits survive; every other character becomes '_', so "É 1" gives
// "Planning-__1.ics", and an empty code gives "Planning.ics".
QString nomFichierAgenda(const QString &intCode)
{
    QString code;
    for (const QChar c : intCode.trimmed())
        code += c.isLetterOrNumber() && c.unicode() < 128 ? c : u'_';
    return code.isEmpty() ? u"Planning.ics"_s : u"Planning-"_s + code + u".ics"_s;
}

QByteArray agendaIcs(TMdPlanning &md, const FiltreAgenda &filtre, const QDateTime &maintenant)
{
    // The calendar owns the whole tree through Composant: events and the time zone added to it are
    // freed with it when it goes out of scope.
    Composant calendrier(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendrier.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendrier.get(), icalproperty_new_prodid("-//Talvane//Velora SAP//FR"));
    icalcomponent_add_property(calendrier.get(), icalproperty_new_calscale("GREGORIAN"));
    icalcomponent_add_property(calendrier.get(), icalproperty_new_method(ICAL_METHOD_PUBLISH));
    icalcomponent_add_component(calendrier.get(), icalcomponent_new_from_string(VTimezoneParis));

    const QTimeZone paris(ZoneParis);
    // One DTSTAMP in UTC is shared by all events of the export.
    const icaltimetype estampille = heureUtc(maintenant.toUTC());
    for (const RendezVous &r : md.rendezVous()) {
        if (!r.STARTTIME.isValid() || !garder(r, filtre))
            continue;
        icalcomponent *ev = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(ev, icalproperty_new_uid(utf8(uid(r.KEY_FIELD)).constData()));
        icalcomponent_add_property(ev, icalproperty_new_dtstamp(estampille));
        icalcomponent_add_property(ev, enParis(icalproperty_new_dtstart(heureParis(r.STARTTIME))));
        // A missing end, or one not after the start, falls back to the start so DTEND never
        // precedes DTSTART.
        const QDateTime fin = r.ENDTIME.isValid() && r.ENDTIME > r.STARTTIME ? r.ENDTIME : r.STARTTIME;
        icalcomponent_add_property(ev, enParis(icalproperty_new_dtend(heureParis(fin))));
        icalcomponent_add_property(ev, icalproperty_new_summary(utf8(r.SUBJECT).constData()));
        const LignesAdresse adresse = md.adresseClient(r.CLI_CODE);
        const QString lieu = joindre({md.raisonSociale(r.CLI_CODE), adresse.ligne1, adresse.ligne2}, u", "_s);
        if (!lieu.isEmpty())
            icalcomponent_add_property(ev, icalproperty_new_location(utf8(lieu).constData()));
        const QString prestation = md.libelleArticle(r.ART_CODE);
        // The service's short label, or its code when the label is unknown, followed by the notes
        // on a new line.
        const QString description =
            joindre({prestation.isEmpty() ? r.ART_CODE : prestation, r.NOTES}, u"\n"_s);
        if (!description.isEmpty())
            icalcomponent_add_property(ev, icalproperty_new_description(utf8(description).constData()));

        if (r.recurrent())
            if (std::optional<icalrecurrencetype> regle = regleIcal(r.RECURRENCY)) {
                // With a start in Paris time the end of the series is written in UTC.
                if (!icaltime_is_null_time(regle->until)) {
                    // UNTIL is read as Paris wall time and converted, since RFC 5545 requires UTC
                    // there when DTSTART carries a TZID: 23:59:59 in summer becomes 21:59:59Z.
                    const QDateTime jusqua(QDate(regle->until.year, regle->until.month, regle->until.day),
                                           QTime(regle->until.hour, regle->until.minute, regle->until.second),
                                           paris);
                    regle->until = heureUtc(jusqua.toUTC());
                }
                icalcomponent_add_property(ev, icalproperty_new_rrule(*regle));
                // Building each excluded start as a UTC QDateTime leaves its stored day and time
                // unchanged when heureParis copies them, so EXDATE matches DTSTART's Paris wall
                // time.
                for (const auto &[jour, heure] : debutsExclus(r.RECURRENCY))
                    icalcomponent_add_property(
                        ev, enParis(icalproperty_new_exdate(heureParis(QDateTime(jour, heure, Qt::UTC)))));
            }
        icalcomponent_add_component(calendrier.get(), ev);
    }
    // libical returns a malloc'd buffer owned by the caller; it is copied into the QByteArray
    // before being freed, and the library's error state left by the build is cleared.
    char *texte = icalcomponent_as_ical_string_r(calendrier.get());
    QByteArray resultat(texte);
    free(texte);
    icalerror_clear_errno();
    return resultat;
}

int exporterAgendaIcs(const QString &chemin, TMdPlanning &md, const FiltreAgenda &filtre,
                      const QDateTime &maintenant)
{
    // The folder is checked first so a missing share gives its own message rather than the write
    // failure one.
    const QFileInfo fichier(chemin);
    if (!fichier.absoluteDir().exists())
        throw Error(kMsgDossierAbsent.arg(QDir::toNativeSeparators(fichier.absolutePath())));
    // Counted with the same test agendaIcs applies, so the returned number equals the events
    // written.
    int nombre = 0;
    for (const RendezVous &r : md.rendezVous())
        nombre += r.STARTTIME.isValid() && garder(r, filtre) ? 1 : 0;
    const QByteArray texte = agendaIcs(md, filtre, maintenant);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any earlier export as it was and throws.
    QSaveFile sortie(chemin);
    if (!sortie.open(QIODevice::WriteOnly) || sortie.write(texte) != texte.size() || !sortie.commit())
        throw Error(kMsgEcritureImpossible.arg(QDir::toNativeSeparators(chemin)));
    return nombre;
}

QString ExporterAgenda(TMdPlanning &md, UserInterfacePort &ui, const QString &dossier, const QDate &de,
                       const QDate &a, const QString &intCodeSelectionne, const QDateTime &maintenant)
{
    // Default: the days shown, for every worker. When a worker is selected and the question
    // returns false, the filter becomes that worker's whole agenda with no date limit and the file
    // name carries the code. An Error from the export propagates before the success message.
    FiltreAgenda filtre{{}, de, a};
    const QString intervenant = intCodeSelectionne.trimmed();
    if (!intervenant.isEmpty() && !MessageDlgInfoAsk(ui, kQuestionAgenda.arg(intervenant), {},
                                                     u"Les jours affichés"_s, u"L'intervenant"_s))
        filtre = {intervenant, {}, {}};
    const QString nom = nomFichierAgenda(filtre.intCode);
    const QString chemin = QDir(dossier).filePath(nom);
    exporterAgendaIcs(chemin, md, filtre, maintenant);
    MessageDlgInfo(ui, kMsgAgendaExporte.arg(nom, QDir::toNativeSeparators(dossier)));
    return chemin;
}

} // namespace velora
