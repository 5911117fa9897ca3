// Payment requests through their core, on a copy of the demo database with the local sandbox: the
// line validation, the discount arithmetic, the editor's line operations, what a save and a
// recomputation write (and keep), deletion, sending, the list's search, the history's repair and
// the date re-synchronisation.
#include "data/MBaseFactDev.h"
#include "data/ScriptRunner.h"
#include "oracles/ResyncLigneALigne.h"
#include "requests/EditeurDdePaiement.h"
#include "support/UrssafFixture.h"
#include "urssaf/ControleAvantEnvoi.h"
#include "urssaf/DdePaiement.h"

#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {

// Registered demo client with its URSSAF identifier; its only open invoice is in request 32.
const QString kCli = u"CL00003"_s;
const QString kIdClient = u"6c2d3023-7a7e-5378-8381-43b01d807a1b"_s;

using Lignes = std::vector<db::Row>;

} // namespace

// Each test runs on the fixture opened again in init and closed in cleanup, with a new editor each
// time; m_md, m_ui, m_sandbox, m_ctx, exec and request are not declared here and come from
// test::UrssafFixture.
class TestDdePaiementDonnees : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    std::unique_ptr<EditeurDdePaiement> m_ed;

    // Inserts an FA invoice that is neither paid nor cancelled; typeRemise and remise are the
    // invoice-wide discount, 'A' and 0 unless given.
    void facture(const QString &num, const QDate &date, const QString &typeRemise = u"A"_s, double remise = 0,
                 const QString &cli = kCli)
    {
        exec(
            u"INSERT INTO FACTDEV (DF_NUM, DF_TYPE, DF_DATE, CLI_CODE, DF_TYPE_REMISE, DF_REMISE, DF_REGLEE, "
            u"DF_ANNULEE) VALUES (:N, 'FA', :D, :C, :T, :R, 'F', 'F')"_s,
            {{u"N"_s, num}, {u"D"_s, date}, {u"C"_s, cli}, {u"T"_s, typeRemise}, {u"R"_s, remise}});
    }

    // Inserts an FA line whose amount DF_MNT_LIG is qte × pu, worked out here (2 × 25 gives 50),
    // with unit 'HEURE' and a fixed nature and activity code.
    void ligne(const QString &num, int lig, const QString &art, double qte, double pu,
               const QString &libelle = u"Ménage"_s, const QString &typeRemise = u"A"_s, double remise = 0)
    {
        exec(u"INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_CODE, ART_QTE, ART_PU, DF_MNT_LIG, "
             u"DF_TYPE_REMISE, DF_REMISE, UNITE, ART_LIBCOURT, CODE_NATURE, CODE_ACTIVITE) VALUES (:N, 'FA', "
             u":L, :A, :Q, :P, :M, :T, :R, 'HEURE', :LIB, '60', '60A001')"_s,
             {{u"N"_s, num},
              {u"L"_s, lig},
              {u"A"_s, art},
              {u"Q"_s, qte},
              {u"P"_s, pu},
              {u"M"_s, qte * pu},
              {u"T"_s, typeRemise},
              {u"R"_s, remise},
              {u"LIB"_s, libelle}});
    }

    // Ties an intervention to an invoice line through DF_NUM, ART_CODE and DF_LIG; DATE_PRESTA
    // takes the end and DATE_PRESTA_DEBUT the start, always for kCli.
    void intervention(const QString &num, const QString &art, int lig, const QDateTime &debut,
                      const QDateTime &fin)
    {
        exec(
            u"INSERT INTO INTERVENTIONS (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, CLI_CODE, DATE_PRESTA, "
            u"DATE_PRESTA_DEBUT) VALUES (:N, 'FA', :A, :L, 'IN00001', :C, :F, :D)"_s,
            {{u"N"_s, num}, {u"A"_s, art}, {u"L"_s, lig}, {u"C"_s, kCli}, {u"F"_s, fin}, {u"D"_s, debut}});
    }

    // An invoice of one 2-hour line of 25.00 with one intervention on `jour`.
    void factureSimple(const QString &num, const QDate &jour)
    {
        // The invoice is dated the day after its single intervention.
        facture(num, jour.addDays(1));
        ligne(num, 1, u"MENAGE"_s, 2, 25);
        intervention(num, u"MENAGE"_s, 1, QDateTime(jour, QTime(9, 0)), QDateTime(jour, QTime(11, 0)));
    }

    // One row for each invoice of the request, in the order of their editor lines (ORDER_ID).
    Lignes lignesDemande(int id)
    {
        return m_md->db().select(u"SELECT * FROM SAP_DDE_PAIEMENT WHERE ID = :ID ORDER BY ORDER_ID"_s,
                                 {{u"ID"_s, id}});
    }

    // Detail rows of every invoice of the request, by line and then by detail number.
    Lignes details(int id)
    {
        return m_md->db().select(
            u"SELECT * FROM SAP_DDE_PAIEMENT_DETAIL_2 WHERE ID = :ID ORDER BY ORDER_ID, ORDER_ID_DETAIL"_s,
            {{u"ID"_s, id}});
    }

    // A new request of the test client with these invoices on lines 1, 2, …; empty numbers skipped.
    int creer(const QStringList &numeros)
    {
        m_ed->creerPourClient(kCli);
        for (int n = 1; n <= numeros.size(); ++n) {
            if (n > 1)
                m_ed->ajouterLigne();
            if (!numeros.at(n - 1).isEmpty())
                m_ed->saisirNumFact(n, numeros.at(n - 1));
        }
        m_ed->enregistrer();
        // The identifier the save gave to the new request.
        return m_ed->idEnregistre();
    }

    void ouvrirDemande(int id)
    {
        // The list is searched again so that a request stored during the test can be found in it
        // before it is opened for editing.
        m_ed->Recherche();
        QVERIFY(m_ed->positionnerSurDemande(id));
        m_ed->modifier();
    }

    // The client-id of the settings, and the demo's registered clients known to the sandbox.
    void identifiants()
    {
        // With the credentials set, envoyer gets past its IdentifiantsAbsents check and the
        // sandbox accepts the demo's registered clients.
        test::connaitreClientsInscrits(m_sandbox, m_md->db());
        exec(u"UPDATE SERV_PERS SET CLIENT_ID = 'client-id', CLIENT_SECRET = 'client-secret'"_s);
    }

    // Flattens each row to "value|value|…" over the given columns, so that whole rows compare as
    // string lists and a failure shows the differing column.
    QStringList lignesTexte(const Lignes &rows, const QStringList &colonnes)
    {
        QStringList out;
        for (const db::Row &r : rows) {
            QStringList cells;
            for (const QString &c : colonnes)
                cells << r.value(c).toString();
            out << cells.join(u'|');
        }
        return out;
    }

private slots:
    // The sandbox starts once for the whole class; the database is opened again before each test.
    void initTestCase() { startFixture(); }

    void init()
    {
        openFixture(QDateTime::currentDateTime());
        // Built on the fixture's data and opened before any of its operations.
        m_ed = std::make_unique<EditeurDdePaiement>(*m_md);
        m_ed->ouvrir();
    }

    void cleanup()
    {
        // The editor goes before the fixture closes the data it was built on.
        m_ed.reset();
        closeFixture();
    }

    void calculLigne_data()
    {
        QTest::addColumn<QString>("typeGlobal");
        QTest::addColumn<double>("remiseGlobale");
        QTest::addColumn<double>("montantHT");
        QTest::addColumn<QString>("typeLigne");
        QTest::addColumn<double>("remiseLigne");
        // The expected discounted HT amount; the discount amount is checked as 60 minus it.
        QTest::addColumn<QVariant>("attendu"); // null: not computed

        // 3 × 20.00 = 60.00 on every row.
        QTest::newRow("A, no discount") << "A" << 0.0 << 60.0 << "A" << 0.0 << QVariant(60.0);
        // Both percentages apply: 60 × 0.90 × 0.95 = 51.3.
        QTest::newRow("P line, P invoice") << "P" << 5.0 << 60.0 << "P" << 10.0 << QVariant(51.3);
        // The invoice's 10 on an HT of 100 is a 10 % rate; the line's 5 comes off first: (60 − 5)
        // × 0.90 = 49.5.
        QTest::newRow("M line, M invoice") << "M" << 10.0 << 100.0 << "M" << 5.0 << QVariant(49.5);
        // A 100 % line discount leaves nothing.
        QTest::newRow("P line of 100 %") << "A" << 0.0 << 60.0 << "P" << 100.0 << QVariant(0.0);
        // An unknown line kind gives no amount, even with an invoice discount.
        QTest::newRow("unknown line kind") << "P" << 5.0 << 60.0 << "X" << 10.0 << QVariant();
        // An amount discount on a zero HT gives no rate, so the line stays at 60.
        QTest::newRow("M invoice, zero HT") << "M" << 10.0 << 0.0 << "A" << 0.0 << QVariant(60.0);
        // An unknown invoice kind leaves the line undiscounted.
        QTest::newRow("unknown invoice kind") << "Z" << 50.0 << 60.0 << "A" << 0.0 << QVariant(60.0);
    }

    void calculLigne()
    {
        QFETCH(QString, typeGlobal);
        QFETCH(double, remiseGlobale);
        QFETCH(double, montantHT);
        QFETCH(QString, typeLigne);
        QFETCH(double, remiseLigne);
        QFETCH(QVariant, attendu);
        // The invoice-wide rate first, from the invoice's kind, discount and HT total; it is then
        // passed to the line computation with unit price 20, quantity 3 and amount 60.
        const double g = tauxRemiseGlobale(typeGlobal, remiseGlobale, montantHT);
        const CalculLigneDF c = calculLigneDF(g, typeLigne, remiseLigne, 20, 3, 60);
        QCOMPARE(c.DF_MNT_HT_REMISE.has_value(), attendu.isValid());
        QCOMPARE(c.DF_MNT_REMISE.has_value(), attendu.isValid());
        if (attendu.isValid()) {
            QVERIFY(qAbs(*c.DF_MNT_HT_REMISE - attendu.toDouble()) < 1e-9);
            QVERIFY(qAbs(*c.DF_MNT_REMISE - (60 - attendu.toDouble())) < 1e-9);
        }
        // A zero quantity gives the line amount as unit amount instead of a division by zero.
        QCOMPARE(montantUnitaire(3, 12.3456, 0), 12.346);
        // The first argument is the number of decimals: 10 / 3 = 3.333… rounds to 3.33, while the
        // zero-quantity case above rounds 12.3456 to 12.346.
        QCOMPARE(montantUnitaire(2, 10, 3), 3.33);
    }

    // The three lines total 2 × 25 + 10 + 5 = 65, and the work period runs from the earliest
    // intervention start to the latest end.
    void validationRefusesOrFillsTheLine()
    {
        const QDate jour(2026, 11, 3);
        facture(u"FT-0001"_s, jour.addDays(20));
        ligne(u"FT-0001"_s, 1, u"MENAGE"_s, 2, 25);
        ligne(u"FT-0001"_s, 2, u"REPAS"_s, 1, 10);
        ligne(u"FT-0001"_s, 3, u"FRAIS"_s, 1, 5); // no intervention: the others give the period
        intervention(u"FT-0001"_s, u"MENAGE"_s, 1, QDateTime(jour, QTime(9, 0)),
                     QDateTime(jour, QTime(11, 0)));
        intervention(u"FT-0001"_s, u"REPAS"_s, 2, QDateTime(jour.addDays(9), QTime(12, 0)),
                     QDateTime(jour.addDays(9), QTime(13, 0)));
        m_ed->creerPourClient(kCli);
        QCOMPARE(m_ed->titre(), u"Demandes de paiement - Création"_s);

        // A refused number shows exactly one message and leaves the line without number or invoice
        // date.
        const auto refuse = [&](const QString &num, QStringView message) {
            m_ui->shown.clear();
            QVERIFY(!runAction(*m_ui, [&] { m_ed->saisirNumFact(1, num); }));
            QCOMPARE(m_ui->errors(), QStringList{message.toString()});
            QVERIFY(m_ed->cds().ligne(1).DF_NUM.isEmpty());
            QVERIFY(!m_ed->cds().ligne(1).DATE_FACT.isValid());
        };
        refuse(u"FA-00141"_s, demande::FactureIntrouvable);  // another client's invoice
        refuse(u"FA-00143"_s, demande::FactureDejaPresente); // in stored request 32
        // Clearing the number is not an error and keeps the line empty.
        m_ed->saisirNumFact(1, QString());
        QVERIFY(m_ed->cds().ligne(1).DF_NUM.isEmpty());

        m_ed->saisirNumFact(1, u"FT-0001"_s);
        const LigneDemande &l = m_ed->cds().ligne(1);
        QCOMPARE(l.DF_NUM, u"FT-0001"_s);
        QCOMPARE(l.DATE_FACT.date(), jour.addDays(20));
        QCOMPARE(l.DATE_DEB_EMPLOI, QDateTime(jour, QTime(9, 0)));
        QCOMPARE(l.DATE_FIN_EMPLOI, QDateTime(jour.addDays(9), QTime(13, 0)));
        QCOMPARE(l.MONTANT_TTC, 65.0);
        QCOMPARE(l.ACPTE_VERSE, 0.0);
        QVERIFY(!l.DATE_VERSEMENT_ACOMPTE.isValid());
        // The request's header takes the client's birth name once an invoice is entered.
        QCOMPARE(m_ed->cds().NOMNAISSANCE, u"MÉREL"_s);
        // An invoice stands once in a request: the same invoice on a second line is refused.
        m_ed->ajouterLigne();
        m_ui->shown.clear();
        QVERIFY(!runAction(*m_ui, [&] { m_ed->saisirNumFact(2, u"FT-0001"_s); }));
        QCOMPARE(m_ui->errors(), QStringList{demande::FactureDejaPresente.toString()});
        QVERIFY(m_ed->cds().ligne(2).DF_NUM.isEmpty());
    }

    void createChecksTheClient()
    {
        m_ui->shown.clear();
        // CL00011 is not a registered client.
        QVERIFY(!runAction(*m_ui, [&] { m_ed->creerPourClient(u"CL00011"_s); }));
        QCOMPARE(m_ui->errors(), QStringList{demande::ClientNonInscrit.toString()});
        m_ui->shown.clear();
        QVERIFY(!runAction(*m_ui, [&] { m_ed->creerPourClient(kCli); })); // FA-00143 is taken
        QCOMPARE(m_ui->errors(), QStringList{demande::AucuneFactureEligible.toString()});
        // Both refusals leave the editor on the list.
        QCOMPARE(m_ed->page(), EditeurDdePaiement::Page::Liste);
    }

    // Five invoices on five lines; the fourth is then given status 20 and an identifier, which
    // locks its line.
    void lineOperations()
    {
        const QStringList nums = {u"FT-1"_s, u"FT-2"_s, u"FT-3"_s, u"FT-4"_s, u"FT-5"_s};
        for (int i = 0; i < nums.size(); ++i)
            factureSimple(nums.at(i), QDate(2026, 11, 2 + i));
        const int id = creer(nums);
        // The fourth invoice is in URSSAF's system.
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 20, IDDEMANDEPAIEMENT = 'X4' WHERE ID = :ID AND "
             u"ORDER_ID = 4"_s,
             {{u"ID"_s, id}});
        ouvrirDemande(id);
        QCOMPARE(m_ed->titre(), u"Demandes de paiement - Modification"_s);
        QCOMPARE(m_ed->NbLignes(), 5);
        QVERIFY(!m_ed->ligneActive(4));

        m_ed->SupprimerLigne(3);
        QCOMPARE(m_ed->NbLignes(), 4);
        QCOMPARE(m_ed->cds().ligne(3).DF_NUM, u"FT-4"_s);
        QCOMPARE(m_ed->cds().ligne(3).CODE_STATUT, 20);
        QCOMPARE(m_ed->cds().ligne(4).DF_NUM, u"FT-5"_s);
        QVERIFY(!m_ed->ligneActive(3)); // the lock moved with its invoice
        QVERIFY(m_ed->ligneActive(4));
        QVERIFY(!m_ed->ligneVisible(5));
        QVERIFY(m_ed->cds().ligne(5).DF_NUM.isEmpty());

        m_ui->shown.clear();
        // From 4 lines, six additions reach the maximum of 10 and the seventh shows the one
        // MaximumLignes message.
        for (int i = 0; i < 7; ++i)
            m_ed->ajouterLigne();
        QCOMPARE(m_ed->NbLignes(), 10);
        QCOMPARE(m_ui->errors(), QStringList{demande::MaximumLignes.toString()});
        m_ed->retourListe();

        // A stored request whose rows are 1, 2 and 4 opens on four lines, line 3 hidden.
        exec(u"DELETE FROM SAP_DDE_PAIEMENT WHERE ID = :ID AND ORDER_ID IN (3, 5)"_s, {{u"ID"_s, id}});
        ouvrirDemande(id);
        // The line count follows the highest stored ORDER_ID (4), not the three rows left.
        QCOMPARE(m_ed->NbLignes(), 4);
        QVERIFY(!m_ed->ligneVisible(3));
        QVERIFY(m_ed->ligneVisible(4));
    }

    void saveWritesRowsAndDetails()
    {
        facture(u"FT-0001"_s, QDate(2026, 11, 30));
        ligne(u"FT-0001"_s, 1, u"MENAGE"_s, 3, 12.3456, QString(70, u'L'));
        ligne(u"FT-0001"_s, 2, u"FRAIS"_s, 0, 7.5); // zero quantity
        // ligne() stored 0 × 7.5 = 0, so the line's amount is set to 7.5 afterwards.
        exec(u"UPDATE LIGNE_DF SET DF_MNT_LIG = 7.5 WHERE DF_NUM = 'FT-0001' AND DF_LIG = 2"_s);
        intervention(u"FT-0001"_s, u"MENAGE"_s, 1, QDateTime(QDate(2026, 11, 4), QTime(9, 0)),
                     QDateTime(QDate(2026, 11, 4), QTime(12, 0)));
        factureSimple(u"FT-0002"_s, QDate(2026, 11, 6));

        const int id = creer({u"FT-0001"_s, QString(), u"FT-0002"_s});
        const Lignes rows = lignesDemande(id);
        // Rows are written only for filled lines, each in status 1 "Création" with the client's
        // URSSAF identifier.
        QCOMPARE(lignesTexte(rows, {u"ORDER_ID"_s, u"NUMFACTURECLIENT"_s, u"STATUTDEMANDE"_s,
                                    u"LIBSTATUTDEMANDE"_s, u"IDCLIENT"_s, u"IDTIERSFACTURATION"_s}),
                 (QStringList{u"1|FT-0001|1|Création|%1|Velora"_s.arg(kIdClient),
                              u"3|FT-0002|1|Création|%1|Velora"_s.arg(kIdClient)}));
        // The stored TTC amount equals the HT amount.
        QCOMPARE(rows[0].number(u"MNTFACTURETTC"_s), rows[0].number(u"MNTFACTUREHT"_s));
        // The work starts on the day of FT-0001's only intervention.
        QCOMPARE(rows[0].date(u"DATEDEBUTEMPLOI"_s), QDate(2026, 11, 4));
        // No deposit was paid, so its date stays null.
        QVERIFY(rows[0].isNull(u"DATEVERSEMENTACOMPTE"_s));

        const Lignes d = details(id);
        // Two detail rows for FT-0001's two lines, one for FT-0002's line.
        QCOMPARE(d.size(), std::size_t(3));
        QCOMPARE(d[0].number(u"MNTUNITAIRETTC"_s), 12.346);  // three decimals on save
        QCOMPARE(d[0].number(u"MNTPRESTATIONTTC"_s), 37.04); // 37.0368
        // The 70-character label is cut to 50 characters.
        QCOMPARE(d[0].text(u"COMPLEMENT1"_s), QString(50, u'L'));
        // The second complement carries the SAP number of the settings.
        QCOMPARE(d[0].text(u"COMPLEMENT2"_s), NumeroSAP(*m_md));
        QCOMPARE(d[1].number(u"QUANTITE"_s), 0.0);
        QCOMPARE(d[1].number(u"MNTUNITAIRETTC"_s), 0.0); // 0 × 7.5: the line amount itself
        // The third detail row keeps the invoice's ORDER_ID of 3, gap included.
        QCOMPARE(d[2].integer(u"ORDER_ID"_s), 3);
        QCOMPARE(m_ed->page(), EditeurDdePaiement::Page::Liste);
    }

    // Row 1 is paid with its transfer details, row 2 refused (2), row 3 accepted (30) with an
    // identifier.
    void modificationKeepsAcceptedRows()
    {
        factureSimple(u"FT-1"_s, QDate(2026, 11, 2));
        factureSimple(u"FT-2"_s, QDate(2026, 11, 3));
        factureSimple(u"FT-3"_s, QDate(2026, 11, 4));
        const int id = creer({u"FT-1"_s, u"FT-2"_s, u"FT-3"_s});
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 70, LIBSTATUTDEMANDE = 'Payée', IDDEMANDEPAIEMENT "
             u"= "
             u"'ID-1', DATE_ENVOI_DEMANDE = '2026-11-20', MNTVIREMENT = 50, DATEVIREMENT = '2026-11-28', "
             u"CODEREJET = 'C' WHERE ID = :ID AND ORDER_ID = 1"_s,
             {{u"ID"_s, id}});
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 30, IDDEMANDEPAIEMENT = 'ID-3' WHERE ID = :ID AND "
             u"ORDER_ID = 3"_s,
             {{u"ID"_s, id}});
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 2 WHERE ID = :ID AND ORDER_ID = 2"_s,
             {{u"ID"_s, id}});
        const Lignes avant = lignesDemande(id);

        ouvrirDemande(id);
        m_ed->retirerDerniereLigne(); // the accepted third invoice leaves the editor
        m_ed->enregistrer();

        const Lignes apres = lignesDemande(id);
        const QStringList colonnes = {u"ORDER_ID"_s,         u"NUMFACTURECLIENT"_s,  u"STATUTDEMANDE"_s,
                                      u"LIBSTATUTDEMANDE"_s, u"IDDEMANDEPAIEMENT"_s, u"DATE_ENVOI_DEMANDE"_s,
                                      u"MNTVIREMENT"_s,      u"DATEVIREMENT"_s,      u"CODEREJET"_s};
        // The paid row and the accepted row keep every listed column, from status to rejection
        // code, through the save.
        QCOMPARE(lignesTexte(apres, colonnes).at(0), lignesTexte(avant, colonnes).at(0));
        QCOMPARE(lignesTexte(apres, colonnes).at(2), lignesTexte(avant, colonnes).at(2));
        QCOMPARE(apres[1].integer(u"STATUTDEMANDE"_s), 1); // refused: back to "Création"
        // The accepted invoice removed from the editor keeps its detail row, so there are still
        // three.
        QCOMPARE(details(id).size(), std::size_t(3));
    }

    void rewriteIsAtomic()
    {
        factureSimple(u"FT-1"_s, QDate(2026, 11, 2));
        factureSimple(u"FT-2"_s, QDate(2026, 11, 3));
        const int id = creer({u"FT-1"_s, u"FT-2"_s});
        const QStringList avant = lignesTexte(lignesDemande(id), {u"ORDER_ID"_s, u"NUMFACTURECLIENT"_s});
        // Counted before the trigger exists, to prove after the failures that nothing was lost.
        const auto nbDetails = details(id).size();
        // Every write of a detail row now fails, after the removal of the stored rows.
        velora::runScript(m_md->db(),
                          u"SET TERM ^ ;\nCREATE EXCEPTION E_TEST 'panne disque simulée'^\n"
                          u"CREATE TRIGGER T_TEST FOR SAP_DDE_PAIEMENT_DETAIL_2 BEFORE INSERT AS BEGIN "
                          u"EXCEPTION E_TEST; END^\nSET TERM ; ^\n"_s);
        // Opened after the trigger exists, so both the save and the recomputation meet it.
        ouvrirDemande(id);
        m_ui->shown.clear();
        QVERIFY(!runAction(*m_ui, [&] { m_ed->enregistrer(); }));
        QVERIFY(!runAction(*m_ui, [&] { m_ed->recalculer(); }));
        // One message for each failed action.
        QCOMPARE(m_ui->errors().size(), 2);
        // The stored rows, removed before the failing detail writes, are all back: each rewrite is
        // undone as a whole.
        QCOMPARE(lignesTexte(lignesDemande(id), {u"ORDER_ID"_s, u"NUMFACTURECLIENT"_s}), avant);
        QCOMPARE(details(id).size(), nbDetails);
    }

    void recomputationRestoresRefusedLines()
    {
        factureSimple(u"FT-1"_s, QDate(2026, 11, 2));
        factureSimple(u"FT-2"_s, QDate(2026, 11, 3));
        const int id = creer({u"FT-1"_s, u"FT-2"_s});
        // Row 1 refused (2), row 2 accepted (20) with an identifier.
        exec(
            u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 2, LIBSTATUTDEMANDE = 'Refusée' WHERE ID = :ID AND "
            u"ORDER_ID = 1"_s,
            {{u"ID"_s, id}});
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = 20, IDDEMANDEPAIEMENT = 'ID-2' WHERE ID = :ID AND "
             u"ORDER_ID = 2"_s,
             {{u"ID"_s, id}});
        // The host invoices changed since: 3 × 33.335 and a new price on the accepted one.
        exec(
            u"UPDATE LIGNE_DF SET ART_QTE = 3, ART_PU = 33.335, DF_MNT_LIG = 100.005 WHERE DF_NUM = 'FT-1'"_s);
        exec(u"UPDATE LIGNE_DF SET ART_PU = 99 WHERE DF_NUM = 'FT-2'"_s);
        const Lignes avant = lignesDemande(id);
        const Lignes detailsAvant = details(id);

        ouvrirDemande(id);
        m_ed->recalculer();
        const Lignes apres = lignesDemande(id);
        // The refused row goes back to status 1 "Création".
        QCOMPARE(apres[0].integer(u"STATUTDEMANDE"_s), 1);
        QCOMPARE(apres[0].text(u"LIBSTATUTDEMANDE"_s), u"Création"_s);
        // The new invoice total 100.005 is stored rounded to 100.01.
        QCOMPARE(apres[0].number(u"MNTFACTURETTC"_s), 100.01);
        const Lignes d = details(id);
        QCOMPARE(d[0].number(u"MNTUNITAIRETTC"_s), 33.335); // three decimals, as the save writes
        // Every column of the accepted row, and of its detail row below, stays as it was, though
        // its invoice's price changed.
        QCOMPARE(lignesTexte({apres[1]}, avant[1].columns()), lignesTexte({avant[1]}, avant[1].columns()));
        QCOMPARE(lignesTexte({d[1]}, d[1].columns()), lignesTexte({detailsAvant[1]}, d[1].columns()));
        QCOMPARE(m_ed->page(), EditeurDdePaiement::Page::Liste);
    }

    // The repair the refusal advises must give a request that can be sent: 7 × 14,286 makes the
    // line's 100,00 where 7 × 14,29 made 100,03, refused before it leaves and by URSSAF.
    void recomputedRequestPassesTheCheckBeforeSending()
    {
        // Dated three days before today, the day the check below is given.
        const QDate jour = QDate::currentDate().addDays(-3);
        facture(u"FT-7"_s, jour);
        // A unit price of 100 / 7 = 14.2857…, making a line amount of 100.
        ligne(u"FT-7"_s, 1, u"MENAGE"_s, 7, 100.0 / 7);
        intervention(u"FT-7"_s, u"MENAGE"_s, 1, QDateTime(jour, QTime(8, 0)), QDateTime(jour, QTime(15, 0)));
        const int id = creer({u"FT-7"_s});
        ouvrirDemande(id);
        m_ed->recalculer();
        QCOMPARE(details(id).at(0).number(u"MNTUNITAIRETTC"_s), 14.286);

        // The body sent to URSSAF for FT-7 is built from the recomputed request and put through
        // the check made before sending, which must find nothing.
        const JsonValue body =
            CreateArrayDP(*m_ctx, DdePaiementCaller{kCli, u"FT-7"_s, {}}, kIdClient, QDate(1980, 1, 1), id);
        QStringList anomalies;
        for (const controle::Anomalie &a : controle::ControlerDemande(body, QDate::currentDate()))
            anomalies << a.code + u' ' + a.texte;
        QCOMPARE(anomalies, QStringList());
    }

    void deletion_data()
    {
        QTest::addColumn<int>("statutCourant");
        // 0 makes a request of FT-1 alone, so the update of row 2 below touches nothing.
        QTest::addColumn<int>("statutAutre"); // 0: no other invoice
        QTest::addColumn<bool>("supprimee");
        // Statuses 1 and 2 allow the deletion, 10 or 70 on any row of the request forbids it.
        QTest::newRow("created") << 1 << 0 << true;
        QTest::newRow("refused, other created") << 2 << 1 << true;
        QTest::newRow("integrated") << 10 << 0 << false;
        QTest::newRow("other invoice paid") << 1 << 70 << false;
    }

    void deletion()
    {
        QFETCH(int, statutCourant);
        QFETCH(int, statutAutre);
        QFETCH(bool, supprimee);
        factureSimple(u"FT-1"_s, QDate(2026, 11, 2));
        factureSimple(u"FT-2"_s, QDate(2026, 11, 3));
        const int id = creer(statutAutre ? QStringList{u"FT-1"_s, u"FT-2"_s} : QStringList{u"FT-1"_s});
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = :S WHERE ID = :ID AND ORDER_ID = 1"_s,
             {{u"S"_s, statutCourant}, {u"ID"_s, id}});
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = :S WHERE ID = :ID AND ORDER_ID = 2"_s,
             {{u"S"_s, statutAutre}, {u"ID"_s, id}});
        m_ed->Recherche();
        QVERIFY(m_ed->positionnerSurDemande(id));
        // The confirmation is answered yes beforehand, so supprimer goes on to its status check.
        m_ui->repondre(demande::ConfirmerSuppression.toString(), true);
        m_ui->shown.clear();
        // The action's result is not used: the rows left and the messages show the outcome.
        runAction(*m_ui, [&] { m_ed->supprimer(); });
        QCOMPARE(lignesDemande(id).empty(), supprimee);
        QCOMPARE(m_ui->errors(),
                 supprimee ? QStringList() : QStringList{demande::SuppressionImpossible.toString()});
    }

    void sendingChecksThenSends()
    {
        UrssafContext &ctx = *m_ctx;
        // No client-id yet.
        QVERIFY(!runAction(*m_ui, [&] { m_ed->envoyer(ctx); }));
        QCOMPARE(m_ui->errors(), QStringList{demande::IdentifiantsAbsents.toString()});
        // From here the credentials are set and the demo's clients known to the sandbox.
        identifiants();

        // "Sélection" on a row already sent.
        m_ui->shown.clear();
        // The first row of the list is a request already sent.
        m_ed->setCourant(0);
        // Answering no to ToutesOuSelection picks "Sélection".
        m_ui->repondre(demande::ToutesOuSelection.toString(), false);
        QVERIFY(!runAction(*m_ui, [&] { m_ed->envoyer(ctx); }));
        QCOMPARE(m_ui->errors(), QStringList{demande::DejaEnvoyee.toString()});
        // The check stopped the send before any submission reached the sandbox.
        QVERIFY(m_sandbox.received().size() == 1); // the token only

        // "Sélection" on request 32: its one invoice reaches URSSAF.
        QVERIFY(m_ed->positionnerSurDemande(32));
        m_ui->repondre(demande::ToutesOuSelection.toString(), false);
        QVERIFY(runAction(*m_ui, [&] { m_ed->envoyer(ctx); }));
        // Status 10 and an identifier stored once URSSAF has accepted the invoice.
        QCOMPARE(request(32).integer(u"STATUTDEMANDE"_s), 10);
        QVERIFY(!request(32).text(u"IDDEMANDEPAIEMENT"_s).isEmpty());

        // "Toutes": every request with an unsent invoice, once each (31 and refused 28), then the
        // results question.
        auto submissions = [this] {
            // Counts the requests the sandbox received on the submission path.
            int n = 0;
            for (const auto &r : m_sandbox.received())
                n += r.path == "/atp/v1/tiersPrestations/demandePaiement";
            return n;
        };
        const int avant = submissions();
        m_ui->shown.clear();
        m_ed->setCourant(0);
        m_ui->repondre(demande::ToutesOuSelection.toString(), true);
        m_ui->repondre(demande::VoirResultats.toString(), false);
        QVERIFY(runAction(*m_ui, [&] { m_ed->envoyer(ctx); }));
        // Two more submissions: one each for requests 31 and 28.
        QCOMPARE(submissions() - avant, 2);
        QCOMPARE(request(31).integer(u"STATUTDEMANDE"_s), 10);
        QCOMPARE(m_ui->questions().last(), demande::VoirResultats.toString());
        // The wait message was shown, and every wait opened was closed again.
        QVERIFY(m_ui->waits.contains(demande::AttenteEnvoi.toString()));
        QCOMPARE(m_ui->waitDepth, 0);
    }

    void searchMatchesTheUrssafIdentifier()
    {
        // The fields are URSSAF client identifier, usage name and first names; the stored
        // identifier is in small letters and matches in capitals.
        m_ed->setFiltre({u"6C2D"_s, {}, {}});
        m_ed->Recherche();
        QVERIFY(!m_ed->liste().empty());
        for (const db::Row &r : m_ed->liste())
            QCOMPARE(r.text(u"CLI_CODE"_s), kCli);
        m_ed->setFiltre({kCli, {}, {}}); // the host's client code is not what this field searches
        m_ed->Recherche();
        QVERIFY(m_ed->liste().empty());
        // A quote is searched literally, without breaking the query, and matches nothing here.
        m_ed->setFiltre({{}, {}, u"o'n"_s}); // a quote is an ordinary character
        m_ed->Recherche();
        QVERIFY(m_ed->liste().empty());
        // Accented first names match whatever their case.
        m_ed->setFiltre({{}, {}, u"ÉLOÏSE"_s.toLower()});
        m_ed->Recherche();
        QVERIFY(!m_ed->liste().empty());
    }

    // A keystroke is answered from an index of the list's keys: the rows and their order must be the
    // database's for every text, whatever its case and accents.
    void searchIndexEqualsTheQuery_data()
    {
        QTest::addColumn<QStringList>("champs"); // client, usage name, first names
        QTest::newRow("nothing") << QStringList{"", "", ""};
        QTest::newRow("spaces are no filter") << QStringList{"  ", " ", "\t"};
        QTest::newRow("identifier in small letters") << QStringList{"6c2d", "", ""};
        QTest::newRow("identifier in capitals") << QStringList{"6C2D", "", ""};
        QTest::newRow("accented capital") << QStringList{"", "", "ÇOI"};
        QTest::newRow("accented small letter") << QStringList{"", "", "çoi"};
        QTest::newRow("diaeresis") << QStringList{"", "", "ÉLOÏSE"};
        QTest::newRow("usage name, NULL for most") << QStringList{"", "e", ""};
        QTest::newRow("y with diaeresis") << QStringList{"", "Ÿ", "ÿ"};
        QTest::newRow("quote") << QStringList{"", "", "o'n"};
        QTest::newRow("every field") << QStringList{"5", "e", "e"};
        QTest::newRow("no row") << QStringList{"zz", "", ""};
    }

    void searchIndexEqualsTheQuery()
    {
        QFETCH(QStringList, champs);
        // Gives the test client a usage name with accented capitals, for the Ÿ and e rows.
        exec(u"UPDATE CLI_SAP SET NOMUSAGE = 'Ÿvette-Éléonore' WHERE CLI_CODE = :C"_s, {{u"C"_s, kCli}});
        const FiltreDemandes filtre{champs[0], champs[1], champs[2]};
        IndexDemandes index(m_md->db());
        // Reads the index in steps of 5 rows until lire reports that it is complete.
        while (!index.lire(5))
            ;
        const auto cles = index.cles(filtre);
        // Every text of these rows can be answered from the index.
        QVERIFY(cles.has_value());
        const auto texte = [](const std::vector<db::Row> &rows) {
            QStringList out;
            for (const db::Row &r : rows)
                out << r.text(u"ID"_s) + u'/' + r.text(u"ORDER_ID"_s) + u'/' + r.text(u"PRENOMS"_s);
            return out;
        };
        // The database's own query with the same filter gives the reference rows and order.
        const QStringList attendu = texte(m_ed->md().lireListe(filtre));
        QCOMPARE(texte(m_ed->md().lireListe(*cles)), attendu);
        // The editor's pages through the index.
        m_ed->ouvrir();
        // The editor builds its index in steps of 3 before the search.
        while (!m_ed->avancerIndex(3))
            ;
        m_ed->setFiltre(filtre);
        m_ed->RechercheSaisie();
        // Pages are read until none is left, so the whole list is compared.
        while (m_ed->lireSuite())
            ;
        QCOMPARE(texte(m_ed->liste()), attendu);
    }

    void searchIndexLeavesToTheDatabase_data()
    {
        QTest::addColumn<QStringList>("champs");
        // Ω has no Windows-1252 code, and 81 characters exceed the query's parameter: in both
        // cases the index gives no keys and the database must answer.
        QTest::newRow("outside Windows-1252") << QStringList{"", "Ω", ""};
        QTest::newRow("longer than the parameter") << QStringList{"", "", QString(81, u'e')};
    }

    void searchIndexLeavesToTheDatabase()
    {
        QFETCH(QStringList, champs);
        IndexDemandes index(m_md->db());
        while (!index.lire(50))
            ;
        QVERIFY(!index.cles({champs[0], champs[1], champs[2]}).has_value());
    }

    void historyRepairStaysOnItsInvoice()
    {
        // Request 32's invoice was accepted but its identifier never reached the row.
        exec(u"INSERT INTO SAP_DDE_PAIEMENT_RETOUR (ID, IDCLIENT, IDDEMANDEDEPAIEMENT, NUMFACTURETIERS, "
             u"STATUT, "
             u"STATUT_RETOUR, STATUT_RETOUR_LIB, DATE_RETOUR) VALUES (900, 'CL00003', 'ID-REPARE', "
             u"'FA-00143', "
             u"'10', 200, 'OK', '2026-12-01')"_s);
        // The history is opened on request 32, whose invoice FA-00143 has the answer above with
        // status 10.
        QVERIFY(m_ed->positionnerSurDemande(32));
        m_ed->ouvrirHistorique();
        QCOMPARE(m_ed->page(), EditeurDdePaiement::Page::Historique);
        QCOMPARE(m_ed->historique().front().text(u"LIB_STATUT"_s), u"Intégrée"_s);
        QVERIFY(m_ed->positionnerSurDemande(31)); // the history's buttons move the list
        // The repair acts on the history's invoice, not on the row the list has since moved to.
        m_ed->reparerIdentifiant();
        QCOMPARE(request(32).text(u"IDDEMANDEPAIEMENT"_s), u"ID-REPARE"_s);
        QVERIFY(request(31).text(u"IDDEMANDEPAIEMENT"_s).isEmpty());
    }

    void resynchronisationEqualsTheRowWalk()
    {
        // The host's "no date" as the walk reads it: an invoice dated on that day with a time, an
        // invoice line whose only intervention lies on it beside lines with real days; and a row
        // without status.
        exec(u"UPDATE FACTDEV SET DF_DATE = '1899-12-30 10:00:00' WHERE DF_NUM = 'FA-00130'"_s);
        exec(u"INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_CODE) VALUES ('FA-00134', 'FA', 99, "
             u"'ZZ-SANS-JOUR')"_s);
        exec(u"INSERT INTO INTERVENTIONS (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, DATE_PRESTA, "
             u"DATE_PRESTA_DEBUT) VALUES ('FA-00134', 'FA', 'ZZ-SANS-JOUR', 99, 'IN00001', "
             u"'1899-12-30 11:00:00', '1899-12-30 10:00:00')"_s);
        exec(u"UPDATE SAP_DDE_PAIEMENT SET STATUTDEMANDE = NULL WHERE ID = 32"_s);
        // Rows whose dates drifted, one whose invoice is gone, one in URSSAF's system.
        const auto derive = [this] {
            exec(u"UPDATE SAP_DDE_PAIEMENT SET DATEFACTURE = '2001-01-01', DATEDEBUTEMPLOI = '2001-01-02', "
                 u"DATEFINEMPLOI = '2001-01-03' WHERE ID IN (25, 28, 29, 31, 32)"_s);
            exec(u"UPDATE SAP_DDE_PAIEMENT SET NUMFACTURECLIENT = 'FA-ABSENTE' WHERE ID = 31"_s);
        };
        const auto photo = [this] {
            return lignesTexte(
                m_md->db().select(u"SELECT * FROM SAP_DDE_PAIEMENT ORDER BY ID, ORDER_ID"_s),
                {u"ID"_s, u"ORDER_ID"_s, u"DATEFACTURE"_s, u"DATEDEBUTEMPLOI"_s, u"DATEFINEMPLOI"_s});
        };
        // The line-by-line walk repairs the drifted rows first and its result is taken as the
        // reference; the rows are drifted again so the set-based resynchronisation starts from the
        // same state.
        derive();
        oracle::resynchroniserDatesLigneALigne(m_ed->md());
        const QStringList attendu = photo();
        derive();
        m_ed->md().resynchroniserDates();
        QCOMPARE(photo(), attendu);
        QCOMPARE(request(29).date(u"DATEFACTURE"_s), QDate(2001, 1, 1)); // status 10 keeps its dates
        QVERIFY(!request(31).date(u"DATEFACTURE"_s).isValid());          // zero date: no invoice
        QVERIFY(request(32).date(u"DATEFACTURE"_s).year() > 2001);
        QVERIFY(request(28).date(u"DATEDEBUTEMPLOI"_s).year() > 2001); // the day-less line passed over
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestDdePaiementDonnees)
#include "tst_DdePaiementDonnees.moc"
