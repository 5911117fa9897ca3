// Exchanges run by the desktop port against a slow local sandbox: the waiting window is painted
// with its text and busy bar while the transfer runs, "Annuler" stops it and the action ends with a
// French message, a payment request once sent cannot be stopped, and nothing may close the program
// or start another exchange meanwhile.
#include "app/HttpClientViaPort.h"
#include "app/ui/FPrincipale.h"
#include "app/ui/QtUserInterfacePort.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/ui/FAttenteChargement.h"
#include "data/MBaseFactDev.h"
#include "sandbox/Sandbox.h"
#include "support/DemoDatabase.h"
#include "urssaf/Echange.h"
#include "urssaf/Inscription.h"
#include "urssaf/UClasses.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velora;
using namespace velora::ui;
using namespace Qt::StringLiterals;

namespace {

// The real desktop port, with its messages recorded instead of shown.
class Port : public QtUserInterfacePort
{
public:
    QStringList erreurs;
    QStringList infos;
    bool messageInfo(const QString &m) override
    {
        infos << m;
        return true;
    }
    bool messageErreur(const QString &m) override
    {
        erreurs << m;
        return true;
    }
    bool messageInfoAsk(const QString &, const QString &, const QString &, const QString &) override
    {
        return false;
    }
};

// What the waiting window showed while the transfer ran; `annuler` presses its button once seen.
struct Observation
{
    bool vue = false;
    QString texte;
    bool barreOccupee = false;
    bool modale = false;
    bool boutonAnnuler = false;
    QString note;
    bool fermeturePrincipaleRefusee = false;
    QString secondEchange;
};

class Observateur
{
    static inline int s_photos = 0;

public:
    Observateur(Port &port, bool annuler, QWidget *principale = nullptr)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &port, annuler, principale] {
            TFrmAttenteChargement *w = port.fenetreAttente();
            // Seen once the transfer runs: the button or the note is up.
            if (!w || !w->isVisible() || m_obs.vue || !port.echangeEnCours() ||
                (w->BtnAnnuler()->isHidden() && w->LblNonAnnulable()->isHidden()))
                return;
            m_obs.vue = true;
            m_obs.texte = w->LblAttente()->text();
            m_obs.barreOccupee = w->barre()->isVisible() && w->barre()->maximum() == 0;
            m_obs.modale = QApplication::activeModalWidget() == w || w->isModal();
            m_obs.boutonAnnuler = w->BtnAnnuler()->isVisible() && w->BtnAnnuler()->isEnabled();
            m_obs.note = w->LblNonAnnulable()->isVisible() ? w->LblNonAnnulable()->text() : QString();
            // What the window system shows of it now, for a look under a real X server.
            if (const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
                QTest::qWait(400);
                if (QScreen *ecran = QGuiApplication::primaryScreen())
                    ecran->grabWindow(w->winId())
                        .save(dir + u"/attente-en-cours-"_s + QString::number(++s_photos) + u".png"_s);
            }
            if (principale)
                m_obs.fermeturePrincipaleRefusee = !principale->close();
            try {
                port.executerEchange(u"autre"_s, true, [](const std::atomic_bool &) {});
            } catch (const Error &e) {
                m_obs.secondEchange = QString::fromUtf8(e.what());
            }
            if (annuler)
                QTest::mouseClick(w->BtnAnnuler(), Qt::LeftButton);
        });
        m_timer.start(30);
    }
    const Observation &observation() const { return m_obs; }

private:
    QTimer m_timer;
    Observation m_obs;
};

constexpr int Latence = 4000;

} // namespace

class TestExchangeWait : public QObject
{
    Q_OBJECT

    sandbox::Sandbox m_sandbox{sandbox::SandboxOptions{{}, {}, Latence, 0}};
    std::unique_ptr<HttpClient> m_curl = makeCurlHttpClient();

    HttpRequest requete(const QString &chemin) const
    {
        HttpRequest r;
        r.method = "POST";
        r.url = m_sandbox.baseUrl() + chemin;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = "{}";
        return r;
    }

private slots:
    void initTestCase() { m_sandbox.start(); }

    void transfert_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<bool>("annulable");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("lanceeAvant"); // started, then waited for (HttpClient::start)
        QTest::newRow("jeton") << QString(urssafpath::Token) << true << "Connexion à l'Urssaf en cours..."
                               << false;
        QTest::newRow("inscription") << QString(urssafpath::Particulier) << true
                                     << "Inscription du client auprès de l'Urssaf en cours..." << false;
        QTest::newRow("recherche") << QString(urssafpath::Rechercher) << true
                                   << "Recherche des demandes de paiement auprès de l'Urssaf en cours..."
                                   << false;
        QTest::newRow("recherche lancée avant d'être attendue")
            << QString(urssafpath::Rechercher) << true
            << "Recherche des demandes de paiement auprès de l'Urssaf en cours..." << true;
        QTest::newRow("envoi des demandes")
            << QString(urssafpath::DemandePaiement) << false
            << "Transmission des demandes de paiement à l'Urssaf en cours..." << false;
    }

    // Cancellable exchanges stop at "Annuler"; the submission shows why it cannot and waits.
    void transfert()
    {
        QFETCH(QString, chemin);
        QFETCH(bool, annulable);
        QFETCH(QString, texte);
        QFETCH(bool, lanceeAvant);
        Port port;
        HttpClientViaPort http(*m_curl, port);
        const HttpRequest r = requete(chemin);
        Observateur obs(port, true);

        QString erreur;
        int statut = 0;
        try {
            statut = lanceeAvant ? http.start(r)->wait().status : http.send(r).status;
        } catch (const HttpTransferCancelled &e) {
            erreur = QString::fromUtf8(e.what());
        }

        const Observation &o = obs.observation();
        QVERIFY(o.vue);
        QCOMPARE(o.texte, texte);
        QVERIFY(o.barreOccupee);
        QVERIFY(o.modale);
        QCOMPARE(o.boutonAnnuler, annulable);
        QCOMPARE(o.note.isEmpty(), annulable);
        QVERIFY(o.secondEchange.contains(u"déjà en cours"_s));
        if (annulable) {
            QVERIFY2(erreur.startsWith(u"Échange avec le serveur 127.0.0.1 annulé à votre demande"_s),
                     qPrintable(erreur));
            QCOMPARE(statut, 0);
        } else {
            QVERIFY(erreur.isEmpty());
            QVERIFY(statut != 0); // the answer came, whatever it says
        }
        // The window the exchange opened for itself is gone, and the port is free again.
        QVERIFY(!port.fenetreAttente());
        QVERIFY(!port.echangeEnCours());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // A registration cancelled on its way: the message says so in French, the client is not marked
    // as registered and no return row is written; the main window could not close meanwhile.
    void inscriptionAnnulee()
    {
        QTemporaryDir dir;
        Port port;
        const FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        TMdBaseFactDev md(test::demoDatabase(dir), port, clock);
        HttpClientViaPort http(*m_curl, port);
        UrssafContext ctx =
            contexteUrssaf(http, m_sandbox.baseUrl(), dir.filePath(u"logs"_s), port, md, clock);
        const QString cliCode = md.db()
                                    .selectOne(u"SELECT FIRST 1 CLI_CODE FROM CLI_SAP WHERE "
                                               "COALESCE(ID_CLIENT_URSSAF, '') = '' ORDER BY CLI_CODE"_s)
                                    ->text(u"CLI_CODE"_s);
        const auto retours = [&] {
            return md.db().selectOne(u"SELECT COUNT(*) AS N FROM SAP_INSCLI_RETOUR"_s)->value(u"N"_s).toInt();
        };
        const int avant = retours();
        TFrmPrincipale principale(md, port, {});
        principale.show();
        Observateur obs(port, true, &principale);

        ArgumentsInscription a;
        a.CliCode = cliCode;
        a.ApiKey = u"jeton"_s;
        a.Mail = u"jeanne.durand@example.fr"_s;
        a.Prenoms = u"Jeanne"_s;
        a.NumeroTelephonePortable = u"0611223344"_s;
        a.NomNaissance = u"DURAND"_s;
        a.DepartementNaissance = u"75"_s;
        a.DateNaissance = u"11/07/1979"_s;
        a.LibelleCommuneNaissance = u"PARIS"_s;
        a.CodeCommuneNaissance = u"056"_s;
        a.CodePaysNaissance = u"99100"_s;
        a.Titulaire = u"Jeanne Durand"_s;
        a.iban = u"FR7630006000011234567890189"_s;
        a.bic = u"AGRIFRPP"_s;
        a.Civilite = u"2"_s;
        a.CodePostal = u"75011"_s;
        a.LibelleCommune = u"PARIS"_s;
        a.NumeroVoie = u"12"_s;
        a.LibelleVoie = u"de la Gare"_s;
        a.CodeTypeVoie = u"R"_s;
        a.CodeCommune = u"111"_s;
        const bool fini = runAction(port, [&] {
            WaitScope attente(port, u"Inscription de votre client en cours..."_s);
            incrireclient(ctx, a);
        });

        QVERIFY(!fini);
        QCOMPARE(port.erreurs.size(), 1);
        QVERIFY2(port.erreurs.first().contains(u"annulé à votre demande"_s),
                 qPrintable(port.erreurs.first()));
        QCOMPARE(obs.observation().texte, u"Inscription de votre client en cours..."_s);
        QVERIFY(obs.observation().fermeturePrincipaleRefusee);
        QVERIFY(principale.isVisible());
        QCOMPARE(port.erreurs.size(), 1);
        QVERIFY2(port.erreurs.first().contains(u"annulé à votre demande"_s),
                 qPrintable(port.erreurs.first()));
        QVERIFY(port.infos.isEmpty());
        QCOMPARE(retours(), avant);
        QVERIFY(md.QrCliSAP(cliCode)->text(u"ID_CLIENT_URSSAF"_s).isEmpty());
        // Once the exchange is over the program may close again.
        QVERIFY(principale.close());
    }
};

QTEST_MAIN(TestExchangeWait)
#include "tst_ExchangeWait.moc"
