// "TRANSMETTRE DEMANDE" over many requests, on a copy of the demo database with the local sandbox:
// one access token for every exchange of the process (renewed once when the service drops it), and
// a bulk run that keeps under URSSAF's calls-per-minute limit or waits out its 429s, on a clock that
// moves without sleeping.
#include "data/MBaseFactDev.h"
#include "requests/EditeurDdePaiement.h"
#include "support/UrssafFixture.h"
#include "urssaf/Echange.h"

#include <QSet>
#include <QTest>

using namespace velora;
using namespace velora::sandbox;
using namespace Qt::StringLiterals;

namespace {

// Registered demo client with its URSSAF identifier.
const QString kCli = u"CL00003"_s;
const QString kIdClient = u"6c2d3023-7a7e-5378-8381-43b01d807a1b"_s;
constexpr int kPremiere = 1000;

const QString kTropDeConnexions =
    u"Le service API Urssaf indique une erreur : 429 - trop de connexions, veuillez réessayer ultérieurement"_s;

} // namespace

// The sandbox's time, moved only by the program's waits: the pace is measured on it.
class HorlogeDuBac : public Clock
{
public:
    explicit HorlogeDuBac(sandbox::Sandbox &bac) : m_bac(bac) {}
    QDateTime now() const override { return m_bac.now(); }
    void attendre(qint64 ms) const override { m_bac.setNow(m_bac.now().addMSecs(ms)); }

private:
    sandbox::Sandbox &m_bac;
};

class TestEnvoiEnMasse : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    std::unique_ptr<EditeurDdePaiement> m_ed;
    HorlogeDuBac m_horlogeDuBac{m_sandbox};

    void identifiants()
    {
        test::connaitreClientsInscrits(m_sandbox, m_md->db());
        exec(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = 'client-id', "
             u"CLIENT_SECRET = 'secret-de-test-du-lot'"_s);
    }

    // `nombre` unsent requests of one invoice of 50.00 each.
    void demandes(int nombre)
    {
        const QDate jour = QDate::currentDate().addMonths(-1);
        for (int k = 0; k < nombre; ++k) {
            const int id = kPremiere + k;
            exec(u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
                 u"DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
                 u"MNTACOMPTE, MNTFACTURETTC, MNTFACTUREHT, STATUTDEMANDE) VALUES (:ID, 1, 'Velora', :IDC, "
                 u":CLI, '1962-06-21', :NUM, :D, :D, :D, 0, 50, 50, 1)"_s,
                 {{u"ID"_s, id},
                  {u"IDC"_s, kIdClient},
                  {u"CLI"_s, kCli},
                  {u"NUM"_s, u"FM-%1"_s.arg(id)},
                  {u"D"_s, jour}});
            exec(
                u"INSERT INTO SAP_DDE_PAIEMENT_DETAIL_2 (ID, ORDER_ID, ORDER_ID_DETAIL, CODE_ACTIVITE, "
                u"CODE_NATURE, QUANTITE, UNITE, MNTUNITAIRETTC, MNTPRESTATIONTTC, MNTPRESTATIONHT, "
                u"MNTPRESTATIONTVA, COMPLEMENT1, COMPLEMENT2) VALUES (:ID, 1, 1, '60A001', '60', 2, 'HEURE', "
                u"25, 50, 50, 0, 'Ménage', 'SAP812453678')"_s,
                {{u"ID"_s, id}});
        }
    }

    int integrees(int nombre)
    {
        int n = 0;
        for (int k = 0; k < nombre; ++k)
            n += request(kPremiere + k).integer(u"STATUTDEMANDE"_s) == 10;
        return n;
    }

    // The bearer tokens the sandbox received, in order, each kept for the secret scan at cleanup.
    QStringList jetonsRecus(const QByteArray &path)
    {
        QStringList out;
        for (const ReceivedRequest &r : m_sandbox.received()) {
            const QByteArray h = r.header("Authorization");
            if (h.startsWith("Bearer ")) {
                m_tokens << QString::fromUtf8(h.mid(7));
                if (r.path == path)
                    out << QString::fromUtf8(h.mid(7));
            }
        }
        return out;
    }

    // "TRANSMETTRE DEMANDE" on the list's first row: "Toutes" (true) or "Sélection" of request id.
    bool transmettre(bool toutes, int id = 0)
    {
        m_ed->Recherche();
        if (toutes)
            m_ed->setCourant(0);
        else if (!m_ed->positionnerSurDemande(id))
            return false;
        m_ui->repondre(u"Voulez-vous transmettre toutes les demandes"_s, toutes);
        if (toutes) // a run stopped on the way does not offer its results
            m_ui->repondreToujours(u"Voulez-vous visualiser les résultats"_s, false);
        UrssafContext &ctx = *m_ctx;
        return runAction(*m_ui, [&] { m_ed->envoyer(ctx); });
    }

private slots:
    void initTestCase() { startFixture(); }

    void init()
    {
        openFixture(QDateTime::currentDateTime());
        m_ed = std::make_unique<EditeurDdePaiement>(*m_md);
        m_ed->ouvrir();
        identifiants();
    }

    void cleanup()
    {
        jetonsRecus({});
        m_ed.reset();
        m_sandbox.setRateLimit(Endpoint::Submission, {});
        closeFixture();
    }

    void unJetonPourLeProcessus()
    {
        // Three submissions in two actions: one token.
        QVERIFY(transmettre(false, 32));
        QVERIFY(transmettre(true));
        const QStringList soumissions = jetonsRecus("/atp/v1/tiersPrestations/demandePaiement");
        QCOMPARE(soumissions.size(), 3);
        QCOMPARE(QSet<QString>(soumissions.begin(), soumissions.end()).size(), 1);
        QCOMPARE(m_sandbox.tokenRequests(), 1);

        // The service drops it: the next submission meets a 401, asks once for a new token and goes
        // on as if nothing happened.
        demandes(2);
        m_sandbox.expireTokens();
        m_ui->shown.clear();
        QVERIFY(transmettre(false, kPremiere));
        QCOMPARE(m_ui->errors(), QStringList{});
        QCOMPARE(request(kPremiere).integer(u"STATUTDEMANDE"_s), 10);
        QCOMPARE(m_sandbox.tokenRequests(), 2);
        const QStringList apres = jetonsRecus("/atp/v1/tiersPrestations/demandePaiement");
        QCOMPARE(apres.size(), 5);
        QCOMPARE(apres.at(3), soumissions.first()); // refused
        QVERIFY(apres.at(4) != soumissions.first());

        // A second refusal of the new token is not retried for ever: the existing message.
        m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind::Unauthorized, 5});
        m_ui->shown.clear();
        QVERIFY(!transmettre(false, kPremiere + 1));
        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY(m_ui->errors().first().contains(u"401 - erreur de sécurité"_s));
        QCOMPARE(m_sandbox.tokenRequests(), 3);
    }

    // A bulk send whose calls the service answers in error did not do what it was asked: it says
    // which requests left and which did not, as an error.
    void envoiEnMasseEnErreur_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("enPanne"); // the first calls answered so
        QTest::addColumn<QString>("erreur");

        const QString aucune =
            u"Aucune demande de paiement n'a été transmise : le service API Urssaf a répondu "
            u"en erreur (statut %1) pour chacune"_s;
        QTest::newRow("every call 500") << int(FaultKind::ServerErrorJson) << 0 << 7 << aucune.arg(500);
        QTest::newRow("every call 503") << int(FaultKind::EmptyBody) << 503 << 7 << aucune.arg(503);
        QTest::newRow("every call 400") << int(FaultKind::HtmlBody) << 400 << 7 << aucune.arg(400);
        QTest::newRow("three calls of seven 500") << int(FaultKind::ServerErrorJson) << 0 << 3
                                                  << u"4 demande(s) de paiement transmise(s) (factures N° "_s;
    }

    void envoiEnMasseEnErreur()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(int, enPanne);
        QFETCH(QString, erreur);
        demandes(4); // after the demo's three
        Fault f{FaultKind(kind), enPanne};
        f.status = status;
        m_sandbox.armFault(Endpoint::Submission, f);

        QVERIFY(transmettre(true));
        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY2(m_ui->errors().first().startsWith(erreur), qPrintable(m_ui->errors().first()));
        QCOMPARE(integrees(4), 4 - std::max(0, enPanne - 3));
        if (enPanne < 7)
            QVERIFY2(
                m_ui->errors().first().contains(u" ; 3 non transmise(s) : le service API Urssaf a répondu en "
                                                u"erreur (statut 500) (factures N° "_s),
                qPrintable(m_ui->errors().first()));
    }

    void envoiEnMasseSousLaLimite_data()
    {
        QTest::addColumn<int>("rythme");            // calls per minute the program allows itself
        QTest::addColumn<qint64>("fenetreService"); // the sandbox's window for its 10 calls
        QTest::addColumn<bool>("refusVus");         // the sandbox answered 429s on the way
        QTest::addColumn<QString>("erreur");        // what reaches the user, empty: nothing
        QTest::addColumn<bool>("annule");           // "Annuler" pressed during the first wait

        QTest::newRow("paced at the service's limit") << 10 << qint64(60000) << false << QString() << false;
        QTest::newRow("faster than the service: Retry-After waited out")
            << 150 << qint64(60000) << true << QString() << false;
        QTest::newRow("a wait past the bound reaches the user")
            << 150 << qint64(3600 * 1000) << true << kTropDeConnexions << false;
        QTest::newRow("the user stops the wait: what was sent stays")
            << 10 << qint64(60000) << false << debit::TexteAttenteInterrompue.toString() << true;
    }

    void envoiEnMasseSousLaLimite()
    {
        QFETCH(int, rythme);
        QFETCH(qint64, fenetreService);
        QFETCH(bool, refusVus);
        QFETCH(QString, erreur);
        QFETCH(bool, annule);

        const int nombre = 30;
        demandes(nombre);
        // The sandbox's clock stands still but for the program's waits.
        m_sandbox.setNow(QDateTime::currentDateTime());
        const QDateTime debut = m_sandbox.now();
        m_sandbox.setRateLimit(Endpoint::Submission, {10, fenetreService});
        m_ctx = std::make_unique<UrssafContext>(
            contexteUrssaf(*m_http, m_sandbox.baseUrl(), logFolder(), *m_ui, *m_md, m_horlogeDuBac));
        m_ctx->acces->rythme.definirLimite(urssafpath::DemandePaiement, {rythme, 60000});
        m_ui->annulerEchangeNumero = annule ? 1 : 0;

        QCOMPARE(transmettre(true), erreur.isEmpty());
        QCOMPARE(m_ui->errors(), erreur.isEmpty() ? QStringList{} : QStringList{erreur});
        QCOMPARE(m_sandbox.rateLimited() > 0, refusVus);
        if (!erreur.isEmpty()) {
            QCOMPARE(integrees(nombre), 10 - 3); // the demo's three requests come first
            return;
        }
        QCOMPARE(integrees(nombre), nombre);
        // 33 submissions at 10 a minute: three full minutes waited, and shown while waited.
        QVERIFY(debut.secsTo(m_sandbox.now()) >= 180);
        QVERIFY(m_sandbox.now() < debut.addSecs(10 * 60));
        QVERIFY(std::any_of(m_ui->progressTexts.begin(), m_ui->progressTexts.end(),
                            [](const QString &t) { return t.contains(u"reprise dans"_s); }));
        QCOMPARE(m_sandbox.tokenRequests(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEnvoiEnMasse)
#include "tst_EnvoiEnMasse.moc"
