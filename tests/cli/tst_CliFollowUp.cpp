// velora-sap-cli follow-up and dashboard, run as a script would: the dashboard's lines, the period's
// usage errors, and a follow-up whose search URSSAF refuses still lists the period, with its progress
// on standard error.
#include "dashboard/MTableauDeBord.h"
#include "db/Database.h"
#include "invoices/MInfosDdePaiement.h"
#include "sandbox/Sandbox.h"
#include "support/CliProgram.h"
#include "support/CliRunner.h"
#include "support/DemoDatabase.h"
#include "urssaf/JsonText.h"
#include "urssaf/UClasses.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;

// Runs the follow-up and dashboard commands as a child process on a copy of the demo database,
// with the URSSAF connection switched on and every URSSAF call sent to m_sandbox. Tests can then
// count what the program sent through received(). Tests that arm faults or add clients call
// reset() around their runs, so the state they set up does not reach the next test.
class TestCliFollowUp : public QObject
{
    Q_OBJECT

    sandbox::Sandbox m_sandbox;
    // Holds the demo database copy and serves as the isolated home for every run. QTemporaryDir
    // deletes it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Path of the shared demo database, set in initTestCase. run() uses it whenever a test gives
    // no database of its own.
    QString m_database;

    // The result of one finished run. The code stays -1 until it is filled. Standard output is
    // split into lines for index checks, and standard error is kept whole because progress and
    // usage messages go there.
    struct Run
    {
        int code = -1;
        QStringList out;
        QString err;
    };

    // Each call builds a new CliRunner with its home isolated in m_dir, the URSSAF base URL
    // pointed at the sandbox, and the database given through the environment rather than an
    // option. An empty database argument falls back to m_database.
    Run run(const QStringList &args, const QString &database = {})
    {
        test::CliRunner cli;
        cli.isolate(m_dir.path())
            .set(u"VELORA_SAP_URSSAF_URL"_s, m_sandbox.baseUrl())
            .set(u"VELORA_SAP_DATABASE"_s, database.isEmpty() ? m_database : database);
        const test::CliRun r = cli.run(args);
        return {r.exitCode, r.lines(), r.err};
    }

private slots:
    // Fails early if the program was not built. It then turns on the URSSAF connection on every
    // SERV_PERS row, using the same credentials avoirDesOptions uses for its token. The sandbox
    // starts last, after the database is ready.
    void initTestCase()
    {
        QVERIFY(QFile::exists(test::cliProgram()));
        m_database = test::demoDatabase(m_dir).database;
        // The connection returned by open() is a temporary, dropped at the end of the statement,
        // so no connection stays open while the child runs.
        db::Database::open({m_database})
            ->execute(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = 'client-id', "
                      u"CLIENT_SECRET = 'client-secret'"_s);
        m_sandbox.start();
    }

    void dashboard()
    {
        const Run r = run({u"dashboard"_s});
        QCOMPARE(r.code, 0);
        const auto &description = descriptionTableauDeBord();
        // The output is one "name: value" line per dashboard entry, one header line for the
        // monthly table, then 13 monthly rows. With 20 entries that makes 34 lines.
        QCOMPARE(r.out.size(), qsizetype(description.size() + 1 + 13));
        for (std::size_t i = 0; i < description.size(); ++i)
            QVERIFY2(r.out[i].startsWith(description[i].nom + u": "_s), qPrintable(r.out[i]));
        QVERIFY(r.out.contains(u"NB_DDE_ATTVAL: 4"_s));
        QCOMPARE(r.out[description.size()], u"MOISANNEE\tMNT_CA\tMNT_CA_MOINS1"_s);
        // A monthly row holds the month as MM/yy, then two amounts with exactly two decimals,
        // separated by tabs.
        const QRegularExpression mois(u"^\\d\\d/\\d\\d\\t\\d+\\.\\d\\d\\t\\d+\\.\\d\\d$"_s);
        for (qsizetype i = description.size() + 1; i < r.out.size(); ++i)
            QVERIFY2(mois.match(r.out[i]).hasMatch(), qPrintable(r.out[i]));
        // The 13 monthly rows end on the current month, so the last row's first five characters
        // are today's MM/yy.
        QCOMPARE(r.out.last().left(5), QDate::currentDate().toString(u"MM/yy"_s));
    }

    // Each row is a usage error that must be caught while the arguments are read, before any call
    // to URSSAF.
    void periodeRefusee_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a date") << QStringList{u"--from"_s, u"31/02/2024"_s} << u"n'est pas une date"_s;
        // The start is written dd/MM/yyyy and the end ISO: both forms parse, and the end lying
        // before the start is what gets refused.
        QTest::newRow("reversed") << QStringList{u"--from"_s, u"10/03/2024"_s, u"--to"_s, u"2024-03-01"_s}
                                  << TexteDateFinAnterieure.toString();
        QTest::newRow("unknown option") << QStringList{u"--month"_s, u"3"_s} << u"argument inconnu"_s;
        QTest::newRow("missing value") << QStringList{u"--to"_s} << u"attend une date"_s;
        // Year 1 parses as a date but falls outside the accepted range, so the range message is
        // expected rather than a parse error.
        QTest::newRow("year 1") << QStringList{u"--from"_s, u"01/01/0001"_s}
                                << TexteDateHorsLimites.toString();
        QTest::newRow("credit-note date not a date")
            << QStringList{u"--date-avoir"_s, u"31/02/2024"_s} << u"--date-avoir : « 31/02/2024 »"_s;
        QTest::newRow("credit-note numbers with an empty one")
            << QStringList{u"--numeros-avoirs"_s, u"AV1,,AV2"_s} << u"un numéro est vide"_s;
        // --since-last works out its own period, so combining it with --from is refused.
        QTest::newRow("since the last run, with a period")
            << QStringList{u"--since-last"_s, u"--from"_s, u"01/03/2024"_s} << u"sans --from ni --to"_s;
    }

    // Exit code 2 marks a usage error, with its message on standard error. The sandbox received
    // nothing, which shows the arguments are checked before a token is even asked for.
    void periodeRefusee()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = run(QStringList{u"follow-up"_s} + args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(m_sandbox.received().size(), size_t(0));
    }

    // The stand-in knows none of the demo's requests: it answers that it found nothing.
    void rechercheRefusee()
    {
        const Run r = run({u"follow-up"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.value(0).startsWith(u"LOG: "_s), qPrintable(r.out.join(u'\n')));
        QVERIFY(
            r.out.value(1).startsWith(u"ERREUR: Le service API Urssaf indique une erreur : Aucune donnée"_s));
        QVERIFY(r.out.value(3).startsWith(u"DATEFACTURE\tDATE_ENVOI_DEMANDE\tNUMFACTURECLIENT\t"_s));
        // Counts only the request rows, after the four leading lines.
        const qsizetype lignes = r.out.size() - 4;
        // What was done, and not, before the stop.
        QCOMPARE(r.out.value(2), u"INFO: %1 demandes suivies : %1 sans réponse de l'Urssaf"_s.arg(lignes));
        QVERIFY(lignes > 1);
        // Progress goes to standard error. Only the first batch is shown, at most 10 requests;
        // with 25 requests the line reads "Demandes 1 à 10 sur 25".
        QCOMPARE(r.err.trimmed(),
                 u"Demandes 1 à %1 sur %2"_s.arg(std::min<qsizetype>(10, lignes)).arg(lignes));
        // The first search's refusal stops the run, so later batches are never sent.
        QCOMPARE(m_sandbox.received().size(), size_t(2)); // the token, then one search
    }

    // A follow-up whose every search the service answers in error did nothing: it says so, exit 1.
    void toutesLesRecherchesEnErreur()
    {
        // Clears earlier requests before arming a fault that makes the Search endpoint answer with
        // a JSON server error.
        m_sandbox.reset();
        m_sandbox.armFault(sandbox::Endpoint::Search,
                           sandbox::Fault{sandbox::FaultKind::ServerErrorJson, 100});
        const Run r = run({u"follow-up"_s});
        // Resets right after the run, before any check can fail, so the armed fault cannot leak
        // into later tests.
        m_sandbox.reset();
        QCOMPARE(r.code, 1);
        const QStringList erreurs = r.out.filter(QRegularExpression(u"^ERREUR: "_s));
        // Every search failed, yet exactly one ERREUR line appears: the failures are reported
        // together.
        QCOMPARE(erreurs.size(), 1);
        QVERIFY2(
            erreurs.first().startsWith(
                u"ERREUR: Le service API Urssaf a répondu en erreur (statut 500) à chaque recherche : aucune "
                u"demande de paiement n'a été mise à jour."_s),
            qPrintable(erreurs.first()));
        const QStringList infos = r.out.filter(QRegularExpression(u"^INFO: "_s));
        QCOMPARE(infos.size(), 1);
        QVERIFY2(infos.first().endsWith(u" sans réponse de l'Urssaf"_s), qPrintable(infos.first()));
        // The summary comes last, then the list.
        qsizetype entete = 0;
        // Finds the list header. If it is missing, entete equals size() and the check below
        // compares the last line.
        while (entete < r.out.size() && !r.out.at(entete).startsWith(u"DATEFACTURE\t"_s))
            ++entete;
        QCOMPARE(r.out.value(entete - 1), infos.first());
    }

    // The credit-note pickers answered from the command line: the date for every credit note, the
    // numbers typed in turn into the entry (a refused one is told, as the window tells it).
    void avoirDesOptions()
    {
        // Uses its own database copy so that its edits and the credit note it creates do not
        // change m_database.
        QTemporaryDir dir;
        const QString base = test::demoDatabase(dir, u"avoir.fdb"_s).database;
        const QString idClient = u"68404f5d-59c5-51f4-b792-b74e31bda765"_s; // demo client CL00005
        const QString facture = u"FA-00139"_s;                              // its request 29, 105.00
        m_sandbox.reset();
        // Registers the client so the sandbox accepts the payment request posted below.
        m_sandbox.addClient(idClient);
        // Creates the request directly over HTTP with the token flow, so the sandbox holds a real
        // idDemandePaiement for the program to follow.
        std::unique_ptr<HttpClient> http = makeCurlHttpClient();
        const QString jeton = accestoken(*http, m_sandbox.baseUrl(), u"client-id"_s, u"client-secret"_s);
        // A single 105.00 line, matching the invoice totals (TTC and HT are both 105, so VAT is
        // 0).
        const JsonValue ligne = {{"codeNature", "60"},    {"quantite", 1},           {"unite", "HEURE"},
                                 {"mntUnitaireTTC", 105}, {"mntPrestationTTC", 105}, {"mntPrestationHT", 105},
                                 {"mntPrestationTVA", 0}};
        const JsonValue corps = JsonValue::array({{{"idClient", idClient.toStdString()},
                                                   {"numFactureTiers", facture.toStdString()},
                                                   {"dateFacture", "2024-03-05T00:00:00Z"},
                                                   {"dateDebutEmploi", "2024-03-04T00:00:00Z"},
                                                   {"dateFinEmploi", "2024-03-05T00:00:00Z"},
                                                   {"mntAcompte", 0},
                                                   {"mntFactureTTC", 105},
                                                   {"mntFactureHT", 105},
                                                   {"inputPrestations", JsonValue::array({ligne})}}});
        HttpRequest post;
        post.method = "POST";
        post.url = m_sandbox.baseUrl() + urssafpath::DemandePaiement;
        post.headers = {{"Authorization", "Bearer " + jeton.toUtf8()}, {"Content-Type", "application/json"}};
        post.body = jsonText(corps).toUtf8();
        // The response body is a JSON array, and the id is taken from its first element.
        const QString id = jsonMemberId((*parseJson(http->send(post).body))[0], "idDemandePaiement");
        QCOMPARE(m_sandbox.advance(id, u"40"_s), 1);
        // Today's date is used both as the invoice date and as the follow-up period, so the
        // --from/--to window below covers request 29.
        const QDate jour = QDate::currentDate();
        {
            auto db = db::Database::open({base});
            db->execute(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = 'client-id', "
                        u"CLIENT_SECRET = 'client-secret'"_s);
            db->execute(
                u"UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = :I, DATEFACTURE = :D WHERE ID = 29"_s,
                {{u"I"_s, id}, {u"D"_s, QDateTime(jour, QTime(0, 0))}});
            // The other requests never reached URSSAF: only request 29 is followed.
            db->execute(
                u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 1, IDDEMANDEPAIEMENT = NULL WHERE ID <> 29"_s);
            // A stored number the counter cannot read: the number is asked for.
            db->execute(u"UPDATE PREFIXE SET PREF_FACT_AV = 'AV'"_s);
            // AV00001 already exists as a credit note, so the first number given on the command
            // line is refused and AVC0001 is used next.
            db->execute(u"INSERT INTO FACTDEV (DF_NUM, DF_TYPE, DF_DATE, CLI_CODE, DF_REGLEE, DF_ANNULEE) "
                        u"VALUES ('AV00001', 'AV', :D, 'CL00005', 'F', 'F')"_s,
                        {{u"D"_s, QDateTime(jour, QTime(0, 0))}});
        }
        const QString date = jour.toString(u"dd/MM/yyyy"_s);
        // --yes answers the confirmations, --date-avoir gives the date for each credit note, and
        // --numeros-avoirs supplies the numbers in turn.
        const Run r = run({u"follow-up"_s, u"--from"_s, date, u"--to"_s, date, u"--yes"_s, u"--date-avoir"_s,
                           date, u"--numeros-avoirs"_s, u"AV00001,AVC0001"_s},
                          base);
        m_sandbox.reset();
        QVERIFY2(r.out.contains(u"ERREUR: Numéro d'avoir « AV00001 » : Ce numéro de facture d'avoir existe "
                                u"déjà"_s),
                 qPrintable(r.out.join(u'\n')));
        QVERIFY2(r.out.contains(u"INFO: 1 demande suivie : 1 refusée"_s), qPrintable(r.out.join(u'\n')));
        auto db = db::Database::open({base});
        // The credit note was created under the second number, dated today and tied to FA-00139.
        const auto avoir =
            db->selectOne(u"SELECT DF_DATE, DF_FA_AV_ASS FROM FACTDEV WHERE DF_NUM = 'AVC0001' AND "
                          u"DF_TYPE = 'AV'"_s);
        QVERIFY(avoir);
        QCOMPARE(avoir->date(u"DF_DATE"_s), jour);
        QCOMPARE(avoir->text(u"DF_FA_AV_ASS"_s), facture);
        // Making the credit note also sets the original invoice's DF_ANNULEE to 'T'.
        QCOMPARE(db->selectOne(u"SELECT DF_ANNULEE FROM FACTDEV WHERE DF_NUM = :N AND DF_TYPE = 'FA'"_s,
                               {{u"N"_s, facture}})
                     ->text(u"DF_ANNULEE"_s),
                 u"T"_s);
    }

    // A nightly run on a database of its own: the period goes back to the oldest request still
    // moving; a run that fails leaves the remembered period as it was; a run with nothing to follow
    // asks nothing and remembers the period, from whose end the next run starts.
    void depuisLeDernierSuivi()
    {
        // Uses its own database because the remembered period is stored in the database, which the
        // last step below relies on.
        QTemporaryDir dir;
        const QString base = test::demoDatabase(dir, u"nuit.fdb"_s).database;
        // The program opens the file itself: the test holds no connection while it runs.
        auto db = db::Database::open({base});
        db->execute(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = 'client-id', "
                    u"CLIENT_SECRET = 'client-secret'"_s);
        // Puts every request with status 10 or more at 70 and dates it in 2020, leaving them all
        // as not moving.
        db->execute(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 70, DATEFACTURE = '2020-01-15' "
                    u"WHERE STATUTDEMANDE >= 10"_s);
        const QString enAttente =
            db->selectOne(
                  u"SELECT FIRST 1 IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE STATUTDEMANDE >= 10"_s)
                ->text(u"IDDEMANDEPAIEMENT"_s)
                .trimmed();
        // Sends one request back to 20 with a 2021-03-05 date. It is then the only request still
        // moving, so the period must start on that day.
        db->execute(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 20, DATEFACTURE = '2021-03-05' "
                    u"WHERE IDDEMANDEPAIEMENT = :ID"_s,
                    {{u"ID"_s, enAttente}});
        // Closes the test's connection before the program opens the file.
        db.reset();
        const QDate today = QDate::currentDate();
        const auto periode = [](const QDate &debut, const QDate &fin) {
            return u"Suivi des factures du %1 au %2"_s.arg(debut.toString(u"dd/MM/yyyy"_s),
                                                           fin.toString(u"dd/MM/yyyy"_s));
        };

        // The stand-in does not know the request: URSSAF's "nothing found" fails the run.
        m_sandbox.reset();
        Run r = run({u"follow-up"_s, u"--since-last"_s}, base);
        QCOMPARE(r.code, 1);
        // The first run starts its period at the moving request's date and ends today.
        QVERIFY2(r.err.startsWith(periode(QDate(2021, 3, 5), today)), qPrintable(r.err));
        QCOMPARE(m_sandbox.received().size(), size_t(2));
        // Two calls were made, the token and then one search, and the search named the moving
        // request.
        QVERIFY(m_sandbox.received().back().body.contains(enAttente.toUtf8()));

        // Paid since: nothing to follow; the failed run stored nothing, so this is a first run.
        db::Database::open({base})->execute(
            u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 70 WHERE IDDEMANDEPAIEMENT = :ID"_s,
            {{u"ID"_s, enAttente}});
        m_sandbox.reset();
        r = run({u"follow-up"_s, u"--since-last"_s}, base);
        QCOMPARE(r.code, 0);
        // The failed run stored no period, so this run uses the default start,
        // debutPeriodeSuivi(today), through today.
        QVERIFY2(r.err.startsWith(periode(debutPeriodeSuivi(today), today)), qPrintable(r.err));
        QCOMPARE(r.out.value(0),
                 u"INFO: Aucune demande de paiement à suivre du %1 au %2."_s.arg(
                     debutPeriodeSuivi(today).toString(u"dd/MM/yyyy"_s), today.toString(u"dd/MM/yyyy"_s)));
        QCOMPARE(r.out.size(), 2); // the message, then the list's header
        QCOMPARE(m_sandbox.received().size(), size_t(0));

        // The previous run succeeded and stored its end, today, so this run covers only today.
        r = run({u"follow-up"_s, u"--since-last"_s}, base);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.startsWith(periode(today, today)), qPrintable(r.err));

        // The shared database's own follow-up is not this one's.
        m_sandbox.reset();
        // The shared database keeps its own remembered period, so its run does not start today.
        r = run({u"follow-up"_s, u"--since-last"_s});
        QVERIFY2(!r.err.startsWith(periode(today, today)), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliFollowUp)
#include "tst_CliFollowUp.moc"
