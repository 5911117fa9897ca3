// "INSCRIRE CLIENT" to its end against the local sandbox, on a copy of the demo database: what is
// stored, what is sent, what the user sees and in which order, for each way the action can end.
#include "base/Clock.h"
#include "clients/MInscrireClient.h"
#include "data/MBaseFactDev.h"
#include "sandbox/Sandbox.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"
#include "support/SecretScan.h"
#include "urssaf/Echange.h"
#include "urssaf/Inscription.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::sandbox;
using namespace Qt::StringLiterals;

namespace {

// Client id the sandbox is built with; the tests that send something write it into SERV_PERS
// through identifiants().
const QString kId = u"7a1e0c52-93b4-4f0d-8e61-2c5b9d3f4a80"_s;
// Provider secret the sandbox accepts; cleanup fails the test if any message shown to the user
// contains it.
const QString kSecret = u"pr0vider-secret-5e2d-4b7a-9c1f-6a0e3"_s;

// Remembers whether the waiting window was still open when each message came.
class Port : public test::ScriptedPort
{
public:
    // One entry per error or info message, in arrival order, holding waitDepth at that moment; 0
    // means no waiting window was open when the message came.
    QList<int> depthAtMessage;
    // Records the depth, then defers to the scripted base so answers and recorded messages behave
    // as in every other test.
    bool messageErreur(const QString &message) override
    {
        depthAtMessage << waitDepth;
        return ScriptedPort::messageErreur(message);
    }
    bool messageInfo(const QString &message) override
    {
        depthAtMessage << waitDepth;
        return ScriptedPort::messageInfo(message);
    }
};

} // namespace

// Each test gets a fresh temporary folder, copy of the demo database, scripted port and form
// module from init(), while one sandbox, started once, serves the whole class.
class TestInscrireEnvoi : public QObject
{
    Q_OBJECT

    Sandbox m_sandbox{SandboxOptions{kId, kSecret}};
    // Real HTTP client, so requests go over the network to the local sandbox rather than through a
    // stub.
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
    // Fixed clock given to the data module and context, so dates checked on this side do not
    // depend on the day the test runs.
    FixedClock m_clock{QDateTime(QDate(2024, 3, 20), QTime(14, 30))};
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Port> m_ui;
    std::unique_ptr<TMdBaseFactDev> m_data;
    std::unique_ptr<TMdInscrireClient> m_md;
    int m_retoursAvant = 0;

    static inline const QString Mail = u"loic.santoni@orange.fr"_s;

    std::unique_ptr<UrssafContext> m_ctx;
    // Builds a new context on each call and replaces the previous one, so it must be called after
    // init(); the shared folder lives under the test's temporary folder.
    UrssafContext *ctx()
    {
        m_ctx = std::make_unique<UrssafContext>(contexteUrssaf(
            *m_http, m_sandbox.baseUrl(), m_dir->filePath(u"partage"_s), *m_ui, *m_data, m_clock));
        return m_ctx.get();
    }
    // Updates every row of SERV_PERS, as there is no WHERE; identifiantsAbsents skips this call
    // and expects the missing-credentials error.
    void identifiants(const QString &id, const QString &secret)
    {
        m_data->db().execute(u"UPDATE SERV_PERS SET CLIENT_ID = :ID, CLIENT_SECRET = :S"_s,
                             {{u"ID"_s, id}, {u"S"_s, secret}});
    }
    // CL00010 has no registration record in the demo data.
    void remplir(const QString &nom = u"SANTONI"_s, const QDate &naissance = QDate(1968, 9, 3))
    {
        // Starts from a record with no registration, so the first send creates one.
        m_md->ouvrir(u"CL00010"_s);
        m_md->setValeur(u"CIVILITE"_s, 1);
        m_md->setValeur(u"NOMNAISSANCE"_s, nom);
        m_md->setValeur(u"NOMUSAGE"_s, nom);
        m_md->setValeur(u"PRENOMS"_s, u"Loic"_s);
        m_md->setValeur(u"DATENAISSANCE"_s, naissance);
        m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"PARIS"_s);
        // Typed with blanks; inscrit expects them removed both in the body sent and in the stored
        // row.
        m_md->setValeur(u"TELEPHONEPORTABLE"_s, u"06 11 22 33 44"_s);
        m_md->setValeur(u"ADRESSEMAIL"_s, Mail);
        m_md->setValeur(u"NUMEROVOIE"_s, u"12"_s);
        m_md->setValeur(u"CODETYPEVOIE"_s, u"AV"_s);
        m_md->setValeur(u"LIBELLEVOIE"_s, u"de Paris"_s);
        m_md->setValeur(u"CODEPOSTAL"_s, u"94300"_s);
        m_md->setValeur(u"LIBELLECOMMUNE"_s, u"VINCENNES"_s);
    }
    // The IBAN has inner and outer blanks and the holder a trailing one; inscrit expects a compact
    // IBAN and a trimmed holder in the body.
    static DonneesBancaires banque()
    {
        // As printed on a bank slip.
        return {u" FR76 3000 6000 0112 3456 7890 189 "_s, u"BNPAFRPP"_s, u"Loic Santoni "_s};
    }
    // Empty when nothing was stored for the client, which controleRefuse relies on.
    std::optional<db::Row> cliSap() { return m_data->QrCliSAP(u"CL00010"_s); }
    std::vector<db::Row> retours()
    {
        // Ordered by ID then ORDER_ID, so several errors from one response, sharing one ID, come
        // back in their order.
        return m_data->db().select(
            u"SELECT * FROM SAP_INSCLI_RETOUR WHERE CLI_CODE = 'CL00010' ORDER BY ID, ORDER_ID"_s);
    }
    int requetesInscription() const
    {
        int n = 0;
        // Counts only registration requests; token requests are left out, which lets jetonRefuse
        // expect 0 although the token request did reach the sandbox.
        for (const auto &r : m_sandbox.received())
            n += r.path.endsWith("/particulier");
        return n;
    }

private slots:
    void initTestCase() { m_sandbox.start(); }

    void init()
    {
        m_sandbox.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_ui = std::make_unique<Port>();
        // Each test works on its own copy of the demo database, so rows stored by one test are
        // never seen by the next.
        m_data = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), *m_ui, m_clock);
        m_md = std::make_unique<TMdInscrireClient>(*m_data);
    }
    void cleanup()
    {
        // Whatever the outcome, every waiting window opened during the test must have been closed.
        QCOMPARE(m_ui->waitDepth, 0);
        const QString message = test::messageHoldingSecret(*m_ui, {kSecret});
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // The form module and context refer to the data module, so they are released before it.
        m_md.reset();
        m_ctx.reset();
        m_data.reset();
    }

    void identifiantsAbsents()
    {
        remplir();
        // No credentials written, so those of the demo data are used.
        const auto r = m_md->inscrire(*ctx(), Mail, banque());
        QCOMPARE(r.issue, ResultatInscription::Abandonne);
        QCOMPARE(m_ui->errors(), QStringList{inscription::IdentifiantsAbsents.toString()});
        // Stored before the credentials are read; nothing sent, no waiting window.
        QVERIFY(cliSap());
        QCOMPARE(cliSap()->text(u"NOMNAISSANCE"_s), u"SANTONI"_s);
        QCOMPARE(m_sandbox.received().size(), size_t(0));
        QVERIFY(m_ui->waits.isEmpty());
    }

    void jetonRefuse()
    {
        // A wrong secret makes the token request fail with 401 before any registration request.
        identifiants(kId, u"not-the-secret"_s);
        remplir();
        const auto r = m_md->inscrire(*ctx(), Mail, banque());
        QCOMPARE(r.issue, ResultatInscription::Abandonne);
        QCOMPARE(
            m_ui->errors(),
            QStringList{
                u"Identifiants URSSAF refusés : vérifiez le client-id et le client-secret dans le paramétrage. Détail : Erreur code : 401 Unauthorized / Abandon de l'inscription"_s});
        QVERIFY(cliSap());
        // Counted with requetesInscription, because the token request itself was received.
        QCOMPARE(requetesInscription(), 0);
        QVERIFY(m_ui->waits.isEmpty());
        QVERIFY(retours().empty());
    }

    void inscrit()
    {
        identifiants(kId, kSecret);
        remplir();
        const auto r = m_md->inscrire(*ctx(), Mail, banque());
        QCOMPARE(r.issue, ResultatInscription::Inscrit);
        QVERIFY(!r.idClientUrssaf.isEmpty());
        QCOMPARE(cliSap()->text(u"ID_CLIENT_URSSAF"_s).trimmed(), r.idClientUrssaf);
        QCOMPARE(m_md->texte(u"ID_CLIENT_URSSAF"_s), r.idClientUrssaf);
        QCOMPARE(cliSap()->integer(u"CIVILITE"_s), 1);
        // CODECOMMUNE is never set by remplir; the test expects it filled in for postal code 94300
        // by the time registration ends.
        QCOMPARE(cliSap()->text(u"CODECOMMUNE"_s).trimmed(), u"94080"_s);

        QCOMPARE(m_ui->waits, QStringList{inscription::AttenteInscription.toString()});
        QCOMPARE(m_ui->errors(), QStringList());
        // Success shows exactly one info message and no error.
        QCOMPARE(m_ui->infos().size(), 1);

        // The bank details and the mobile number without their blanks, and the date, reach the service;
        // the row keeps the body as sent.
        const QByteArray body = m_sandbox.received().back().body;
        const QJsonObject sent = QJsonDocument::fromJson(body).object();
        const QJsonObject bank = sent.value(u"coordonneeBancaire"_s).toObject();
        QCOMPARE(bank.value(u"iban"_s).toString(), u"FR7630006000011234567890189"_s);
        QCOMPARE(bank.value(u"titulaire"_s).toString(), u"Loic Santoni"_s);
        QCOMPARE(sent.value(u"numeroTelephonePortable"_s).toString(), u"0611223344"_s);
        QCOMPARE(cliSap()->text(u"TELEPHONEPORTABLE"_s), u"0611223344"_s);
        // The birth date 1968-09-03 is sent as midnight UTC in ISO form.
        QCOMPARE(sent.value(u"dateNaissance"_s).toString(), u"1968-09-03T00:00:00Z"_s);
        // The civility set as the integer 1 is sent as the string "1".
        QCOMPARE(sent.value(u"civilite"_s).toString(), u"1"_s);
        const auto rows = retours();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].integer(u"STATUT_RETOUR"_s), 200);
        // The row keeps the exact body sent, byte for byte as UTF-8.
        QCOMPARE(rows[0].text(u"DATA_SEND"_s), QString::fromUtf8(body));

        // Reopened, the record is the registered one.
        TMdInscrireClient relu(*m_data);
        relu.ouvrir(u"CL00010"_s);
        QVERIFY(!relu.estNouveau());
        QCOMPARE(relu.texte(u"ID_CLIENT_URSSAF"_s), r.idClientUrssaf);
    }

    void refusAvecPlusieursErreurs()
    {
        identifiants(kId, kSecret);
        // An identity unknown to the tax administration, born after URSSAF's today (a date in our
        // future is refused before sending).
        m_sandbox.setNow(QDateTime(QDate(1965, 1, 1), QTime(12, 0)));
        remplir(u"INCONNU"_s, QDate(1968, 9, 3));
        // Answers no to the offer to show the log, so the test continues without opening it.
        m_ui->repondre(u"Voulez-vous voir le journal"_s, false);
        const auto r = m_md->inscrire(*ctx(), Mail, banque());
        QCOMPARE(r.issue, ResultatInscription::Abandonne);
        QVERIFY(r.idClientUrssaf.isEmpty());
        QCOMPARE(cliSap()->text(u"ID_CLIENT_URSSAF"_s).trimmed(), QString());
        QCOMPARE(cliSap()->text(u"NOMNAISSANCE"_s), u"INCONNU"_s);
        const auto rows = retours();
        // Two errors from one response give two rows with one shared ID, ordered as the service
        // listed them.
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].text(u"CODE_MESSAGE_ERREUR"_s), u"\"ERR_DATE_NAISSANCE_"_s);
        QCOMPARE(rows[1].text(u"CODE_MESSAGE_ERREUR"_s), u"\"ERR_DGFIP_R2P_INCON"_s);
        QCOMPARE(rows[0].integer(u"ID"_s), rows[1].integer(u"ID"_s));
        // URSSAF's errors as a list the user reads at once; the full log a click away.
        QCOMPARE(m_ui->questions(),
                 QStringList{
                     u"L'URSSAF a refusé l'inscription de votre client :\n"
                     u"- La date de naissance est dans le futur\n"
                     u"- Particulier inconnu de la DGFiP : Les données d'identité n'ont pas permis "
                     u"d'identifier le particulier. | Voulez-vous voir le journal complet de l'échange ?"_s});
        // The question does not add a waiting window; only the single send opened one.
        QCOMPARE(m_ui->waits.size(), 1);

        // Corrected and sent again from the same open record: an update, then success.
        m_md->setValeur(u"NOMNAISSANCE"_s, u"SANTONI"_s);
        // The service's day is set back to the present, so the same birth date is now accepted.
        m_sandbox.setNow(QDateTime::currentDateTime());
        QCOMPARE(m_md->inscrire(*ctx(), Mail, banque()).issue, ResultatInscription::Inscrit);
        // The two error rows stay, and the successful send adds one.
        QCOMPARE(retours().size(), size_t(3));
    }

    void erreursDuService_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("issue");
        QTest::addColumn<QString>("message"); // the beginning of the only error shown; empty: none
        // Status 0 where the fault kind alone is armed; every row here expects exactly one error.
        QTest::newRow("429")
            << int(FaultKind::TooManyRequests) << 0 << int(ResultatInscription::Abandonne)
            << u"Le service API Urssaf indique une erreur : 429 - trop de connexions, veuillez "
               u"réessayer ultérieurement"_s;
        QTest::newRow("503") << int(FaultKind::HtmlBody) << 503 << int(ResultatInscription::Abandonne)
                             << u"Le service API Urssaf indique une erreur : 503 Service Unavailable. Votre "
                                u"client n'est pas inscrit : réessayez plus tard"_s;
        // A 400 with an HTML body ends in Echec, its message starting with the generic
        // registration error followed by the status.
        QTest::newRow("400 html") << int(FaultKind::HtmlBody) << 400 << int(ResultatInscription::Echec)
                                  << inscription::ErreurInscription.toString() +
                                         u"Le service API Urssaf indique une erreur : 400"_s;
        // A 200 whose JSON is cut short ends in Echec with only the generic registration error.
        QTest::newRow("200 cut short")
            << int(FaultKind::TruncatedJson) << 0 << int(ResultatInscription::Echec)
            << inscription::ErreurInscription.toString();
    }

    void erreursDuService()
    {
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(int, issue);
        QFETCH(QString, message);
        identifiants(kId, kSecret);
        remplir();
        Fault f;
        f.kind = FaultKind(fault);
        f.status = status;
        // Armed on the registration endpoint only, so the token request still succeeds and the
        // fault hits the send.
        m_sandbox.armFault(Endpoint::Registration, f);
        const auto r = m_md->inscrire(*ctx(), Mail, banque());
        QCOMPARE(int(r.issue), issue);
        QCOMPARE(m_ui->errors().size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QVERIFY2(m_ui->errors().first().startsWith(message), qPrintable(m_ui->errors().first()));
        // The error of a failed exchange comes once the waiting window has gone.
        if (issue == ResultatInscription::Echec)
            QCOMPARE(m_ui->depthAtMessage, QList<int>{0});
        // Each case sends once, so exactly one waiting window was opened.
        QCOMPARE(m_ui->waits.size(), 1);
        // The record is stored before sending, so it exists even though the service never gave an
        // id.
        QVERIFY(cliSap());
        QCOMPARE(cliSap()->text(u"ID_CLIENT_URSSAF"_s).trimmed(), QString());
    }

    // A refused check stores nothing and reaches neither the token nor the service.
    void controleRefuse()
    {
        identifiants(kId, kSecret);
        remplir();
        // The confirmation mail differs from the one typed in the form, which fails check 16 on
        // field EdSAPMail.
        const auto r = m_md->inscrire(*ctx(), u"autre@orange.fr"_s, banque());
        QCOMPARE(r.issue, ResultatInscription::Refuse);
        QCOMPARE(r.refus.controle, 16);
        QCOMPARE(r.refus.champ, u"EdSAPMail"_s);
        QVERIFY(!cliSap());
        QCOMPARE(m_sandbox.received().size(), size_t(0));
    }
};

// Runs the class without a GUI application; messages go to the scripted port instead of windows.
QTEST_GUILESS_MAIN(TestInscrireEnvoi)
#include "tst_InscrireEnvoi.moc"
