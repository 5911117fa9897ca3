// dashboard: the dashboard's figures as the window shows them, then the 13 months of its chart.
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "dashboard/MTableauDeBord.h"
#include "data/MBaseFactDev.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

// The command takes no words of its own, only the global options.
const char *const kUsage = "Usage : velora-sap-cli dashboard\n";

} // namespace

int runDashboard(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    if (const QString error = takeGlobalOptions(args, global); !error.isEmpty())
        return usageError(kUsage, error);
    // The first leftover word is the one named in the error.
    if (!args.isEmpty())
        return usageError(kUsage, u"dashboard : argument inconnu %1."_s.arg(args.first()));

    Session session(std::move(global));
    QTextStream &out = session.out();
    return session.runOnDatabase([&] {
        TMdTableauDeBord md(session.data(), session.clock());
        // The model is opened before its figures and months are read.
        md.ouvrir();
        for (const ChiffreTableauDeBord &c : md.chiffres())
            out << c.nom << ": " << c.texte() << Qt::endl;
        // The chart's months follow as tab-separated lines with amounts to two decimals, e.g.
        // 1234.5 prints as "1234.50".
        out << "MOISANNEE\tMNT_CA\tMNT_CA_MOINS1" << Qt::endl;
        for (const MoisSuivi &m : md.CdsSuiviAnn())
            out << m.MOISANNEE << '\t' << QString::number(m.MNT_CA, 'f', 2) << '\t'
                << QString::number(m.MNT_CA_MOINS1, 'f', 2) << Qt::endl;
    });
}

} // namespace velora::cli
