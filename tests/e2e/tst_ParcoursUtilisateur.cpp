// The jobs a user does, each from the main window's tile or menu entry through the real windows:
// the pickers, questions and messages are found on screen and answered by clicking them, on a copy
// of the demo database and the local sandbox, the program's own task list and Qt port plugged in as
// the program plugs them. Nothing stands in for a window here.
#include "app/HttpClientViaPort.h"
#include "app/ui/FPrincipale.h"
#include "app/ui/QtUserInterfacePort.h"
#include "app/ui/TachesPrincipale.h"
#include "base/Clock.h"
#include "base/UStdDate.h"
#include "base/ui/UComponents.h"
#include "data/AppSettings.h"
#include "data/MBaseFactDev.h"
#include "planning/ui/FPlanning.h"
#include "planning/ui/FRendezVousSimple.h"
#include "sandbox/Sandbox.h"
#include "support/DemoDatabase.h"
#include "support/UrssafFixture.h"
#include "support/ui/Parcours.h"
#include "urssaf/HttpClient.h"
#include "urssaf/JsonText.h"
#include "urssaf/UClasses.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace velora;
using namespace Qt::StringLiterals;
using test::cliquer;
using test::Parcours;

namespace {

const QString kClientId = u"3f2c8a41-5b7e-4d09-9c1a-0e6b2d4f8a17"_s;
const QString kClientSecret = u"s3cr3t-9d4e-41aa-8b2c-7f0e5a6c3b21xx"_s;

// Types into a field as a user does: the field takes the focus first, so leaving it checks it.
void taper(QWidget *fenetre, const QString &champ, const QString &texte)
{
    auto *edit = fenetre->findChild<QLineEdit *>(champ);
    if (!edit) {
        QTest::qFail(qPrintable(u"champ absent : "_s + champ), __FILE__, __LINE__);
        return;
    }
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, texte);
}

// The row of the grid whose cells hold `texte` in column `colonne`, made current by a click.
bool choisirLigne(QWidget *fenetre, const QString &grille, int colonne, const QString &texte)
{
    auto *vue = fenetre->findChild<QTableView *>(grille);
    if (!vue)
        return false;
    QAbstractItemModel *m = vue->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, colonne).data().toString().trimmed() != texte)
            continue;
        const QModelIndex i = m->index(r, colonne);
        vue->scrollTo(i);
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, vue->visualRect(i).center());
        return vue->currentIndex().row() == r;
    }
    return false;
}

// The client picker: the code typed in its search field, the client's row clicked, then VALIDER.
Parcours::Geste choisirClient(Parcours &p, const QString &code)
{
    return [&p, code](QWidget *w) {
        taper(w, u"EdRechClient"_s, code);
        auto *vue = w->findChild<QTableView *>(u"DbgListe"_s);
        if (!QTest::qWaitFor([&] { return vue->model()->index(0, 0).data().toString() == code; }))
            return p.echec(u"le client "_s + code + u" n'est pas dans la liste"_s);
        if (!choisirLigne(w, u"DbgListe"_s, 0, code) || !cliquer(w, u"VALIDER"_s))
            p.echec(u"choix du client "_s + code);
    };
}

} // namespace

class TestParcoursUtilisateur : public QObject
{
    Q_OBJECT

    sandbox::Sandbox m_sandbox;
    const Clock m_horloge; // the demo's rows are dated from the day the template was made: today
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_qsettings;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ui::QtUserInterfacePort> m_port;
    std::unique_ptr<TMdBaseFactDev> m_md;
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
    std::unique_ptr<HttpClientViaPort> m_httpFenetres;
    QPointer<QWidget> m_parent;
    std::unique_ptr<ui::TFrmPrincipale> m_principale;

    db::Database &db() { return m_md->db(); }

    // Sends the payment requests of these rows to the sandbox as the program once did, and gives
    // their identifiers to the rows: both sides then know the same requests.
    QStringList demandesConnues(const std::vector<db::Row> &rows)
    {
        const QDate jour = QDate::currentDate().addDays(-1);
        std::vector<test::DemandeAcceptee> demandes;
        // URSSAF holds the amounts asked: the transfer it pays is then the one expected.
        for (const db::Row &r : rows)
            demandes.push_back({r.text(u"IDCLIENT"_s), r.text(u"NUMFACTURECLIENT"_s), jour, jour, jour,
                                r.number(u"MNTFACTURETTC"_s), r.number(u"MNTACOMPTE"_s)});
        const QString jeton = accestoken(*m_http, m_sandbox.baseUrl(), kClientId, kClientSecret);
        const QStringList ids = test::accepterDansLeBac(m_sandbox, *m_http, jeton, demandes);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            db().execute(
                u"UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = :IDD WHERE ID = :ID AND ORDER_ID = :O"_s,
                {{u"IDD"_s, ids.value(qsizetype(i))},
                 {u"ID"_s, rows[i].integer(u"ID"_s)},
                 {u"O"_s, rows[i].integer(u"ORDER_ID"_s)}});
        }
        return ids;
    }

    // An invoice of two hours of housework for `client` done on `jour`, open to a request.
    void facture(const QString &client, const QString &num, const QDate &jour)
    {
        db().execute(u"INSERT INTO FACTDEV (DF_NUM, DF_TYPE, DF_DATE, CLI_CODE, DF_TYPE_REMISE, DF_REMISE, "
                     u"DF_REGLEE, DF_ANNULEE) VALUES (:N, 'FA', :D, :C, 'A', 0, 'F', 'F')"_s,
                     {{u"N"_s, num}, {u"D"_s, jour.addDays(1)}, {u"C"_s, client}});
        db().execute(
            u"INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_CODE, ART_QTE, ART_PU, DF_MNT_LIG, "
            u"DF_TYPE_REMISE, DF_REMISE, UNITE, ART_LIBCOURT, CODE_NATURE, CODE_ACTIVITE, SERV_PERS) VALUES "
            u"(:N, 'FA', 1, 'MENAGE', 2, 25, 50, 'A', 0, 'HEURE', 'Ménage', '60', '60A001', 'T')"_s,
            {{u"N"_s, num}});
        db().execute(
            u"INSERT INTO INTERVENTIONS (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, CLI_CODE, "
            u"DATE_PRESTA, DATE_PRESTA_DEBUT) VALUES (:N, 'FA', 'MENAGE', 1, 'IN00001', :C, :F, :D)"_s,
            {{u"N"_s, num},
             {u"C"_s, client},
             {u"D"_s, QDateTime(jour, QTime(9, 0))},
             {u"F"_s, QDateTime(jour, QTime(11, 0))}});
    }

    // Runs the path while the user's click on `cible` is served, then says whether it went through.
    void parcourir(Parcours &parcours, QWidget *cible)
    {
        parcours.demarrer();
        QTest::mouseClick(cible, Qt::LeftButton, {}, cible->rect().center());
        QVERIFY2(parcours.termine(), qPrintable(parcours.erreur()));
        QVERIFY(!QApplication::activeModalWidget());
    }

private slots:
    void initTestCase()
    {
        ui::applyFrenchLocale(*qApp);
        m_sandbox.start();
    }

    void init()
    {
        m_sandbox.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_qsettings = std::make_unique<QSettings>(m_dir->filePath(u"velora.ini"_s), QSettings::IniFormat);
        m_settings = std::make_unique<AppSettings>(*m_qsettings);
        m_settings->setUrssafBaseUrl(m_sandbox.baseUrl());
        m_settings->setSharedFolder(m_dir->filePath(u"partage"_s));
        m_port = std::make_unique<ui::QtUserInterfacePort>();
        m_port->setClock(&m_horloge);
        m_port->setSettings(m_settings.get());
        m_md = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), *m_port, m_horloge);
        m_port->setDataModule(m_md.get());
        db().execute(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = :I, CLIENT_SECRET = :S"_s,
                     {{u"I"_s, kClientId}, {u"S"_s, kClientSecret}});
        m_httpFenetres = std::make_unique<HttpClientViaPort>(*m_http, *m_port);
        m_principale = std::make_unique<ui::TFrmPrincipale>(
            *m_md, *m_port, u"https://editeur.invalid"_s,
            ui::tachesDisponibles(*m_md, *m_port, *m_httpFenetres, *m_settings, m_parent));
        m_parent = m_principale.get();
        m_principale->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_principale.get()));
    }

    void cleanup()
    {
        m_principale.reset();
        m_port->setDataModule(nullptr);
        m_md.reset();
        m_httpFenetres.reset();
        m_port.reset();
        m_settings.reset();
        m_qsettings.reset();
    }

    // Tile 1: a client without registration picked in the list, the question answered, the form
    // typed and saved; the client is registered and the list comes back for the next one.
    void inscrireUnClient()
    {
        Parcours p;
        p.fenetre(u"Sélection client"_s, choisirClient(p, u"CL00010"_s))
            .message(u"Confirmez-vous que vous souhaitez inscrire le client"_s, u"Oui"_s)
            .fenetre(u"Inscrire client"_s,
                     [&p](QWidget *w) {
                         w->findChild<QRadioButton *>(u"RbCliCiv1"_s)->click();
                         taper(w, u"EdSAPNomNaiss"_s, u"SANTONI"_s);
                         taper(w, u"EdSAPNomUsage"_s, u"SANTONI"_s);
                         taper(w, u"EdSAPPrenoms"_s, u"Loic"_s);
                         taper(w, u"EdSAPDateNaiss"_s, u"03091968"_s);
                         taper(w, u"EdSAPCommuneNaiss"_s, u"paris"_s);
                         taper(w, u"EdSAPTelPort"_s, u"0611223344"_s);
                         taper(w, u"EdSAPMail"_s, u"loic.santoni@orange.fr"_s);
                         taper(w, u"EdConfirmerMail"_s, u"loic.santoni@orange.fr"_s);
                         taper(w, u"EdSAPNumVoie"_s, u"12"_s);
                         auto *type = w->findChild<QComboBox *>(u"EdSAPTypeVoie"_s);
                         type->lineEdit()->setFocus(Qt::TabFocusReason);
                         QTest::keyClicks(type->lineEdit(), u"AV"_s);
                         taper(w, u"EdSAPLibelleVoie"_s, u"de Paris"_s);
                         taper(w, u"EdCodePostal"_s, u"94300"_s);
                         taper(w, u"EdSAPIBAN"_s, u"FR76 3000 6000 0112 3456 7890 189"_s);
                         taper(w, u"EdSAPBIC"_s, u"BNPAFRPP"_s);
                         taper(w, u"EdSAPTitulaire"_s, u"Loic Santoni"_s);
                         if (!cliquer(w, u"INSCRIRE CLIENT"_s))
                             p.echec(u"INSCRIRE CLIENT"_s);
                     })
            .message(u"L'inscription de votre client a été réalisée avec succès"_s, u"OK"_s)
            .fenetre(u"Sélection client"_s, [](QWidget *w) { cliquer(w, u"ANNULER"_s); });
        parcourir(p, m_principale->BtnInscrireClient());

        const auto sap = m_md->QrCliSAP(u"CL00010"_s);
        QVERIFY(sap);
        QVERIFY(!sap->text(u"ID_CLIENT_URSSAF"_s).trimmed().isEmpty());
        QCOMPARE(sap->text(u"NOMNAISSANCE"_s), u"SANTONI"_s);
    }

    // Tile 2: CREER for a registered client, two of its invoices picked with the magnifiers,
    // saved, then sent; the list shows URSSAF's numbers and the rows are with URSSAF.
    void creerEtTransmettreUneDemande()
    {
        const QString client = u"CL00003"_s;
        // Two invoices of last month: the sandbox refuses a period over two months or to come.
        const QDate debutMois = QDate::currentDate().addMonths(-1).addDays(1 - QDate::currentDate().day());
        facture(client, u"FT-E1"_s, debutMois.addDays(2));
        facture(client, u"FT-E2"_s, debutMois.addDays(4));
        m_sandbox.addClient(m_md->QrCliSAP(client)->text(u"ID_CLIENT_URSSAF"_s));
        const QString titre = u"Transmettre vos demandes de paiement"_s;
        Parcours p;
        const auto loupe = [&](int n) {
            return [&, n](QWidget *w) {
                if (n > 1 && !cliquer(w, u"Ajouter une ligne"_s))
                    return p.echec(u"Ajouter une ligne"_s);
                auto *b = w->findChild<QToolButton *>(u"BtnLoupe"_s + QString::number(n));
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            };
        };
        const auto choisirFacture = [&](const QString &numero) {
            return [&, numero](QWidget *w) {
                // The list opens on the current year: the period is typed from the invoices' month.
                taper(w, u"EdDateDebut"_s, debutMois.toString(u"dd/MM/yyyy"_s));
                if (!cliquer(w, u"Rechercher"_s))
                    return p.echec(u"Rechercher"_s);
                if (!choisirLigne(w, u"DbgListe"_s, 0, numero) || !cliquer(w, u"VALIDER"_s)) {
                    QStringList lignes;
                    const QAbstractItemModel *m = w->findChild<QTableView *>(u"DbgListe"_s)->model();
                    for (int r = 0; r < m->rowCount(); ++r)
                        lignes << m->index(r, 0).data().toString();
                    p.echec(u"choix de la facture "_s + numero + u" parmi "_s + lignes.join(u", "_s));
                }
            };
        };
        QStringList numerosUrssaf;
        p.fenetre(titre, [](QWidget *w) { cliquer(w, u"CREER"_s); })
            .fenetre(u"Sélection client"_s, choisirClient(p, client))
            .fenetre(titre, loupe(1))
            .fenetre(u"Sélection d'une facture"_s, choisirFacture(u"FT-E1"_s))
            .fenetre(titre, loupe(2))
            .fenetre(u"Sélection d'une facture"_s, choisirFacture(u"FT-E2"_s))
            .fenetre(titre,
                     [&](QWidget *w) {
                         if (!cliquer(w, u"Enregistrer"_s))
                             p.echec(u"Enregistrer"_s);
                     })
            .fenetre(titre,
                     [&](QWidget *w) {
                         if (!cliquer(w, u"TRANSMETTRE DEMANDE"_s))
                             p.echec(u"TRANSMETTRE DEMANDE"_s);
                     })
            .message(u"Voulez-vous transmettre toutes les demandes non envoyées ou uniquement celle"_s,
                     u"Sélection"_s)
            .message(u"Votre demande de paiement a été envoyée avec succès"_s, u"OK"_s)
            .fenetre(titre, [&](QWidget *w) {
                // What the user sees once the request is sent: URSSAF's number on both rows.
                auto *grille = w->findChild<QTableView *>(u"DbgListe"_s);
                for (int r = 0; r < grille->model()->rowCount(); ++r)
                    if (grille->model()->index(r, 4).data().toString().startsWith(u"FT-E"_s))
                        numerosUrssaf << grille->model()->index(r, 6).data().toString();
                cliquer(w, u"FERMER"_s);
            });
        parcourir(p, m_principale->AdvGlowButton2());

        const auto rows = db().select(
            u"SELECT NUMFACTURECLIENT, STATUTDEMANDE, IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE "
            u"NUMFACTURECLIENT IN ('FT-E1', 'FT-E2') ORDER BY ORDER_ID"_s);
        QCOMPARE(rows.size(), std::size_t(2));
        QStringList ids;
        for (const db::Row &r : rows) {
            QCOMPARE(r.integer(u"STATUTDEMANDE"_s), 10);
            QVERIFY(!r.text(u"IDDEMANDEPAIEMENT"_s).isEmpty());
            QCOMPARE(m_sandbox.statusOf(r.text(u"IDDEMANDEPAIEMENT"_s)), u"10"_s);
            ids << r.text(u"IDDEMANDEPAIEMENT"_s);
        }
        numerosUrssaf.sort();
        ids.sort();
        QCOMPARE(numerosUrssaf, ids);
    }

    // Tile 3: URSSAF paid one request and the client refused another; LANCER TRAITEMENT brings both
    // back, the credit note of the refused invoice is confirmed and dated by clicking.
    void suivreLesDemandes()
    {
        // Every request the window lists (those of the last month) is known to URSSAF.
        const auto rows = db().select(
            u"SELECT D.ID, D.ORDER_ID, D.NUMFACTURECLIENT, D.STATUTDEMANDE, D.MNTFACTURETTC, D.MNTACOMPTE, "
            u"S.ID_CLIENT_URSSAF AS IDCLIENT "
            u"FROM "
            u"SAP_DDE_PAIEMENT D JOIN CLI_SAP S ON S.CLI_CODE = D.CLI_CODE WHERE D.STATUTDEMANDE >= 10 AND "
            u"D.DATEFACTURE >= :D ORDER BY D.STATUTDEMANDE, D.ID, D.ORDER_ID"_s,
            {{u"D"_s, QDateTime(QDate::currentDate().addMonths(-1), QTime(0, 0))}});
        QVERIFY(rows.size() >= 2 && rows[1].integer(u"STATUTDEMANDE"_s) < 40);
        const QStringList ids = demandesConnues(rows);
        const QString payee = rows[0].text(u"NUMFACTURECLIENT"_s);
        const QString refusee = rows[1].text(u"NUMFACTURECLIENT"_s);
        QCOMPARE(m_sandbox.advance(ids[0], u"70"_s), 1);
        QCOMPARE(m_sandbox.advance(ids[1], u"40"_s), 1);

        Parcours p;
        const QString titre = u"Obtenir les informations des demandes de paiement"_s;
        p.fenetre(titre,
                  [&](QWidget *w) {
                      if (!cliquer(w, u"LANCER TRAITEMENT"_s))
                          p.echec(u"LANCER TRAITEMENT"_s);
                  })
            .message(u"La Facture N°"_s + refusee, u"Oui"_s)
            .puis(
                u"la date de l'avoir"_s,
                [](QWidget *w) { return w->windowTitle() == u"Sélection de la date de l'avoir"_s; },
                [&](QWidget *w) {
                    if (!cliquer(w, u"VALIDER"_s))
                        p.echec(u"VALIDER"_s);
                })
            .message(u"suivie"_s, u"OK"_s) // what the run changed
            .fenetre(titre, [](QWidget *w) { cliquer(w, u"FERMER"_s); });
        parcourir(p, m_principale->BtnGestionClients());
        QVERIFY2(p.messages().last().contains(u"1 payée"_s) && p.messages().last().contains(u"1 refusée"_s),
                 qPrintable(p.messages().join(u'\n')));

        const auto facture = [this](const QString &numero) {
            return *db().selectOne(
                u"SELECT DF_REGLEE, DF_ANNULEE FROM FACTDEV WHERE DF_NUM = :N AND DF_TYPE = 'FA'"_s,
                {{u"N"_s, numero}});
        };
        QCOMPARE(facture(payee).text(u"DF_REGLEE"_s), u"T"_s);
        QCOMPARE(facture(refusee).text(u"DF_ANNULEE"_s), u"T"_s);
        QVERIFY(db().selectOne(u"SELECT 1 FROM FACTDEV WHERE DF_TYPE = 'AV' AND DF_DATE = :D"_s,
                               {{u"D"_s, QDateTime(QDate::currentDate(), QTime(0, 0))}}));
    }

    // PLANNING: a weekly appointment on Monday and Thursday for a registered client, saved; the week
    // view shows it on both days.
    void rendezVousHebdomadaire()
    {
        QPointer<TFrmPlanning> planning;
        QString phrase;
        QList<QDate> jours;
        Parcours p;
        p.fenetre(u"Planning"_s,
                  [&](QWidget *w) {
                      planning = qobject_cast<TFrmPlanning *>(w);
                      // Monday 14:00 to 15:00, dragged in the week's first column.
                      PlannerJours *planner = planning->Planner();
                      const GeometriePlanning g(QRectF(planner->rect()), planner->vue(),
                                                PlannerJours::HauteurEntete);
                      const int x = int(g.xJour(0) + g.largeurJour() / 2);
                      const QPoint debut(x, int(g.yMinute(14 * 60) + 2));
                      const QPoint fin(x, int(g.yMinute(15 * 60) - 2));
                      QTest::mousePress(planner, Qt::LeftButton, {}, debut);
                      QTest::mouseMove(planner, fin);
                      QTest::mouseRelease(planner, Qt::LeftButton, {}, fin);
                      if (!cliquer(w, u"AJOUTER RENDEZ-VOUS"_s))
                          p.echec(u"AJOUTER RENDEZ-VOUS"_s);
                  })
            .fenetre(u"Création / Modification d'un rendez-vous"_s,
                     [&](QWidget *w) {
                         taper(w, u"EdSujet"_s, u"MENAGE"_s);
                         auto *freq = w->findChild<QComboBox *>(u"Freq"_s);
                         freq->setFocus(Qt::TabFocusReason);
                         while (freq->currentText() != u"Toutes les semaines"_s &&
                                freq->currentIndex() < freq->count() - 1)
                             QTest::keyClick(freq, Qt::Key_Down);
                         auto *jeudi = w->findChild<QToolButton *>(u"BtnJour4"_s);
                         QTest::mouseClick(jeudi, Qt::LeftButton, {}, jeudi->rect().center());
                         auto *client = w->findChild<QWidget *>(u"BtnClient"_s);
                         QTest::mouseClick(client, Qt::LeftButton, {}, client->rect().center());
                     })
            .fenetre(u"Sélection client"_s, choisirClient(p, u"CL00007"_s))
            .fenetre(u"Création / Modification d'un rendez-vous"_s,
                     [&](QWidget *w) {
                         auto *b = w->findChild<QWidget *>(u"BtnPrestation"_s);
                         QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                     })
            .fenetre(u"Sélection prestation"_s,
                     [&](QWidget *w) {
                         if (!cliquer(w, u"VALIDER"_s))
                             p.echec(u"VALIDER"_s);
                     })
            .fenetre(u"Création / Modification d'un rendez-vous"_s,
                     [&](QWidget *w) {
                         phrase = w->findChild<QLabel *>(u"LblPhraseJS"_s)->text();
                         if (!cliquer(w, u"SAUVEGARDER"_s))
                             p.echec(u"SAUVEGARDER"_s);
                     })
            .fenetre(u"Planning"_s, [&](QWidget *w) {
                const VuePlanning &vue = planning->Planner()->vue();
                for (std::size_t i = 0; i < vue.items.size(); ++i)
                    if (vue.sujets[i].contains(u"MENAGE"_s))
                        jours << vue.items[i].debut.date();
                cliquer(w, u"FERMER"_s);
            });
        parcourir(p, m_principale->boutonMenu(u"PLANNING"_s));

        QCOMPARE(phrase, u"A lieu chaque lundi et jeudi"_s);
        const QDate lundi = DatePremierJourSemaine(QDate::currentDate());
        QCOMPARE(jours, (QList<QDate>{lundi, lundi.addDays(3)}));
    }

    // TABLEAU DE BORD opens on the month's figures and closes.
    void tableauDeBord()
    {
        QString texte;
        Parcours p;
        p.fenetre(u"Tableau de bord de mon activité"_s, [&](QWidget *w) {
            texte = test::texteFenetre(w);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        parcourir(p, m_principale->boutonMenu(u"TABLEAU DE BORD"_s));
        QVERIFY2(texte.contains(u"€"_s), qPrintable(texte));
    }
};

QTEST_MAIN(TestParcoursUtilisateur)
#include "tst_ParcoursUtilisateur.moc"
