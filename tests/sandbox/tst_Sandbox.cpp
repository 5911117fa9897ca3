// The local URSSAF stand-in, spoken to over real HTTP on loopback.
#include "sandbox/Sandbox.h"
#include "urssaf/JsonText.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;
using namespace velora::sandbox;

namespace {

const char *const tokenPath = "/api/oauth/v1/token";
const char *const registrationPath = "/atp/v1/tiersPrestations/particulier";
const char *const submissionPath = "/atp/v1/tiersPrestations/demandePaiement";
const char *const searchPath = "/atp/v1/tiersPrestations/demandePaiement/rechercher";
// Form body of the token call. tokenEndpoint's "wrong grant" row replaces it to get a 400.
const char *const form = "grant_type=client_credentials&scope=homeplus.tiersprestations";

// A reply reduced to what the tests read. status stays 0 and body stays empty when no reply came.
struct Answer
{
    int status = 0;
    std::string body;
    std::string retryAfter;
    // An unreadable body yields a default JsonValue, so the checks fail on content instead of
    // throwing here.
    JsonValue json() const { return parseJson(QByteArray::fromStdString(body)).value_or(JsonValue()); }
};

// `mail` is a parameter so that a second registration can use another address and avoid the
// contact check.
JsonValue registrationBody(const char *nomNaissance, const char *mail = "jeanne@exemple.fr")
{
    return JsonValue{
        {"adresseMail", mail},
        {"adressePostale",
         {{"codeCommune", "69123"},
          {"codePays", "99100"},
          {"codePostal", "69002"},
          {"libelleCommune", "Lyon"},
          {"numeroVoie", 12},
          {"libelleVoie", "de la République"}}},
        {"civilite", "2"},
        {"coordonneeBancaire",
         {{"bic", "AGRIFRPP"}, {"iban", "FR7630006000011234567890189"}, {"titulaire", "Jeanne Petit"}}},
        {"dateNaissance", "1980-05-17T00:00:00Z"},
        {"lieuNaissance", {{"codePaysNaissance", "99100"}}},
        {"nomNaissance", nomNaissance},
        {"nomUsage", ""},
        {"numeroTelephonePortable", "0612345678"},
        {"prenoms", "Jeanne"}};
}

// One service line whose HT equals its TTC, with zero VAT.
JsonValue serviceLine(double ttc)
{
    return JsonValue{{"codeNature", 60},      {"quantite", 1},           {"unite", "HEURE"},
                     {"mntUnitaireTTC", ttc}, {"mntPrestationTTC", ttc}, {"mntPrestationHT", ttc},
                     {"mntPrestationTVA", 0}, {"complement1", ""},       {"complement2", ""}};
}

// Dates in early March 2024 lie before the clock that init() sets. The single 52.5 line matches
// both invoice totals.
JsonValue invoice(const std::string &idClient, const char *number)
{
    return JsonValue{{"idTiersFacturation", "Velora"},
                     {"idClient", idClient},
                     {"dateNaissanceClient", "1980-05-17T00:00:00Z"},
                     {"numFactureTiers", number},
                     {"dateFacture", "2024-03-16T00:00:00Z"},
                     {"dateDebutEmploi", "2024-03-01T00:00:00Z"},
                     {"dateFinEmploi", "2024-03-15T00:00:00Z"},
                     {"mntAcompte", 0},
                     {"dateVersementAcompte", ""},
                     {"mntFactureTTC", 52.5},
                     {"mntFactureHT", 52.5},
                     {"inputPrestations", JsonValue::array({serviceLine(52.5)})}};
}

// Reads "code" from each element, giving an empty string where it is missing.
std::vector<std::string> codes(const JsonValue &errors)
{
    std::vector<std::string> out;
    for (const JsonValue &e : errors)
        out.push_back(e.value("code", ""));
    return out;
}

} // namespace

// One server runs for the whole run. init() resets its data and clock before each test.
class TestSandbox : public QObject
{
    Q_OBJECT

    Sandbox m_sandbox{SandboxOptions{u"id-velora"_s, u"secret-velora"_s, 0, 0}};
    std::unique_ptr<httplib::Client> m_http;

    // The bearer header is added only for a non-empty token. A call that gets no reply returns an
    // empty Answer with status 0.
    Answer post(const char *path, const std::string &body, const std::string &token = {},
                const char *type = "application/json")
    {
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        const httplib::Result r = m_http->Post(path, headers, body, type);
        if (!r)
            return {};
        return {r->status, r->body, r->get_header_value("Retry-After")};
    }

    Answer post(const char *path, const JsonValue &body, const std::string &token)
    {
        return post(path, body.dump(), token);
    }

    // Basic authentication is set for the token call only and cleared afterwards, so later calls
    // rely on the bearer token alone. Returns an empty string if the reply has no access_token.
    std::string newToken()
    {
        m_http->set_basic_auth("id-velora", "secret-velora");
        const Answer a = post(tokenPath, form, {}, "application/x-www-form-urlencoded");
        m_http->set_basic_auth("", "");
        return a.json().value("access_token", "");
    }

    // A client known to the service and an accepted request for it.
    std::string submitted(const std::string &tok, const char *number = "FA-1")
    {
        const std::string client = m_sandbox.addClient().toStdString();
        const Answer a = post(submissionPath, JsonValue::array({invoice(client, number)}), tok);
        return a.json().at(0).value("idDemandePaiement", "");
    }

private slots:
    void initTestCase()
    {
        m_sandbox.start();
        QVERIFY(m_sandbox.port() > 0);
        QVERIFY(m_sandbox.baseUrl().startsWith(u"http://127.0.0.1:"_s));
        m_http = std::make_unique<httplib::Client>("127.0.0.1", m_sandbox.port());
        // The five-second read timeout is well above the 300 ms delay of the "slow" row.
        m_http->set_read_timeout(std::chrono::seconds(5));
    }

    void init()
    {
        m_sandbox.reset();
        // A fixed clock of 2024-03-20 12:00 keeps the March invoice dates in the past and makes 21
        // March a future date.
        m_sandbox.setNow(QDateTime(QDate(2024, 3, 20), QTime(12, 0)));
    }

    void tokenEndpoint_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("granted") << u"id-velora"_s << u"secret-velora"_s << QString::fromLatin1(form) << 200;
        QTest::newRow("wrong secret") << u"id-velora"_s << u"autre"_s << QString::fromLatin1(form) << 401;
        QTest::newRow("no credentials") << QString() << QString() << QString::fromLatin1(form) << 401;
        QTest::newRow("wrong grant") << u"id-velora"_s << u"secret-velora"_s << u"grant_type=password"_s
                                     << 400;
    }

    void tokenEndpoint()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, body);
        QFETCH(int, status);
        // The credentials of the row apply to this call only and are cleared right after.
        m_http->set_basic_auth(user.toStdString(), password.toStdString());
        const Answer a = post(tokenPath, body.toStdString(), {}, "application/x-www-form-urlencoded");
        m_http->set_basic_auth("", "");
        QCOMPARE(a.status, status);
        if (status == 200) {
            const JsonValue json = a.json();
            QVERIFY(!json.value("access_token", "").empty());
            QCOMPARE(json.value("token_type", ""), "Bearer");
            QCOMPARE(json.value("expires_in", 0), 3600);
            QCOMPARE(json.value("scope", ""), "homeplus.tiersprestations");
        }
    }

    void bearerTokenRequired()
    {
        const JsonValue body = registrationBody("PETIT");
        QCOMPARE(post(registrationPath, body, {}).status, 401);
        QCOMPARE(post(registrationPath, body, "inventé").status, 401);
        const std::string tok = newToken();
        // 3601 seconds is one second past the 3600 that expires_in announces.
        m_sandbox.advanceClock(3601); // the token has expired
        QCOMPARE(post(searchPath, JsonValue::object(), tok).status, 401);
    }

    void registration()
    {
        const std::string tok = newToken();
        const Answer ok = post(registrationPath, registrationBody("PETIT"), tok);
        QCOMPARE(ok.status, 200);
        QVERIFY(!QUuid::fromString(QString::fromStdString(ok.json().value("idClient", ""))).isNull());

        // The same e-mail and phone cannot serve twice.
        const Answer again = post(registrationPath, registrationBody("PETIT"), tok);
        QCOMPARE(again.status, 400);
        QCOMPARE(codes(again.json()), std::vector<std::string>{"ERR_CONTACT"});

        // A new e-mail avoids the contact refusal, so only the birth name decides the answer.
        const Answer unknown = post(registrationPath, registrationBody("INCONNU", "autre@exemple.fr"), tok);
        QCOMPARE(unknown.status, 400);
        const JsonValue refusal = unknown.json();
        QCOMPARE(codes(refusal), std::vector<std::string>{"ERR_DGFIP_R2P_INCONNU"});
        QVERIFY(refusal.at(0).contains("message") && refusal.at(0).contains("description"));

        JsonValue incomplete = registrationBody("PETIT", "trois@exemple.fr");
        incomplete["adressePostale"].erase("codePostal");
        const Answer invalid = post(registrationPath, incomplete, tok);
        QCOMPARE(invalid.status, 400);
        QCOMPARE(codes(invalid.json()), std::vector<std::string>{"ERREUR_VALIDATION"});
    }

    void submission_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("codes"); // empty: accepted
        QTest::newRow("accepted") << u"none"_s << QStringList();
        QTest::newRow("total within 0.05") << u"total+0.04"_s << QStringList();
        QTest::newRow("total off") << u"total+0.06"_s << QStringList{u"ERR_TOTAL_PRESTATIONS"_s};
        QTest::newRow("future") << u"future"_s << QStringList{u"ERR_DATE_FUTUR"_s};
        QTest::newRow("two months") << u"twoMonths"_s << QStringList{u"ERR_PERIODE_EMPLOI_MOIS_NON_UNIQUE"_s};
        QTest::newRow("no nature code") << u"noNature"_s << QStringList{u"ERR_CODE_NATURE"_s};
        QTest::newRow("unknown client") << u"unknownClient"_s << QStringList{u"ERR_PARTICULIER_INCONNU"_s};
        QTest::newRow("eleven lines") << u"elevenLines"_s << QStringList{u"ERR_NBRE_PREST_MAX"_s};
        QTest::newRow("three decimals") << u"decimals"_s << QStringList{u"ERR_FORMAT_VALEUR"_s};
        QTest::newRow("two faults") << u"futureAndTotal"_s
                                    << QStringList{u"ERR_DATE_FUTUR"_s, u"ERR_TOTAL_PRESTATIONS"_s};
    }

    void submission()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, codes);
        const std::string tok = newToken();
        const std::string client = m_sandbox.addClient().toStdString();
        JsonValue bad = invoice(client, "FA-2");
        if (change == u"total+0.04"_s || change == u"total+0.06"_s)
            bad["mntFactureTTC"] = change.endsWith(u"4"_s) ? 52.54 : 52.56;
        if (change == u"future"_s || change == u"futureAndTotal"_s)
            bad["dateFinEmploi"] = "2024-03-21T00:00:00Z";
        if (change == u"futureAndTotal"_s)
            bad["mntFactureTTC"] = 60;
        if (change == u"twoMonths"_s)
            bad["dateDebutEmploi"] = "2024-02-28T00:00:00Z";
        if (change == u"noNature"_s)
            bad["inputPrestations"][0].erase("codeNature");
        if (change == u"unknownClient"_s)
            bad["idClient"] = "0b8f2a4e-0000-4000-8000-000000000000";
        if (change == u"elevenLines"_s) {
            bad["inputPrestations"] = JsonValue::array();
            for (int i = 0; i < 11; ++i)
                bad["inputPrestations"].push_back(serviceLine(5));
            // Eleven lines of 5 total 55, which matches the total, so only the line count is
            // refused.
            bad["mntFactureTTC"] = 55;
        }
        if (change == u"decimals"_s)
            bad["mntFactureHT"] = 50.125;

        // A good invoice first: each element is answered on its own, in order.
        const Answer a = post(submissionPath, JsonValue::array({invoice(client, "FA-1"), bad}), tok);
        QCOMPARE(a.status, 200);
        const JsonValue json = a.json();
        QCOMPARE(json.size(), 2u);
        QCOMPARE(json[0].value("statut", ""), "10");
        QVERIFY(!json[0].value("idDemandePaiement", "").empty());
        QVERIFY(!json[0].contains("errors"));

        const JsonValue &second = json[1];
        QCOMPARE(second.value("numFactureTiers", ""), "FA-2");
        if (codes.isEmpty()) {
            QCOMPARE(second.value("statut", ""), "10");
            QVERIFY(!second.contains("errors"));
            return;
        }
        // A refused element has the key with an empty value. The default "x" would show if the key
        // were missing. Its statut is the first error code.
        QCOMPARE(second.value("idDemandePaiement", "x"), "");
        QCOMPARE(QString::fromStdString(second.value("statut", "")), codes.first());
        QStringList got;
        for (const std::string &c : ::codes(second.at("errors")))
            got << QString::fromStdString(c);
        QCOMPARE(got, codes);
    }

    void duplicateInvoice()
    {
        const std::string tok = newToken();
        const std::string client = m_sandbox.addClient().toStdString();
        const JsonValue body = JsonValue::array({invoice(client, "FA-9")});
        QCOMPARE(post(submissionPath, body, tok).json()[0].value("statut", ""), "10");
        // Same client and same invoice number a second time.
        QCOMPARE(post(submissionPath, body, tok).json()[0].value("statut", ""), "ERR_FACTURE_DOUBLON");
    }

    void searchShapesAndStatuses()
    {
        const std::string tok = newToken();
        const std::string paid = submitted(tok, "FA-1");
        const std::string refused = submitted(tok, "FA-2");
        const JsonValue query{{"dateDebut", "2024-03-01T00:00:00Z"},
                              {"dateFin", "2024-03-31T23:59:59Z"},
                              {"idDemandePaiements", JsonValue::array({paid, refused})}};

        Answer a = post(searchPath, query, tok);
        QCOMPARE(a.status, 200);
        JsonValue first = a.json()["infoDemandePaiements"][0];
        QCOMPARE(first.value("idDemandePaiement", ""), paid);
        // An integrated request carries only its code and label, with neither transfer nor
        // rejection details.
        QCOMPARE(jsonValueText(first["statut"]), u"{\"code\":\"10\",\"libelle\":\"Intégrée\"}"_s);
        QCOMPARE(first["demandePaiement"].value("numFactureTiers", ""), "FA-1");
        QVERIFY(!first.contains("infoVirement") && !first.contains("infoRejet"));

        // The clock moves an accepted request along: after two days and a bit it is validated.
        m_sandbox.advanceClock(49 * 3600);
        QCOMPARE(m_sandbox.statusOf(QString::fromStdString(paid)), u"30"_s);

        // The administration call moves one request to paid and the other to refused.
        httplib::Result r = m_http->Post("/sandbox/advance", JsonValue{{"id", paid}, {"status", "70"}}.dump(),
                                         "application/json");
        QVERIFY(r && r->status == 200);
        r = m_http->Post("/sandbox/advance", JsonValue{{"id", refused}, {"status", "40"}}.dump(),
                         "application/json");
        QVERIFY(r && r->status == 200);
        // An identifier the sandbox does not hold gets 404.
        r = m_http->Post("/sandbox/advance", JsonValue{{"id", "inconnu"}}.dump(), "application/json");
        QVERIFY(r && r->status == 404);

        // The 49 hours also passed the 3600-second lifetime of `tok`, so a new token is needed.
        a = post(searchPath, query, newToken()); // the first token has expired meanwhile
        QCOMPARE(a.status, 200);
        const JsonValue list = a.json()["infoDemandePaiements"];
        QCOMPARE(list[0]["statut"].value("code", ""), "70");
        // The transfer amount is the 52.5 invoice total, dated on the advanced clock's day.
        QCOMPARE(jsonValueText(list[0]["infoVirement"]),
                 u"{\"mntVirement\":52.5,\"dateVirement\":\"2024-03-22\"}"_s);
        QCOMPARE(list[1]["statut"].value("code", ""), "40");
        QCOMPARE(list[1]["infoRejet"].value("code", ""), "CONTEST_AUTRE");
        QVERIFY(list[1]["infoRejet"].contains("commentaire"));
    }

    void searchRefusals()
    {
        const std::string tok = newToken();
        Answer a = post(searchPath, JsonValue{{"idDemandePaiements", JsonValue::array({"inconnu"})}}, tok);
        QCOMPARE(a.status, 400);
        QCOMPARE(codes(a.json()), std::vector<std::string>{"ERR_RECHERCHE_VIDE"});

        // Eleven requests under distinct numbers and clients, all inside the March period searched
        // next. Searching that period is then refused with ERR_NBRE_MAX_RESULTAT.
        for (int i = 0; i < 11; ++i)
            submitted(tok, QByteArray::number(i).constData());
        const JsonValue period{{"dateDebut", "2024-03-01T00:00:00Z"}, {"dateFin", "2024-03-31T23:59:59Z"}};
        a = post(searchPath, period, tok);
        QCOMPARE(a.status, 400);
        QCOMPARE(codes(a.json()), std::vector<std::string>{"ERR_NBRE_MAX_RESULTAT"});
    }

    void faults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body"); // json, text, empty, html, truncated
        QTest::newRow("429") << u"429"_s << 429 << u"json"_s;
        QTest::newRow("401") << u"401"_s << 401 << u"json"_s;
        QTest::newRow("403") << u"403"_s << 403 << u"json"_s;
        QTest::newRow("500 with JSON") << u"500-json"_s << 500 << u"json"_s;
        QTest::newRow("500 in text") << u"500-text"_s << 500 << u"text"_s;
        QTest::newRow("empty") << u"empty"_s << 200 << u"empty"_s;
        QTest::newRow("html") << u"html"_s << 200 << u"html"_s;
        QTest::newRow("truncated") << u"truncated"_s << 200 << u"truncated"_s;
        QTest::newRow("slow") << u"slow"_s << 200 << u"json"_s;
    }

    void faults()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, body);
        const std::string tok = newToken();
        const std::string id = submitted(tok);
        const JsonValue query{{"idDemandePaiements", JsonValue::array({id})}};
        // Arms the search endpoint for one call, with a 300 ms delay and a Retry-After of 7.
        const JsonValue arm{{"endpoint", "rechercher"},
                            {"kind", kind.toStdString()},
                            {"count", 1},
                            {"latencyMs", 300},
                            {"retryAfter", 7}};
        const httplib::Result armed = m_http->Post("/sandbox/fault", arm.dump(), "application/json");
        QVERIFY(armed && armed->status == 200);

        QElapsedTimer timer;
        timer.start();
        const Answer a = post(searchPath, query, tok);
        QCOMPARE(a.status, status);
        if (kind == u"slow"_s)
            QVERIFY(timer.elapsed() >= 300);
        if (kind == u"429"_s)
            QCOMPARE(a.retryAfter, "7");
        const bool isJson = parseJson(QByteArray::fromStdString(a.body)).has_value();
        // Only rows whose body is "json" must parse. A truncated body starts like a real answer
        // but does not parse.
        QCOMPARE(isJson, body == u"json"_s);
        if (body == u"empty"_s)
            QVERIFY(a.body.empty());
        if (body == u"html"_s)
            QVERIFY(a.body.find("<html>") != std::string::npos);
        if (body == u"truncated"_s)
            QVERIFY(a.body.rfind("{\"infoDemandePaiements\":", 0) == 0);
        if (kind == u"500-json"_s)
            QCOMPARE(a.json().value("code", ""), "ERREUR_TECHNIQUE");

        // Armed for one call only.
        QCOMPARE(post(searchPath, query, tok).status, 200);
    }

    // Stops the server that initTestCase started.
    void cleanupTestCase() { m_sandbox.stop(); }
};

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_Sandbox.moc"
