// planning list | export: the occurrences of a period, and the PDF of a week, without the window.
#include "base/Clock.h"
#include "base/Error.h"
#include "base/UStdDate.h"
#include "base/UserInterfacePort.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/ExportPlanning.h"
#include "data/MBaseFactDev.h"
#include "planning/MPlanning.h"
#include "planning/UAgendaIcs.h"

#include <QDir>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

const char *const kUsage =
    "Usage : velora-sap-cli planning list --from DATE --to DATE\n"
    "        velora-sap-cli planning export [--week DATE]\n"
    "        velora-sap-cli planning export --ics [--worker INT_CODE] [--from DATE --to DATE]\n"
    "        (dates jj/mm/aaaa ou aaaa-mm-jj)\n";

int usageError(const QString &message)
{
    return cli::usageError(kUsage, message);
}

// The command's own options, by name; an error text when one is unknown, repeated or has no date.
// --ics stands alone; --worker takes a code.
QString lireOptions(const QStringList &args, const QStringList &noms, QMap<QString, QDate> &dates,
                    QMap<QString, QString> *autres = nullptr)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &nom = args.at(i);
        if (!noms.contains(nom))
            return u"option inconnue %1."_s.arg(nom);
        if (nom == u"--ics"_s || nom == u"--worker"_s) {
            if (autres->contains(nom))
                return u"l'option %1 est indiquée deux fois."_s.arg(nom);
            if (nom == u"--ics"_s) {
                autres->insert(nom, {});
                continue;
            }
            if (i + 1 >= args.size() || args.at(i + 1).trimmed().isEmpty() ||
                args.at(i + 1).startsWith(u"--"_s))
                return u"l'option --worker attend le code d'un intervenant."_s;
            autres->insert(nom, args.at(++i).trimmed());
            continue;
        }
        if (dates.contains(nom))
            return u"l'option %1 est indiquée deux fois."_s.arg(nom);
        if (i + 1 >= args.size())
            return u"l'option %1 attend une date (jj/mm/aaaa)."_s.arg(nom);
        const QDate d = readDate(args.at(++i));
        if (!d.isValid())
            return u"%1 : « %2 » n'est pas une date (jj/mm/aaaa ou aaaa-mm-jj)."_s.arg(nom, args.at(i));
        dates.insert(nom, d);
    }
    return {};
}

} // namespace

int runPlanning(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(error);
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    QMap<QString, QDate> dates;
    QMap<QString, QString> autres;
    if (action == u"list"_s) {
        if (const QString e = lireOptions(args, {u"--from"_s, u"--to"_s}, dates); !e.isEmpty())
            return usageError(u"planning list : "_s + e);
        if (!dates.contains(u"--from"_s) || !dates.contains(u"--to"_s))
            return usageError(u"planning list : indiquez la période avec --from et --to."_s);
        if (dates[u"--to"_s] < dates[u"--from"_s])
            return usageError(u"planning list : la date --to précède la date --from."_s);
    } else if (action == u"export"_s) {
        if (const QString e = lireOptions(
                args, {u"--week"_s, u"--ics"_s, u"--worker"_s, u"--from"_s, u"--to"_s}, dates, &autres);
            !e.isEmpty())
            return usageError(u"planning export : "_s + e);
        if (!autres.contains(u"--ics"_s)) {
            if (autres.contains(u"--worker"_s) || dates.contains(u"--from"_s) || dates.contains(u"--to"_s))
                return usageError(u"planning export : --worker, --from et --to vont avec --ics."_s);
        } else {
            if (dates.contains(u"--week"_s))
                return usageError(u"planning export --ics : indiquez la période avec --from et --to."_s);
            if (dates.contains(u"--from"_s) != dates.contains(u"--to"_s))
                return usageError(u"planning export --ics : indiquez --from et --to ensemble."_s);
            if (dates.contains(u"--from"_s) && dates[u"--to"_s] < dates[u"--from"_s])
                return usageError(u"planning export --ics : la date --to précède la date --from."_s);
        }
    } else {
        return usageError(action.isEmpty() ? QString() : u"planning : action inconnue %1."_s.arg(action));
    }

    QTextStream out(stdout);
    CliPort port(out);
    applyAnswers(global, port);
    CliSettings settings(global);
    const auto params = requiredDatabase(settings, port);
    if (!params)
        return ExitUsage;
    Clock clock;
    TMdBaseFactDev data(*params, port, clock, settings.app().supportAddress());
    TMdPlanning md(data, port);

    const bool ran = runAction(port, [&] {
        md.open();
        if (action == u"list"_s) {
            const QDate de = dates[u"--from"_s];
            const QDate a = dates[u"--to"_s].addDays(1);
            out << "DATE\tSTARTTIME\tENDTIME\tKEY_FIELD\tSUBJECT" << Qt::endl;
            for (const ItemPlanning &i : md.items(de.startOfDay(), a.startOfDay())) {
                const RendezVous &r = md.rendezVous()[size_t(i.index)];
                out << i.debut.toString(u"dd/MM/yyyy"_s) << '\t' << i.debut.toString(u"HH:mm"_s) << '\t'
                    << i.fin.toString(u"HH:mm"_s) << '\t' << r.KEY_FIELD << '\t' << r.SUBJECT << Qt::endl;
            }
            return;
        }
        const QString dossier = settings.app().sharedFolder();
        if (autres.contains(u"--ics"_s)) {
            const FiltreAgenda filtre{autres.value(u"--worker"_s), dates.value(u"--from"_s),
                                      dates.value(u"--to"_s)};
            const std::vector<Intervenant> intervenants = md.QrIntervenant();
            if (!filtre.intCode.isEmpty() &&
                std::none_of(intervenants.begin(), intervenants.end(),
                             [&](const Intervenant &i) { return i.INT_CODE.trimmed() == filtre.intCode; })) {
                MessageDlgErreur(port, u"L'intervenant %1 n'existe pas : indiquez le code d'un intervenant "
                                       u"de la liste des intervenants."_s.arg(filtre.intCode));
                return;
            }
            const QString chemin = QDir(dossier).filePath(nomFichierAgenda(filtre.intCode));
            exporterAgendaIcs(chemin, md, filtre, clock.now());
            out << "ICS: " << QDir::toNativeSeparators(chemin) << Qt::endl;
            return;
        }
        const QDate lundi = DatePremierJourSemaine(dates.value(u"--week"_s, clock.today()));
        const QString chemin = QDir(dossier).filePath(u"Planning.pdf"_s);
        exporterSemainePdf(chemin, md, lundi);
        out << "PDF: " << QDir::toNativeSeparators(chemin) << Qt::endl;
    });
    return exitStatus(ran, port);
}

} // namespace velora::cli
