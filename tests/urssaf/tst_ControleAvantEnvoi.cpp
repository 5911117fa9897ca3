// The refusals the program predicts before sending: each request of the table breaks one rule (or
// none), and goes both through the program's sending, which must keep it on the machine and say
// what to fix, and straight to the sandbox, which must refuse it with the same URSSAF codes.
#include "support/UrssafFixture.h"
#include "urssaf/ControleAvantEnvoi.h"
#include "urssaf/DdePaiement.h"

#include <QSet>
#include <QTest>

using namespace velora;
using namespace velora::sandbox;
using namespace Qt::StringLiterals;

namespace {

// kCli, kFacture and kIdClient are used both in the stored row and in the caller and sandbox
// client. The expected message below spells "FT-7001" out, so a new invoice number must also be
// changed there.
const QString kCli = u"CL00003"_s;
const QString kIdClient = u"6c2d3023-7a7e-5378-8381-43b01d807a1b"_s;
const QDate kNaissance(1962, 6, 21);
const QString kFacture = u"FT-7001"_s;
constexpr int kDemande = 950;

// One service line: quantity × unit price = amount, nature and activity codes.
struct Ligne
{
    // The defaults agree with each other: 2 × 12.5 = 25, and activity 60A001 starts with nature
    // 60. A case breaks one rule by changing one of these.
    double qte = 2;
    double pu = 12.5;
    double ttc = 25;
    QString nature = u"60"_s;
    QString activite = u"60A001"_s;
};

// A request with no fault. Two lines of 25 make the total of 50, the period lies within March 2024
// and there is no deposit. Each data row starts from this with c = {} and changes only what its
// rule needs.
struct Cas
{
    QDate debut{2024, 3, 4};
    QDate fin{2024, 3, 28};
    double ttc = 50;
    double acompte = 0;
    // The second line is 1 × 25 = 25 and keeps the default nature and activity.
    QList<Ligne> lignes{Ligne{}, Ligne{1, 25, 25}};
};

} // namespace

// Needed so Cas can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(Cas)

class TestControleAvantEnvoi : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    void enregistrer(const Cas &c)
    {
        // Writes the request header with STATUTDEMANDE 1 and ORDER_ID 1. DATEFACTURE and
        // DATEFINEMPLOI are both bound to c.fin, and MNTFACTUREHT gets the same value as
        // MNTFACTURETTC, so a case only has to set the period, the total and the deposit.
        exec(u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
             u"DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
             u"MNTACOMPTE, "
             u"MNTFACTURETTC, MNTFACTUREHT, STATUTDEMANDE) VALUES (:ID, 1, 'Velora', :IDC, :CLI, :DN, :NUM, "
             u":D2, :D1, :D2, :AC, :TTC, :TTC, 1)"_s,
             {{u"ID"_s, kDemande},
              {u"IDC"_s, kIdClient},
              {u"CLI"_s, kCli},
              {u"DN"_s, kNaissance},
              {u"NUM"_s, kFacture},
              {u"D1"_s, c.debut},
              {u"D2"_s, c.fin},
              {u"AC"_s, c.acompte},
              {u"TTC"_s, c.ttc}});
        // Pre-incremented below, so detail rows are numbered 1, 2, … in list order. That is the
        // numbering the expected "- ligne %1 : " text relies on: ligne 2 is the second element of
        // Cas::lignes.
        int n = 0;
        for (const Ligne &l : c.lignes)
            exec(u"INSERT INTO SAP_DDE_PAIEMENT_DETAIL_2 (ID, ORDER_ID, ORDER_ID_DETAIL, CODE_ACTIVITE, "
                 u"CODE_NATURE, QUANTITE, UNITE, MNTUNITAIRETTC, MNTPRESTATIONTTC, MNTPRESTATIONHT, "
                 u"MNTPRESTATIONTVA, COMPLEMENT1, COMPLEMENT2) VALUES (:ID, 1, :L, :A, :N, :Q, 'HEURE', :PU, "
                 u":TTC, :TTC, 0, 'Ménage', 'SAP812453678')"_s,
                 {{u"ID"_s, kDemande},
                  {u"L"_s, ++n},
                  {u"A"_s, l.activite},
                  {u"N"_s, l.nature},
                  {u"Q"_s, l.qte},
                  {u"PU"_s, l.pu},
                  {u"TTC"_s, l.ttc}});
    }

    // Counts only posts to the payment-request path, so other traffic to the sandbox is ignored.
    // Each match adds 1 through bool-to-int promotion.
    int soumissions() const
    {
        int n = 0;
        for (const ReceivedRequest &r : m_sandbox.received())
            n += r.path == "/atp/v1/tiersPrestations/demandePaiement";
        return n;
    }

private slots:
    void initTestCase() { startFixture(); }
    // Opened at the current time because the "period in the future" case builds its dates from
    // today's date.
    void init() { openFixture(QDateTime::currentDateTime()); }
    void cleanup() { closeFixture(); }

    void memesVerdicts_data()
    {
        QTest::addColumn<Cas>("cas");
        QTest::addColumn<QStringList>("codes"); // what URSSAF would answer, in order; none: accepted
        QTest::addColumn<int>("ligne");         // the line the message names, 0 for none

        // Taken from the system date when the data are built, so the case is tomorrow on whatever
        // day the suite runs.
        const QDate demain = QDate::currentDate().addDays(1);
        Cas c;
        QTest::newRow("breaks nothing") << c << QStringList{} << 0;
        c = {};
        // 0.05 above the lines' 50 is still accepted. The next case's 50.06 is refused, so the
        // tolerance ends between these two amounts.
        c.ttc = 50.05;
        QTest::newRow("total within the tolerance") << c << QStringList{} << 0;
        c = {};
        // From 4 March to 2 April 2024, which spans two calendar months.
        c.fin = {2024, 4, 2};
        QTest::newRow("period over two months")
            << c << QStringList{u"ERR_PERIODE_EMPLOI_MOIS_NON_UNIQUE"_s} << 0;
        c = {};
        c.debut = c.fin = demain;
        QTest::newRow("period in the future") << c << QStringList{u"ERR_DATE_FUTUR"_s} << 0;
        c = {};
        c.debut = {2024, 3, 20};
        // The end, 4 March, comes before the start, 20 March.
        c.fin = {2024, 3, 4};
        QTest::newRow("end before start") << c << QStringList{u"ERR_DATE_FIN_AVANT_DATE_DEB"_s} << 0;
        c = {};
        c.debut = {2022, 6, 1};
        c.fin = {2022, 6, 10};
        // June 2022 dates, for which the sandbox answers ERR_DATE_PAIEMENT_AVANT_EXP.
        QTest::newRow("before the scheme opened") << c << QStringList{u"ERR_DATE_PAIEMENT_AVANT_EXP"_s} << 0;
        c = {};
        c.ttc = 50.06;
        QTest::newRow("lines do not make the total") << c << QStringList{u"ERR_TOTAL_PRESTATIONS"_s} << 0;
        c = {};
        c.lignes[1] = {1, 25, 26};
        c.ttc = 51;
        QTest::newRow("quantity times unit is not the line") << c << QStringList{u"ERR_MNT_PREST_TTC"_s} << 2;
        c = {};
        // Three decimals, yet below the total of 50, so only the format rule is broken.
        c.acompte = 10.125;
        QTest::newRow("deposit with three decimals") << c << QStringList{u"ERR_FORMAT_VALEUR"_s} << 0;
        c = {};
        // One cent above the invoice total of 50.
        c.acompte = 50.01;
        QTest::newRow("deposit above the invoice") << c << QStringList{u"ERR_MONTANT_ACOMPTE"_s} << 0;
        c = {};
        // Eleven lines of 1 × 5 with a total of 55, so only the count rule fails. The fault is not
        // tied to a line, so ligne is 0.
        c.lignes = QList<Ligne>(11, Ligne{1, 5, 5});
        c.ttc = 55;
        QTest::newRow("eleven lines") << c << QStringList{u"ERR_NBRE_PREST_MAX"_s} << 0;
        c = {};
        c.lignes[0].nature.clear();
        // The activity is cleared as well, so the only fault left is the missing nature and not a
        // mismatch with 60A001. The same is done for the two nature cases below.
        c.lignes[0].activite.clear();
        QTest::newRow("nature missing") << c << QStringList{u"ERR_CODE_NATURE"_s} << 1;
        c = {};
        c.lignes[1].nature = u"65"_s;
        c.lignes[1].activite.clear();
        QTest::newRow("nature unknown") << c << QStringList{u"ERR_CODE_NATURE"_s} << 2;
        c = {};
        c.lignes[0].nature = u"270"_s;
        c.lignes[0].activite.clear();
        QTest::newRow("nature not eligible") << c << QStringList{u"ERR_CODE_NATURE"_s} << 1;
        c = {};
        c.lignes[0].activite = u"60B01"_s;
        // 60B01 does not have the shape of the other activity codes used here (60A001, 100A001).
        QTest::newRow("activity malformed") << c << QStringList{u"ERR_CODE_ACTIVITE"_s} << 1;
        c = {};
        // 30A001 is well formed, but its prefix differs from the line's nature 60.
        c.lignes[1].activite = u"30A001"_s;
        QTest::newRow("activity of another nature") << c << QStringList{u"ERR_CODE_ACTIVITE_NATURE"_s} << 2;
    }

    void memesVerdicts()
    {
        QFETCH(Cas, cas);
        QFETCH(QStringList, codes);
        QFETCH(int, ligne);
        enregistrer(cas);
        m_sandbox.addClient(kIdClient);
        // The third member (the callback used to open the request) is left empty.
        const DdePaiementCaller caller{kCli, kFacture, {}};

        // Straight to the sandbox: the body the program would send.
        const QString body = jsonText(CreateArrayDP(*m_ctx, caller, kIdClient, kNaissance, kDemande));
        // Built by hand so the body reaches the sandbox without the program's own checks in the
        // way.
        HttpRequest post;
        post.method = "POST";
        post.url = m_sandbox.baseUrl() + urssafpath::DemandePaiement;
        post.headers = {{"Authorization", "Bearer " + token().toUtf8()},
                        {"Content-Type", "application/json"}};
        post.body = body.toUtf8();
        const HttpResponse answer = m_http->send(post);
        // The sandbox answers 200 even when it refuses. Refusals come inside each element of the
        // returned array.
        QCOMPARE(answer.status, 200);
        // One invoice was sent, so the answer's first element is the only one.
        const JsonValue element = parseJson(answer.body)->at(0);
        QStringList refus;
        // When the element has no errors member, refus stays empty, which matches the empty codes
        // of an accepted case.
        if (const JsonValue *errors = jsonErrors(element))
            for (const JsonValue &e : *errors)
                refus << QString::fromStdString(e.at("code").get<std::string>());
        QCOMPARE(refus, codes);
        // On acceptance statut is "10"; on refusal it holds the first error code.
        QCOMPARE(jsonMemberId(element, "statut"), codes.isEmpty() ? u"10"_s : codes.first());

        // Through the program, on a sandbox that never saw the invoice.
        m_sandbox.reset();
        m_sandbox.addClient(kIdClient);
        const QString t = token();
        const bool envoye =
            runAction(*m_ui, [&] { EnvoiDdePaiement(*m_ctx, caller, t, kIdClient, kNaissance, kDemande); });
        // Only a request that breaks no rule is reported as sent.
        QCOMPARE(envoye, codes.isEmpty());
        // A refused request never reaches the sandbox: the check stops it before any HTTP post. An
        // accepted one is posted exactly once.
        QCOMPARE(soumissions(), codes.isEmpty() ? 1 : 0);
        if (codes.isEmpty()) {
            QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), 10);
            return;
        }
        // A refusal before sending leaves the request at status 1, so it can be sent again once
        // corrected.
        QCOMPARE(request(kDemande).integer(u"STATUTDEMANDE"_s), 1);
        // All faults of the invoice are gathered into a single error message.
        QCOMPARE(m_ui->errors().size(), 1);
        const QString message = m_ui->errors().first();
        QVERIFY2(message.startsWith(enteteRefusAvantEnvoi(false) + u"\nFacture N° FT-7001 :\n- "_s),
                 qPrintable(message));
        for (const QString &code : codes)
            QVERIFY2(message.contains(u'(' + code + u')'), qPrintable(message));
        // A "- ligne N : " prefix must appear exactly when the fault belongs to a line.
        QCOMPARE(message.contains(u"- ligne %1 : "_s.arg(ligne)), ligne > 0);
        // The hint about « Rafraichir » is expected for every fault except the two-month period
        // and the eleven lines.
        QCOMPARE(message.contains(u"« Rafraichir »"_s),
                 codes.first() != u"ERR_PERIODE_EMPLOI_MOIS_NON_UNIQUE"_s &&
                     codes.first() != u"ERR_NBRE_PREST_MAX"_s);
        // Nothing was exchanged with URSSAF, so no exchange log is written.
        QVERIFY(logLines().isEmpty());
    }

    // Several faults of several invoices: one list, invoice by invoice, the line of each named.
    void uneListeParFactureEtParLigne()
    {
        // Builds two invoices straight as JSON, each with lines of 10 and 2 × 10 = 20 making 30.
        // The checker is then called without the database or HTTP.
        JsonValue factures = JsonValue::array();
        for (const char *numero : {"FA-1", "FA-2"}) {
            JsonValue f = JsonValue::object();
            f["numFactureTiers"] = numero;
            f["dateDebutEmploi"] = "2024-03-04T00:00:00Z";
            f["dateFinEmploi"] = "2024-03-08T00:00:00Z";
            f["mntFactureTTC"] = 30;
            f["mntAcompte"] = 0;
            JsonValue lignes = JsonValue::array();
            lignes.push_back({{"codeActivite", ""},
                              {"codeNature", "60"},
                              {"quantite", 1},
                              {"mntUnitaireTTC", 10},
                              {"mntPrestationTTC", 10}});
            lignes.push_back({{"codeActivite", ""},
                              {"codeNature", "60"},
                              {"quantite", 2},
                              {"mntUnitaireTTC", 10},
                              {"mntPrestationTTC", 20}});
            f["inputPrestations"] = lignes;
            factures.push_back(f);
        }
        factures[0]["inputPrestations"][1]["mntPrestationTTC"] = 25;
        factures[0]["mntFactureTTC"] = 35;
        // FA-2 loses its first nature and its total becomes 40 instead of 30, so it carries both a
        // total fault and a line fault.
        factures[1]["inputPrestations"][0]["codeNature"] = "";
        factures[1]["mntFactureTTC"] = 40;

        // The checking date of 1 April 2024 keeps the March period in the past.
        const auto anomalies = controle::ControlerDemande(factures, QDate(2024, 4, 1));
        const QStringList lignes = controle::MessageAnomalies(u"Corrigez :"_s, anomalies).split(u'\n');
        // Six lines: the header, then FA-1 with its one fault, then FA-2 with two faults. The
        // invoice-level total fault comes before the line fault.
        QCOMPARE(lignes.size(), 6);
        QCOMPARE(lignes.at(1), u"Facture N° FA-1 :"_s);
        // Amounts are printed in French format, with a decimal comma and €.
        QVERIFY(lignes.at(2).startsWith(
            u"- ligne 2 : la quantité multipliée par le prix unitaire (2 × 10,00 € = "
            u"20,00 €) ne fait pas le montant de la ligne (25,00 €) (ERR_MNT_PREST_TTC)"_s));
        QCOMPARE(lignes.at(3), u"Facture N° FA-2 :"_s);
        QVERIFY(
            lignes.at(4).contains(u"(ERR_TOTAL_PRESTATIONS) ; pour corriger : sélectionnez la demande"_s));
        QVERIFY(lignes.at(5).startsWith(u"- ligne 1 : le code nature est absent"_s));
    }
};

// The runner needs no GUI. The .moc include is required because the class with Q_OBJECT is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestControleAvantEnvoi)
#include "tst_ControleAvantEnvoi.moc"
