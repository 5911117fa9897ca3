// planning list | export: the occurrences of a period, and the PDF of a week, without the window.
#include "base/Clock.h"
#include "base/Error.h"
#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "data/MBaseFactDev.h"
#include "planning/MPlanning.h"
#include "planning/UAgendaIcs.h"
#include "planning/UDessinPlanning.h"

#include <QDir>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

// Runs the planning command without its window, checking the action and its options before any
// database is opened. "list" prints the occurrences between two dates as tab-separated lines.
// "export" writes one of two files into the shared folder named by the settings: an ICS agenda,
// which can be limited to one worker and a period, or a seven-day PDF that starts on the Monday of
// a chosen week. lire builds one table of all options, keeps only those the action names, and
// fills a single OptionsPlanning that runPlanning then checks combination by combination. A usage
// error returns before the Session exists; a failure inside the action is reported through
// session.status.
const char *const kUsage =
    "Usage : velora-sap-cli planning list --from DATE --to DATE\n"
    "        velora-sap-cli planning export [--week DATE]\n"
    "        velora-sap-cli planning export --ics [--worker INT_CODE] [--from DATE --to DATE]\n"
    "        (dates jj/mm/aaaa ou aaaa-mm-jj)\n";

// Every usage failure of this command goes through here, so each message comes with the same usage
// text.
int usageError(const QString &message)
{
    return cli::usageError(kUsage, message);
}

// The command's own options; a usage error when one is unknown, repeated or has no value. --ics
// stands alone; --worker takes a code.
struct OptionsPlanning
{
    // Each stays empty until its option is read, and runPlanning uses has_value to tell a given
    // date from an absent one.
    std::optional<QDate> from, to, week;
    // A flag with no value; it turns export from the PDF into the ICS agenda.
    bool ics = false;
    // When set, it holds the trimmed code and is never blank, because the reader below refuses
    // blank values.
    std::optional<QString> worker;
};

// Prefixes every message with the command name, so an unknown option gives "planning list : option
// inconnue --x.". Returns the first error that lireOptions reports, or nullopt once all arguments
// are read into o.
std::optional<QString> lire(const QStringList &args, const QString &commande, const QStringList &noms,
                            OptionsPlanning &o)
{
    const QString prefixe = commande + u" : "_s;
    // This text is used both as the reader's own refusal and as the message stored with the
    // --worker entry.
    const QString attendIntervenant = prefixe + u"l'option --worker attend le code d'un intervenant."_s;
    const std::vector<OptionCli> toutes = {
        {u"--from"_s, &o.from},
        {u"--to"_s, &o.to},
        {u"--week"_s, &o.week},
        {u"--ics"_s, &o.ics},
        {u"--worker"_s, Lecteur([&](const QString &code) -> std::optional<QString> {
             // Refuses a blank value or another option in the value's place, so "--worker --from"
             // is not taken as a code.
             if (code.trimmed().isEmpty() || code.startsWith(u"--"_s))
                 return attendIntervenant;
             // Stored trimmed so that the export can compare it with each trimmed INT_CODE.
             o.worker = code.trimmed();
             return std::nullopt;
         }),
         attendIntervenant},
    };
    // The empty first member is filled below with only the options the current action accepts. The
    // other members build the messages for an unknown option, a missing date, an unreadable date
    // and a repeated option.
    LigneOptions ligne{
        {},
        [&](const QString &mot) { return prefixe + u"option inconnue %1."_s.arg(mot); },
        [&](const QString &nom) { return prefixe + u"l'option %1 attend une date (jj/mm/aaaa)."_s.arg(nom); },
        [&](const QString &nom, const QString &valeur) {
            return prefixe + u"%1 : « %2 » n'est pas une date (jj/mm/aaaa ou aaaa-mm-jj)."_s.arg(nom, valeur);
        },
        [&](const QString &nom) { return prefixe + u"l'option %1 est indiquée deux fois."_s.arg(nom); },
    };
    // An option of the shared table that the action does not name is left out of ligne.
    for (const OptionCli &option : toutes)
        if (noms.contains(option.nom))
            ligne.options.push_back(option);
    return lireOptions(args, ligne);
}

} // namespace

int runPlanning(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    // The global options are removed from args first, so the first remaining word is the action.
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(error);
    // When no action is given, the usage text is printed with an empty message.
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    OptionsPlanning o;
    if (action == u"list"_s) {
        if (const auto e = lire(args, u"planning list"_s, {u"--from"_s, u"--to"_s}, o))
            return usageError(*e);
        if (!o.from || !o.to)
            return usageError(u"planning list : indiquez la période avec --from et --to."_s);
        // Equal dates are accepted and give a one-day period.
        if (*o.to < *o.from)
            return usageError(u"planning list : la date --to précède la date --from."_s);
    } else if (action == u"export"_s) {
        if (const auto e = lire(args, u"planning export"_s,
                                {u"--week"_s, u"--ics"_s, u"--worker"_s, u"--from"_s, u"--to"_s}, o))
            return usageError(*e);
        // Without --ics, only --week means anything to export.
        if (!o.ics) {
            if (o.worker || o.from || o.to)
                return usageError(u"planning export : --worker, --from et --to vont avec --ics."_s);
        } else {
            if (o.week)
                return usageError(u"planning export --ics : indiquez la période avec --from et --to."_s);
            // The dates must come both or neither. With neither, the agenda filter below gets null
            // dates.
            if (o.from.has_value() != o.to.has_value())
                return usageError(u"planning export --ics : indiquez --from et --to ensemble."_s);
            if (o.from && *o.to < *o.from)
                return usageError(u"planning export --ics : la date --to précède la date --from."_s);
        }
    } else {
        // An empty action prints only the usage text. Any other word is named in the message.
        return usageError(action.isEmpty() ? QString() : u"planning : action inconnue %1."_s.arg(action));
    }

    Session session(std::move(global));
    // Without a database the command ends with ExitUsage, and the action never runs.
    if (!session.database())
        return ExitUsage;
    CliPort &port = session.port();
    QTextStream &out = session.out();
    const Clock &clock = session.clock();
    // The model is built here but opened inside session.run, so a failure while opening ends the
    // action through the Session.
    TMdPlanning md(session.data(), port);

    const bool ran = session.run([&] {
        md.open();
        if (action == u"list"_s) {
            const QDate de = *o.from;
            // The end of the period is exclusive. --to on the 3rd therefore gives an end at the
            // midnight that starts the 4th, which takes in the whole last day.
            const QDate a = o.to->addDays(1);
            out << "DATE\tSTARTTIME\tENDTIME\tKEY_FIELD\tSUBJECT" << Qt::endl;
            for (const ItemPlanning &i : md.items(de.startOfDay(), a.startOfDay())) {
                // Each item refers to its appointment by index into md.rendezVous(), and the key
                // and subject come from there.
                const RendezVous &r = md.rendezVous()[size_t(i.index)];
                out << i.debut.toString(u"dd/MM/yyyy"_s) << '\t' << i.debut.toString(u"HH:mm"_s) << '\t'
                    << i.fin.toString(u"HH:mm"_s) << '\t' << r.KEY_FIELD << '\t' << r.SUBJECT << Qt::endl;
            }
            return;
        }
        const QString dossier = session.settings().sharedFolder();
        if (o.ics) {
            // An absent option becomes an empty code or a null date in the filter.
            const FiltreAgenda filtre{o.worker.value_or(QString()), o.from.value_or(QDate()),
                                      o.to.value_or(QDate())};
            const std::vector<Intervenant> intervenants = md.QrIntervenant();
            // A worker code is accepted only when it equals the trimmed INT_CODE of a listed
            // worker. An empty code skips this check.
            if (!filtre.intCode.isEmpty() &&
                std::none_of(intervenants.begin(), intervenants.end(),
                             [&](const Intervenant &i) { return i.INT_CODE.trimmed() == filtre.intCode; })) {
                MessageDlgErreur(port, u"L'intervenant %1 n'existe pas : indiquez le code d'un intervenant "
                                       u"de la liste des intervenants."_s.arg(filtre.intCode));
                return;
            }
            // The file name comes from nomFichierAgenda, which is given the worker code, or an
            // empty code when there is none.
            const QString chemin = QDir(dossier).filePath(nomFichierAgenda(filtre.intCode));
            exporterAgendaIcs(chemin, md, filtre, clock.now());
            out << "ICS: " << QDir::toNativeSeparators(chemin) << Qt::endl;
            return;
        }
        // Without --week the week is the clock's today. Either date is moved back to the first day
        // of its week.
        const QDate lundi = DatePremierJourSemaine(o.week.value_or(clock.today()));
        const QString chemin = QDir(dossier).filePath(u"Planning.pdf"_s);
        // The PDF covers 7 days starting on that day.
        exporterPlanningPdf(chemin, md, lundi, 7);
        out << "PDF: " << QDir::toNativeSeparators(chemin) << Qt::endl;
    });
    // The exit code depends on whether the action ran and whether an error was shown.
    return session.status(ran);
}

} // namespace velora::cli
