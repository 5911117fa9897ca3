// Payment request submission as conversations with the local sandbox, on a copy of the demo
// database: the exact request, each kind of answer, and the rows, messages and log lines it leaves.
// The database comes from demoDatabase() (through the fixture): the test runs after db_template.
#include "support/HostileAnswers.h"
#include "support/UrssafFixture.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/Echange.h"

#include <QFile>
#include <QTest>

using namespace velora;
using namespace velora::sandbox;
using namespace Qt::StringLiterals;

namespace {

// Demo client CL00003 and its unsent request 32 (invoice FA-00143, 70.00).
const QString kCli = u"CL00003"_s;
// The same identifier that conversation() writes into the sandbox's canned refusal, and that every
// case registers with addClient.
const QString kIdClient = u"6c2d3023-7a7e-5378-8381-43b01d807a1b"_s;
const QDate kNaissance(1962, 6, 21);
const QString kFacture = u"FA-00143"_s;
constexpr int kDemande = 32;
// The body the answers reply to: request 32's invoice.
const QString kCorps = u"[{\"numFactureTiers\": \"FA-00143\"}]"_s;

// Compared whole against m_ui->infos(), so any change to the success wording must be made here
// too.
const QString kSucces =
    u"Votre demande de paiement a été envoyée avec succès, votre client va être averti de "
    u"votre demande par l'URSSAF"_s;
// Serves as an expected message prefix; repondre() answers it through its substring "voulez-vous
// les visualiser".
const QString kVoirErreurs = u"Le service API Urssaf indique des erreurs, voulez-vous les visualiser"_s;
// The title the UI stub records in m_ui->viewed when the user agrees to view the errors.
const QString kTitre = u"Erreur(s) rencontrée(s) lors de la transmission de votre demande de paiement"_s;

} // namespace

class TestDdePaiement : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    DdePaiementCaller caller(const QString &cli = kCli, const QString &facture = kFacture)
    {
        // No callback for opening the request; only zeroAmountOpensTheRequestAndSendsNothing sets
        // one.
        return {cli, facture, {}};
    }

    // Keeps only rows dated from one second before the fixture clock's current time. This leaves
    // out the return rows already in the demo database.
    std::vector<db::Row> returnRows(const QString &cli = kCli)
    {
        // The demo's own rows predate the run.
        return m_md->db().select(u"SELECT * FROM SAP_DDE_PAIEMENT_RETOUR WHERE IDCLIENT = :C AND DATE_RETOUR "
                                 u">= :T ORDER BY STATUT DESC"_s,
                                 {{u"C"_s, cli}, {u"T"_s, m_clock.now().addSecs(-1)}});
    }

    // Only posts to the payment-request path count, not the rest of the traffic the sandbox
    // received.
    std::vector<ReceivedRequest> submissions() const
    {
        std::vector<ReceivedRequest> out;
        for (const ReceivedRequest &r : m_sandbox.received())
            if (r.path == "/atp/v1/tiersPrestations/demandePaiement")
                out.push_back(r);
        return out;
    }

    // Unsent invoice row at status 1. DATEFACTURE is bound to the end date, as the expected body's
    // dateFacture shows. A non-empty idDemande marks the invoice as already sent.
    void addRequest(int id, int order, const QString &num, const QDate &from, const QDate &to, double acompte,
                    const QDate &acompteDate, double ttc, const QString &idDemande = {})
    {
        exec(u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
             u"DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
             u"MNTACOMPTE, "
             u"DATEVERSEMENTACOMPTE, MNTFACTURETTC, MNTFACTUREHT, IDDEMANDEPAIEMENT, STATUTDEMANDE) VALUES "
             u"(:ID, "
             u":O, 'Velora', :IDC, :CLI, :DN, :NUM, :DF, :D1, :D2, :AC, :DAC, :TTC, :TTC, :IDD, 1)"_s,
             {{u"ID"_s, id},
              {u"O"_s, order},
              {u"IDC"_s, kIdClient},
              {u"CLI"_s, kCli},
              {u"DN"_s, kNaissance},
              {u"NUM"_s, num},
              {u"DF"_s, to},
              {u"D1"_s, from},
              {u"D2"_s, to},
              {u"AC"_s, acompte},
              {u"DAC"_s, acompteDate},
              {u"TTC"_s, ttc},
              {u"IDD"_s, idDemande}});
    }

    // HT is written equal to TTC with zero VAT, and complement2 is fixed, which matches the
    // constant values in the expected body.
    void addLine(int id, int order, int detail, const QString &activite, const QString &nature, double qte,
                 const QString &unite, double pu, double ttc, const QString &libelle)
    {
        exec(u"INSERT INTO SAP_DDE_PAIEMENT_DETAIL_2 (ID, ORDER_ID, ORDER_ID_DETAIL, CODE_ACTIVITE, "
             u"CODE_NATURE, "
             u"QUANTITE, UNITE, MNTUNITAIRETTC, MNTPRESTATIONTTC, MNTPRESTATIONHT, MNTPRESTATIONTVA, "
             u"COMPLEMENT1, "
             u"COMPLEMENT2) VALUES (:ID, :O, :L, :A, :N, :Q, :U, :PU, :TTC, :TTC, 0, :C1, 'SAP812453678')"_s,
             {{u"ID"_s, id},
              {u"O"_s, order},
              {u"L"_s, detail},
              {u"A"_s, activite},
              {u"N"_s, nature},
              {u"Q"_s, qte},
              {u"U"_s, unite},
              {u"PU"_s, pu},
              {u"TTC"_s, ttc},
              {u"C1"_s, libelle}});
    }

    // The token is fetched before the action. The result is runAction's verdict on whether the
    // send succeeded.
    bool send(const DdePaiementCaller &who, int demande = kDemande, const QString &idClient = kIdClient)
    {
        const QString t = token();
        return runAction(*m_ui, [&] { EnvoiDdePaiement(*m_ctx, who, t, idClient, kNaissance, demande); });
    }

private slots:
    void initTestCase() { startFixture(); }

    void init() { openFixture(QDateTime::currentDateTime()); }

    // Nothing the run wrote (logs, database) nor any message holds an access token.
    void cleanup() { closeFixture(); }

    void bodyAndHeadersAreExactlyTheExpectedOnes()
    {
        // Three invoices of one request, the second already sent.
        const int id = 900;
        // Total 83.3649 is expected as 83.36 in the body. Its lines give 30.86 + 52.5 = 83.36.
        addRequest(id, 1, u"FT-0001"_s, QDate(2024, 3, 4), QDate(2024, 3, 28), 0, {}, 83.3649);
        // The body is expected to carry 100A001 for 100A00, unit price 12.346 for 12.3456 (three
        // decimals), line amount 30.86 for 30.864 (two decimals) and HEURE for hr.
        addLine(id, 1, 1, u"100A00"_s, u"100"_s, 2.5, u"hr"_s, 12.3456, 30.864, u"Soutien et devoirs"_s);
        // Nature 060 is expected as 60, and Forfait as FORFAIT.
        addLine(id, 1, 2, QString(), u"060"_s, 1, u"Forfait"_s, 52.5, 52.5, u"Fournitures"_s);
        // Already carries an IDDEMANDEPAIEMENT, so it must be absent from the body and keep its
        // identifier.
        addRequest(id, 2, u"FT-0002"_s, QDate(2024, 3, 4), QDate(2024, 3, 5), 0, {}, 10, u"deja-envoyee"_s);
        addLine(id, 2, 1, QString(), u"60"_s, 1, u"HEURE"_s, 10, 10, u"Ménage"_s);
        // A deposit of 20 paid on 10 March. The first invoice has no deposit date, which the body
        // must send as "".
        addRequest(id, 3, u"FT-0003"_s, QDate(2024, 3, 11), QDate(2024, 3, 11), 20, QDate(2024, 3, 10), 40);
        addLine(id, 3, 1, QString(), u"100"_s, 1, u"jour"_s, 40, 40, u"Soutien scolaire"_s);
        m_sandbox.addClient(kIdClient);

        QVERIFY(send(caller(kCli, u"FT-0001"_s), id));

        // Compared byte for byte after every LF is turned into CR LF, so the indentation, key
        // order and number formatting all matter.
        const QString expected = uR"([
 {
  "idTiersFacturation": "Velora",
  "idClient": "6c2d3023-7a7e-5378-8381-43b01d807a1b",
  "dateNaissanceClient": "1962-06-21T00:00:00Z",
  "numFactureTiers": "FT-0001",
  "dateFacture": "2024-03-28T00:00:00Z",
  "dateDebutEmploi": "2024-03-04T00:00:00Z",
  "dateFinEmploi": "2024-03-28T00:00:00Z",
  "mntAcompte": 0,
  "dateVersementAcompte": "",
  "mntFactureTTC": 83.36,
  "mntFactureHT": 83.36,
  "inputPrestations": [
   {
    "codeActivite": "100A001",
    "codeNature": "100",
    "quantite": 2.5,
    "unite": "HEURE",
    "mntUnitaireTTC": 12.346,
    "mntPrestationTTC": 30.86,
    "mntPrestationHT": 30.86,
    "mntPrestationTVA": 0,
    "complement1": "Soutien et devoirs",
    "complement2": "SAP812453678"
   },
   {
    "codeActivite": "",
    "codeNature": "60",
    "quantite": 1,
    "unite": "FORFAIT",
    "mntUnitaireTTC": 52.5,
    "mntPrestationTTC": 52.5,
    "mntPrestationHT": 52.5,
    "mntPrestationTVA": 0,
    "complement1": "Fournitures",
    "complement2": "SAP812453678"
   }
  ]
 },
 {
  "idTiersFacturation": "Velora",
  "idClient": "6c2d3023-7a7e-5378-8381-43b01d807a1b",
  "dateNaissanceClient": "1962-06-21T00:00:00Z",
  "numFactureTiers": "FT-0003",
  "dateFacture": "2024-03-11T00:00:00Z",
  "dateDebutEmploi": "2024-03-11T00:00:00Z",
  "dateFinEmploi": "2024-03-11T00:00:00Z",
  "mntAcompte": 20,
  "dateVersementAcompte": "2024-03-10T00:00:00Z",
  "mntFactureTTC": 40,
  "mntFactureHT": 40,
  "inputPrestations": [
   {
    "codeActivite": "",
    "codeNature": "100",
    "quantite": 1,
    "unite": "JOUR",
    "mntUnitaireTTC": 40,
    "mntPrestationTTC": 40,
    "mntPrestationHT": 40,
    "mntPrestationTVA": 0,
    "complement1": "Soutien scolaire",
    "complement2": "SAP812453678"
   }
  ]
 }
])"_s.replace(u"\n"_s, u"\r\n"_s);

        const auto sent = submissions();
        // Both unsent invoices go in a single post.
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(QString::fromUtf8(sent[0].body), expected);
        // The header must carry the most recently issued token.
        QCOMPARE(sent[0].header("Authorization"), "Bearer " + m_tokens.last().toUtf8());
        QCOMPARE(sent[0].header("Accept"), QByteArray("application/json"));
        QCOMPARE(sent[0].header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));

        // Both invoices accepted: one return number for the submission, the body kept in each row.
        QCOMPARE(m_ui->infos(), QStringList{kSucces});
        const auto rows = returnRows();
        QCOMPARE(rows.size(), size_t(2));
        // One return number shared by every row of the same submission.
        QCOMPARE(rows[0].integer(u"ID"_s), rows[1].integer(u"ID"_s));
        // DATASEND keeps at most the first 1000 characters of the body.
        QCOMPARE(rows[0].text(u"DATASEND"_s), expected.left(1000));
        QCOMPARE(rows[0].integer(u"STATUT_RETOUR"_s), 200);
        QCOMPARE(rows[0].text(u"STATUT_RETOUR_LIB"_s), u"OK"_s);
        for (int order : {1, 3}) {
            QCOMPARE(request(id, order).integer(u"STATUTDEMANDE"_s), 10);
            QCOMPARE(request(id, order).text(u"LIBSTATUTDEMANDE"_s), u"Intégrée"_s);
            // Length 36, the length of the UUID-form identifiers in these answers.
            QCOMPARE(request(id, order).text(u"IDDEMANDEPAIEMENT"_s).size(), 36);
        }
        QCOMPARE(request(id, 2).text(u"IDDEMANDEPAIEMENT"_s), u"deja-envoyee"_s);
    }

    void conversation_data()
    {
        // Without "client" the sandbox does not know the client and refuses with
        // ERR_PARTICULIER_INCONNU.
        QTest::addColumn<QString>("setup");   // "client" known to the sandbox, "period" over two months
        QTest::addColumn<int>("fault");       // FaultKind, -1 none
        QTest::addColumn<int>("faultStatus"); // for EmptyBody / HtmlBody
        QTest::addColumn<bool>("viewLog");    // answer to the question, when asked
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("status"); // STATUTDEMANDE afterwards
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<QString>("returnRow"); // "STATUT|ERRCODE", empty for none
        QTest::addColumn<QStringList>("logHas");

        // One text for 401, 403 and 512; only the status filled into %1 changes.
        const QString securite =
            u"erreur:Le service API Urssaf indique une erreur : %1 - erreur de sécurité, vous "
            u"n'êtes pas autorisé à faire une demande de paiement, si le problème persiste "
            u"contactez l'Urssaf"_s;
        const QString illisible =
            u"erreur:La réponse de l'URSSAF à l'envoi de la demande de paiement est illisible"_s;
        // The line written to the log for a 500 carrying JSON.
        const QString technique =
            u"Erreur technique de la demande de paiement pour la facture N° FA-00143 est en "
            u"erreur, Statut retour Urssaf : 500"_s;

        // The only case that ends at status 10 with an identifier. Its return row has an empty
        // ERRCODE.
        QTest::newRow("accepted") << "client" << -1 << 0 << false << QStringList{u"info:"_s + kSucces} << 10
                                  << true << "10|" << QStringList{};
        // The user agrees to view the errors, so kTitre must show up in m_ui->viewed.
        QTest::newRow("unknown client, log viewed")
            << "" << -1 << 0 << true << QStringList{u"question:"_s + kVoirErreurs} << 2 << false
            << "2|\"ERR_PARTICULIER_INCONNU\""
            << QStringList{
                   u"Numéro facture : FA-00143"_s, u"\"ERR_PARTICULIER_INCONNU\""_s,
                   u"\"Votre client n'a pas activé son compte ou l'activation n'a pas encore été prise en "
                   u"compte par l'Urssaf"_s};
        QTest::newRow("period refused by URSSAF (MOIS spelling)")
            << "client,period" << -1 << 0 << false << QStringList{u"question:"_s + kVoirErreurs} << 2 << false
            << "2|\"ERR_PERIODE_EMPLOI_MOIS_NON_UNIQUE\""
            << QStringList{
                   u"\"La date de début et/ou de fin de la période d'emploi sont sur 2 mois calendaires, les "
                   u"dates de prestation doivent être sur le même mois), veuillez corriger votre facture\""_s};
        // Throttling, authorisation and odd-status answers all leave the request at 1 with no
        // return row.
        QTest::newRow("429")
            << "client" << int(FaultKind::TooManyRequests) << 0 << false
            << QStringList{u"erreur:Le service API Urssaf indique une erreur : 429 - trop de "
                           u"connexions, veuillez réessayer ultérieurement"_s}
            << 1 << false << "" << QStringList{};
        QTest::newRow("401") << "client" << int(FaultKind::Unauthorized) << 0 << false
                             << QStringList{securite.arg(401)} << 1 << false << "" << QStringList{};
        QTest::newRow("403") << "client" << int(FaultKind::Forbidden) << 0 << false
                             << QStringList{securite.arg(403)} << 1 << false << "" << QStringList{};
        QTest::newRow("512") << "client" << int(FaultKind::EmptyBody) << 512 << false
                             << QStringList{securite.arg(512)} << 1 << false << "" << QStringList{};
        // The request did not leave: after the offer to read why, the run ends in error.
        QTest::newRow("500 with JSON")
            << "client" << int(FaultKind::ServerErrorJson) << 0 << false
            << QStringList{u"question:"_s + kVoirErreurs,
                           u"erreur:Le service API Urssaf a répondu en erreur (statut 500). L'URSSAF a "
                           u"peut-être enregistré la demande de paiement de la facture N° FA-00143"_s}
            << 1 << false << "" << QStringList{technique, u"\"ERREUR_TECHNIQUE\""_s};
        // Same status as the JSON case, but the text body gets the "unexpected" message and no
        // question.
        QTest::newRow("500 in plain text")
            << "client" << int(FaultKind::ServerErrorText) << 0 << false
            << QStringList{u"erreur:Le service API Urssaf a répondu de façon inattendue (statut 500"_s} << 1
            << false << "" << QStringList{};
        QTest::newRow("200 HTML page")
            << "client" << int(FaultKind::HtmlBody) << 0 << false << QStringList{illisible + u" (page HTML"_s}
            << 1 << false << "" << QStringList{};
        QTest::newRow("200 empty") << "client" << int(FaultKind::EmptyBody) << 0 << false
                                   << QStringList{illisible + u" (réponse vide)"_s} << 1 << false << ""
                                   << QStringList{};
        // The sandbox recorded the invoice but the answer was lost: the user is told to check first.
        QTest::newRow("200 truncated")
            << "client" << int(FaultKind::TruncatedJson) << 0 << false
            << QStringList{illisible + u" (données JSON incomplètes"_s} << 1 << false << "" << QStringList{};
    }

    // Sets up the sandbox per row, sends request 32 once, then checks the messages, the request
    // row, the invoice's validity flag, the return rows and the log.
    void conversation()
    {
        QFETCH(QString, setup);
        QFETCH(int, fault);
        QFETCH(int, faultStatus);
        QFETCH(bool, viewLog);
        QFETCH(QStringList, messages);
        QFETCH(int, status);
        QFETCH(bool, hasId);
        QFETCH(QString, returnRow);
        QFETCH(QStringList, logHas);

        if (setup.contains(u"client"_s))
            m_sandbox.addClient(kIdClient);
        // A period the program found right and URSSAF did not: its refusal as the service words it.
        if (setup.contains(u"period"_s))
            m_sandbox.armFault(
                Endpoint::Submission,
                Fault{FaultKind::RawBody, 1, 200, 0, 1,
                      R"([{"idClient": "6c2d3023-7a7e-5378-8381-43b01d807a1b", "idDemandePaiement": "",
                          "numFactureTiers": "FA-00143", "statut": "ERR_PERIODE_EMPLOI_MOIS_NON_UNIQUE",
                          "errors": [{"code": "ERR_PERIODE_EMPLOI_MOIS_NON_UNIQUE",
                                      "message": "La période d'emploi couvre plusieurs mois",
                                      "description": "La période d'emploi couvre plusieurs mois"}]}])"});
        if (fault >= 0) {
            Fault f{FaultKind(fault)};
            // Overrides the status of the fault kind with the row's faultStatus.
            f.status = faultStatus;
            m_sandbox.armFault(Endpoint::Submission, f);
        }
        // The answer must be registered before the send, because the question is asked during it.
        if (messages.first().startsWith(u"question:"_s))
            m_ui->repondre(u"voulez-vous les visualiser"_s, viewLog);

        // Read before the send so a failed run can be checked to leave it unchanged, while
        // acceptance must set it to "T".
        const QString validBefore = m_md->TblFactures(kFacture)->text(u"DF_VALIDE"_s);
        send(caller());

        // Every message shown, in order, must start with the expected "kind:text" prefix.
        QCOMPARE(m_ui->shown.size(), messages.size());
        for (int i = 0; i < messages.size(); ++i) {
            const QString shown = m_ui->shown[i].kind + u':' + m_ui->shown[i].text;
            QVERIFY2(shown.startsWith(messages[i]), qPrintable(shown));
        }
        QCOMPARE(m_ui->viewed, viewLog ? QStringList{kTitre} : QStringList{});
        // Every row, faults included, reaches the sandbox exactly once.
        QCOMPARE(submissions().size(), size_t(1));

        const db::Row row = request(kDemande);
        QCOMPARE(row.integer(u"STATUTDEMANDE"_s), status);
        QCOMPARE(!row.text(u"IDDEMANDEPAIEMENT"_s).isEmpty(), hasId);
        QCOMPARE(m_md->TblFactures(kFacture)->text(u"DF_VALIDE"_s), status == 10 ? u"T"_s : validBefore);
        QStringList rows;
        for (const db::Row &r : returnRows())
            rows << r.text(u"STATUT"_s) + u'|' + r.text(u"ERRCODE"_s);
        QCOMPARE(rows, returnRow.isEmpty() ? QStringList{} : QStringList{returnRow});

        const QStringList log = logLines();
        // The second log line must be the start-of-processing line. value() yields an empty string
        // when it is missing, so the check fails instead of going out of range.
        QVERIFY(log.value(1).endsWith(u" DEBUT DU TRAITEMENT D'ENVOI DE LA DEMANDE DE PAIEMENT"_s));
        for (const QString &line : logHas)
            QVERIFY2(log.contains(line), qPrintable(line + u" not in:\n"_s + log.join(u'\n')));
    }

    // Answers the sandbox does not give, as the service has been seen to give them.
    void fieldAnswers_data()
    {
        // These answers go straight to ReadJSONDP, with no HTTP involved.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<QStringList>("returnRows"); // "STATUT|ERRCODE|ERRMESSAGE"
        QTest::addColumn<QStringList>("log");

        // %1, %2 and %3 are the identifier, the statut and extra members. Filled with the
        // multi-argument arg(), so a % inside a value is not substituted again.
        const QString el = uR"({"idDemandePaiement": %1, "numFactureTiers": "FA-00143", "statut": %2%3})"_s;
        auto answer = [&](const QString &id, const QString &statut, const QString &rest = {}) -> QString {
            return u"["_s + el.arg(id, statut, rest) + u"]"_s;
        };
        const QString id = u"\"1b0d3c4e-8f59-4f2c-9a43-2d1f7a9e6b10\""_s;

        // The errors member spelled with a capital E is still read. The log gets the code,
        // message, description, then the explanatory text tied to the code.
        QTest::newRow("errors spelled Errors, IMPOTPART spelling")
            << answer(
                   u"\"\""_s, u"\"ERR_DGFIP_IMPOTPART_INCONNU\""_s,
                   uR"(, "Errors": [{"code": "ERR_DGFIP_IMPOTPART_INCONNU", "message": "m", "description": "d"}])"_s)
            << false << 2 << false << QStringList{u"2|\"ERR_DGFIP_IMPOTPART_INCONNU\"|\"m\""_s}
            << QStringList{
                   u"Numéro facture : FA-00143"_s,
                   u"\"ERR_DGFIP_IMPOTPART_INCONNU\""_s,
                   u"\"m\""_s,
                   u"\"d\""_s,
                   u"\"Aucune période taxée n'est retournée pour votre client après appel à l'API DGFiP "
                   u"\"ImpotPart\". Votre client ne peut pas avoir accès à l'avance immédiate de crédit "
                   u"d'impôt pour la période.\""_s,
                   u"\"Rééssayer d'inscrire votre client après le 1er août de cette année ou après le 1er "
                   u"janvier de l'année prochaine"_s};
        // A statut of 10 with an empty identifier and an error is treated as a refusal (status 2).
        QTest::newRow("statut 10 without identifier, with an error")
            << answer(u"\"\""_s, u"\"10\""_s,
                      uR"(, "errors": [{"code": "PARAM_INVALIDE", "message": "m", "description": "d"}])"_s)
            << false << 2 << false << QStringList{u"2|\"PARAM_INVALIDE\"|\"m\""_s}
            << QStringList{u"Numéro facture : FA-00143"_s, u"\"PARAM_INVALIDE\""_s, u"\"m\""_s, u"\"d\""_s};
        QTest::newRow("identifier and an empty errors array")
            << answer(id, u"\"10\""_s, u", \"errors\": []"_s) << true << 10 << true << QStringList{u"10||"_s}
            << QStringList{};
        // statut as a JSON number and a null idClient are still accepted.
        QTest::newRow("identifier, no errors member, null extras")
            << answer(id, u"10"_s, u", \"idClient\": null"_s) << true << 10 << true << QStringList{u"10||"_s}
            << QStringList{};
        // With no identifier and no errors, the row and the log get a text made up by the program.
        // The block ends with an empty log line.
        QTest::newRow("refused without any error: the status explains it")
            << answer(u"null"_s, u"\"ERR_CMPT_BLOQUE\""_s) << false << 2 << false
            << QStringList{u"2|\"ERR_CMPT_BLOQUE\"|\"L'URSSAF n'a renvoyé ni identifiant ni erreur pour "
                           u"cette "
                           u"facture\""_s}
            << QStringList{u"Numéro facture : FA-00143"_s, u"\"ERR_CMPT_BLOQUE\""_s,
                           u"\"L'URSSAF n'a renvoyé ni identifiant ni erreur pour cette facture\""_s,
                           QString()};
        // Each error gets its own log block, separated by an empty line, while the single return
        // row holds the last error.
        QTest::newRow("two errors, MOINS spelling: the row keeps the second")
            << answer(u"\"\""_s, u"\"ERR_DATE_FUTUR\""_s,
                      uR"(, "errors": [{"code": "ERR_DATE_FUTUR", "message": "m1", "description": "d1"},
                                       {"code": "ERR_PERIODE_EMPLOI_MOINS_NON_UNIQUE", "message": "m2",
                                        "description": "d2"}])"_s)
            << false << 2 << false << QStringList{u"2|\"ERR_PERIODE_EMPLOI_MOINS_NON_UNIQUE\"|\"m2\""_s}
            << QStringList{
                   u"Numéro facture : FA-00143"_s,
                   u"\"ERR_DATE_FUTUR\""_s,
                   u"\"m1\""_s,
                   u"\"d1\""_s,
                   u"\"La date de début et/ou de fin de la période d'emploi sont dans le futur, veuillez "
                   u"corriger votre facture\""_s,
                   QString(),
                   u"Numéro facture : FA-00143"_s,
                   u"\"ERR_PERIODE_EMPLOI_MOINS_NON_UNIQUE\""_s,
                   u"\"m2\""_s,
                   u"\"d2\""_s,
                   u"\"La date de début et/ou de fin de la période d'emploi sont sur 2 mois calendaires, les "
                   u"dates de prestation doivent être sur le même mois), veuillez corriger votre "
                   u"facture\""_s};
    }

    void fieldAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, result);
        QFETCH(int, status);
        QFETCH(bool, hasId);
        QFETCH(QStringList, returnRows);
        QFETCH(QStringList, log);

        // ReadJSONDP needs an exchange log to write into, opened as the send would open it.
        const ExchangeLog exchangeLog(logFolder(), logprefix::EnvoiDemandes, m_clock.now());
        // Reads the answer as if the service had returned it with HTTP 200 and status text "OK"
        // for the body kCorps.
        QCOMPARE(ReadJSONDP(*m_ctx, answer, kCli, u"OK"_s, kCorps, exchangeLog, 200), result);
        // Reading the answer must not show anything to the user; the log carries the errors.
        QVERIFY2(m_ui->shown.isEmpty(), qPrintable(m_ui->errors().join(u'\n')));
        const db::Row row = request(kDemande);
        QCOMPARE(row.integer(u"STATUTDEMANDE"_s), status);
        QCOMPARE(!row.text(u"IDDEMANDEPAIEMENT"_s).isEmpty(), hasId);
        QStringList rows;
        for (const db::Row &r : this->returnRows())
            rows << r.text(u"STATUT"_s) + u'|' + r.text(u"ERRCODE"_s) + u'|' + r.text(u"ERRMESSAGE"_s);
        QCOMPARE(rows, returnRows);
        QStringList written = logLines();
        if (!written.isEmpty())
            written.removeLast(); // after the last CR LF
        QCOMPARE(written, log);
    }

    // Answers that cannot be read end the action; whatever was recorded before stays, nothing is half done.
    void unreadableAnswers_data()
    {
        // Each answer must throw Error, with a message containing the expected words.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rowsKept");
        QTest::addColumn<QString>("message");

        QTest::newRow("object instead of an array")
            << u"{\"idDemandePaiement\": \"x\"}"_s << 0 << u"une liste"_s;
        // 5 × 1024 × 1024 = 5,242,880 spaces between the brackets: rejected as too large, whatever
        // it holds.
        QTest::newRow("huge") << u"["_s + QString(5 * 1024 * 1024, u' ') + u"]"_s << 0 << u"volumineuse"_s;
        QTest::newRow("cut") << u"[{\"idDemandePaiement\": \"1b0d"_s << 0 << u"incomplètes"_s;
        // The first element is recorded before the second one fails. Request 32 therefore stays at
        // 10 with one return row.
        QTest::newRow("second element with a status that is no number")
            << uR"([{"idDemandePaiement": "1b0d3c4e-8f59-4f2c-9a43-2d1f7a9e6b10", "numFactureTiers": "FA-00143",
                     "statut": "10"},
                    {"idDemandePaiement": "2b0d3c4e-8f59-4f2c-9a43-2d1f7a9e6b10", "numFactureTiers": "FA-00144",
                     "statut": "DIX"}])"_s
            << 1 << u"le statut « DIX » n'est pas un code numérique"_s;
    }

    void unreadableAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, rowsKept);
        QFETCH(QString, message);

        const ExchangeLog exchangeLog(logFolder(), logprefix::EnvoiDemandes, m_clock.now());
        try {
            ReadJSONDP(*m_ctx, answer, kCli, u"OK"_s, kCorps, exchangeLog, 200);
            // Reached only if ReadJSONDP returned without throwing.
            QFAIL("an unreadable answer must end the action");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(int(returnRows().size()), rowsKept);
        // The first element names FA-00143, request 32's invoice, so a kept row means status 10.
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), rowsKept ? 10 : 1);
    }

    void zeroAmountOpensTheRequestAndSendsNothing()
    {
        // A zero total on request 32, which the program takes as a modified invoice.
        exec(u"UPDATE SAP_DDE_PAIEMENT SET MNTFACTURETTC = 0 WHERE ID = 32"_s);
        int opened = 0;
        DdePaiementCaller who = caller();
        // Counts how many times the program asks to open the request.
        who.ouvrirDemande = [&] { ++opened; };
        QVERIFY(!send(who));
        QCOMPARE(
            m_ui->errors(),
            QStringList{
                u"La facture N°FA-00143 a été modifiée, dans la page suivante, cliquez sur le bouton "
                u"\"Rafraichir\" puis sur le bouton \"Enregistrer\" avant de transmettre à nouveau votre "
                u"demande de paiement"_s});
        // Opened once, with nothing posted and no log written.
        QCOMPARE(opened, 1);
        QVERIFY(submissions().empty());
        QVERIFY(logLines().isEmpty());
    }

    // The bulk send of every unsent request (28, 31, 32 in the demo), as the request list drives it.
    void bulkSend_data()
    {
        QTest::addColumn<int>("faultAt"); // index of the request whose call meets the fault, -1 none
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QList<int>>("statuses"); // of requests 28, 31, 32 afterwards
        QTest::addColumn<QStringList>("logHas");

        // The log line of each accepted invoice in a bulk run.
        const QString ok = u"Demande de paiement pour la facture N° %1 a été envoyée avec succès"_s;
        QTest::newRow("all accepted")
            << -1 << -1 << QStringList{} << QList<int>{10, 10, 10}
            << QStringList{ok.arg(u"FA-00134"_s), ok.arg(u"FA-00141"_s), ok.arg(u"FA-00143"_s)};
        // A 500 costs only that invoice: the second stays at 1 while the third is still sent.
        QTest::newRow("500 on the second goes on")
            << 1 << int(FaultKind::ServerErrorJson) << QStringList{} << QList<int>{10, 1, 10}
            << QStringList{
                   ok.arg(u"FA-00134"_s),
                   u"Erreur technique de la demande de paiement pour la facture N° FA-00141 est en erreur, "
                   u"Statut retour Urssaf : 500"_s,
                   ok.arg(u"FA-00143"_s)};
        // A 429 stops the run, so the third request is never sent and stays at 1.
        QTest::newRow("429 on the second stops")
            << 1 << int(FaultKind::TooManyRequests)
            << QStringList{u"Le service API Urssaf indique une erreur : 429 - trop de connexions, veuillez "
                           u"réessayer "
                           u"ultérieurement"_s}
            << QList<int>{10, 1, 1} << QStringList{ok.arg(u"FA-00134"_s)};
        // The bulk run words the 403 differently from a single send. The first request ends at 2,
        // and the two never sent stay at 1.
        QTest::newRow("403 on the first stops") << 0 << int(FaultKind::Forbidden)
                                                << QStringList{u"Le service API Urssaf indique une erreur de "
                                                               u"sécurité : 403 - erreur de sécurité, vous "
                                                               u"n'êtes pas autorisé à faire une demande de "
                                                               u"paiement, si le problème persiste contactez "
                                                               u"l'Urssaf"_s}
                                                << QList<int>{2, 1, 1} << QStringList{};
    }

    void bulkSend()
    {
        QFETCH(int, faultAt);
        QFETCH(int, fault);
        QFETCH(QStringList, messages);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, logHas);

        // The client, identifier, invoice and birth date each send needs.
        struct Pending
        {
            int id;
            QString cli, idClient, facture;
            QDate naissance;
        };
        const QList<Pending> pending = {
            {28, u"CL00002"_s, u"f31dd81a-7f68-5a39-9012-d00c8fd6406a"_s, u"FA-00134"_s, QDate(1949, 11, 2)},
            {31, u"CL00007"_s, u"6abc96d3-a48c-5a9d-9db3-997e53ac68ad"_s, u"FA-00141"_s, QDate(1968, 12, 5)},
            {32, kCli, kIdClient, kFacture, kNaissance}};
        for (const Pending &p : pending)
            m_sandbox.addClient(p.idClient);

        const QString t = token();
        // One log shared by all three sends, its header written once before the loop.
        ExchangeLog log(logFolder(), logprefix::EnvoiDemandes, m_clock.now());
        log.writeHeader(m_clock.now(), logtitle::EnvoiDemandes);
        runAction(*m_ui, [&] {
            for (int i = 0; i < pending.size(); ++i) {
                // Armed just before the i-th call, so only that call's submission meets the fault.
                if (i == faultAt)
                    m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind(fault)});
                const Pending &p = pending[i];
                EnvoiDdePaiementMasse(*m_ctx, caller(p.cli, p.facture), t, p.idClient, log, p.naissance,
                                      p.id);
            }
        });

        QCOMPARE(m_ui->errors(), messages);
        // The bulk run shows no info message; successes go to the log.
        QCOMPARE(m_ui->infos(), QStringList{});
        QList<int> after;
        for (const Pending &p : pending)
            after << request(p.id).integer(u"STATUTDEMANDE"_s);
        QCOMPARE(after, statuses);
        const QStringList lines = logLines();
        for (const QString &line : logHas)
            QVERIFY2(lines.contains(line), qPrintable(line + u" not in:\n"_s + lines.join(u'\n')));
        // There must be one success line per request that reached 10.
        QCOMPARE(lines.filter(u"avec succès"_s).size(), statuses.count(10));
    }

    // None of these is a request identifier: the invoice is not marked as accepted, and the user is
    // not told it was sent.
    void hostileIdentifiers_data()
    {
        QTest::addColumn<QByteArray>("value");
        // Each hostile identifier gets a row named after it.
        for (const auto &[name, value] : test::hostileIdentifiers())
            QTest::newRow(qPrintable(name)) << value;
    }

    void hostileIdentifiers()
    {
        QFETCH(QByteArray, value);
        m_sandbox.addClient(kIdClient);
        // The value is spliced in raw, not quoted, so it can be any JSON token.
        const QByteArray answer = "[{\"idClient\": \"" + kIdClient.toUtf8() +
                                  "\", \"idDemandePaiement\": " + value +
                                  ", \"numFactureTiers\": \"FA-00143\", \"statut\": \"10\"}]";
        m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind::RawBody, 1, 200, 0, 0, answer});
        // Always declines to view the errors, so the run never waits on the question.
        m_ui->repondreToujours(u"voulez-vous les visualiser"_s, false);
        send(caller());
        // None of the hostile values may be stored as the request's identifier.
        QCOMPARE(request(kDemande).text(u"IDDEMANDEPAIEMENT"_s), QString());
        QVERIFY(request(kDemande).integer(u"STATUTDEMANDE"_s) != 10);
        QVERIFY(!m_ui->infos().contains(kSucces));
        for (const db::Row &r : returnRows())
            QCOMPARE(r.text(u"IDDEMANDEDEPAIEMENT"_s), QString());
    }

    // HTTP/2 carries no reason phrase: the status text is the standard one all the same.
    void statusTextWithoutReasonPhrase_data()
    {
        QTest::addColumn<int>("status"); // 0: accepted
        QTest::addColumn<QString>("expected");
        QTest::newRow("accepted") << 0 << u"OK"_s;
        QTest::newRow("503") << 503 << u"503 Service Unavailable"_s;
    }

    void statusTextWithoutReasonPhrase()
    {
        QFETCH(int, status);
        QFETCH(QString, expected);
        m_sandbox.addClient(kIdClient);
        // Only the failure row arms a fault. The accepted row goes through the sandbox's normal
        // answer.
        if (status)
            m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind::EmptyBody, 1, status});
        test::WithoutReasonPhrase http2;
        // A context over the client without reason phrases, in place of the fixture's.
        UrssafContext ctx = contexteUrssaf(http2, m_sandbox.baseUrl(), logFolder(), *m_ui, *m_md, m_clock);
        const QString t = token();
        runAction(*m_ui, [&] { EnvoiDdePaiement(ctx, caller(), t, kIdClient, kNaissance, kDemande); });
        if (status) {
            QCOMPARE(m_ui->errors().size(), 1);
            QVERIFY2(m_ui->errors()[0].contains(expected), qPrintable(m_ui->errors()[0]));
        } else {
            // On acceptance the standard text is checked in the return row, since no error is
            // shown.
            QCOMPARE(returnRows().size(), size_t(1));
            QCOMPARE(returnRows()[0].text(u"STATUT_RETOUR_LIB"_s), expected);
        }
    }

    // The body may have reached URSSAF when the wait ended: the user is sent to the follow-up, never
    // invited to send again (a second send would be refused as a duplicate, or paid twice).
    void interruptedSubmissionIsNotToBeRetried()
    {
        m_sandbox.addClient(kIdClient);
        // The answer is slowed past the short timeout set below, so the wait ends before it
        // arrives.
        m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind::Slow, 1, 0, 3000});
        test::ShortTimeout impatient(500);
        UrssafContext ctx =
            contexteUrssaf(impatient, m_sandbox.baseUrl(), logFolder(), *m_ui, *m_md, m_clock);
        const QString t = token();
        QVERIFY(
            !runAction(*m_ui, [&] { EnvoiDdePaiement(ctx, caller(), t, kIdClient, kNaissance, kDemande); }));
        QCOMPARE(m_ui->errors().size(), 1);
        const QString message = m_ui->errors()[0];
        QVERIFY2(message.contains(u"peut-être été reçue par l'URSSAF"_s) &&
                     message.contains(u"Obtenir les informations sur mes demandes de paiement"_s),
                 qPrintable(message));
        // The message must not invite the user to try again.
        QVERIFY2(!message.contains(u"réessayez"_s, Qt::CaseInsensitive), qPrintable(message));
        // The request stays at 1, neither accepted nor refused.
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), 1);
    }

    void transportFailureEndsTheAction()
    {
        // Started only to get an address, then stopped, so nothing listens there when the send
        // connects.
        Sandbox closed;
        closed.start();
        m_ctx->baseUrl = closed.baseUrl();
        closed.stop();
        const QString t = token();
        QVERIFY(!runAction(*m_ui,
                           [&] { EnvoiDdePaiement(*m_ctx, caller(), t, kIdClient, kNaissance, kDemande); }));
        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY2(m_ui->errors().first().startsWith(u"Connexion impossible"_s),
                 qPrintable(m_ui->errors().first()));
        // A failed connection leaves the request at status 1.
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), 1);
    }
};

// The runner needs no GUI. The .moc include is required because the class with Q_OBJECT is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestDdePaiement)
#include "tst_DdePaiement.moc"
