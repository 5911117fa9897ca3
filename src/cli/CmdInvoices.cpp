// invoices eligible | check: the invoice selection of a payment request without its window.
#include "base/Clock.h"
#include "base/UFormat.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "db/Database.h"
#include "invoices/MDdeLstFacturesSP.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

// For check, any word after the number is refused; only eligible takes --from and --to.
const char *const kUsage = "Usage : velora-sap-cli invoices eligible CODE_CLIENT [--from DATE] [--to DATE]\n"
                           "        velora-sap-cli invoices check NUMERO_FACTURE\n"
                           "(dates jj/mm/aaaa ou aaaa-mm-jj)\n";

// An empty message prints the usage text alone.
int usageError(const QString &message)
{
    return cli::usageError(kUsage, message);
}

// One field of a tab-separated line: tabs and line breaks would shift the columns.
QString champ(QString text)
{
    // For example, "a\tb" becomes "a b", so the number of columns stays the same.
    text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

QString date(const QDateTime &value)
{
    // An invalid date leaves the field empty but keeps its tab.
    return value.isValid() ? formatDate(value.date()) : QString();
}

} // namespace

int runInvoices(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(error);
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    // A missing action shows the usage alone; an unknown one is named.
    if (action != u"eligible"_s && action != u"check"_s)
        return usageError(action.isEmpty() ? QString() : u"invoices : action inconnue %1."_s.arg(action));
    // The key must come right after the action: "invoices check --from x" asks for the invoice
    // number.
    if (args.isEmpty() || args.first().startsWith(u"--"_s))
        return usageError(action == u"eligible"_s ? u"invoices eligible : indiquez le code du client."_s
                                                  : u"invoices check : indiquez le numéro de la facture."_s);
    const QString cle = args.takeFirst();
    std::optional<QDate> from, to;
    // The option table starts empty, so every further word of check gets the "argument inattendu"
    // message.
    LigneOptions ligne{
        {},
        [&action](const QString &mot) { return u"invoices %1 : argument inattendu %2."_s.arg(action, mot); },
        [](const QString &nom) { return u"invoices eligible : l'option %1 attend une date."_s.arg(nom); },
        [](const QString &, const QString &valeur) {
            return u"invoices eligible : « %1 » n'est pas une date (jj/mm/aaaa ou aaaa-mm-jj)."_s.arg(valeur);
        },
    };
    if (action == u"eligible"_s)
        ligne.options = {{u"--from"_s, &from}, {u"--to"_s, &to}};
    if (const auto error = lireOptions(args, ligne))
        return usageError(*error);

    Session session(std::move(global));
    CliPort &port = session.port();
    QTextStream &out = session.out();
    const Clock &clock = session.clock();
    return session.runOnDatabase([&] {
        auto database = db::Database::open(*session.database());
        ContexteFactures contexte{*database, port, clock, session.settings().sharedFolder(),
                                  session.settings().supportAddress()};
        if (action == u"check"_s) {
            // Only an invoice of type FA counts; any other number is reported as an error, which
            // makes the exit status 1.
            if (!database->selectOne(
                    u"SELECT DF_NUM FROM FACTDEV WHERE DF_NUM = :DF_NUM AND DF_TYPE = 'FA'"_s,
                    {{u"DF_NUM"_s, cle}})) {
                port.messageErreur(u"La facture N° %1 n'existe pas : vérifiez son numéro."_s.arg(cle));
                return;
            }
            // The check needs no client code, so the model is built with an empty one.
            TMdDdeLstFacturesSP(contexte, QString()).Verifier(cle);
            return;
        }
        TMdDdeLstFacturesSP md(contexte, cle);
        md.ouvrir();
        // A missing bound falls back to the model's year: with only --from 01/03/2024, the end is
        // the year's own end.
        if (from || to) {
            const Periode annee = md.periode();
            const auto periode = ControlePeriode(port, formatDate(from.value_or(annee.debut)),
                                                 formatDate(to.value_or(annee.fin)), clock.today());
            // ControlePeriode reports its own refusal through the port, so nothing more is printed
            // here.
            if (!periode.periode)
                return;
            md.rechercher(*periode.periode);
        }
        // The header and rows are printed whether or not a period search ran.
        out << "DF_NUM\tDF_REF\tDF_DATE\tDF_MONTANT\tDF_VALIDE\tDF_REGLEE\tDF_DATE_REGLEE\n";
        for (const FactureEligible &f : md.QrSelect())
            out << champ(f.DF_NUM) << '\t' << champ(f.DF_REF) << '\t' << date(f.DF_DATE) << '\t'
                << QString::number(f.DF_MONTANT, 'f', 2) << '\t' << f.DF_VALIDE << '\t' << f.DF_REGLEE << '\t'
                << date(f.DF_DATE_REGLEE) << '\n';
        out.flush();
    });
}

} // namespace velora::cli
