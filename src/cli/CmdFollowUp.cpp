// follow-up [--from DATE] [--to DATE]: "LANCER TRAITEMENT" of the follow-up window for the period,
// then the list as the window shows it afterwards. Progress goes to standard error.
// follow-up --since-last: the same for the period since the last such run (invoices/SuiviAutomatique.h),
// remembered per database once a run ends without an error; nothing is asked when nothing is listed.
#include "base/Clock.h"
#include "base/UFormat.h"
#include "base/UserInterfacePort.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "data/MBaseFactDev.h"
#include "invoices/MInfosDdePaiement.h"
#include "invoices/MNumFact.h"
#include "invoices/SuiviAutomatique.h"
#include "urssaf/UClasses.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

const char *const kUsage =
    "Usage : velora-sap-cli follow-up [--from DATE] [--to DATE]\n"
    "        velora-sap-cli follow-up --since-last\n"
    "  DATE : jj/mm/aaaa (ou aaaa-mm-jj) ; par défaut, d'un mois avant aujourd'hui à "
    "aujourd'hui\n"
    "  --since-last : suit ce qui est nouveau depuis la dernière exécution réussie sur cette base,\n"
    "    jusqu'à aujourd'hui, à partir de la plus ancienne de ces deux dates : la fin de la période\n"
    "    déjà suivie (un mois avant aujourd'hui la première fois) et la date de facture de la plus\n"
    "    ancienne demande dont le statut peut encore changer (tout statut sauf refusée, payée,\n"
    "    annulée). Rien n'est demandé à l'Urssaf quand aucune demande n'est à suivre.\n";

// The list's columns: the grid's, then the detail panel's.
const QStringList kColonnes = {
    u"DATEFACTURE"_s,       u"DATE_ENVOI_DEMANDE"_s,
    u"NUMFACTURECLIENT"_s,  u"CLI_CODE"_s,
    u"NOMUSAGE"_s,          u"PRENOMS"_s,
    u"STATUTDEMANDE"_s,     u"LIBSTATUTDEMANDE"_s,
    u"IDDEMANDEPAIEMENT"_s, u"DATEMISEAJOUR"_s,
    u"DATEDEBUTEMPLOI"_s,   u"DATEFINEMPLOI"_s,
    u"MNTACOMPTE"_s,        u"DATEVERSEMENTACOMPTE"_s,
    u"CODEREJET"_s,         u"LIBELLEREJET"_s,
    u"MNTVIREMENT"_s,       u"DATEVIREMENT"_s,
};
const QStringList kMontants = {u"MNTACOMPTE"_s, u"MNTVIREMENT"_s};

QString cellule(const db::Row &row, const QString &colonne)
{
    if (kMontants.contains(colonne))
        return QString::number(row.number(colonne), 'f', 2);
    const QVariant v = row.value(colonne);
    if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
        return formatDate(row.date(colonne));
    // One line per row: a line break or a tab inside a text would cut it.
    return row.text(colonne).replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
}

// Progress of the calls, on standard error, so that the list on standard output stays clean.
class PortSuivi : public CliPort
{
public:
    using CliPort::CliPort;
    void progress(int, int, const QString &text) override
    {
        QTextStream err(stderr);
        err << text << Qt::endl;
    }
};

void imprimerListe(QTextStream &out, const TMdInfosDdePaiement &md)
{
    out << kColonnes.join(u'\t') << Qt::endl;
    for (const db::Row &row : md.TblDdePaiement()) {
        QStringList cells;
        for (const QString &c : kColonnes)
            cells << cellule(row, c);
        out << cells.join(u'\t') << Qt::endl;
    }
}

// The data module and the follow-up's model on it; the port checks the credit-note numbers typed
// against that database.
std::unique_ptr<TMdInfosDdePaiement> ouvrirSuivi(Session &session)
{
    TMdBaseFactDev &data = session.data();
    session.port().controleNumFact = [&data](const QString &numero) {
        return ControleNumFact(data.db(), numero);
    };
    return std::make_unique<TMdInfosDdePaiement>(session.urssaf());
}

int runFollowUpSinceLast(GlobalOptions global)
{
    Session session(std::move(global), Session::fabrique<PortSuivi>());
    const auto params = session.database();
    if (!params)
        return ExitUsage;
    CliPort &port = session.port();
    std::unique_ptr<TMdInfosDdePaiement> md;
    PeriodeSuivi periode;
    const bool ran = session.run([&] {
        md = ouvrirSuivi(session);
        TMdBaseFactDev &data = session.data();
        periode = periodeDepuisDernierSuivi(
            data.db(), dernierSuiviCouvert(session.settings(), params->database), session.clock().today());
        QTextStream(stderr) << u"Suivi des factures du %1 au %2"_s.arg(formatDate(periode.debut),
                                                                       formatDate(periode.fin))
                            << Qt::endl;
        md->recharger(periode.debut, periode.fin);
        // Asking URSSAF for a period without naming a request would only bring its "nothing found".
        if (md->demandes().total() == 0) {
            MessageDlgInfo(port, u"Aucune demande de paiement à suivre du %1 au %2."_s.arg(
                                     formatDate(periode.debut), formatDate(periode.fin)));
            return;
        }
        md->LancerTraitement();
    });
    if (md)
        imprimerListe(session.out(), *md);
    const int status = session.status(ran);
    // A run stopped on the way covers the same period again next time.
    if (status == 0)
        memoriserSuiviCouvert(session.settings(), params->database, periode);
    return status;
}

} // namespace

int runFollowUp(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(kUsage, error);
    QString from, to;
    bool sinceLast = false;
    const LigneOptions ligne{
        {
            {u"--since-last"_s, &sinceLast},
            {u"--from"_s, &from},
            {u"--to"_s, &to},
        },
        [](const QString &mot) { return u"follow-up : argument inconnu %1."_s.arg(mot); },
        [](const QString &nom) {
            return u"follow-up : l'option %1 attend une date (jj/mm/aaaa)."_s.arg(nom);
        },
    };
    if (const auto error = lireOptions(args, ligne))
        return usageError(kUsage, *error);
    if (sinceLast && (!from.isNull() || !to.isNull()))
        return usageError(kUsage,
                          u"follow-up : --since-last choisit lui-même la période, sans --from ni --to."_s);
    if (sinceLast)
        return runFollowUpSinceLast(std::move(global));
    const QDate today = Clock().today();
    const QDate debut = from.isNull() ? debutPeriodeSuivi(today) : readDate(from);
    const QDate fin = to.isNull() ? today : readDate(to);
    if (!debut.isValid())
        return usageError(kUsage,
                          u"follow-up : « %1 » n'est pas une date : écrivez-la jj/mm/aaaa."_s.arg(from));
    if (!fin.isValid())
        return usageError(kUsage,
                          u"follow-up : « %1 » n'est pas une date : écrivez-la jj/mm/aaaa."_s.arg(to));
    // URSSAF would only answer that it found nothing: say what to change before asking.
    if (const VerificationPeriode periode = verifierPeriode(debut, fin); !periode.ok())
        return usageError(kUsage, u"follow-up : "_s + periode.message);

    Session session(std::move(global), Session::fabrique<PortSuivi>());
    if (!session.database())
        return ExitUsage;
    std::unique_ptr<TMdInfosDdePaiement> md;
    const bool ran = session.run([&] {
        md = ouvrirSuivi(session);
        md->recharger(debut, fin);
        md->LancerTraitement();
    });
    // The list is printed also after a stopped search: what was stored before it stays stored.
    if (md)
        imprimerListe(session.out(), *md);
    return session.status(ran);
}

} // namespace velora::cli
