// Payment request status search as conversations with the local sandbox, on a copy of the demo
// database: batches of ten, every status and what it does to the request and its invoice, refusals.
// The database comes from demoDatabase() (through the fixture): the test runs after db_template.
#include "support/HostileAnswers.h"
#include "support/UrssafFixture.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/Echange.h"
#include "urssaf/RechercheDdePaiement.h"

#include <QFile>
#include <QTest>

using namespace velora;
using namespace velora::sandbox;
using namespace Qt::StringLiterals;

namespace {

// Client identifier registered in the sandbox and put in every invoice that attach posts.
const QString kIdClient = u"68404f5d-59c5-51f4-b792-b74e31bda765"_s;
// Demo request 29: client CL00005, invoice FA-00139 of 105.00, accepted (status 10).
constexpr int kDemande = 29;
// Invoice of request kDemande; init resets its DF_VALIDE so each test can see what a search writes
// to it.
const QString kFacture = u"FA-00139"_s;
// Identifier held by request kDemande in the demo database, used in answers built by hand so that
// ReadJSONOP updates that request.
const QString kDemoId = u"ddeda477-84eb-5c11-a979-46b05a3134e6"_s;
// Given to demo request 32 by failureKeepsWhatWasStoredBefore, so an answer can hold two known
// requests.
const QString kAutreId = u"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"_s;

} // namespace

// Members used without declaration here (m_sandbox, m_clock, token(), exec(), request(),
// runAction(), logLines(), contexteUrssaf use) come from test::UrssafFixture; each test opens a
// fresh fixture in init and closes it in cleanup.
class TestRechercheDdePaiement : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    const QDateTime m_debut{QDate(2024, 3, 1), QTime(8, 30)};
    // Search window passed to every search; the body sends the start day at 00:00:00Z and the end
    // day at 23:59:59Z whatever the times of day, as identifiersGoTenAtATime checks.
    const QDateTime m_fin{QDate(2024, 3, 31), QTime(17, 0)};

    // Dereferences the lookup without a check, so num must name an existing invoice.
    db::Row invoice(const QString &num = kFacture) { return *m_md->TblFactures(num); }
    // Dereferences without a check: the identifier must already be stored on a row, which attach
    // guarantees.
    db::Row ligne(const QString &idDemandePaiement)
    {
        return *m_md->db().selectOne(u"SELECT * FROM SAP_DDE_PAIEMENT WHERE IDDEMANDEPAIEMENT = :I"_s,
                                     {{u"I"_s, idDemandePaiement}});
    }
    // The identifiers the searches ask about, as the follow-up window would list them.
    void suivre(const QStringList &ids) { m_demandes = DemandesASuivre(m_demandes.identifiants() + ids); }
    // Follow-up list shared by the searches of one test: ObtenirDdePaiement moves through it, so
    // total() and demandees() tell how many identifiers are left to ask; init empties it.
    DemandesASuivre m_demandes;

    // Makes the sandbox hold `count` accepted requests and gives their identifiers to the demo
    // request rows, first to last, so that both sides know the same requests.
    QStringList attach(int count)
    {
        // Other requests with status 10 or more, in a stable order, excluding kDemande, which is
        // always put first so attach(1) uses the demo request.
        const std::vector<db::Row> rows =
            m_md->db().select(u"SELECT ID, ORDER_ID, MNTFACTURETTC FROM SAP_DDE_PAIEMENT WHERE STATUTDEMANDE "
                              u">= 10 AND ID <> :ID "
                              u"ORDER BY ID, ORDER_ID"_s,
                              {{u"ID"_s, kDemande}});
        // With fewer suitable rows than count, fewer requests are attached and fewer identifiers
        // returned.
        std::vector<db::Row> chosen = {request(kDemande)};
        for (const db::Row &r : rows)
            if (int(chosen.size()) < count)
                chosen.push_back(r);
        // One invoice per chosen row, carrying its TTC amount as unit price, total and HT with no
        // VAT, and a distinct numFactureTiers "S-i" per position.
        JsonValue body = JsonValue::array();
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const double ttc = chosen[i].number(u"MNTFACTURETTC"_s);
            JsonValue line = {{"codeNature", "60"},    {"quantite", 1},           {"unite", "HEURE"},
                              {"mntUnitaireTTC", ttc}, {"mntPrestationTTC", ttc}, {"mntPrestationHT", ttc},
                              {"mntPrestationTVA", 0}};
            body.push_back({{"idClient", kIdClient.toStdString()},
                            {"numFactureTiers", "S-" + std::to_string(i)},
                            {"dateFacture", "2024-03-05T00:00:00Z"},
                            {"dateDebutEmploi", "2024-03-04T00:00:00Z"},
                            {"dateFinEmploi", "2024-03-05T00:00:00Z"},
                            {"mntAcompte", 0},
                            {"mntFactureTTC", ttc},
                            {"mntFactureHT", ttc},
                            {"inputPrestations", JsonValue::array({line})}});
        }
        // The client must be known to the sandbox before it accepts invoices for it.
        m_sandbox.addClient(kIdClient);
        // Posts straight to the sandbox with the fixture's token, so the requests exist there
        // without running the application's payment request code.
        HttpRequest post;
        post.method = "POST";
        post.url = m_sandbox.baseUrl() + urssafpath::DemandePaiement;
        post.headers = {{"Authorization", "Bearer " + token().toUtf8()},
                        {"Content-Type", "application/json"}};
        post.body = jsonText(body).toUtf8();
        // The answer is taken as an array in the order of the posted invoices: element i belongs
        // to chosen[i]; an unparsable answer would be dereferenced.
        const auto answer = parseJson(m_http->send(post).body);
        QStringList ids;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const QString id = jsonMemberId((*answer)[i], "idDemandePaiement");
            // Storing the returned identifier on the matching row is what lets a later search
            // answer be matched to the database.
            exec(u"UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = :IDD WHERE ID = :ID AND ORDER_ID = :O"_s,
                 {{u"IDD"_s, id},
                  {u"ID"_s, chosen[i].integer(u"ID"_s)},
                  {u"O"_s, chosen[i].integer(u"ORDER_ID"_s)}});
            ids << id;
        }
        // The new identifiers are appended to the follow-up list so the next searches ask about
        // them.
        suivre(ids);
        return ids;
    }

    // Keeps the search requests the sandbox received, in the order they came.
    std::vector<ReceivedRequest> searches() const
    {
        std::vector<ReceivedRequest> out;
        for (const ReceivedRequest &r : m_sandbox.received())
            if (r.path == "/atp/v1/tiersPrestations/demandePaiement/rechercher")
                out.push_back(r);
        return out;
    }

    // Runs one search step through runAction; the tests expect false when the step ends with an
    // error shown to the user.
    bool search(const QString &t)
    {
        return runAction(*m_ui, [&] { ObtenirDdePaiement(*m_ctx, t, m_debut, m_fin, m_demandes); });
    }

private slots:
    // Runs once before all tests; init and cleanup then open and close the fixture around each
    // test.
    void initTestCase() { startFixture(); }

    void init()
    {
        m_demandes = DemandesASuivre();
        openFixture(QDateTime(QDate::currentDate(), QTime(12, 34, 56)));
        // Starting the invoice not validated lets the statuses rows show that statuses 10 to 70
        // set DF_VALIDE to T while 40 and 110 leave it F.
        exec(u"UPDATE FACTDEV SET DF_VALIDE = 'F' WHERE DF_NUM = :N AND DF_TYPE = 'FA'"_s,
             {{u"N"_s, kFacture}});
    }

    // Nothing the run wrote (logs, database) nor any message holds an access token.
    void cleanup() { closeFixture(); }

    // 23 identifiers go out in batches of ten: 10, 10 and 3, so three searches must empty the list
    // and a fourth would mean the batching is off.
    void identifiersGoTenAtATime()
    {
        const QStringList ids = attach(23);
        const QString t = token();
        int calls = 0;
        // Identifiers still to be asked: those in the list minus those already sent.
        auto left = [&] { return m_demandes.total() - m_demandes.demandees(); };
        do {
            QVERIFY(search(t));
            QVERIFY(++calls <= 3);
        } while (left() > 0);

        const auto sent = searches();
        QCOMPARE(sent.size(), size_t(3));
        QList<int> sizes;
        for (const ReceivedRequest &r : sent)
            sizes << int(parseJson(r.body)->at("idDemandePaiements").size());
        QCOMPARE(sizes, (QList<int>{10, 10, 3}));

        // The exact first body: CRLF line breaks, one blank of indentation per level, and the
        // first ten identifiers in the order attach returned them, the last without a comma.
        QString expected = u"{\r\n \"dateDebut\": \"2024-03-01T00:00:00Z\",\r\n \"dateFin\": "
                           u"\"2024-03-31T23:59:59Z\",\r\n \"idDemandePaiements\": [\r\n"_s;
        for (int i = 0; i < 10; ++i)
            expected += u"  \""_s + ids[i] + (i < 9 ? u"\",\r\n"_s : u"\"\r\n"_s);
        expected += u" ]\r\n}"_s;
        QCOMPARE(QString::fromUtf8(sent[0].body), expected);
        QCOMPARE(sent[0].header("Authorization"), "Bearer " + t.toUtf8());
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        // Header values are compared byte for byte, spacing included.
        QCOMPARE(sent[0].header("Accept"),
                 QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
        QCOMPARE(sent[0].header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
        // The body opens the log, and nothing else is logged for a 200.
        QVERIFY(logLines().join(u"\r\n"_s).startsWith(expected));

        // Every request now carries what the sandbox reported (all just integrated).
        const auto updated = m_md->db().select(
            u"SELECT STATUTDEMANDE, LIBSTATUTDEMANDE FROM SAP_DDE_PAIEMENT WHERE DATEMISEAJOUR = :T"_s,
            {{u"T"_s, m_clock.now()}});
        // All 23 requests carry the update time of this run and the status the sandbox reported
        // right after integration.
        QCOMPARE(updated.size(), size_t(23));
        for (const db::Row &r : updated) {
            QCOMPARE(r.integer(u"STATUTDEMANDE"_s), 10);
            QCOMPARE(r.text(u"LIBSTATUTDEMANDE"_s), u"Intégrée"_s);
        }
        // A search that went through shows no message at all.
        QVERIFY(m_ui->shown.isEmpty());
    }

    // Each row moves the attached request to a status in the sandbox and lists what one search
    // must then write to the request, its invoice and the credit notes.
    void statuses_data()
    {
        QTest::addColumn<QString>("target"); // status the sandbox moves the request to, empty: stays 10
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("valide"); // DF_VALIDE of the invoice afterwards
        QTest::addColumn<QString>("reglee");
        QTest::addColumn<QString>("codeRejet");
        QTest::addColumn<int>("avoirs");      // credit notes cancelling the invoice
        QTest::addColumn<double>("virement"); // MNTVIREMENT
        QTest::addColumn<int>("dateIn");      // DATEVIREMENT in days from today, -1 none

        // Status 10 needs no advance: the request stays as integrated and nothing about payment is
        // written.
        QTest::newRow("10") << "" << 10 << "Intégrée"
                            << "T"
                            << "F"
                            << "" << 0 << 0.0 << -1;
        QTest::newRow("20") << "20" << 20 << "En attente de validation"
                            << "T"
                            << "F"
                            << "" << 0 << 0.0 << -1;
        QTest::newRow("30") << "30" << 30 << "Validée"
                            << "T"
                            << "F"
                            << "" << 0 << 0.0 << -1;
        // Collected: the transfer is only scheduled, its date comes without an amount.
        QTest::newRow("50") << "50" << 50 << "Prélevée"
                            << "T"
                            << "F"
                            << "" << 0 << 0.0 << 3;
        // Paid: the invoice is marked settled and the transfer of 105.00, the invoice amount, is
        // dated today.
        QTest::newRow("70") << "70" << 70 << "Payée"
                            << "T"
                            << "T"
                            << "" << 0 << 105.0 << 0;
        // Refused and cancelled requests leave the invoice invalid and cancel it with one credit
        // note, storing a rejection code and its label.
        QTest::newRow("40") << "40" << 40 << "Refusée"
                            << "F"
                            << "F"
                            << "CONTEST_AUTRE" << 1 << 0.0 << -1;
        QTest::newRow("110") << "110" << 110 << "Annulée"
                             << "F"
                             << "F"
                             << "ANNUL_AUTRE" << 1 << 0.0 << -1;
    }

    // One attached request, optionally moved to the target status, then one search; every column
    // of the row is checked afterwards.
    void statuses()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QString, label);
        QFETCH(QString, valide);
        QFETCH(QString, reglee);
        QFETCH(QString, codeRejet);
        QFETCH(int, avoirs);
        QFETCH(double, virement);
        QFETCH(int, dateIn);

        const QString id = attach(1).first();
        // advance returns how many requests it moved; exactly the one attached must move.
        if (!target.isEmpty())
            QCOMPARE(m_sandbox.advance(id, target), 1);
        // A credit note is created only after the user confirms and gives a date, so both answers
        // are queued before the search.
        if (avoirs) {
            m_ui->repondre(u"Confirmez-vous la création d'un avoir"_s, true);
            m_ui->dates.enqueue(QDate::currentDate());
        }
        QVERIFY(search(token()));

        const db::Row row = request(kDemande);
        QCOMPARE(row.integer(u"STATUTDEMANDE"_s), status);
        QCOMPARE(row.text(u"LIBSTATUTDEMANDE"_s), label);
        QCOMPARE(row.text(u"CODEREJET"_s), codeRejet);
        QCOMPARE(row.text(u"LIBELLEREJET"_s).isEmpty(), codeRejet.isEmpty());
        QCOMPARE(row.number(u"MNTVIREMENT"_s), virement);
        // Transfer dates are counted from the sandbox's day, not the local one.
        QCOMPARE(row.date(u"DATEVIREMENT"_s), dateIn < 0 ? QDate() : m_sandbox.now().date().addDays(dateIn));
        QCOMPARE(row.dateTime(u"DATEMISEAJOUR"_s), m_clock.now());
        QCOMPARE(invoice().text(u"DF_VALIDE"_s), valide);
        QCOMPARE(invoice().text(u"DF_REGLEE"_s), reglee);
        if (reglee == u"T"_s)
            QCOMPARE(invoice().date(u"DF_DATE_REGLEE"_s), m_sandbox.now().date());
        // Counts credit notes linked to the invoice: one for a refusal or cancellation, none
        // otherwise.
        QCOMPARE(
            m_md->db()
                .selectOne(u"SELECT COUNT(*) AS N FROM FACTDEV WHERE DF_TYPE = 'AV' AND DF_FA_AV_ASS = :N"_s,
                           {{u"N"_s, kFacture}})
                ->integer(u"N"_s),
            avoirs);
        // One confirmation question per credit note and no error in any row.
        QCOMPARE(m_ui->questions().size(), avoirs);
        QCOMPARE(m_ui->errors(), QStringList{});
    }

    // Elements the sandbox does not write, as the service may.
    void answersRead_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("virement");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("valide");
        QTest::addColumn<QString>("reglee");

        // A time after the transfer date is dropped; "060" is read as 60; an amount written after
        // the date is not taken; statut's code is read only as its first member; an amount given
        // as numeric text is accepted; a missing or unreadable date or amount stops the answer.
        const QDate avril10(2024, 4, 10);
        QTest::newRow("70 with a transfer date and time") << uR"("statut": {"code": "70", "libelle": "Payée"},
                   "infoVirement": {"mntVirement": 105, "dateVirement": "2024-04-10T10:00:00Z"})"_s
                                                          << false << 70 << 105.0 << avril10 << "T"
                                                          << "T";
        QTest::newRow("060 is 60: the request only")
            << uR"("statut": {"code": "060", "libelle": "En refus de prélèvement"})"_s << false << 60 << 0.0
            << QDate() << "F"
            << "F";
        // Status 50 validates the invoice but the amount after the date is ignored, so 0 is stored
        // and the invoice stays unsettled.
        QTest::newRow("date before amount: no amount") << uR"("statut": {"code": "50", "libelle": "Prélevée"},
                   "infoVirement": {"dateVirement": "2024-04-10", "mntVirement": 52.5})"_s
                                                       << false << 50 << 0.0 << avril10 << "T"
                                                       << "F";
        QTest::newRow("code after libelle is not read")
            << uR"("statut": {"libelle": "Payée", "code": "70"})"_s << true << 10 << 0.0 << QDate() << "F"
            << "F";
        QTest::newRow("transfer date that is no date") << uR"("statut": {"code": "70", "libelle": "Payée"},
                   "infoVirement": {"mntVirement": 52.5, "dateVirement": "bientôt"})"_s
                                                       << true << 10 << 0.0 << QDate() << "F"
                                                       << "F";
        QTest::newRow("amount written as text") << uR"("statut": {"code": "70", "libelle": "Payée"},
                   "infoVirement": {"mntVirement": "105.00", "dateVirement": "2024-04-10"})"_s
                                                << false << 70 << 105.0 << avril10 << "T"
                                                << "T";
        // Paid with 0 € because the amount could not be read would be a lie in the books.
        QTest::newRow("amount that is no number") << uR"("statut": {"code": "70", "libelle": "Payée"},
                   "infoVirement": {"mntVirement": "soixante-dix", "dateVirement": "2024-04-10"})"_s
                                                  << true << 10 << 0.0 << QDate() << "F"
                                                  << "F";
        // The invoice cannot be paid without a date: the request is not stored paid either.
        QTest::newRow("70 without a date")
            << uR"("statut": {"code": "70", "libelle": "Payée"}, "infoVirement": {"mntVirement": 52.5})"_s
            << true << 10 << 0.0 << QDate() << "F"
            << "F";
    }

    // ReadJSONOP is called directly, not through runAction, so a stop surfaces as an Error that
    // must name the request's identifier.
    void answersRead()
    {
        QFETCH(QString, element);
        QFETCH(bool, stops);
        QFETCH(int, status);
        QFETCH(double, virement);
        QFETCH(QDate, date);
        QFETCH(QString, valide);
        QFETCH(QString, reglee);

        // A one-element answer for request kDemande with the row's members after its identifier.
        const QString answer = u"{\"infoDemandePaiements\": [{\"idDemandePaiement\": \""_s + kDemoId +
                               u"\", "_s + element + u"}], \"errors\": []}"_s;
        bool stopped = false;
        try {
            ReadJSONOP(*m_ctx, answer);
        } catch (const Error &e) {
            stopped = true;
            QVERIFY2(e.message().contains(kDemoId), qPrintable(e.message()));
        }
        // When the answer stops, the request keeps status 10 and nothing of the transfer is
        // stored.
        QCOMPARE(stopped, stops);
        const db::Row row = request(kDemande);
        QCOMPARE(row.integer(u"STATUTDEMANDE"_s), status);
        QCOMPARE(row.number(u"MNTVIREMENT"_s), virement);
        QCOMPARE(row.date(u"DATEVIREMENT"_s), date);
        QCOMPARE(invoice().text(u"DF_VALIDE"_s), valide);
        QCOMPARE(invoice().text(u"DF_REGLEE"_s), reglee);
        if (reglee == u"T"_s)
            QCOMPARE(invoice().date(u"DF_DATE_REGLEE"_s), date);
    }

    // An answer with no list, or with an object in place of the list, changes nothing; a top-level
    // array is refused with an Error.
    void answerWithoutListChangesNothing()
    {
        ReadJSONOP(*m_ctx, u"{\"errors\": []}"_s);
        ReadJSONOP(*m_ctx, u"{\"infoDemandePaiements\": {}}"_s);
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), 10);
        QVERIFY_THROWS_EXCEPTION(Error, ReadJSONOP(*m_ctx, u"[]"_s));
    }

    // Each request of an answer is stored on its own: a write refused further on keeps the one before
    // it; an unreadable element stops the answer before anything is written or asked.
    void failureKeepsWhatWasStoredBefore_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("status"); // of the request afterwards
        QTest::addColumn<QString>("valide");

        // Read before anything is asked: no credit-note question for an answer left unstored.
        QTest::newRow("unreadable element after a cancellation")
            << u"{\"code\": \"40\", \"libelle\": \"Refusée\"}"_s << u"{\"libelle\": \"Payée\"}"_s
            << u"le code de statut est absent"_s << 10 << u"F"_s;
        // The engine refuses the second write (see the trigger below): the validation stays.
        QTest::newRow("write refused after a validation")
            << u"{\"code\": \"30\", \"libelle\": \"Validée\"}"_s
            << u"{\"code\": \"99\", \"libelle\": \"Inconnu\"}"_s
            << u"lors de la mise à jour de la demande de paiement, identifiant : "_s + kAutreId << 30
            << u"T"_s;
    }

    // A trigger makes any update to status 99 divide by zero, so the engine refuses that write
    // while other updates go through.
    void failureKeepsWhatWasStoredBefore()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, error);
        QFETCH(int, status);
        QFETCH(QString, valide);

        {
            db::Transaction tr(m_md->db());
            tr.executeRaw(u"CREATE TRIGGER TEST_REFUS_99 FOR SAP_DDE_PAIEMENT BEFORE UPDATE AS BEGIN "
                          u"IF (NEW.STATUTDEMANDE = 99) THEN NEW.MNTVIREMENT = 1 / 0; END"_s);
            tr.commit();
        }
        // Two requests: one identifier met twice in an answer would change neither.
        exec(u"UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = :I WHERE ID = 32"_s, {{u"I"_s, kAutreId}});
        // Builds one answer element from an identifier and the raw statut object.
        const auto element = [](const QString &id, const QString &statut) -> QString {
            return u"{\"idDemandePaiement\": \""_s + id + u"\", \"statut\": "_s + statut + u'}';
        };
        // kDemande's element comes first, request 32's second, so what is kept of the first shows
        // how far the answer got.
        const QString answer = u"{\"infoDemandePaiements\": ["_s + element(kDemoId, first) + u", "_s +
                               element(kAutreId, second) + u"], \"errors\": []}"_s;
        // Both rows end in one error shown to the user rather than an exception escaping.
        QVERIFY(!runAction(*m_ui, [&] { ReadJSONOP(*m_ctx, answer); }));

        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY2(m_ui->errors().first().contains(error), qPrintable(m_ui->errors().first()));
        // An unreadable second element stops everything before writing, so the refusal leaves 10;
        // a refused second write keeps the validation already stored, 30.
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), status);
        QCOMPARE(invoice().text(u"DF_VALIDE"_s), valide);
        QCOMPARE(invoice().text(u"DF_ANNULEE"_s), u"F"_s);
        // No credit-note question in either row: the refusal is never reached in the first, and a
        // validation asks nothing in the second.
        QCOMPARE(m_ui->questions(), QStringList{});
    }

    // What a transfer must be for the invoice to be marked paid: the amount asked (105,00 € here,
    // no deposit) to the cent. Other amounts are stored and told; impossible ones are unreadable.
    void transfers_data()
    {
        QTest::addColumn<QString>("statut");
        QTest::addColumn<QString>("virement"); // infoVirement's members
        QTest::addColumn<bool>("stops");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("stored"); // MNTVIREMENT
        QTest::addColumn<QString>("reglee");
        QTest::addColumn<QString>("error"); // what the one error message holds, empty: none

        // The paid status shared by most rows, and the date appended after each amount;
        // date.mid(2) drops the leading comma and blank to leave the date alone.
        const QString paye = u"{\"code\": \"70\", \"libelle\": \"Payée\"}"_s;
        const QString date = u", \"dateVirement\": \"2024-04-10\""_s;
        QTest::newRow("equal") << paye << u"\"mntVirement\": 105"_s + date << false << 70 << u"Payée"_s
                               << 105.0 << u"T"_s << QString();
        // 104.99 still settles the invoice: a one-cent gap is accepted, while a two-cent gap
        // stores the amount, leaves the invoice unsettled and is told.
        QTest::newRow("one cent off") << paye << u"\"mntVirement\": 104.99"_s + date << false << 70
                                      << u"Payée"_s << 104.99 << u"T"_s << QString();
        QTest::newRow("two cents off") << paye << u"\"mntVirement\": 105.02"_s + date << false << 70
                                       << u"Payée"_s << 105.02 << u"F"_s << u"écart de 0,02 €"_s;
        // 1.00 against 105.00 asked gives a gap of -104.00, and the message names the invoice and
        // both amounts.
        QTest::newRow("lower")
            << paye << u"\"mntVirement\": 1.00"_s + date << false << 70 << u"Payée"_s << 1.0 << u"F"_s
            << u"facture N° FA-00139 (1,00 €) ne correspond pas au montant demandé (105,00 €) "
               u": écart de -104,00 €"_s;
        QTest::newRow("scheduled, no amount yet")
            << paye << date.mid(2) << false << 70 << u"Payée"_s << 0.0 << u"F"_s << QString();
        // A negative, NaN or overflowing amount, or a date that far ahead, stops the answer: the
        // request stays integrated and no amount is stored.
        QTest::newRow("negative") << paye << u"\"mntVirement\": -500"_s + date << true << 10 << u"Intégrée"_s
                                  << 0.0 << u"F"_s << u"n'est pas un montant possible"_s;
        QTest::newRow("NaN") << paye << u"\"mntVirement\": \"NaN\""_s + date << true << 10 << u"Intégrée"_s
                             << 0.0 << u"F"_s << u"n'est pas un montant possible"_s;
        QTest::newRow("huge") << paye << u"\"mntVirement\": 1e300"_s + date << true << 10 << u"Intégrée"_s
                              << 0.0 << u"F"_s << u"n'est pas un montant possible"_s;
        QTest::newRow("date far ahead")
            << paye << u"\"mntVirement\": 105, \"dateVirement\": \"9999-12-31\""_s << true << 10
            << u"Intégrée"_s << 0.0 << u"F"_s << u"n'est pas une date possible"_s;
        // An unknown code is stored as is with a generated label and, having no transfer, nothing
        // else.
        QTest::newRow("unknown status 999") << u"{\"code\": \"999\"}"_s << QString() << false << 999
                                            << u"Statut inconnu (999)"_s << 0.0 << u"F"_s << QString();
    }

    void transfers()
    {
        QFETCH(QString, statut);
        QFETCH(QString, virement);
        QFETCH(bool, stops);
        QFETCH(int, status);
        QFETCH(QString, label);
        QFETCH(double, stored);
        QFETCH(QString, reglee);
        QFETCH(QString, error);

        // infoVirement is left out of the element when the row gives no members for it.
        const QString answer =
            u"{\"infoDemandePaiements\": [{\"idDemandePaiement\": \""_s + kDemoId + u"\", \"statut\": "_s +
            statut + (virement.isEmpty() ? QString() : u", \"infoVirement\": {"_s + virement + u'}') +
            u"}], \"errors\": []}"_s;
        // runAction reports success exactly when the answer did not stop.
        QCOMPARE(runAction(*m_ui, [&] { ReadJSONOP(*m_ctx, answer); }), !stops);
        const db::Row row = request(kDemande);
        QCOMPARE(row.integer(u"STATUTDEMANDE"_s), status);
        QCOMPARE(row.text(u"LIBSTATUTDEMANDE"_s), label);
        QCOMPARE(row.number(u"MNTVIREMENT"_s), stored);
        QCOMPARE(invoice().text(u"DF_REGLEE"_s), reglee);
        // At most one error is shown, and only the rows with an expected text show one.
        QCOMPARE(m_ui->errors().size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QVERIFY2(m_ui->errors().first().contains(error), qPrintable(m_ui->errors().first()));
    }

    // A fault of -1 arms nothing and follows an identifier the sandbox does not hold; otherwise
    // the fault is armed on the search endpoint with the given status.
    void refusals_data()
    {
        QTest::addColumn<int>("fault"); // -1: none, the identifier is simply unknown
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QString>("message"); // "kind:text" the message begins with
        QTest::addColumn<QString>("logHas");

        // Shared text of the security refusals; %1 takes the HTTP status of each row.
        const QString securite =
            u"erreur:Le service API Urssaf indique une erreur : %1 - erreur de sécurité, vous "
            u"n'êtes pas autorisé à faire une demande de suivi de vos demandes de paiement, si "
            u"le problème persiste contactez l'Urssaf"_s;
        QTest::newRow("nothing found (ERR_RECHERCHE_VIDE)")
            << -1 << 0 << true
            << u"erreur:Le service API Urssaf indique une erreur : Aucune donnée pour la période concernée, "
               u"veuillez modifier les dates de sélection."_s
            << u"\"ERR_RECHERCHE_VIDE\""_s;
        QTest::newRow("429")
            << int(FaultKind::TooManyRequests) << 0 << true
            << u"erreur:Le service API Urssaf indique une erreur : 429 - trop de connexions, "
               u"veuillez réessayer ultérieurement"_s
            << QString();
        QTest::newRow("401") << int(FaultKind::Unauthorized) << 0 << true << securite.arg(401) << QString();
        QTest::newRow("403") << int(FaultKind::Forbidden) << 0 << true << securite.arg(403) << QString();
        QTest::newRow("512") << int(FaultKind::EmptyBody) << 512 << true << securite.arg(512) << QString();
        // A 500 with a JSON error list asks whether to view it and lets the search go on; the
        // error code appears in the log.
        QTest::newRow("500 with JSON: the search goes on")
            << int(FaultKind::ServerErrorJson) << 0 << false
            << u"question:Le service API Urssaf indique des erreurs, voulez-vous les visualiser"_s
            << u"\"ERREUR_TECHNIQUE\""_s;
        QTest::newRow("500 in plain text")
            << int(FaultKind::ServerErrorText) << 0 << true
            << u"erreur:La réponse de l'URSSAF à la recherche des demandes de paiement est illisible (statut 500"_s
            << QString();
        QTest::newRow("200 HTML page")
            << int(FaultKind::HtmlBody) << 0 << true
            << u"erreur:La réponse de l'URSSAF à la recherche des demandes de paiement est illisible (page HTML"_s
            << QString();
    }

    // Each row sends one search and checks the single message shown, the log and that the request
    // is untouched.
    void refusals()
    {
        QFETCH(int, fault);
        QFETCH(int, faultStatus);
        QFETCH(bool, ends);
        QFETCH(QString, message);
        QFETCH(QString, logHas);

        // One request is attached first so the search has an identifier to send when the fault
        // answers it.
        if (fault >= 0) {
            attach(1);
            Fault f{FaultKind(fault)};
            f.status = faultStatus;
            m_sandbox.armFault(Endpoint::Search, f);
        } else {
            suivre({u"00000000-0000-0000-0000-000000000000"_s});
        }
        // The question of a 500 with JSON is answered yes beforehand, so the errors are viewed
        // once.
        if (message.startsWith(u"question:"_s))
            m_ui->repondre(u"voulez-vous les visualiser"_s, true);

        QCOMPARE(search(token()), !ends);
        QCOMPARE(m_ui->shown.size(), 1);
        const QString shown = m_ui->shown[0].kind + u':' + m_ui->shown[0].text;
        QVERIFY2(shown.startsWith(message), qPrintable(shown));
        // The failed batch still counts as asked: one identifier in every row.
        QCOMPARE(m_demandes.demandees(), 1);
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), 10);
        const QStringList log = logLines();
        // The logged request body always comes first, whatever the answer.
        QVERIFY(log.value(0).startsWith(u'{'));
        if (!logHas.isEmpty())
            QVERIFY2(log.contains(logHas), qPrintable(log.join(u'\n')));
        // Errors are viewed only in the row that asks about them.
        QCOMPARE(m_ui->viewed.size(), message.startsWith(u"question:"_s) ? 1 : 0);
    }

    // An identifier we do not know is a request whose answer was lost: it is attached only to the
    // row being sent of the invoice the answer repeats, with the same amount (demo request 32,
    // FA-00143, 70.00, is the only unsent row of that amount); a row never sent takes none.
    void unknownIdentifierIsAttachedByItsInvoice_data()
    {
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<bool>("beingSent");
        QTest::addColumn<bool>("attached");
        QTest::newRow("the invoice being sent") << u"FA-00143"_s << true << true;
        QTest::newRow("the invoice never sent") << u"FA-00143"_s << false << false;
        QTest::newRow("another invoice of the same amount") << u"FA-00999"_s << true << false;
        QTest::newRow("no invoice number") << QString() << true << false;
    }

    void unknownIdentifierIsAttachedByItsInvoice()
    {
        QFETCH(QString, invoice);
        QFETCH(bool, beingSent);
        QFETCH(bool, attached);
        // Marking request 32 as being sent is what makes it a candidate for the unknown
        // identifier.
        if (beingSent)
            exec(u"UPDATE SAP_DDE_PAIEMENT SET LIBSTATUTDEMANDE = 'Envoi en cours' WHERE ID = 32"_s);
        const QString id = u"5e0c1d2a-3b4c-4d5e-8f60-718293a4b5c6"_s;
        // An unknown identifier with the invoice number and the amount of 70 that must match
        // request 32, paid by a dated transfer.
        const QString answer = u"{\"infoDemandePaiements\": [{\"idDemandePaiement\": \""_s + id +
                               u"\", \"demandePaiement\": {\"numFactureTiers\": \""_s + invoice +
                               u"\", \"mntFactureTTC\": 70}, \"statut\": {\"code\": \"70\", \"libelle\": "
                               u"\"Payée\"}, \"infoVirement\": {\"mntVirement\": 70, \"dateVirement\": "
                               u"\"2024-03-20\"}}], \"errors\": []}"_s;
        // Either way the search step succeeds: an identifier left unattached is reported, not
        // fatal.
        QVERIFY(runAction(*m_ui, [&] { ReadJSONOP(*m_ctx, answer); }));
        const db::Row row = request(32);
        const QString paid = m_md->TblFactures(u"FA-00143"_s)->text(u"DF_REGLEE"_s);
        if (attached) {
            QCOMPARE(row.text(u"IDDEMANDEPAIEMENT"_s), id);
            QCOMPARE(row.integer(u"STATUTDEMANDE"_s), 70);
            QCOMPARE(paid, u"T"_s);
            QCOMPARE(m_ui->errors(), QStringList());
        } else {
            QCOMPARE(row.text(u"IDDEMANDEPAIEMENT"_s), QString());
            // A request left unattached keeps its status 1 and its invoice stays unsettled.
            QCOMPARE(row.integer(u"STATUTDEMANDE"_s), 1);
            QCOMPARE(paid, u"F"_s);
            QCOMPARE(m_ui->errors().size(), 1);
            QVERIFY(m_ui->errors()[0].startsWith(u"ERR-DDE-INCONNUE - Cette demande de paiement "_s + id));
        }
    }

    // None of these is a request identifier: nothing is updated and the user is told.
    void hostileIdentifiers_data()
    {
        QTest::addColumn<QByteArray>("value");
        // One data row per named value from test::hostileIdentifiers.
        for (const auto &[name, value] : test::hostileIdentifiers())
            QTest::newRow(qPrintable(name)) << value;
    }

    void hostileIdentifiers()
    {
        QFETCH(QByteArray, value);
        const QByteArray answer =
            "{\"infoDemandePaiements\": [{\"idDemandePaiement\": " + value +
            ", \"demandePaiement\": {\"numFactureTiers\": \"FA-00143\"}, \"statut\": "
            "{\"code\": \"70\", \"libelle\": \"Payée\"}, \"infoVirement\": "
            "{\"mntVirement\": 70, \"dateVirement\": \"2024-03-20\"}}], \"errors\": []}";
        // The sandbox answers the search with these bytes as they stand, so the identifier reaches
        // the reader without being rewritten.
        m_sandbox.armFault(Endpoint::Search, Fault{FaultKind::RawBody, 1, 200, 0, 0, answer});
        // The whole answer is refused as unreadable: neither request 32 nor kDemande changes.
        QVERIFY(!search(token()));
        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY2(m_ui->errors()[0].contains(u"illisible"_s), qPrintable(m_ui->errors()[0]));
        QCOMPARE(request(32).text(u"IDDEMANDEPAIEMENT"_s), QString());
        QCOMPARE(request(32).integer(u"STATUTDEMANDE"_s), 1);
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), 10);
    }

    // HTTP/2 carries no reason phrase: the message names the status with its standard text.
    void statusTextWithoutReasonPhrase()
    {
        m_sandbox.armFault(Endpoint::Search, Fault{FaultKind::EmptyBody, 1, 503});
        // A context built on this transport replaces the fixture's, so the answer arrives with no
        // reason phrase.
        test::WithoutReasonPhrase http2;
        UrssafContext ctx = contexteUrssaf(http2, m_sandbox.baseUrl(), logFolder(), *m_ui, *m_md, m_clock);
        const QString t = token();
        QVERIFY(!runAction(*m_ui, [&] { ObtenirDdePaiement(ctx, t, m_debut, m_fin, m_demandes); }));
        QCOMPARE(m_ui->errors().size(), 1);
        // The status is named with its standard text both in the message and in the log.
        QVERIFY2(m_ui->errors()[0].contains(u"statut 503 Service Unavailable"_s),
                 qPrintable(m_ui->errors()[0]));
        QVERIFY(logLines().contains(
            u"Réponse inattendue du service API Urssaf, Statut retour Urssaf : 503 Service Unavailable"_s));
    }

    // An answer that pays one request and cancels another whose credit note is not made: the payment
    // stays, the run goes on, and the user is told which invoice the next follow-up will ask about.
    void declinedCreditNoteKeepsThePayment_data()
    {
        QTest::addColumn<bool>("oui");     // the credit note is confirmed
        QTest::addColumn<QDate>("date");   // then dated, without financial year: the credit note stops
        QTest::addColumn<QString>("kind"); // of the closing message
        QTest::newRow("credit note stopped") << true << QDate(1990, 1, 1) << u"erreur"_s;
        QTest::newRow("credit note declined") << false << QDate() << u"info"_s;
    }

    void declinedCreditNoteKeepsThePayment()
    {
        QFETCH(bool, oui);
        QFETCH(QDate, date);
        QFETCH(QString, kind);
        // Twelve identifiers take two searches (10 then 2); ids[0] is kDemande, refused, ids[1]
        // paid, and ids[11], in the second batch, validated.
        const QStringList ids = attach(12);
        QCOMPARE(m_sandbox.advance(ids[0], u"40"_s), 1);
        QCOMPARE(m_sandbox.advance(ids[1], u"70"_s), 1);
        QCOMPARE(m_sandbox.advance(ids[11], u"30"_s), 1);
        const db::Row paye = ligne(ids[1]);
        // With no deposit the amount asked equals the invoice total, so the transfer settles the
        // paid invoice.
        exec(u"UPDATE SAP_DDE_PAIEMENT SET MNTACOMPTE = 0 WHERE IDDEMANDEPAIEMENT = :I"_s,
             {{u"I"_s, ids[1]}});
        const QString facturePayee = paye.text(u"NUMFACTURECLIENT"_s);
        m_ui->repondre(u"Confirmez-vous la création d'un avoir"_s, oui);
        if (oui)
            m_ui->dates.enqueue(date);
        const QString t = token();
        int calls = 0;
        // SuivreDdePaiements runs searches until every identifier is asked, calling the callback
        // once per search: two here.
        QVERIFY(runAction(*m_ui, [&] { SuivreDdePaiements(*m_ctx, t, m_debut, m_fin, m_demandes, [&] { ++calls; }); }));

        QCOMPARE(calls, 2);
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), 40);
        // The credit note was declined or stopped, so the refused request's invoice is not
        // cancelled.
        QCOMPARE(invoice().text(u"DF_ANNULEE"_s), u"F"_s);
        QCOMPARE(ligne(ids[1]).integer(u"STATUTDEMANDE"_s), 70);
        QCOMPARE(m_md->TblFactures(facturePayee)->text(u"DF_REGLEE"_s), u"T"_s);
        // The second batch is still read after the credit note failed.
        QCOMPARE(ligne(ids[11]).integer(u"STATUTDEMANDE"_s), 30);
        const test::Shown last = m_ui->shown.last();
        QCOMPARE(last.kind, kind);
        QVERIFY2(last.text.contains(u"N° "_s + kFacture) && last.text.contains(u"prochain suivi"_s),
                 qPrintable(last.text));
        // A confirmed credit note fails on the date with no financial year and the closing message
        // is an error too; declined, the closing message is only information.
        QCOMPARE(m_ui->errors().size(), oui ? 2 : 0); // no financial year, then the closing message
    }

    // Twelve requests, all moved to 30; a first search stores the first ten, then a truncated
    // answer to the second batch must keep them and write none of the last two.
    void truncatedAnswerKeepsTheRowsAlreadyWritten()
    {
        const QStringList ids = attach(12);
        QCOMPARE(m_sandbox.advance({}, u"30"_s), 12);
        const QString t = token();
        QVERIFY(search(t));
        m_sandbox.armFault(Endpoint::Search, Fault{FaultKind::TruncatedJson});
        QVERIFY(!search(t));
        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY(m_ui->errors().first().contains(u"illisible (données JSON incomplètes"_s));

        QList<int> statuses;
        for (const QString &id : ids)
            statuses << ligne(id).integer(u"STATUTDEMANDE"_s);
        QCOMPARE(statuses.mid(0, 10), QList<int>(10, 30));
        QVERIFY(!statuses.mid(10).contains(30));
        // The truncated batch counts as asked, so the list is empty afterwards.
        QCOMPARE(m_demandes.demandees(), m_demandes.total());
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// lives in this source file.
QTEST_GUILESS_MAIN(TestRechercheDdePaiement)
#include "tst_RechercheDdePaiement.moc"
