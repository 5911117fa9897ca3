// An invoice reaches URSSAF once: a row holding URSSAF's identifier is kept whole, followed and never
// sent again whatever its status; a send cut after the body left is asked about, not repeated; a
// request being sent by another connection is neither sent, changed nor deleted here; an invoice
// stands once in a request; an answer applies only to what was asked. Through the core, on a copy
// of the demo database (demoDatabase(), through the fixture), with the local sandbox.
#include "data/LignesDdePaiement.h"
#include "data/MBaseFactDev.h"
#include "invoices/MInfosDdePaiement.h"
#include "requests/EditeurDdePaiement.h"
#include "support/UrssafFixture.h"

#include <QTest>

using namespace velora;
using namespace velora::sandbox;
using namespace Qt::StringLiterals;

namespace {

// Demo client CL00003 and its unsent request 32 (invoice FA-00143, 70.00).
const QString kCli = u"CL00003"_s;
// Invoice number of the first row of request 32. Sent bodies are searched for its UTF-8 form, and
// m_sandbox.submissions(kFacture) counts how many times it reached the service.
const QString kFacture = u"FA-00143"_s;
// Several UPDATE and DELETE statements below write the literal 32 rather than this constant, so
// the two must stay equal.
constexpr int kDemande = 32;
// A fixed identifier written into rows so that they count as already held by URSSAF. The follow-up
// checks look for its UTF-8 form in search bodies.
const QString kIdUrssaf = u"5f0c2a1e-3b4d-4c6e-8f7a-9b0c1d2e3f40"_s;
// corps() matches paths exactly, so a search on kRecherche is never counted as a submission even
// though both paths share this prefix.
const QByteArray kSoumission = "/atp/v1/tiersPrestations/demandePaiement";
const QByteArray kRecherche = "/atp/v1/tiersPrestations/demandePaiement/rechercher";

} // namespace

// Each test gets a fresh copy of the database from openFixture in init(), a new editor opened on
// it, and client credentials. cleanup() tears this down in reverse order.
class TestEnvoiUneFois : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    std::unique_ptr<EditeurDdePaiement> m_ed;

    // Makes the sandbox know the registered clients of the database. The UPDATE has no WHERE, so
    // every SERV_PERS row gets the same credentials.
    void identifiants()
    {
        test::connaitreClientsInscrits(m_sandbox, m_md->db());
        exec(u"UPDATE SERV_PERS SET CLIENT_ID = 'client-id', CLIENT_SECRET = 'client-secret'"_s);
    }

    // Returns the bodies received on exactly `path`, in the order m_sandbox.received() lists them.
    // An empty list means no call was made on that path.
    QList<QByteArray> corps(const QByteArray &path) const
    {
        QList<QByteArray> out;
        for (const ReceivedRequest &r : m_sandbox.received())
            if (r.path == path)
                out << r.body;
        return out;
    }

    // "TRANSMETTRE DEMANDE", "Sélection", on the first row of request `id`.
    bool envoyer(int id = kDemande)
    {
        // The list is searched again first, so rows that exec() inserted or changed since the last
        // search are found. If the request is not in the list, the method returns false without
        // sending anything.
        m_ed->Recherche();
        if (!m_ed->positionnerSurDemande(id))
            return false;
        // The answer is given every time the question is asked. False picks "Sélection", so only
        // the positioned request is sent rather than every pending one.
        m_ui->repondreToujours(demande::ToutesOuSelection.toString(), false); // "Sélection", when asked
        // The tests read runAction's result as whether the send succeeded. For example, it is
        // false when another connection holds the request.
        return runAction(*m_ui, [&] { m_ed->envoyer(*m_ctx); });
    }

    bool ouvrir(int id = kDemande)
    {
        m_ed->Recherche();
        if (!m_ed->positionnerSurDemande(id))
            return false;
        // Opens the detail of the positioned request. Save and recompute tests need this before
        // they act.
        return runAction(*m_ui, [&] { m_ed->modifier(); });
    }

    // Counts the return rows stored for one URSSAF identifier. lostAnswerIsFoundAgainNotResent
    // expects exactly 1 after two send attempts.
    int nombreRetours(const QString &identifiant)
    {
        return m_md->db()
            .selectOne(u"SELECT COUNT(*) AS N FROM SAP_DDE_PAIEMENT_RETOUR WHERE IDDEMANDEDEPAIEMENT = :I"_s,
                       {{u"I"_s, identifiant}})
            ->integer(u"N"_s);
    }

    // Two invoices of CL00003 in request 900, neither sent, each of one line of 25.00.
    void demandeDeDeux()
    {
        // Three days back keeps the dates in the past. Tests that run a follow-up search re-date
        // the rows to today so that the yesterday-to-today search covers them.
        const QDate jour = m_clock.today().addDays(-3);
        for (int n = 1; n <= 2; ++n) {
            // n = 1 gives "FT-0001" and n = 2 gives "FT-0002". These numbers are the ones checked
            // in lineRemovedLeavesNoRowBehind and in the submission data.
            const QString num = u"FT-000%1"_s.arg(n);
            // Client fields are copied from request 32, row 1, so both rows of request 900 belong
            // to CL00003. Each row starts at status 1 with an empty identifier and a 25.00 total.
            exec(u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
                 u"DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
                 u"MNTACOMPTE, MNTFACTURETTC, MNTFACTUREHT, IDDEMANDEPAIEMENT, STATUTDEMANDE, "
                 u"LIBSTATUTDEMANDE) "
                 u"SELECT 900, :O, 'Velora', IDCLIENT, CLI_CODE, DATENAISSANCECLIENT, :NUM, :J, :J, :J, 0, "
                 u"25, "
                 u"25, '', 1, 'Création' FROM SAP_DDE_PAIEMENT WHERE ID = 32 AND ORDER_ID = 1"_s,
                 {{u"O"_s, n}, {u"NUM"_s, num}, {u"J"_s, QDateTime(jour, QTime(0, 0))}});
            // One detail line per invoice whose 25.00 matches its header total, so the request is
            // consistent before any check runs.
            exec(u"INSERT INTO SAP_DDE_PAIEMENT_DETAIL_2 (ID, ORDER_ID, ORDER_ID_DETAIL, CODE_ACTIVITE, "
                 u"CODE_NATURE, QUANTITE, UNITE, MNTUNITAIRETTC, MNTPRESTATIONTTC, MNTPRESTATIONHT, "
                 u"MNTPRESTATIONTVA, COMPLEMENT1, COMPLEMENT2) VALUES (900, :O, 1, '', '60', 1, 'HEURE', 25, "
                 u"25, "
                 u"25, 0, 'Ménage', 'SAP812453678')"_s,
                 {{u"O"_s, n}});
        }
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
        // The editor was built on *m_md, so it is dropped before closeFixture() closes that
        // database.
        m_ed.reset();
        closeFixture();
    }

    // Whatever its status column says, a row holding URSSAF's identifier is with URSSAF.
    void rowWithIdentifierIsWithUrssaf_data()
    {
        // Five operations times five statuses times two identifier cases gives 50 data rows.
        QTest::addColumn<int>("statut");
        QTest::addColumn<bool>("identifiant");
        QTest::addColumn<QString>("operation");
        for (const char *operation : {"save", "recompute", "delete", "send", "follow-up"})
            for (int statut : {1, 2, 10, 20, 70})
                for (bool identifiant : {true, false})
                    QTest::addRow("%s, status %d, %s", operation, statut,
                                  identifiant ? "identifier" : "no identifier")
                        << statut << identifiant << QString::fromLatin1(operation);
    }

    void rowWithIdentifierIsWithUrssaf()
    {
        QFETCH(int, statut);
        QFETCH(bool, identifiant);
        QFETCH(QString, operation);
        const QString id = identifiant ? kIdUrssaf : QString();
        // DATEFACTURE is set to today so that the follow-up search from yesterday to today
        // includes row 32.
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = :S, IDDEMANDEPAIEMENT = :I, DATEFACTURE = :D "
             u"WHERE ID = 32"_s,
             {{u"S"_s, statut}, {u"I"_s, id}, {u"D"_s, QDateTime(m_clock.today(), QTime(0, 0))}});
        // A row counts as with URSSAF when it has an identifier or its status is 10 or more.
        // Status 2 without an identifier gives false, so saving brings it back to 1 and deleting
        // works. Status 20 without an identifier gives true.
        const bool avecUrssaf = identifiant || statut >= 10;
        // m_ui->errors() is compared below, so messages left by earlier steps are cleared.
        m_ui->shown.clear();

        if (operation == u"save"_s || operation == u"recompute"_s) {
            QVERIFY(ouvrir());
            QVERIFY(runAction(*m_ui, [&] {
                if (operation == u"save"_s)
                    m_ed->enregistrer();
                else
                    m_ed->recalculer();
            }));
            const db::Row row = request(kDemande);
            QCOMPARE(row.text(u"NUMFACTURECLIENT"_s), kFacture);
            QCOMPARE(row.text(u"IDDEMANDEPAIEMENT"_s), id);
            // A row with URSSAF keeps its status through save and recompute. Any other row returns
            // to status 1.
            QCOMPARE(row.integer(u"STATUTDEMANDE"_s), avecUrssaf ? statut : 1);
        } else if (operation == u"delete"_s) {
            m_ed->Recherche();
            QVERIFY(m_ed->positionnerSurDemande(kDemande));
            // Deletion is confirmed, so only the editor's own rule decides whether the row goes.
            m_ui->repondre(demande::ConfirmerSuppression.toString(), true);
            runAction(*m_ui, [&] { m_ed->supprimer(); });
            const bool reste =
                m_md->db().selectOne(u"SELECT ID FROM SAP_DDE_PAIEMENT WHERE ID = 32"_s).has_value();
            QCOMPARE(reste, avecUrssaf);
            QCOMPARE(m_ui->errors(),
                     avecUrssaf ? QStringList{demande::SuppressionImpossible.toString()} : QStringList());
        } else if (operation == u"send"_s) {
            envoyer();
            const bool envoyee = !corps(kSoumission).isEmpty();
            // Sending depends on the identifier alone. A row at status 70 without an identifier is
            // still submitted, while any row with one gets DejaEnvoyee.
            QCOMPARE(envoyee, !identifiant);
            if (identifiant) {
                QCOMPARE(m_ui->errors(), QStringList{demande::DejaEnvoyee.toString()});
                QCOMPARE(request(kDemande).text(u"IDDEMANDEPAIEMENT"_s), id);
            } else {
                QVERIFY(corps(kSoumission).front().contains(kFacture.toUtf8()));
            }
        } else {
            // Follow-up over yesterday to today. The search bodies must name kIdUrssaf exactly
            // when the row carries it, whatever its status.
            TMdInfosDdePaiement suivi(*m_ctx);
            suivi.Rechercher(m_clock.today().addDays(-1), m_clock.today());
            runAction(*m_ui, [&] { suivi.LancerTraitement(); });
            bool demandee = false;
            for (const QByteArray &b : corps(kRecherche))
                demandee = demandee || b.contains(kIdUrssaf.toUtf8());
            QCOMPARE(demandee, identifiant);
        }
    }

    // URSSAF records the request, then the connection is lost: the next send asks URSSAF and stores
    // the identifier it gives, without submitting the invoice a second time.
    void lostAnswerIsFoundAgainNotResent()
    {
        // Armed for one submission call. The next checks show the service recorded the invoice
        // even though the send failed.
        m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind::Reset, 1, 0, 0, 0, {}});
        QVERIFY(!envoyer());
        QCOMPARE(m_sandbox.submissions(kFacture), 1);
        db::Row row = request(kDemande);
        QVERIFY(row.text(u"IDDEMANDEPAIEMENT"_s).isEmpty());
        // The failed send leaves no identifier, but the row keeps the "being sent" label. That
        // label is what blocks the save and the delete below.
        QCOMPARE(row.text(u"LIBSTATUTDEMANDE"_s), lignesdp::EnvoiEnCours.toString());

        // Neither changed nor deleted meanwhile.
        m_ui->shown.clear();
        QVERIFY(ouvrir());
        QVERIFY(!runAction(*m_ui, [&] { m_ed->enregistrer(); }));
        QCOMPARE(m_ui->errors(), QStringList{lignesdp::ModificationEnvoiEnCours.toString()});
        m_ed->retourListe();
        m_ed->Recherche();
        QVERIFY(m_ed->positionnerSurDemande(kDemande));
        m_ui->repondre(demande::ConfirmerSuppression.toString(), true);
        QVERIFY(!runAction(*m_ui, [&] { m_ed->supprimer(); }));
        QVERIFY(m_md->db().selectOne(u"SELECT ID FROM SAP_DDE_PAIEMENT WHERE ID = 32"_s));

        // The second send gets the identifier by searching. The submission count stays at 1, so
        // the invoice was not submitted again.
        QVERIFY(envoyer());
        QCOMPARE(m_sandbox.submissions(kFacture), 1);
        row = request(kDemande);
        const QString id = row.text(u"IDDEMANDEPAIEMENT"_s);
        QVERIFY(!id.isEmpty());
        // The stored identifier must be the one the sandbox holds, and the row's status must match
        // it.
        QCOMPARE(m_sandbox.statusOf(id), u"10"_s);
        QCOMPARE(row.integer(u"STATUTDEMANDE"_s), 10);
        QCOMPARE(nombreRetours(id), 1);
        QVERIFY(!corps(kRecherche).isEmpty());
        // No identifier was known when the search ran, so the search must not ask by identifiers.
        QVERIFY(!corps(kRecherche).front().contains("idDemandePaiements"));
    }

    // A send stopped after the claim, before the body left: URSSAF has nothing, so it is sent.
    void claimWithNothingAtUrssafIsSent()
    {
        // Leaves the row marked as being sent, as of the fixture clock, without any submission
        // having been made.
        exec(
            u"UPDATE SAP_DDE_PAIEMENT SET LIBSTATUTDEMANDE = 'Envoi en cours', DATEMISEAJOUR = :T WHERE ID = 32"_s,
            {{u"T"_s, m_clock.now()}});
        QVERIFY(envoyer());
        // Sending first searches at least once. Since the search finds nothing, exactly one
        // submission follows.
        QCOMPARE(corps(kRecherche).size() >= 1, true);
        QCOMPARE(m_sandbox.submissions(kFacture), 1);
        const db::Row row = request(kDemande);
        QVERIFY(!row.text(u"IDDEMANDEPAIEMENT"_s).isEmpty());
        QCOMPARE(row.integer(u"STATUTDEMANDE"_s), 10);
    }

    // Another connection holds the request for its send: this one sends nothing, and neither deletes
    // nor changes it.
    void requestHeldElsewhereIsLeftAlone()
    {
        // A second connection on the same database. The reservation it takes on request 32 lasts
        // as long as the object exists and is released by reset() below.
        TMdBaseFactDev autre(m_md->connectionParams(), *m_ui, m_clock);
        auto reservation = std::make_unique<lignesdp::ReservationEnvoi>(autre.db(), kDemande);
        QVERIFY(!envoyer());
        // Compares only the last message, since the send may show others before the refusal.
        QCOMPARE(m_ui->errors().last(), lignesdp::EnCoursAilleurs.toString());
        QCOMPARE(m_sandbox.submissions(kFacture), 0);
        m_ed->Recherche();
        QVERIFY(m_ed->positionnerSurDemande(kDemande));
        m_ui->repondre(demande::ConfirmerSuppression.toString(), true);
        QVERIFY(!runAction(*m_ui, [&] { m_ed->supprimer(); }));
        QCOMPARE(m_ui->errors().last(), lignesdp::EnCoursAilleurs.toString());
        QVERIFY(m_md->db().selectOne(u"SELECT ID FROM SAP_DDE_PAIEMENT WHERE ID = 32"_s));
        reservation.reset();
        // With the reservation released, the same request now goes out once.
        QVERIFY(envoyer());
        QCOMPARE(m_sandbox.submissions(kFacture), 1);
    }

    // An invoice stands once in a request; a line removed leaves no stored row behind.
    void invoiceOnceInARequest()
    {
        // Request 32 is removed, details first, so FA-00143 is free to enter a new request.
        exec(u"DELETE FROM SAP_DDE_PAIEMENT_DETAIL_2 WHERE ID = 32"_s);
        exec(u"DELETE FROM SAP_DDE_PAIEMENT WHERE ID = 32"_s);
        m_ed->Recherche();
        m_ed->creerPourClient(kCli);
        m_ed->saisirNumFact(1, kFacture);
        m_ed->ajouterLigne();
        m_ui->shown.clear();
        // A second line with the same invoice is refused with FactureDejaPresente.
        QVERIFY(!runAction(*m_ui, [&] { m_ed->saisirNumFact(2, kFacture); }));
        QCOMPARE(m_ui->errors(), QStringList{demande::FactureDejaPresente.toString()});
        m_ed->enregistrer();
        const int id = m_ed->idEnregistre();
        QVERIFY(id > 0);
        // The saved request has exactly one stored row, so the refused duplicate line left nothing
        // behind.
        QCOMPARE(int(m_md->db()
                         .select(u"SELECT * FROM SAP_DDE_PAIEMENT WHERE ID = :ID"_s, {{u"ID"_s, id}})
                         .size()),
                 1);
    }

    void lineRemovedLeavesNoRowBehind()
    {
        demandeDeDeux();
        QVERIFY(ouvrir(900));
        m_ed->SupprimerLigne(1);
        QVERIFY(runAction(*m_ui, [&] { m_ed->recalculer(); }));
        const auto rows =
            m_md->db().select(u"SELECT ORDER_ID, NUMFACTURECLIENT FROM SAP_DDE_PAIEMENT WHERE ID = 900"_s);
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows.front().text(u"NUMFACTURECLIENT"_s), u"FT-0002"_s);
        QCOMPARE(rows.front().integer(u"ORDER_ID"_s), 1);
        QVERIFY(m_md->db()
                    .select(u"SELECT * FROM SAP_DDE_PAIEMENT_DETAIL_2 WHERE ID = 900 AND ORDER_ID = 2"_s)
                    .empty());
    }

    // A submission answer applies to the invoices of its body; one identifier for two invoices is
    // accepted for neither.
    void submissionAnswerAppliesToItsBody_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Identifiers expected on rows 900/1, 900/2 and 32/1 after the answer, in the order the
        // loop reads them.
        QTest::addColumn<QStringList>("identifiers"); // FT-0001, FT-0002, FA-00143 afterwards
        QTest::addColumn<QStringList>("marked");      // rows left as being sent
        const QByteArray a = "11111111-2222-3333-4444-555555555555";
        const QByteArray b = "66666666-7777-8888-9999-000000000000";
        // The body sent holds FT-0001 and FT-0002. Only FT-0001 takes identifier a. The answer for
        // FA-00143 is ignored because that invoice was not in the body, and FT-0002, left
        // unanswered, stays marked as being sent.
        QTest::newRow("another invoice of the client")
            << QByteArray(
                   "[{\"idDemandePaiement\": \"" + a +
                   "\", \"numFactureTiers\": \"FT-0001\", \"statut\": \"10\"}, {\"idDemandePaiement\": \"" +
                   b + "\", \"numFactureTiers\": \"FA-00143\", \"statut\": \"10\"}]")
            << QStringList{QString::fromLatin1(a), QString(), QString()} << QStringList{u"FT-0002"_s};
        // The same identifier is given for both invoices, so neither keeps it, and both stay
        // marked as being sent.
        QTest::newRow("one identifier for both invoices")
            << QByteArray(
                   "[{\"idDemandePaiement\": \"" + a +
                   "\", \"numFactureTiers\": \"FT-0001\", \"statut\": \"10\"}, {\"idDemandePaiement\": \"" +
                   a + "\", \"numFactureTiers\": \"FT-0002\", \"statut\": \"10\"}]")
            << QStringList{QString(), QString(), QString()} << QStringList{u"FT-0001"_s, u"FT-0002"_s};
    }

    void submissionAnswerAppliesToItsBody()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, identifiers);
        QFETCH(QStringList, marked);
        demandeDeDeux();
        // The next submission gets `answer` as its raw body with HTTP status 200, for one call.
        m_sandbox.armFault(Endpoint::Submission, Fault{FaultKind::RawBody, 1, 200, 0, 0, answer});
        envoyer(900);
        QStringList ids;
        QStringList marquees;
        // Row 32/1 is read as well, to prove that an answer naming its invoice did not touch it.
        for (const auto &[id, ordre] : {std::pair{900, 1}, std::pair{900, 2}, std::pair{kDemande, 1}}) {
            const db::Row r = request(id, ordre);
            ids << r.text(u"IDDEMANDEPAIEMENT"_s);
            if (lignesdp::marquee(r))
                marquees << r.text(u"NUMFACTURECLIENT"_s);
        }
        QCOMPARE(ids, identifiers);
        QCOMPARE(marquees, marked);
    }

    // A search answer applies to the identifiers asked, or to a row being sent: an identifier it
    // carries unasked never marks a request that was not sent, and one met twice changes nothing.
    void searchAnswerAppliesToWhatWasAsked()
    {
        // Row 32 is dated today but has no identifier, so it is never asked about by identifier.
        exec(u"UPDATE SAP_DDE_PAIEMENT SET DATEFACTURE = :D WHERE ID = 32"_s,
             {{u"D"_s, QDateTime(m_clock.today(), QTime(0, 0))}});
        demandeDeDeux();
        // Both rows of request 900 carry the same kIdUrssaf. The answer therefore meets that
        // identifier twice.
        exec(u"UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = :I, STATUTDEMANDE = 10, DATEFACTURE = :D "
             u"WHERE ID = 900"_s,
             {{u"I"_s, kIdUrssaf}, {u"D"_s, QDateTime(m_clock.today(), QTime(0, 0))}});
        // A fragment that closes the statut object and appends infoVirement. %1 is the transfer
        // amount and %2 the transfer day.
        const QString paye =
            u"{\"code\": \"70\", \"libelle\": \"Payée\"}, \"infoVirement\": {\"mntVirement\": "
            u"%1, \"dateVirement\": \"%2\"}"_s;
        const QString jour = m_clock.today().toString(Qt::ISODate);
        // The first entry carries an identifier that was not asked for, marks FA-00143 as paid and
        // gives it 70. The next two entries repeat kIdUrssaf for FT-0001 and FT-0002.
        const QString answer =
            u"{\"infoDemandePaiements\": ["
            u"{\"idDemandePaiement\": \"aaaaaaaa-0000-0000-0000-000000000001\", \"demandePaiement\": "
            u"{\"numFactureTiers\": \"FA-00143\", \"mntFactureTTC\": 70}, \"statut\": "_s +
            paye.arg(u"70"_s, jour) +
            u"}, {\"idDemandePaiement\": \"%1\", \"demandePaiement\": {\"numFactureTiers\": \"FT-0001\"}, "
            u"\"statut\": "_s.arg(kIdUrssaf) +
            paye.arg(u"25"_s, jour) +
            u"}, {\"idDemandePaiement\": \"%1\", \"demandePaiement\": {\"numFactureTiers\": \"FT-0002\"}, "
            u"\"statut\": "_s.arg(kIdUrssaf) +
            paye.arg(u"25"_s, jour) + u"}], \"errors\": []}"_s;
        m_sandbox.armFault(Endpoint::Search, Fault{FaultKind::RawBody, 1, 200, 0, 0, answer.toUtf8()});
        TMdInfosDdePaiement suivi(*m_ctx);
        suivi.Rechercher(m_clock.today().addDays(-1), m_clock.today());
        runAction(*m_ui, [&] { suivi.LancerTraitement(); });
        const db::Row jamaisEnvoyee = request(kDemande);
        QVERIFY(jamaisEnvoyee.text(u"IDDEMANDEPAIEMENT"_s).isEmpty());
        QCOMPARE(jamaisEnvoyee.integer(u"STATUTDEMANDE"_s), 1);
        // Status 10 is kept on both rows of request 900, because an identifier met twice changes
        // nothing.
        for (int ordre : {1, 2})
            QCOMPARE(request(900, ordre).integer(u"STATUTDEMANDE"_s), 10);
        // DF_REGLEE of FA-00143 stays 'F'. The unasked payment did not settle that invoice.
        QCOMPARE(
            m_md->db()
                .selectOne(u"SELECT DF_REGLEE FROM FACTDEV WHERE DF_NUM = 'FA-00143' AND DF_TYPE = 'FA'"_s)
                ->text(u"DF_REGLEE"_s),
            u"F"_s);
    }
};

QTEST_GUILESS_MAIN(TestEnvoiUneFois)
#include "tst_EnvoiUneFois.moc"
