// planning list | export: the occurrences of a period, and the PDF of a week, without the window.
#include "base/Clock.h"
#include "base/Error.h"
#include "base/UStdDate.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/ExportPlanning.h"
#include "data/MBaseFactDev.h"
#include "planning/MPlanning.h"

#include <QDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

const char *const kUsage = "Usage : velora-sap-cli planning list --from DATE --to DATE\n"
                           "        velora-sap-cli planning export [--week DATE]\n"
                           "        (dates jj/mm/aaaa ou aaaa-mm-jj)\n";

int usageError(const QString &message)
{
    return cli::usageError(kUsage, message);
}

// The command's own options, by name; an error text when one is unknown, repeated or has no date.
QString lireOptions(const QStringList &args, const QStringList &noms, QMap<QString, QDate> &dates)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &nom = args.at(i);
        if (!noms.contains(nom))
            return u"option inconnue %1."_s.arg(nom);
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
    if (action == u"list"_s) {
        if (const QString e = lireOptions(args, {u"--from"_s, u"--to"_s}, dates); !e.isEmpty())
            return usageError(u"planning list : "_s + e);
        if (!dates.contains(u"--from"_s) || !dates.contains(u"--to"_s))
            return usageError(u"planning list : indiquez la période avec --from et --to."_s);
        if (dates[u"--to"_s] < dates[u"--from"_s])
            return usageError(u"planning list : la date --to précède la date --from."_s);
    } else if (action == u"export"_s) {
        if (const QString e = lireOptions(args, {u"--week"_s}, dates); !e.isEmpty())
            return usageError(u"planning export : "_s + e);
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
        const QDate lundi = DatePremierJourSemaine(dates.value(u"--week"_s, clock.today()));
        const QString dossier = settings.app().sharedFolder();
        const QString chemin = QDir(dossier).filePath(u"Planning.pdf"_s);
        exporterSemainePdf(chemin, md, lundi);
        out << "PDF: " << QDir::toNativeSeparators(chemin) << Qt::endl;
    });
    return exitStatus(ran, port);
}

} // namespace velora::cli
