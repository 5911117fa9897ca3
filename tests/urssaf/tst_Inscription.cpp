// Registration of a client as scripted conversations with the local sandbox: the exact request, the
// rows and log lines of each outcome, and the answers the service really sends.
#include "base/Clock.h"
#include "base/UserInterfacePort.h"
#include "data/MBaseFactDev.h"
#include "data/ScriptRunner.h"
#include "sandbox/Sandbox.h"
#include "support/DemoDatabase.h"
#include "support/HostileAnswers.h"
#include "support/ScriptedPort.h"
#include "support/SecretScan.h"
#include "urssaf/Echange.h"
#include "urssaf/Inscription.h"
#include "urssaf/JsonText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;
using namespace velora::sandbox;

namespace {

// Only its absence matters: cleanup searches every file written under the log folder for it, so no
// log may ever carry the secret used to get the token.
const QString kSecret = u"S3cr3t-0f-the-pr0vider-36-characters"_s;

// Records the log viewer too.
class Port : public test::ScriptedPort
{
public:
    // Each showLog call adds "title @ path", so a test can check both that the full log was opened
    // and which file it was.
    QStringList viewed;
    void showLog(const QString &title, const QString &path) override { viewed << title + u" @ "_s + path; }
};

// Raw form values for a client born in France. kCorpsFrance shows what they must become:
// department "1" is sent as "001", birth commune "4" as "004", " 1004" as "01004", street number
// "12" as the JSON number 12, the dd/mm/yyyy date as ISO midnight UTC, and a null usage name as
// "".
ArgumentsInscription neEnFrance()
{
    ArgumentsInscription a;
    a.CliCode = u"CL00008"_s;
    a.Mail = u"raphael.beaumont@example.fr"_s;
    a.Prenoms = u"Raphaël"_s;
    a.NumeroTelephonePortable = u"0688990011"_s;
    a.NomUsage = QString();
    a.NomNaissance = u"BEAUMONT"_s;
    a.DepartementNaissance = u"1"_s;
    a.DateNaissance = u"11/07/1979"_s;
    a.LibelleCommuneNaissance = u"AMBÉRIEU-EN-BUGEY"_s;
    a.CodeCommuneNaissance = u"4"_s;
    a.CodePaysNaissance = u"99100"_s;
    // The embedded quotes must come out escaped as \" in the body, which is compared byte for
    // byte.
    a.Titulaire = u"M. Raphaël \"Raf\" Beaumont"_s;
    a.iban = u"FR7630006000011234567890189"_s;
    a.bic = u"AGRIFRPP"_s;
    a.Civilite = u"1"_s;
    a.CodePostal = u"01500"_s;
    a.LibelleCommune = u"AMBÉRIEU-EN-BUGEY"_s;
    a.NumeroVoie = u"12"_s;
    a.LieuDit = QString();
    a.LibelleVoie = u"de la Gare"_s;
    a.LettreVoie = u"B"_s;
    a.Complement = QString();
    a.CodeTypeVoie = u"R"_s;
    a.CodeCommune = u" 1004"_s;
    return a;
}

// Starts from neEnFrance and changes only identity, contact and some address fields, so the
// address and bank fields in kCorpsEtranger are the French client's. A non-French country code
// with an empty birth commune sends lieuNaissance with its country code alone, and the empty
// street number is sent as "" rather than a number.
ArgumentsInscription neALEtranger()
{
    ArgumentsInscription a = neEnFrance();
    a.CliCode = u"CL00009"_s;
    a.Mail = u"zoe.nguyen@example.fr"_s;
    a.NumeroTelephonePortable = u"0699001122"_s;
    a.Civilite = u"2"_s;
    a.Prenoms = u"Zoé"_s;
    a.NomNaissance = u"NGUYEN"_s;
    a.NomUsage = u"NGUYEN-ROUX"_s;
    a.DateNaissance = u"28/02/1990"_s;
    a.CodePaysNaissance = u"99243"_s;
    a.DepartementNaissance = u"75"_s; // left out with the empty commune code
    a.CodeCommuneNaissance = QString();
    a.LibelleCommuneNaissance = QString();
    a.NumeroVoie = QString();
    a.LettreVoie = QString();
    a.Complement = u"Bâtiment B"_s;
    a.CodeCommune = u"75056"_s;
    return a;
}

// Expected registration body, one JSON line per entry, joined by crlf(). Key order, the one-space
// indent per level and the escapes all count, because the test compares it exactly with both the
// received request and the stored DATA_SEND.
const char *const kCorpsFrance[] = {
    "{",
    " \"adresseMail\": \"raphael.beaumont@example.fr\",",
    " \"adressePostale\": {",
    "  \"codeCommune\": \"01004\",",
    "  \"codePays\": \"99100\",",
    "  \"codePostal\": \"01500\",",
    "  \"codeTypeVoie\": \"R\",",
    "  \"complement\": \"\",",
    "  \"lettreVoie\": \"B\",",
    "  \"libelleVoie\": \"de la Gare\",",
    "  \"lieuDit\": \"\",",
    "  \"numeroVoie\": 12,",
    "  \"libelleCommune\": \"AMBÉRIEU-EN-BUGEY\"",
    " },",
    " \"civilite\": \"1\",",
    " \"coordonneeBancaire\": {",
    "  \"bic\": \"AGRIFRPP\",",
    "  \"iban\": \"FR7630006000011234567890189\",",
    "  \"titulaire\": \"M. Raphaël \\\"Raf\\\" Beaumont\"",
    " },",
    " \"dateNaissance\": \"1979-07-11T00:00:00Z\",",
    " \"lieuNaissance\": {",
    "  \"codePaysNaissance\": \"99100\",",
    "  \"communeNaissance\": {",
    "   \"codeCommune\": \"004\",",
    "   \"libelleCommune\": \"AMBÉRIEU-EN-BUGEY\"",
    "  },",
    "  \"departementNaissance\": \"001\"",
    " },",
    " \"nomNaissance\": \"BEAUMONT\",",
    " \"nomUsage\": \"\",",
    " \"numeroTelephonePortable\": \"0688990011\",",
    " \"prenoms\": \"Raphaël\"",
    "}",
};

// Same shape as kCorpsFrance. lieuNaissance keeps only the country code, and numeroVoie becomes an
// empty string.
const char *const kCorpsEtranger[] = {
    "{",
    " \"adresseMail\": \"zoe.nguyen@example.fr\",",
    " \"adressePostale\": {",
    "  \"codeCommune\": \"75056\",",
    "  \"codePays\": \"99100\",",
    "  \"codePostal\": \"01500\",",
    "  \"codeTypeVoie\": \"R\",",
    "  \"complement\": \"Bâtiment B\",",
    "  \"lettreVoie\": \"\",",
    "  \"libelleVoie\": \"de la Gare\",",
    "  \"lieuDit\": \"\",",
    "  \"numeroVoie\": \"\",",
    "  \"libelleCommune\": \"AMBÉRIEU-EN-BUGEY\"",
    " },",
    " \"civilite\": \"2\",",
    " \"coordonneeBancaire\": {",
    "  \"bic\": \"AGRIFRPP\",",
    "  \"iban\": \"FR7630006000011234567890189\",",
    "  \"titulaire\": \"M. Raphaël \\\"Raf\\\" Beaumont\"",
    " },",
    " \"dateNaissance\": \"1990-02-28T00:00:00Z\",",
    " \"lieuNaissance\": {",
    "  \"codePaysNaissance\": \"99243\"",
    " },",
    " \"nomNaissance\": \"NGUYEN\",",
    " \"nomUsage\": \"NGUYEN-ROUX\",",
    " \"numeroTelephonePortable\": \"0699001122\",",
    " \"prenoms\": \"Zoé\"",
    "}",
};

// Joins the lines with CRLF and adds no final separator, so {"{", "}"} gives "{\r\n}".
template <std::size_t N> QByteArray crlf(const char *const (&lines)[N])
{
    QByteArrayList list;
    for (const char *line : lines)
        list << line;
    return list.join("\r\n");
}

// Reads a log as UTF-8 lines split on CRLF. A file that cannot be opened, such as the empty path
// from m_ui->logs.value(0) when no log was shown, gives an empty list, so size checks fail instead
// of indexing past the end.
QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // Only one trailing CRLF is dropped, so a file ending in a line break has no empty last
    // element and the exact line counts the tests expect hold.
    if (text.endsWith(u"\r\n"_s))
        text.chop(2);
    return text.split(u"\r\n"_s);
}

// Empty means incrireclient returned normally, even with an empty identifier after a refusal.
// Aborted means a SilentAbort, and Failed means an Error whose message run records as an
// "exception" entry.
enum class Issue { Empty, Aborted, Failed };

} // namespace

// Lets QTest::addColumn and QFETCH carry ArgumentsInscription in data tables. Issue has no such
// declaration, so its data columns use int.
Q_DECLARE_METATYPE(velora::ArgumentsInscription)

class TestInscription : public QObject
{
    Q_OBJECT

    Sandbox m_sandbox;
    // One curl client serves both the token request in init and every registration, and it lives
    // for the whole test case.
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
    // This fixed time becomes the log file name and the header's start line. advanceSecs moves it,
    // which is how two runs in one test get separate log files.
    FixedClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))};
    // m_dir, m_ui and m_md are rebuilt by init for every test. m_md is built on the other two, so
    // they must exist first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Port> m_ui;
    std::unique_ptr<TMdBaseFactDev> m_md;
    // A fresh access token from init. withToken puts it in the arguments, and cleanup checks that
    // it leaked nowhere.
    QString m_token;
    QMap<QString, int> m_demoIds; // highest return number of each client in the demo data

    // Folder handed to the code under test for its logs, and the one the secret scan in cleanup
    // walks.
    QString logFolder() const { return m_dir->filePath(u"partage"_s); }
    // An empty baseUrl means the running sandbox. transportFailureLeavesTheHeaderOnly passes the
    // address of a stopped server instead.
    UrssafContext context(const QString &baseUrl = {})
    {
        return contexteUrssaf(*m_http, baseUrl.isEmpty() ? m_sandbox.baseUrl() : baseUrl, logFolder(), *m_ui,
                              *m_md, m_clock);
    }
    // Takes the arguments by value and returns the copy with ApiKey set, so the test's own
    // fixtures stay unchanged.
    ArgumentsInscription withToken(ArgumentsInscription a) const
    {
        a.ApiKey = m_token;
        return a;
    }
    // Counts only rows written during the test. IDs at or below the demo data's highest for that
    // client are skipped, and a client with no demo rows gets 0 from value() and so keeps every
    // row. Ordering by ID then ORDER_ID keeps the per-error rows of one answer together and in
    // sequence.
    std::vector<db::Row> retours(const QString &cliCode)
    {
        return m_md->db().select(
            u"SELECT * FROM SAP_INSCLI_RETOUR WHERE CLI_CODE = :C AND ID > :ID ORDER BY ID, ORDER_ID"_s,
            {{u"C"_s, cliCode}, {u"ID"_s, m_demoIds.value(cliCode)}});
    }
    // Dereferences the QrCliSAP result, so it is only called for clients that exist.
    // identifierIsNeverLost checks QrCliSAP first for the client that may not.
    QString idUrssaf(const QString &cliCode) { return m_md->QrCliSAP(cliCode)->text(u"ID_CLIENT_URSSAF"_s); }
    // The identifier of the answer line of the registration log, empty when there is none.
    QString identifierInLog() const
    {
        // Only the first log shown is read. Header and other non-JSON lines are skipped, and the
        // first JSON object with an idClient member gives the result.
        for (const QString &line : lines(m_ui->logs.value(0)))
            if (const auto json = parseJson(line.toUtf8()); json && json->is_object())
                if (const auto id = jsonIdentifier(*json, "idClient"))
                    return *id;
        return {};
    }
    // The ERR_CONTACT message and description as the refusal question shows them, joined by " : ".
    // It is the last error line before the " | " that leads into the question.
    static QString contactLine()
    {
        return u"Adresse mail ou numéro de téléphone déjà utilisé : Ce couple adresse mail / téléphone a "
               u"déjà "
               u"servi à une inscription."_s;
    }
    // Runs the call as the window's action does, and says how it ended.
    Issue run(const ArgumentsInscription &a, QString *result = nullptr, const QString &baseUrl = {})
    {
        // Built fresh for each call so it picks up the current port, database and clock, which
        // init replaces per test.
        UrssafContext ctx = context(baseUrl);
        try {
            const QString id = incrireclient(ctx, a);
            // The result is written only on a normal return, so a caller that starts it at "?" can
            // tell an exception from an empty identifier.
            if (result)
                *result = id;
            return Issue::Empty;
        } catch (const SilentAbort &) {
            return Issue::Aborted;
        } catch (const Error &e) {
            // Recording the message as a shown entry lets tests read it with texts("exception"),
            // and lets cleanup scan it for the token like any other message.
            m_ui->shown.append({u"exception"_s, e.message()});
            return Issue::Failed;
        }
    }

private slots:
    // The sandbox is started once for the whole test case; init only resets it between tests.
    void initTestCase() { m_sandbox.start(); }

    void init()
    {
        // Reset comes before the token request below, so that request is the first one received
        // and registration tests expect exactly two.
        m_sandbox.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_ui = std::make_unique<Port>();
        m_md = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), *m_ui, m_clock);
        // Snapshot of the demo data's highest return ID per client, which retours uses to ignore
        // rows that existed before the test.
        m_demoIds.clear();
        for (const auto &row :
             m_md->db().select(u"SELECT CLI_CODE, MAX(ID) AS ID FROM SAP_INSCLI_RETOUR GROUP BY CLI_CODE"_s))
            m_demoIds.insert(row.text(u"CLI_CODE"_s), row.integer(u"ID"_s));
        // "client-id" and kSecret are what the sandbox is given for the token request. A token
        // error fails every test at its setup.
        m_token = accestoken(*m_http, m_sandbox.baseUrl(), u"client-id"_s, kSecret);
        QVERIFY(!isTokenError(m_token));
    }

    // Runs after each test, even a failed one, so every scenario is checked for leaked
    // credentials.
    void cleanup()
    {
        // Neither the token nor the secret may be found in anything the run wrote or showed.
        const QString file = test::fileHoldingSecret(logFolder(), {m_token, kSecret});
        QVERIFY2(file.isEmpty(), qPrintable(file));
        // Every column of every return row is searched for the token, demo rows included.
        for (const auto &row : m_md->db().select(u"SELECT * FROM SAP_INSCLI_RETOUR"_s))
            for (int i = 0; i < row.size(); ++i)
                QVERIFY(!row.value(i).toString().contains(m_token));
        const QString message = test::messageHoldingSecret(*m_ui, {m_token});
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // Released before the next init replaces the temporary directory and the port it was built
        // on.
        m_md.reset();
    }

    // One row per birth case, each paired with the exact body the registration must send.
    void successSendsTheExactBodyAndStoresTheIdentifier_data()
    {
        QTest::addColumn<ArgumentsInscription>("args");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("born in France") << neEnFrance() << crlf(kCorpsFrance);
        QTest::newRow("born abroad") << neALEtranger() << crlf(kCorpsEtranger);
    }

    void successSendsTheExactBodyAndStoresTheIdentifier()
    {
        QFETCH(ArgumentsInscription, args);
        QFETCH(QByteArray, body);
        QString id;
        // Normal return with the identifier, and no message beyond the success info below.
        QCOMPARE(run(withToken(args), &id), Issue::Empty);

        const auto sent = m_sandbox.received();
        QCOMPARE(sent.size(), size_t(2)); // the token, then the registration
        const ReceivedRequest &r = sent.back();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/atp/v1/tiersPrestations/particulier"));
        QCOMPARE(r.body, body);
        QCOMPARE(r.header("Authorization"), "Bearer " + m_token.toUtf8());
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));

        // The identifier is stored without JSON quotes. A quote here would mean the raw JSON token
        // was kept.
        QVERIFY(!id.isEmpty() && !id.contains(u'"'));
        QCOMPARE(idUrssaf(args.CliCode), id);
        const auto rows = retours(args.CliCode);
        QCOMPARE(rows.size(), size_t(1));
        // A success writes one return row, numbered 1, with HTTP 200 and "OK". It keeps the sent
        // body verbatim, has no error code, and is dated by the fixed clock.
        QCOMPARE(rows[0].integer(u"ORDER_ID"_s), 1);
        QCOMPARE(rows[0].integer(u"STATUT_RETOUR"_s), 200);
        QCOMPARE(rows[0].text(u"STATUT_RETOUR_LIB"_s), u"OK"_s);
        QCOMPARE(rows[0].text(u"DATA_SEND"_s), QString::fromUtf8(body));
        QCOMPARE(rows[0].text(u"CODE_MESSAGE_ERREUR"_s), QString());
        QCOMPARE(rows[0].dateTime(u"DATE_DDE_INSCRIPTION"_s), m_clock.now());
        QCOMPARE(m_ui->shown,
                 (QList<test::Shown>{{u"info"_s,
                                      u"L'inscription de votre client a été réalisée avec succès, vous "
                                      u"pouvez l'informer qu'il va recevoir un courriel pour valider son "
                                      u"inscription"_s}}));
        // The header block, then the answer as received: the identifier can always be found again.
        const QString log = logFolder() + u"/log_inscription_client-20240305-0907 3.log"_s;
        // Exactly one log, named after the fixed clock's time, is handed to the port.
        QCOMPARE(m_ui->logs, QStringList{log});
        const QStringList logLines = lines(log);
        // Three header lines, with the start line at index 1 formatted from the clock, then the
        // answer at index 3 holding the identifier.
        QCOMPARE(logLines.size(), 4);
        QCOMPARE(logLines[1], u"05/03/2024 09:07:03 DEBUT DU TRAITEMENT D'INSCRIPTION DU CLIENTS"_s);
        QVERIFY(logLines[3].contains(u"\"idClient\""_s) && logLines[3].contains(id));
    }

    void refusalWritesOneRowAndItsLinesPerError()
    {
        QString id;
        // The first client uses the contact pair, so the second registration with the same pair
        // draws ERR_CONTACT on top of the unknown-birth-name error.
        QCOMPARE(run(withToken(neEnFrance()), &id), Issue::Empty); // takes the e-mail/phone pair
        // Sixty seconds later the second run's log name moves one minute on, so it cannot collide
        // with the first run's file.
        m_clock.advanceSecs(60);

        ArgumentsInscription again = withToken(neEnFrance());
        again.CliCode = u"CL00009"_s;
        again.NomNaissance = u"INCONNU"_s;
        m_ui->shown.clear();
        // Answers yes to the log question, so showLog is called and viewed gets exactly one entry.
        m_ui->repondre(u"Voulez-vous voir le journal"_s, true);
        QCOMPARE(run(again, &id), Issue::Empty);
        // A refusal returns normally with an empty identifier and leaves ID_CLIENT_URSSAF unset.
        QCOMPARE(id, QString());
        QCOMPARE(idUrssaf(u"CL00009"_s), QString());

        const auto rows = retours(u"CL00009"_s);
        // One row per error. They share one ID, are numbered 1 and 2 by ORDER_ID, and each keeps
        // the status text and the body the sandbox actually received.
        QCOMPARE(rows.size(), size_t(2));
        for (int n = 0; n < 2; ++n) {
            QCOMPARE(rows[n].integer(u"ORDER_ID"_s), n + 1);
            QCOMPARE(rows[n].integer(u"ID"_s), rows[0].integer(u"ID"_s));
            QCOMPARE(rows[n].integer(u"STATUT_RETOUR"_s), 400);
            QCOMPARE(rows[n].text(u"STATUT_RETOUR_LIB"_s), u"Bad Request"_s);
            QCOMPARE(rows[n].text(u"DATA_SEND"_s), QString::fromUtf8(m_sandbox.received().back().body));
        }
        // Codes keep their quotes and are cut to the column's 20 characters.
        QCOMPARE(rows[0].text(u"CODE_MESSAGE_ERREUR"_s), u"\"ERR_DGFIP_R2P_INCON"_s);
        QCOMPARE(rows[0].text(u"MESSAGE_ERREUR"_s), u"\"Particulier inconnu de la DGFiP\""_s);
        QCOMPARE(rows[1].text(u"CODE_MESSAGE_ERREUR"_s), u"\"ERR_CONTACT\""_s);

        // What URSSAF said, one line per error, then the full log on request.
        QCOMPARE(
            m_ui->questions(),
            QStringList{u"L'URSSAF a refusé l'inscription de votre client :\n"
                        u"- Particulier inconnu de la DGFiP : Les données d'identité n'ont pas permis "
                        u"d'identifier le particulier.\n"
                        u"- %1 | Voulez-vous voir le journal complet de l'échange ?"_s.arg(contactLine())});
        const QString log = logFolder() + u"/log_inscription_client-20240305-0908 3.log"_s;
        QCOMPARE(m_ui->viewed,
                 QStringList{u"Erreur(s) rencontrée(s) lors de l'inscription de votre client @ "_s + log});
        const QStringList logLines = lines(log);
        // Twelve lines are 3 header lines, 3 for the first error (code, message, description), 2
        // explanation lines from index 6, 3 for ERR_CONTACT from index 8, and its 1 explanation at
        // index 11.
        QCOMPARE(logLines.size(), 3 + 3 + 2 + 3 + 1);
        QCOMPARE(
            logLines.mid(3, 3),
            (QStringList{u"\"ERR_DGFIP_R2P_INCONNU\""_s, u"\"Particulier inconnu de la DGFiP\""_s,
                         u"\"Les données d'identité n'ont pas permis d'identifier le particulier.\""_s}));
        QVERIFY(logLines[6].startsWith(u"\"Les données saisies \"Civilité\", \"Nom de naissance\""_s));
        QCOMPARE(logLines[8], u"\"ERR_CONTACT\""_s);
        QCOMPARE(logLines[11],
                 u"\"Vérifiez avec votre client si le numéro de téléphone ou le mail n'ont pas déjà été "
                 u"utilisé pour une autre inscription au service de l'avance immédiate\""_s);
    }

    // The logLines count has no header, because ReadJSON is called directly. Each error writes 3
    // lines plus its explanation lines.
    void explanationLines_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("codes"); // as stored, in order
        QTest::addColumn<int>("logLines");
        QTest::addColumn<QString>("firstExplanation");
        const QString impot =
            u"\"Aucune période taxée n'est retournée pour votre client après appel à l'API DGFiP "
            u"\"ImpotPart\". Votre client ne peut pas avoir accès à l'avance immédiate de "
            u"crédit d'impôt pour la période.\""_s;
        // Both spellings get the same explanation, but the stored codes differ once cut to 20
        // characters. One error with a two-line explanation gives 3 + 2 = 5 lines.
        QTest::newRow("IMPOTPART, as the service spells it")
            << QByteArray(R"([{"code":"ERR_DGFIP_IMPOTPART_INCONNU","message":"m","description":"d"}])")
            << QStringList{u"\"ERR_DGFIP_IMPOTPART"_s} << 5 << impot;
        QTest::newRow("IMPOPART")
            << QByteArray(R"([{"code":"ERR_DGFIP_IMPOPART_INCONNU","message":"m","description":"d"}])")
            << QStringList{u"\"ERR_DGFIP_IMPOPART_"_s} << 5 << impot;
        // A code with no explanation and an entry with no code both write three lines and nothing
        // more, so two errors give 6. The entry without a code is stored with an empty code.
        QTest::newRow("code without explanation, members missing")
            << QByteArray(R"([{"code":"ERR_COORDONNEES_BANCAIRES"},{"message":"sans code"}])")
            << QStringList{u"\"ERR_COORDONNEES_BAN"_s, QString()} << 6 << QString();
        // An object holding the array under Errors is read like a bare array. ERR_CONTACT has a
        // one-line explanation, so there are 4 lines.
        QTest::newRow("object with Errors")
            << QByteArray(R"({"Errors":[{"code":"ERR_CONTACT","message":"m","description":"d"}]})")
            << QStringList{u"\"ERR_CONTACT\""_s} << 4 << u"\"Vérifiez avec votre client"_s;
    }

    void explanationLines()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, codes);
        QFETCH(int, logLines);
        QFETCH(QString, firstExplanation);
        const QString log = m_dir->filePath(u"erreurs.log"_s);
        UrssafContext ctx = context();
        // Feeds the answer straight in, with a 400 status, its text, "{}" as the sent data and a
        // separate log file, so no HTTP exchange or log header is involved.
        ReadJSON(ctx, QString::fromUtf8(answer), u"CL00009"_s, u"Bad Request"_s, u"{}"_s, log, 400);
        const auto rows = retours(u"CL00009"_s);
        QStringList stored;
        for (const auto &row : rows)
            stored << row.text(u"CODE_MESSAGE_ERREUR"_s);
        QCOMPARE(stored, codes);
        const QStringList written = lines(log);
        QCOMPARE(written.size(), logLines);
        // An empty expectation marks rows whose codes have no explanation, so there is nothing to
        // check at index 3.
        if (!firstExplanation.isEmpty())
            QVERIFY2(written[3].startsWith(firstExplanation), qPrintable(written[3]));
    }

    // A hostile refusal of thousands of errors stores a bounded number of rows, numbered in range.
    void hugeRefusalIsCappedAndCounted()
    {
        // Only the first 100 errors become rows, numbered 1 to 100. The log's last line still
        // states the full count received.
        QByteArray answer = "[";
        for (int i = 0; i < 32770; ++i)
            answer += QByteArray(i ? "," : "") + "{\"code\":\"ERR_" + QByteArray::number(i) +
                      "\",\"message\":\"m\",\"description\":\"d\"}";
        answer += "]";
        const QString log = m_dir->filePath(u"erreurs-massives.log"_s);
        UrssafContext ctx = context();
        ReadJSON(ctx, QString::fromUtf8(answer), u"CL00009"_s, u"Bad Request"_s, u"{}"_s, log, 400);
        const auto rows = retours(u"CL00009"_s);
        QCOMPARE(rows.size(), size_t(100));
        QCOMPARE(rows.front().integer(u"ORDER_ID"_s), 1);
        QCOMPARE(rows.back().integer(u"ORDER_ID"_s), 100);
        QCOMPARE(lines(log).last(),
                 u"32770 erreurs dans la réponse : seules les 100 premières sont enregistrées."_s);
    }

    // Fault kind and Issue travel as int, because QFETCH needs a declared metatype and neither
    // enum has one here.
    void answersOtherThanSuccessOrRefusal_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status"); // for the empty and HTML bodies
        QTest::addColumn<int>("issue");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("rows");
        const QString security =
            u"Le service API Urssaf indique une erreur : %1 - erreur de sécurité, vous n'êtes pas "
            u"autorisé à faire une inscription client, si le problème persiste contactez "
            u"l'Urssaf"_s;
        // 401, 403 and 429 abort. Since run adds no exception text for an abort, the expected
        // message must come through the port's error display.
        QTest::newRow("429")
            << int(FaultKind::TooManyRequests) << 0 << int(Issue::Aborted)
            << u"Le service API Urssaf indique une erreur : 429 - trop de connexions, veuillez "
               u"réessayer ultérieurement"_s
            << 0;
        QTest::newRow("401") << int(FaultKind::Unauthorized) << 0 << int(Issue::Aborted) << security.arg(401)
                             << 0;
        QTest::newRow("403") << int(FaultKind::Forbidden) << 0 << int(Issue::Aborted) << security.arg(403)
                             << 0;
        // A 500 with a JSON object is read like a refusal. It writes one technical-error row,
        // shows no error, and returns normally with an empty identifier.
        QTest::newRow("500 with an object")
            << int(FaultKind::ServerErrorJson) << 0 << int(Issue::Empty) << QString() << 1;
        QTest::newRow("400 empty")
            << int(FaultKind::EmptyBody) << 400 << int(Issue::Failed)
            << u"Le service API Urssaf indique une erreur : 400 Bad Request, sans détail"_s << 0;
        QTest::newRow("500 text") << int(FaultKind::ServerErrorText) << 0 << int(Issue::Failed)
                                  << u"Le service API Urssaf indique une erreur : 500 Internal Server Error"_s
                                  << 0;
        QTest::newRow("500 html") << int(FaultKind::HtmlBody) << 500 << int(Issue::Failed)
                                  << u"Le service API Urssaf indique une erreur : 500"_s << 0;
        // A 200 that is not readable JSON fails with the unreadable-answer message rather than
        // storing anything.
        QTest::newRow("200 html") << int(FaultKind::HtmlBody) << 200 << int(Issue::Failed)
                                  << u"La réponse de l'URSSAF à l'inscription de votre client est illisible"_s
                                  << 0;
        QTest::newRow("200 truncated")
            << int(FaultKind::TruncatedJson) << 0 << int(Issue::Failed)
            << u"La réponse de l'URSSAF à l'inscription de votre client est illisible"_s << 0;
        // The expected messages here are prefixes, because the check is startsWith.
        QTest::newRow("503")
            << int(FaultKind::EmptyBody) << 503 << int(Issue::Aborted)
            << u"Le service API Urssaf indique une erreur : 503 Service Unavailable. Votre client n'est "
               u"pas inscrit : réessayez plus tard"_s
            << 0;
        QTest::newRow("502 html") << int(FaultKind::HtmlBody) << 502 << int(Issue::Aborted)
                                  << u"Le service API Urssaf indique une erreur : 502 Bad Gateway. "_s << 0;
        QTest::newRow("418 undocumented") << int(FaultKind::EmptyBody) << 418 << int(Issue::Aborted)
                                          << u"Le service API Urssaf indique une erreur : 418 "_s << 0;
    }

    void answersOtherThanSuccessOrRefusal()
    {
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(int, issue);
        QFETCH(QString, error);
        QFETCH(int, rows);
        Fault f{FaultKind(fault)};
        f.status = status;
        m_sandbox.armFault(Endpoint::Registration, f);
        // Only the case that writes a row asks about the log. Answering no keeps viewed empty, and
        // the check further down relies on that.
        if (rows > 0)
            m_ui->repondre(u"Voulez-vous voir le journal"_s, false);
        // Starts as "?" so that, for a normal return, the check below proves run wrote an empty
        // identifier.
        QString id = u"?"_s;
        QCOMPARE(int(run(withToken(neEnFrance()), &id)), issue);
        if (issue == int(Issue::Empty))
            QCOMPARE(id, QString());
        QCOMPARE(idUrssaf(u"CL00008"_s), QString());
        QCOMPARE(int(retours(u"CL00008"_s).size()), rows);
        QStringList errors = m_ui->errors() + m_ui->texts(u"exception"_s);
        // An empty expected message means neither the port nor an exception reported any error.
        if (error.isEmpty()) {
            QCOMPARE(errors, QStringList());
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].startsWith(error), qPrintable(errors[0]));
        }
        // No case may report success.
        QCOMPARE(m_ui->infos(), QStringList());
        if (rows > 0) {
            QCOMPARE(retours(u"CL00008"_s)[0].text(u"CODE_MESSAGE_ERREUR"_s), u"\"ERREUR_TECHNIQUE\""_s);
            QCOMPARE(m_ui->viewed, QStringList());
        }
    }

    // The return row and the identifier are one write: when the second half fails (here a trigger
    // refuses the identifier, as a crash or a full disk would stop it), neither is stored, and the
    // identifier URSSAF gave is in the log and in the message, never lost.
    void identifierIsNeverLost_data()
    {
        QTest::addColumn<QString>("cliCode");
        QTest::addColumn<bool>("failingTrigger");
        // A client code with no registration record gives QrCliSAP nothing, so the check below
        // skips idUrssaf for it.
        QTest::newRow("no registration record") << u"ZZ00001"_s << false;
        QTest::newRow("failure between the two writes") << u"CL00008"_s << true;
    }

    void identifierIsNeverLost()
    {
        QFETCH(QString, cliCode);
        QFETCH(bool, failingTrigger);
        if (failingTrigger) {
            // Firebird script adding a trigger that raises whenever ID_CLIENT_URSSAF changes. The
            // identifier write then fails, and since the test expects no return row either, both
            // writes must be undone together.
            velora::runScript(m_md->db(),
                              u"CREATE EXCEPTION PANNE_TEST 'panne entre les deux écritures';\n"
                              u"SET TERM ^ ;\n"
                              u"CREATE TRIGGER PANNE_ID_URSSAF FOR CLI_SAP BEFORE UPDATE AS BEGIN\n"
                              u"  IF (NEW.ID_CLIENT_URSSAF IS DISTINCT FROM OLD.ID_CLIENT_URSSAF) "
                              u"THEN EXCEPTION PANNE_TEST;\n"
                              u"END^\n"
                              u"SET TERM ; ^\n"_s);
        }
        ArgumentsInscription a = withToken(neEnFrance());
        a.CliCode = cliCode;
        QString id = u"?"_s;
        QCOMPARE(run(a, &id), Issue::Empty);
        QCOMPARE(id, QString());
        // The return row, written alongside the identifier, must be gone as well.
        QCOMPARE(retours(cliCode).size(), size_t(0));
        if (m_md->QrCliSAP(cliCode))
            QCOMPARE(idUrssaf(cliCode), QString());
        QCOMPARE(m_ui->infos(), QStringList());

        // The identifier can still be found in the log, and the single error message repeats it
        // along with the "ne renvoyez pas" warning.
        const QString given = identifierInLog();
        QVERIFY2(!given.isEmpty(), "the identifier URSSAF gave is not in the log");
        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY2(m_ui->errors()[0].contains(given) && m_ui->errors()[0].contains(u"ne renvoyez pas"_s),
                 qPrintable(m_ui->errors()[0]));
    }

    void overLongIdentifierIsRefusedBeforeAnythingIsStored()
    {
        // 80 digits in an otherwise valid answer. The test expects nothing stored, the whole value
        // in the log, and an error naming the length.
        const QString longId = QString(80, u'7');
        m_sandbox.armFault(Endpoint::Registration, Fault{FaultKind::RawBody, 1, 200, 0, 0,
                                                         "{\"idClient\":\"" + longId.toUtf8() + "\"}"});
        QString id = u"?"_s;
        QCOMPARE(run(withToken(neEnFrance()), &id), Issue::Empty);
        QCOMPARE(id, QString());
        QCOMPARE(idUrssaf(u"CL00008"_s), QString());
        QCOMPARE(retours(u"CL00008"_s).size(), size_t(0));
        QCOMPARE(identifierInLog(), longId); // whole in the log
        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY2(m_ui->errors()[0].contains(u"80 caractères"_s), qPrintable(m_ui->errors()[0]));
    }

    // None of these is an identifier: the client is not marked as registered, no row says it was,
    // the user is told, and nothing crashes on the way.
    void hostileIdentifiers_data()
    {
        QTest::addColumn<QByteArray>("value");
        // Each value is spliced raw after "idClient": and may be any JSON value or not JSON at
        // all.
        for (const auto &[name, value] : test::hostileIdentifiers())
            QTest::newRow(qPrintable(name)) << value;
    }

    void hostileIdentifiers()
    {
        QFETCH(QByteArray, value);
        m_sandbox.armFault(Endpoint::Registration,
                           Fault{FaultKind::RawBody, 1, 200, 0, 0, "{\"idClient\": " + value + "}"});
        QString id = u"?"_s;
        const Issue issue = run(withToken(neEnFrance()), &id);
        // Either a normal return with an empty identifier or an exception, never an abort. Exactly
        // one message reports it either way.
        QVERIFY(issue != Issue::Aborted);
        QVERIFY(id.isEmpty() || id == u"?"_s);
        QCOMPARE(idUrssaf(u"CL00008"_s), QString());
        QCOMPARE(retours(u"CL00008"_s).size(), size_t(0));
        QCOMPARE(m_ui->infos(), QStringList());
        QCOMPARE((m_ui->errors() + m_ui->texts(u"exception"_s)).size(), 1);
    }

    void escapedIdentifierIsDecoded()
    {
        // \/ is a legal JSON escape, and it must be decoded to / both in the returned identifier
        // and in the stored one.
        m_sandbox.armFault(Endpoint::Registration,
                           Fault{FaultKind::RawBody, 1, 200, 0, 0, R"({"idClient": "abc-\/1"})"});
        QString id;
        QCOMPARE(run(withToken(neEnFrance()), &id), Issue::Empty);
        QCOMPARE(id, u"abc-/1"_s);
        QCOMPARE(idUrssaf(u"CL00008"_s), u"abc-/1"_s);
    }

    // A token the server echoes into an error text reaches neither the log nor the stored rows: the
    // cleanup looks for it everywhere.
    void echoedTokenIsMaskedEverywhere()
    {
        // The token appears in both the message and the description. The stored message shows it
        // replaced by eight asterisks, and cleanup then checks the log, the rows and the messages.
        const QByteArray answer = "[{\"code\":\"ERR_JETON\",\"message\":\"jeton " + m_token.toUtf8() +
                                  " refusé\",\"description\":\"Bearer " + m_token.toUtf8() + "\"}]";
        m_sandbox.armFault(Endpoint::Registration, Fault{FaultKind::RawBody, 1, 400, 0, 0, answer});
        // Declining the log keeps showLog from being called for this answer.
        m_ui->repondre(u"Voulez-vous voir le journal"_s, false);
        QCOMPARE(run(withToken(neEnFrance())), Issue::Empty);
        const auto rows = retours(u"CL00008"_s);
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].text(u"MESSAGE_ERREUR"_s), u"\"jeton ******** refusé\""_s);
    }

    void transportFailureLeavesTheHeaderOnly()
    {
        // Starting and then stopping a sandbox gives an address where nothing listens, so the
        // connection itself fails.
        Sandbox closed;
        closed.start();
        const QString url = closed.baseUrl();
        closed.stop();
        UrssafContext ctx = context(url);
        // Called directly rather than through run, so the transport error is seen as thrown. The
        // log then holds only its three header lines, and no row is written.
        QVERIFY_THROWS_EXCEPTION(HttpTransportError, incrireclient(ctx, withToken(neEnFrance())));
        QCOMPARE(lines(m_ui->logs.value(0)).size(), 3);
        QCOMPARE(retours(u"CL00008"_s).size(), size_t(0));
    }

    void badBirthDateIsRefusedBeforeAnythingIsSent()
    {
        ArgumentsInscription a = withToken(neEnFrance());
        // The date has the right format but no such day. It must be refused before sending, so the
        // sandbox sees only the token request, and the exception names the expected format.
        a.DateNaissance = u"31/02/1979"_s;
        QCOMPARE(run(a), Issue::Failed);
        QCOMPARE(m_sandbox.received().size(), size_t(1)); // the token only
        QVERIFY(m_ui->texts(u"exception"_s).value(0).contains(u"jj/mm/aaaa"_s));
    }
};

// Runs the tests without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestInscription)
#include "tst_Inscription.moc"
