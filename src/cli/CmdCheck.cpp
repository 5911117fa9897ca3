// check: the desktop program's start-up sequence without windows, then a summary of the database
// (company, clients, invoices, payment requests by status). The first thing to run on a machine.
#include "app/Login.h"
#include "app/Startup.h"
#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace velora::cli {

namespace {

// Each query must name its count N; no row gives 0 rather than an error.
int count(db::Database &database, const QString &sql)
{
    const auto row = database.selectOne(sql);
    return row ? row->integer(u"N"_s) : 0;
}

void summary(TMdBaseFactDev &data, QTextStream &out)
{
    db::Database &database = data.db();
    const auto company = data.QrEntreprise();
    out << "Entreprise : " << company.front().text(u"ENT_RAISOC"_s) << " (" << NumeroSAP(data) << ")\n";
    out << "Base : " << database.params().database << "\n";
    out << "Clients : " << count(database, u"SELECT COUNT(*) AS N FROM CLIENT"_s) << ", dont "
        << count(database, u"SELECT COUNT(*) AS N FROM CLI_SAP WHERE ID_CLIENT_URSSAF <> ''"_s)
        << " inscrits à l'avance immédiate\n";
    out << "Factures : " << count(database, u"SELECT COUNT(*) AS N FROM FACTDEV WHERE DF_TYPE = 'FA'"_s)
        << ", dont "
        << count(database, u"SELECT COUNT(*) AS N FROM FACTDEV WHERE DF_TYPE = 'FA' AND DF_REGLEE = 'F' "
                           "AND DF_ANNULEE = 'F'"_s)
        << " non réglées\n";
    out << "Demandes de paiement par statut :\n";
    for (const db::Row &r : lignesdp::comptesParStatut(database)) {
        // A status 1 without a label of its own reads "Création"; every other row keeps its label,
        // even an empty one.
        const QString label =
            r.text(u"L"_s).isEmpty() && r.integer(u"S"_s) == 1 ? u"Création"_s : r.text(u"L"_s);
        // The status is padded to 3 characters and the label to 26 so the counts line up, e.g. "
        // 1  Création                  4".
        out << "  " << QString::number(r.integer(u"S"_s)).rightJustified(3) << "  " << label.leftJustified(26)
            << r.integer(u"N"_s) << "\n";
    }
    // It reads "activée" only when SERV_PERS has a row whose flag is "T"; no row, or any other
    // value, reads "désactivée".
    const auto servPers = database.selectOne(u"SELECT SP_CONNEXION_URSSAF FROM SERV_PERS"_s);
    out << "Connexion URSSAF : "
        << (servPers && servPers->text(u"SP_CONNEXION_URSSAF"_s) == u"T"_s ? "activée" : "désactivée")
        << "\n";
}

} // namespace

// Only global options are accepted: any word left after them is a usage error.
int runCheck(const QStringList &arguments)
{
    QStringList args = arguments;
    GlobalOptions global;
    const QString usage = takeGlobalOptions(args, global);
    // A global option's own error takes precedence over the generic "argument inattendu".
    if (!usage.isEmpty() || !args.isEmpty())
        return usageError("Usage : velora-sap-cli check [--database CHEMIN]\n",
                          usage.isEmpty() ? u"check : argument inattendu."_s : usage);
    Session session(std::move(global));
    CliPort &port = session.port();
    AppSettings &app = session.settings();

    // The host's password, when it asks for one, comes from the environment: a script cannot type.
    const QString password = session.global().env.value(u"VELORA_SAP_APP_PASSWORD"_s);
    // The start-up opens the data module itself, as the desktop program does, and keeps it.
    Startup startup(
        port, app, session.http(),
        [&] {
            // The data module is built from the connection the settings give, so --database has
            // already been folded into the environment they read.
            return std::make_unique<TMdBaseFactDev>(app.connectionParams(), port, session.clock(),
                                                    app.supportAddress());
        },
        [&](TMdBaseFactDev &md) {
            // The login is accepted only when connexion returns Accepted; any other result stops
            // the start-up.
            LoginAE login(port, [&] { return lirePwd(md); });
            return login.connexion(password) == LoginResult::Accepted;
        });
    Startup::Result result;
    const bool ran = session.run([&] { result = startup.run(0, 0); });
    // A start-up that failed, refused the main window or kept no data module ends here with the
    // error exit status, and no summary is printed.
    if (!ran || !result.mayCreateMainWindow || !result.dataModule)
        return ExitError;
    // The summary runs in its own guarded step, so an error while it is printed still reaches the
    // exit status.
    return session.status(session.run([&] { summary(*result.dataModule, session.out()); }));
}

} // namespace velora::cli
