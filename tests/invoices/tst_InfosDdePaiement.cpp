// Following sent payment requests on a copy of the demo database with the local sandbox: which rows
// the period lists, the calls of ten identifiers with their progress, the period's checks, the
// credentials and token, and a search stopped half-way that still shows what it stored.
#include "invoices/MInfosDdePaiement.h"
#include "support/UrssafFixture.h"
#include "urssaf/Echange.h"
#include "urssaf/JsonText.h"

#include <QTest>

using namespace velora;
using namespace velora::sandbox;
using namespace Qt::StringLiterals;

namespace {

// Client identifier used in the seeded rows and in the requests the sandbox accepts.
const QString kIdClient = u"68404f5d-59c5-51f4-b792-b74e31bda765"_s;
// The followed period is March 2024, with both days included.
const QDate kDebut(2024, 3, 1);
const QDate kFin(2024, 3, 31);

// Records the progress of the waiting window.
class PortProgression : public test::LogViewerPort
{
public:
    // Texts of the waiting window's progress, in order. The two counts are ignored.
    QStringList progression;
    void progress(int, int, const QString &text) override { progression << text; }
};

// Arms a fault on the search endpoint just before the search call of rank `rang` (1 for the first).
class HttpPanneAuRang : public HttpClient
{
public:
    // Wraps the real client and counts search calls only. When the count reaches rang, the fault
    // is armed before that call is forwarded, so that very call receives it.
    HttpPanneAuRang(HttpClient &inner, Sandbox &sandbox, int rang)
        : m_inner(inner), m_sandbox(sandbox), m_rang(rang)
    {
    }
    HttpResponse send(const HttpRequest &request) override
    {
        // Because of the short-circuit, the counter moves only on search URLs. Token calls, for
        // instance, do not count toward rang.
        if (request.url.endsWith(urssafpath::Rechercher) && ++m_appels == m_rang)
            // A Retry-After past the longest wait allowed: the follow-up stops there.
            m_sandbox.armFault(Endpoint::Search, Fault{FaultKind::TooManyRequests, 1, 0, 0, 3600});
        // Every request is forwarded, including the one that meets the fault.
        return m_inner.send(request);
    }

private:
    HttpClient &m_inner;
    Sandbox &m_sandbox;
    int m_rang;
    int m_appels = 0;
};

} // namespace

// Each test runs against the fixture's sandbox, with a database and clock reset by init.
class TestInfosDdePaiement : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    PortProgression *port() { return static_cast<PortProgression *>(m_ui.get()); }

    // Inserts one payment request row. dateFacture is also used as both employment dates. statut
    // may be a null QVariant to store no status. idDemande is the identifier the search sends.
    void ajouterDemande(int id, const QDateTime &dateFacture, const QVariant &statut, const QString &num,
                        const QString &idDemande)
    {
        exec(u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
             u"DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
             u"MNTFACTURETTC, "
             u"MNTFACTUREHT, IDDEMANDEPAIEMENT, STATUTDEMANDE, LIBSTATUTDEMANDE, PRENOMS) VALUES (:ID, 1, "
             u"'Velora', :IDC, 'CL00003', '1980-01-01', :NUM, :DF, :DF, :DF, 100, 100, :IDD, :S, 'Intégrée', "
             u"'Anaïs')"_s,
             {{u"ID"_s, id},
              {u"IDC"_s, kIdClient},
              {u"NUM"_s, num},
              {u"DF"_s, dateFacture},
              {u"IDD"_s, idDemande},
              {u"S"_s, statut}});
    }

    // `count` requests of March 2024 that the sandbox knows, accepted; their identifiers in list order.
    QStringList demandesConnues(int count)
    {
        // With no request wanted, the sandbox is not called at all.
        if (count == 0)
            return {};
        std::vector<test::DemandeAcceptee> demandes;
        for (int i = 0; i < count; ++i)
            demandes.push_back({kIdClient, u"S-"_s + QString::number(i), QDate(2024, 3, 5), QDate(2024, 3, 4),
                                QDate(2024, 3, 5), 100});
        // The identifiers the sandbox gave to the accepted requests. value(i) gives an empty
        // string if fewer came back.
        const QStringList acceptees = test::accepterDansLeBac(m_sandbox, *m_http, token(), demandes);
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = acceptees.value(i);
            // Invoice dates one day apart keep the list in this order.
            ajouterDemande(1000 + i, QDateTime(kDebut.addDays(i), QTime(0, 0)), 10,
                           u"T-"_s + QString::number(i).rightJustified(3, u'0'), id);
            ids << id;
        }
        return ids;
    }

    // The identifier lists of the search calls the sandbox received, in the order they were sent,
    // one list per call.
    std::vector<QList<QString>> recherches() const
    {
        std::vector<QList<QString>> out;
        for (const ReceivedRequest &r : m_sandbox.received())
            if (r.path == "/atp/v1/tiersPrestations/demandePaiement/rechercher") {
                QList<QString> ids;
                const auto body = parseJson(r.body);
                for (const JsonValue &id : body->at("idDemandePaiements"))
                    ids << QString::fromStdString(id.get<std::string>());
                out.push_back(ids);
            }
        return out;
    }

    // Sets URSSAF connection and credentials on every SERV_PERS row, since there is no WHERE.
    // Without this, a run stops before any search.
    void identifiants()
    {
        exec(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = 'client-id', "
             u"CLIENT_SECRET = 'secret-de-test-sans-client-id'"_s);
    }

    // One "number:status" entry per listed row, so a filter such as ":30" counts the rows holding
    // a status.
    QStringList statutsListes(const TMdInfosDdePaiement &md)
    {
        QStringList out;
        for (const db::Row &r : md.TblDdePaiement())
            out << r.text(u"NUMFACTURECLIENT"_s) + u':' + QString::number(r.integer(u"STATUTDEMANDE"_s));
        return out;
    }

private slots:
    void initTestCase() { startFixture(); }

    // The fixture is opened at 02/04/2024 09:15. The module is then rebuilt on a PortProgression
    // with the same connection. The context is reset before the module, and the module before the
    // port is replaced, so nothing that holds a reference outlives what it refers to.
    void init()
    {
        openFixture(QDateTime(QDate(2024, 4, 2), QTime(9, 15)));
        const db::ConnectionParams params = m_md->connectionParams();
        m_ctx.reset();
        m_md.reset();
        m_ui = std::make_unique<PortProgression>();
        m_md = std::make_unique<TMdBaseFactDev>(params, *m_ui, m_clock);
        m_ctx = std::make_unique<UrssafContext>(
            contexteUrssaf(*m_http, m_sandbox.baseUrl(), logFolder(), *m_ui, *m_md, m_clock));
    }

    void cleanup() { closeFixture(); }

    // The start is one month before today, kept at the end of a shorter month: 31 March 2024 gives
    // 29 February, and 31 March 2023 gives 28 February.
    void periodeParDefaut_data()
    {
        QTest::addColumn<QDate>("aujourdhui");
        QTest::addColumn<QDate>("debut");
        QTest::newRow("31 March, leap year") << QDate(2024, 3, 31) << QDate(2024, 2, 29);
        QTest::newRow("31 March") << QDate(2023, 3, 31) << QDate(2023, 2, 28);
        QTest::newRow("mid-month") << QDate(2024, 6, 15) << QDate(2024, 5, 15);
        QTest::newRow("January") << QDate(2024, 1, 31) << QDate(2023, 12, 31);
    }

    void periodeParDefaut()
    {
        QFETCH(QDate, aujourdhui);
        QFETCH(QDate, debut);
        QCOMPARE(debutPeriodeSuivi(aujourdhui), debut);
    }

    // Sent (status 10 or more, or URSSAF's identifier) and invoiced within the period, both days included.
    void lignesListees_data()
    {
        QTest::addColumn<QDateTime>("dateFacture");
        QTest::addColumn<QVariant>("statut");
        QTest::addColumn<bool>("listee");
        const QTime minuit(0, 0);
        QTest::newRow("status 10 on the first day") << QDateTime(kDebut, minuit) << QVariant(10) << true;
        QTest::newRow("status 10 on the last day") << QDateTime(kFin, minuit) << QVariant(10) << true;
        // A time late on the last day is still included, so the end covers the whole day.
        QTest::newRow("last day, late in the day") << QDateTime(kFin, QTime(18, 30)) << QVariant(70) << true;
        // Holding URSSAF's identifier, a row is with URSSAF whatever its status column says.
        QTest::newRow("status 9") << QDateTime(kDebut.addDays(3), minuit) << QVariant(9) << true;
        QTest::newRow("refused at submission (2)")
            << QDateTime(kDebut.addDays(3), minuit) << QVariant(2) << true;
        QTest::newRow("no status") << QDateTime(kDebut.addDays(3), minuit) << QVariant() << true;
        // One minute before the first day is left out.
        QTest::newRow("the day before")
            << QDateTime(kDebut.addDays(-1), QTime(23, 59)) << QVariant(10) << false;
        QTest::newRow("the day after") << QDateTime(kFin.addDays(1), minuit) << QVariant(10) << false;
    }

    // T-A and T-B share the date kDebut + 10, so they are listed T-B then T-A. Rows are ordered by
    // invoice date, so T-X comes first when its date is earlier, otherwise last.
    void lignesListees()
    {
        QFETCH(QDateTime, dateFacture);
        QFETCH(QVariant, statut);
        QFETCH(bool, listee);
        // Invoiced the same day: listed by number, descending.
        ajouterDemande(900, QDateTime(kDebut.addDays(10), QTime(0, 0)), 30, u"T-A"_s, u"id-a"_s);
        ajouterDemande(901, QDateTime(kDebut.addDays(10), QTime(0, 0)), 20, u"T-B"_s, u"id-b"_s);
        ajouterDemande(902, dateFacture, statut, u"T-X"_s, u"id-x"_s);

        TMdInfosDdePaiement md(*m_ctx);
        md.recharger(kDebut, kFin);
        QStringList attendus = {u"T-B"_s, u"T-A"_s};
        if (listee)
            attendus.insert(dateFacture.date() < kDebut.addDays(10) ? 0 : 2, u"T-X"_s);
        QStringList listes, ids;
        for (const db::Row &r : md.TblDdePaiement())
            listes << r.text(u"NUMFACTURECLIENT"_s);
        QCOMPARE(listes, attendus);
        // The insert sets no NOMUSAGE, yet the first listed row has one.
        QCOMPARE(md.TblDdePaiement().front().text(u"NOMUSAGE"_s).isEmpty(), false);
        // No search has run yet, so nothing has been asked for.
        QCOMPARE(md.demandes().demandees(), 0);
        ids = md.demandes().identifiants();
        QStringList idsAttendus;
        for (const QString &n : attendus)
            idsAttendus << u"id-"_s + n.mid(2).toLower();
        QCOMPARE(ids, idsAttendus);
    }

    // Each call names at most ten requests; with none listed, one call names none.
    void appelsDeDix_data()
    {
        QTest::addColumn<int>("demandes");
        QTest::addColumn<QList<int>>("appels");
        QTest::addColumn<QStringList>("progression");
        // 25 requests make calls of 10, 10 and 5, with one progress text per call. None makes one
        // call naming no request, with no progress.
        QTest::newRow("25") << 25 << QList<int>{10, 10, 5}
                            << QStringList{u"Demandes 1 à 10 sur 25"_s, u"Demandes 11 à 20 sur 25"_s,
                                           u"Demandes 21 à 25 sur 25"_s};
        QTest::newRow("10") << 10 << QList<int>{10} << QStringList{u"Demandes 1 à 10 sur 10"_s};
        QTest::newRow("none") << 0 << QList<int>{0} << QStringList{};
    }

    void appelsDeDix()
    {
        QFETCH(int, demandes);
        QFETCH(QList<int>, appels);
        QFETCH(QStringList, progression);
        identifiants();
        const QStringList ids = demandesConnues(demandes);
        // Every known request moves to 30. The call returns how many it moved.
        if (demandes > 0)
            QCOMPARE(m_sandbox.advance({}, u"30"_s), demandes);

        TMdInfosDdePaiement md(*m_ctx);
        md.recharger(kDebut, kFin);
        const bool fini = runAction(*m_ui, [&] { md.LancerTraitement(); });

        QList<int> tailles;
        QStringList envoyes;
        // Chained together, the calls name every listed identifier once, in list order.
        for (const auto &r : recherches()) {
            tailles << int(r.size());
            envoyes << r;
        }
        QCOMPARE(tailles, appels);
        QCOMPARE(md.appelsRecherche(), int(appels.size()));
        QCOMPARE(envoyes, ids);
        QCOMPARE(port()->progression, progression);
        // A single waiting window, with the follow-up text, and it is closed at the end.
        QCOMPARE(m_ui->waits, QStringList{TexteAttenteSuivi.toString()});
        QCOMPARE(m_ui->waitDepth, 0);
        if (demandes == 0) {
            // Nothing to ask for in the period: URSSAF finds nothing and says so.
            QVERIFY(!fini);
            QCOMPARE(m_ui->errors().size(), 1);
            return;
        }
        QVERIFY(fini);
        QCOMPARE(m_ui->shown,
                 (QList<test::Shown>{{u"info"_s, u"%1 demandes suivies : %1 validées"_s.arg(demandes)}}));
        // The list is read again: it shows what URSSAF said, on its first row.
        QCOMPARE(int(md.TblDdePaiement().size()), demandes);
        // Every row now holds the status URSSAF gave and the fixed clock's time as its update
        // date.
        for (const db::Row &r : md.TblDdePaiement()) {
            QCOMPARE(r.integer(u"STATUTDEMANDE"_s), 30);
            QCOMPARE(r.dateTime(u"DATEMISEAJOUR"_s), m_clock.now());
        }
    }

    // The second search call meets a 429 whose Retry-After is too long, so the run stops there.
    // The third call is never made. The 10 answers of the first call stay stored, giving 10 rows
    // at 30 and 15 still at 10.
    void stoppeeEnCours()
    {
        identifiants();
        demandesConnues(25);
        QCOMPARE(m_sandbox.advance({}, u"30"_s), 25);
        HttpPanneAuRang http(*m_http, m_sandbox, 2);
        UrssafContext ctx = contexteUrssaf(http, m_sandbox.baseUrl(), logFolder(), *m_ui, *m_md, m_clock);

        TMdInfosDdePaiement md(ctx);
        md.recharger(kDebut, kFin);
        QVERIFY(!runAction(*m_ui, [&] { md.LancerTraitement(); }));

        QCOMPARE(md.appelsRecherche(), 2);
        QCOMPARE(int(recherches().size()), 2);
        QCOMPARE(m_ui->errors().size(), 1);
        QVERIFY(m_ui->errors().first().contains(u"429"_s));
        QCOMPARE(m_ui->waitDepth, 0);
        // The first ten answers are stored, and the list read again shows them.
        const QStringList statuts = statutsListes(md);
        QCOMPARE(statuts.size(), 25);
        QCOMPARE(statuts.filter(u":30"_s).size(), 10);
        QCOMPARE(statuts.filter(u":10"_s).size(), 15);
        QCOMPARE(md.demandes().demandees(), 0);
    }

    // The third call leaves as soon as the second answer is read; storing that answer then fails.
    // The third call is given up, the requests stored before the failing one kept, and the list read
    // again.
    void stockageEnEchecPendantLAppelSuivant()
    {
        identifiants();
        demandesConnues(25);
        QCOMPARE(m_sandbox.advance({}, u"30"_s), 25);
        {
            db::Transaction tr(m_md->db());
            // The trigger fails the update that would set T-014, the 15th request, to 30. That
            // request sits in the second call, which covers T-010 to T-019.
            tr.executeRaw(u"CREATE TRIGGER TEST_REFUS_T014 FOR SAP_DDE_PAIEMENT BEFORE UPDATE AS BEGIN "
                          u"IF (NEW.NUMFACTURECLIENT = 'T-014' AND NEW.STATUTDEMANDE = 30) THEN "
                          u"NEW.MNTVIREMENT = 1 / 0; END"_s);
            tr.commit();
        }

        TMdInfosDdePaiement md(*m_ctx);
        md.recharger(kDebut, kFin);
        QVERIFY(!runAction(*m_ui, [&] { md.LancerTraitement(); }));

        // The third call had already gone out when storage failed.
        QCOMPARE(md.appelsRecherche(), 3);
        QCOMPARE(m_ui->errors().size(), 1);
        QCOMPARE(m_ui->waitDepth, 0);
        const QStringList statuts = statutsListes(md);
        QCOMPARE(statuts.size(), 25);
        // Stored: the first call's 10, plus T-010 to T-013 of the second call.
        QCOMPARE(statuts.filter(u":30"_s).size(), 14);
        // Rows are listed by invoice date, so T-000 to T-013 come first.
        for (const QString &s : statuts.mid(0, 14))
            QVERIFY2(s.endsWith(u":30"_s), qPrintable(s));
    }

    // The run ends with what it changed; one that could not ask for every request says what it did
    // and what it did not, as an error.
    void resumeEtAppelsEnErreur_data()
    {
        QTest::addColumn<int>("appelsEnPanne"); // the first calls answered 500
        QTest::addColumn<QString>("erreur");    // empty: none
        QTest::addColumn<QString>("resume");

        // Requests 0 and 10 move to 70 and request 2 moves to 40: 2 paid, 1 refused, 9 unchanged.
        // With the first call failing, requests 0 to 9 get no answer. The second call covers 10
        // and 11, which gives 1 paid and 1 unchanged.
        QTest::newRow("every call answered")
            << 0 << QString() << u"12 demandes suivies : 2 payées, 1 refusée, 9 sans changement"_s;
        QTest::newRow("every call in error")
            << 2
            << u"Le service API Urssaf a répondu en erreur (statut 500) à chaque recherche : aucune demande "
               u"de "
               u"paiement n'a été mise à jour. Relancez le traitement plus tard ; si le problème persiste, "
               u"contactez l'Urssaf."_s
            << u"12 demandes suivies : 12 sans réponse de l'Urssaf"_s;
        QTest::newRow("half of the calls in error")
            << 1
            << u"Le service API Urssaf a répondu en erreur (statut 500) à 1 recherche(s) sur 2 : 10 "
               u"demande(s) de "
               u"paiement n'ont pas été mises à jour, les 2 autres l'ont été. Relancez le traitement plus "
               u"tard "
               u"pour les suivre."_s
            << u"12 demandes suivies : 1 payée, 1 sans changement, 10 sans réponse de l'Urssaf"_s;
    }

    void resumeEtAppelsEnErreur()
    {
        QFETCH(int, appelsEnPanne);
        QFETCH(QString, erreur);
        QFETCH(QString, resume);
        identifiants();
        m_sandbox.setNow(m_clock.now()); // the transfers are dated by the service's clock
        const QStringList ids = demandesConnues(12);
        QCOMPARE(m_sandbox.advance(ids[2], u"40"_s), 1);
        QCOMPARE(m_sandbox.advance(ids[10], u"70"_s), 1);
        QCOMPARE(m_sandbox.advance(ids[0], u"70"_s), 1);
        // The fault's count is how many of the first search calls fail.
        if (appelsEnPanne > 0)
            m_sandbox.armFault(Endpoint::Search, Fault{FaultKind::ServerErrorJson, appelsEnPanne});
        // Each failing call asks whether to view its errors, and the answer is no.
        for (int i = 0; i < appelsEnPanne; ++i)
            m_ui->repondre(u"voulez-vous les visualiser"_s, false); // the errors are not looked at

        TMdInfosDdePaiement md(*m_ctx);
        md.recharger(kDebut, kFin);
        const bool fini = runAction(*m_ui, [&] { md.LancerTraitement(); });
        QStringList vus;
        for (const test::Shown &v : m_ui->shown)
            vus << v.kind + u": "_s + v.text;
        // If the run did not finish, everything shown is printed to help find why.
        QVERIFY2(fini, qPrintable(vus.join(u'\n')));
        QCOMPARE(m_ui->errors(), erreur.isEmpty() ? QStringList{} : QStringList{erreur});
        // The summary is the last message shown, and resume returns it too.
        QCOMPARE(m_ui->shown.last(), (test::Shown{u"info"_s, resume}));
        QCOMPARE(md.resume(), resume);
    }

    void identifiantsEtJeton_data()
    {
        QTest::addColumn<bool>("identifiants");
        QTest::addColumn<bool>("jetonRefuse");
        QTest::addColumn<QString>("message");
        // A client id made only of spaces counts as absent.
        QTest::newRow("no client-id") << false << false << TexteIdentifiantsSuiviAbsents.toString();
        QTest::newRow("token refused")
            << true << true << u"Erreur code : 401 Unauthorized ERR-SAPDDEINFO-1 Abandon de la recherche"_s;
    }

    void identifiantsEtJeton()
    {
        QFETCH(bool, identifiants);
        QFETCH(bool, jetonRefuse);
        QFETCH(QString, message);
        if (identifiants)
            this->identifiants();
        else
            exec(u"UPDATE SERV_PERS SET CLIENT_ID = '  ', CLIENT_SECRET = 'secret-de-test-sans-client-id'"_s);
        if (jetonRefuse)
            m_sandbox.armFault(Endpoint::Token, Fault{FaultKind::Unauthorized});
        ajouterDemande(900, QDateTime(kDebut, QTime(0, 0)), 10, u"T-A"_s, u"id-a"_s);

        TMdInfosDdePaiement md(*m_ctx);
        md.recharger(kDebut, kFin);
        QVERIFY(!runAction(*m_ui, [&] { md.LancerTraitement(); }));
        QCOMPARE(m_ui->errors(), QStringList{message});
        // Either failure stops the run before any search and before the waiting window opens.
        QCOMPARE(recherches().size(), size_t(0));
        QCOMPARE(m_ui->waits, QStringList{});
    }

    void rechercherVerifieLaPeriode_data()
    {
        QTest::addColumn<QDate>("debut");
        QTest::addColumn<QDate>("fin");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("message");
        // focus names the field to return to. An end before the start sends focus back to the
        // start.
        QTest::newRow("no start") << QDate() << kFin << int(VerificationPeriode::Champ::EdDateDebut)
                                  << TexteDateDebutObligatoire.toString();
        QTest::newRow("no end") << kDebut << QDate() << int(VerificationPeriode::Champ::EdDateFin)
                                << TexteDateFinObligatoire.toString();
        QTest::newRow("end before start") << kFin << kDebut << int(VerificationPeriode::Champ::EdDateDebut)
                                          << TexteDateFinAnterieure.toString();
        QTest::newRow("one day") << kDebut << kDebut << int(VerificationPeriode::Champ::Aucun) << QString();
        // The engine holds no such date: refused in French before it is asked.
        QTest::newRow("year 1") << QDate(1, 1, 1) << kFin << int(VerificationPeriode::Champ::EdDateDebut)
                                << TexteDateHorsLimites.toString();
        QTest::newRow("year 9999") << kDebut << QDate(9999, 12, 31)
                                   << int(VerificationPeriode::Champ::EdDateFin)
                                   << TexteDateHorsLimites.toString();
    }

    void rechercherVerifieLaPeriode()
    {
        QFETCH(QDate, debut);
        QFETCH(QDate, fin);
        QFETCH(int, focus);
        QFETCH(QString, message);
        ajouterDemande(900, QDateTime(kDebut, QTime(0, 0)), 10, u"T-A"_s, u"id-a"_s);
        TMdInfosDdePaiement md(*m_ctx);
        // The loaded period is a year earlier and holds no row. An accepted search can then be
        // seen as the list growing from 0 rows to 1.
        md.recharger(kDebut.addYears(-1), kDebut.addYears(-1));
        const VerificationPeriode r = md.Rechercher(debut, fin);
        QCOMPARE(int(r.focus), focus);
        QCOMPARE(m_ui->errors(), message.isEmpty() ? QStringList{} : QStringList{message});
        // A refused period leaves the list as it was; nothing is asked of URSSAF either way.
        QCOMPARE(int(md.TblDdePaiement().size()), message.isEmpty() ? 1 : 0);
        // The period check and the reload never send a request to the sandbox.
        QCOMPARE(m_sandbox.received().size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestInfosDdePaiement)
#include "tst_InfosDdePaiement.moc"
