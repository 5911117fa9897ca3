// What URSSAF reports, written into the host's records: credit-note numbering, cancellation of an
// invoice and its deposits, request updates. Each test works on its own copy of the demo database.
#include "base/Clock.h"
#include "base/JournalTechnique.h"
#include "data/MBaseFactDev.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

using namespace velora;
using velora::test::ScriptedPort;

// Every test starts in init from its own copy of the demo database, with a clock fixed at 20 March
// 2024 14:30 and a ScriptedPort that records each message shown and supplies the scripted answers,
// dates and numbers the code asks for.
class TestBookkeeping : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FixedClock m_clock{QDateTime(QDate(2024, 3, 20), QTime(14, 30))};
    ScriptedPort m_ui;
    std::unique_ptr<TMdBaseFactDev> m_md;

    // Runs one statement on the model's own connection, binding the named parameters from params.
    void exec(const QString &sql, const db::Params &params = {}) { m_md->db().execute(sql, params); }

    // Numbers of every document of one type, sorted by DF_NUM so they can be compared with ordered
    // lists.
    QStringList creditNotes(const QString &type)
    {
        QStringList out;
        for (const db::Row &r : m_md->db().select(
                 "SELECT DF_NUM FROM FACTDEV WHERE DF_TYPE = :T ORDER BY DF_NUM", {{"T", type}}))
            out << r.text("DF_NUM");
        return out;
    }

    QString invoiceFlag(const QString &num, const QString &column)
    {
        // The column name is pasted into the SQL since it cannot be a bound parameter; callers
        // pass fixed column names, and the invoice must exist because the row is read without a
        // check.
        return m_md->db()
            .selectOne("SELECT " + column + " AS V FROM FACTDEV WHERE DF_NUM = :N AND DF_TYPE = 'FA'",
                       {{"N", num}})
            ->text("V");
    }

    void addInvoice(const QString &num, const QString &reglee, const QString &annulee, double amount)
    {
        // An invoice of client CTEST dated 1 March 2024 with one line of quantity 2 at half the
        // amount, so the line total equals the invoice amount: 100 gives two at 50.
        exec("INSERT INTO FACTDEV (DF_NUM, DF_TYPE, CLI_CODE, DF_DATE, DF_REGLEE, DF_ANNULEE, DF_MONTANT) "
             "VALUES (:N, 'FA', 'CTEST', :D, :R, :A, :M)",
             {{"N", num}, {"D", QDate(2024, 3, 1)}, {"R", reglee}, {"A", annulee}, {"M", amount}});
        exec("INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_CODE, ART_QTE, ART_PU, DF_MNT_LIG, "
             "SERV_PERS) "
             "VALUES (:N, 'FA', 1, 'MENAGE', 2, :PU, :M, 'T')",
             {{"N", num}, {"PU", amount / 2}, {"M", amount}});
    }

    void addRequest(int id, int order, const QString &invoice, const QVariant &idDemande, double amount)
    {
        // A payment request in status 1 with one date for the invoice and the whole employment
        // period and one amount with and without tax; idDemande is a QVariant so a row can hold
        // NULL as well as an empty identifier.
        exec(
            "INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
            "DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
            "MNTFACTURETTC, "
            "MNTFACTUREHT, IDDEMANDEPAIEMENT, STATUTDEMANDE) VALUES (:ID, :O, 'SAP123456789', 'uuid-client', "
            "'CTEST', :DN, :F, :D, :D, :D, :M, :M, :IDD, 1)",
            {{"ID", id},
             {"O", order},
             {"DN", QDate(1960, 5, 4)},
             {"F", invoice},
             {"D", QDate(2024, 3, 1)},
             {"M", amount},
             {"IDD", idDemande}});
    }

    void addDeposit(const QString &num, const QString &reglee, const QString &annulee, const QDate &date)
    {
        // Every deposit belongs to invoice FTEST1 for 30; only its number, date and flags vary.
        exec("INSERT INTO FACTACT (DF_NUM, DF_FACT_ASS, CLI_CODE, DF_MONTANT, DF_DATE_ACT, DF_REGLEE, "
             "DF_ANNULEE) "
             "VALUES (:N, 'FTEST1', 'CTEST', 30, :D, :R, :A)",
             {{"N", num}, {"D", date}, {"R", reglee}, {"A", annulee}});
    }

    void setPrefixes(const QString &av, const QString &aa)
    {
        // No WHERE clause, so every PREFIXE row gets both prefixes.
        exec("UPDATE PREFIXE SET PREF_FACT_AV = :AV, PREF_FACT_AA = :AA", {{"AV", av}, {"AA", aa}});
    }

private slots:
    void init()
    {
        // A fresh port, so messages recorded and answers scripted by the previous test cannot be
        // consumed here.
        m_ui = ScriptedPort();
        m_md = std::make_unique<TMdBaseFactDev>(test::demoDatabase(m_dir), m_ui, m_clock);
        // Known financial years and no credit note of 2024, whatever the demo holds.
        exec("DELETE FROM EXERCICES");
        // A single open financial year, 2024, so a credit note dated outside it has no year to
        // belong to.
        exec("INSERT INTO EXERCICES (ID, DT_DEB_EX, DT_FIN_EX, EX_CLOTURE) VALUES (24, :A, :B, 'F')",
             {{"A", QDate(2024, 1, 1)}, {"B", QDate(2024, 12, 31)}});
        // Removing this year's credit notes makes each test's numbering start at 00001.
        exec("DELETE FROM FACTDEV WHERE DF_TYPE IN ('AV', 'AA') AND DF_DATE >= :D",
             {{"D", QDate(2024, 1, 1)}});
        // The expected numbers show AAAAMM replaced by the year and month of the date: March 2024
        // gives AV-202403-.
        setPrefixes("AV-AAAAMM-", "AA-AAAAMM-");
    }

    void numbering_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        // The five-digit counter after the last dash follows the month's highest one: 00012 gives
        // 00013.
        QTest::newRow("next after the highest")
            << "AV-AAAAMM-" << QStringList{"AV-202403-00007", "AV-202403-00012"} << "AV-202403-00013";
        // A February number does not count for March, which starts again at 00001.
        QTest::newRow("first of the month")
            << "AV-AAAAMM-" << QStringList{"AV-202402-00031"} << "AV-202403-00001";
        QTest::newRow("compared as numbers")
            << "AV-AAAAMM-" << QStringList{"AV-202403-00099", "AV-202403-00100"} << "AV-202403-00101";
        // A prefix without a dash gets a seven-digit counter when nothing is stored, but a stored
        // number with that prefix cannot be read and yields an empty result.
        QTest::newRow("no dash: width 7") << "AV" << QStringList{} << "AV0000001";
        QTest::newRow("no dash: unreadable") << "AV" << QStringList{"AV0000001"} << "";
        // A counter holding a letter yields an empty result as well.
        QTest::newRow("letter in a counter") << "AV-AAAAMM-" << QStringList{"AV-202403-0004B"} << "";
        // AVX2024-00009 is not taken as a number of prefix AV_AAAA-, so the underscore must match
        // itself rather than any character, and the first number is 00001.
        QTest::newRow("underscore is text") << "AV_AAAA-" << QStringList{"AVX2024-00009"} << "AV_2024-00001";
    }

    void numbering()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        // Every credit note goes, earlier years included, so only the stored rows count.
        exec("DELETE FROM FACTDEV WHERE DF_TYPE = 'AV'");
        setPrefixes(prefix, "AA-AAAAMM-");
        for (const QString &num : stored)
            exec("INSERT INTO FACTDEV (DF_NUM, DF_TYPE, CLI_CODE) VALUES (:N, 'AV', 'CTEST')", {{"N", num}});
        QCOMPARE(m_md->Num_Fact_AV(QDate(2024, 3, 15)), expected);
        // An empty result comes with exactly this one error, which sends the user to manual entry;
        // a computed number shows nothing at all.
        if (expected.isEmpty())
            QCOMPARE(m_ui.errors(),
                     QStringList{"Calcul impossible du numéro de bon de l'avoir, vous allez être "
                                 "redirigé vers la saisie manuelle du numéro de l'avoir"});
        else
            QVERIFY(m_ui.shown.isEmpty());
    }

    void unpaidInvoiceCancelledWithItsDeposits()
    {
        addInvoice("FTEST1", "F", "F", 100);
        addRequest(9001, 1, "FTEST1", "ID-1", 100);
        addDeposit("ACP1", "T", "F", QDate(2024, 3, 2)); // paid: deposit credit note, financial year
        addDeposit("ACP2", "F", "F", QDate(2024, 3, 3)); // unpaid: deposit credit note
        addDeposit("ACP3", "F", "T", QDate(2024, 3, 4)); // unpaid and cancelled: skipped
        addDeposit("ACP4", "T", "F", QDate(2024, 3, 5)); // already has its credit note: skipped
        // This row is what marks ACP4 as already credited.
        exec("INSERT INTO CLI_AVOIR (DF_NUM) VALUES ('ACP4')");
        // The confirmation question is answered yes; three dates are queued, as many as the credit
        // notes the test expects.
        m_ui.repondre(QStringLiteral("Confirmez-vous la création d'un avoir"), true);
        m_ui.dates << QDate(2024, 3, 10) << QDate(2024, 3, 11) << QDate(2024, 3, 12);

        // The request identifier leads to FTEST1 through the row added above.
        m_md->Maj_Facture_Annulation("ID-1");

        QCOMPARE(m_ui.questions(),
                 QStringList{"La Facture N°FTEST1 n'a pas été réglée | Confirmez-vous la création "
                             "d'un avoir pour annuler cette facture ?"});
        QCOMPARE(m_ui.infos(),
                 (QStringList{
                     "Un acompte N° ACP1 en date du 02/03/2024 réglé existe sur cette facture, un avoir "
                     "d'acompte va être créé ",
                     "Un acompte N°ACP2 en date du 03/03/2024 rattaché à cette facture n'a pas été réglé, "
                     "un avoir d'acompte va être créé pour cet acompte"}));
        // The two deposit credit notes take consecutive AA numbers in March, the invoice's own
        // credit note the first AV number, and the invoice ends flagged as cancelled.
        QCOMPARE(creditNotes("AA"), (QStringList{"AA-202403-00001", "AA-202403-00002"}));
        QCOMPARE(creditNotes("AV"), QStringList{"AV-202403-00001"});
        QCOMPARE(invoiceFlag("FTEST1", "DF_ANNULEE"), QString("T"));
        QVERIFY(m_ui.errors().isEmpty());
    }

    // The chosen date, 9 April, falls before the deposit's date of 10 April: the error is shown
    // and SilentAbort ends the cancellation with no credit note written and the invoice still not
    // cancelled.
    void depositCreditNoteBeforeTheDepositStopsEverything()
    {
        addInvoice("FTEST1", "F", "F", 100);
        addRequest(9001, 1, "FTEST1", "ID-1", 100);
        addDeposit("ACP1", "F", "F", QDate(2024, 4, 10));
        m_ui.repondre(QStringLiteral("Confirmez-vous la création d'un avoir"), true);
        m_ui.dates << QDate(2024, 4, 9);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, m_md->Maj_Facture_Annulation("ID-1"));
        QCOMPARE(m_ui.errors(),
                 QStringList{"La date de l'avoir ne peut être antérieure à la date de la facture, "
                             "création de l'avoir impossible"});
        QVERIFY(creditNotes("AV").isEmpty());
        QCOMPARE(invoiceFlag("FTEST1", "DF_ANNULEE"), QString("F"));
    }

    void paidInvoiceWithoutChosenDateIsDatedToday()
    {
        addInvoice("FTEST2", "T", "F", 80);
        addRequest(9002, 1, "FTEST2", "ID-2", 80);
        m_ui.repondre(QStringLiteral("Confirmez-vous la création d'un avoir"), true);
        // The date entry returns no date, so the credit note takes the clock's date, 20 March
        // 2024.
        m_ui.dates << std::nullopt;
        m_md->Maj_Facture_Annulation("ID-2");
        QCOMPARE(m_ui.questions(),
                 QStringList{"La Facture N°FTEST2 a été réglée en totalité | Confirmez-vous la "
                             "création d'un avoir total pour cette facture ?"});
        QCOMPARE(creditNotes("AV"), QStringList{"AV-202403-00001"});
        const auto note =
            m_md->db().selectOne("SELECT DF_DATE FROM FACTDEV WHERE DF_NUM = 'AV-202403-00001'");
        QCOMPARE(note->date("DF_DATE"), QDate(2024, 3, 20));
    }

    void nothingToDo_data()
    {
        QTest::addColumn<QString>("reglee");
        QTest::addColumn<QString>("annulee");
        QTest::addColumn<bool>("answer");
        // The first two rows ask nothing: the invoice is already cancelled, or its paid flag is
        // neither T nor F.
        QTest::newRow("already cancelled") << "F"
                                           << "T" << false;
        QTest::newRow("neither paid nor unpaid") << "P"
                                                 << "F" << false;
        // This row asks once and the answer no stops the cancellation.
        QTest::newRow("user says no") << "F"
                                      << "F" << true;
    }

    void nothingToDo()
    {
        QFETCH(QString, reglee);
        QFETCH(QString, annulee);
        QFETCH(bool, answer);
        addInvoice("FTEST3", reglee, annulee, 50);
        addRequest(9003, 1, "FTEST3", "ID-3", 50);
        if (answer)
            m_ui.repondre(QStringLiteral("Confirmez-vous la création d'un avoir"), false);
        m_md->Maj_Facture_Annulation("ID-3");
        // An identifier with no request neither asks nor throws.
        m_md->Maj_Facture_Annulation("UNKNOWN");
        QCOMPARE(m_ui.questions().size(), answer ? 1 : 0);
        QVERIFY(creditNotes("AV").isEmpty());
    }

    void cancelledNumberEntryCreatesNothing()
    {
        // Under this setting the deposit credit note's number is taken from the number entry, fed
        // here from m_ui.numbers.
        setPrefixes("AV-AAAAMM-", "Manuelle");
        addInvoice("FTEST1", "F", "F", 100);
        addRequest(9001, 1, "FTEST1", "ID-1", 100);
        addDeposit("ACP2", "F", "F", QDate(2024, 3, 3));
        m_ui.repondre(QStringLiteral("Confirmez-vous la création d'un avoir"), true);
        m_ui.dates << QDate(2024, 3, 10);
        m_ui.numbers << QString(); // the user closes the number entry
        // Closing the entry aborts the whole cancellation: no credit note of either type remains.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, m_md->Maj_Facture_Annulation("ID-1"));
        QVERIFY(creditNotes("AA").isEmpty());
        QVERIFY(creditNotes("AV").isEmpty());
    }

    void missingFinancialYear()
    {
        addInvoice("FTEST1", "F", "F", 100);
        addRequest(9001, 1, "FTEST1", "ID-1", 100);
        m_ui.repondre(QStringLiteral("Confirmez-vous la création d'un avoir"), true);
        // 1 February 2025 lies outside the only financial year kept by init.
        m_ui.dates << QDate(2025, 2, 1);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, m_md->Maj_Facture_Annulation("ID-1"));
        QCOMPARE(m_ui.errors(),
                 QStringList{"Il n'existe pas d'exercice pour à la date de la création de l'avoir, "
                             "votre avoir d'annulation ne peut pas être créé."});
        QVERIFY(creditNotes("AV").isEmpty());
    }

    // An identifier nobody asked for may only complete a send whose answer was lost.
    void markBeingSent()
    {
        // Only the rows these tests add, with IDs above 9100, are labelled as being sent.
        m_md->db().execute("UPDATE SAP_DDE_PAIEMENT SET LIBSTATUTDEMANDE = 'Envoi en cours' WHERE ID > 9100");
    }

    void requestUpdateAttachesAnUnknownIdentifier()
    {
        // An unsent request of FX1 for 123.45, marked as being sent, takes NEW-ID from an answer
        // that repeats its invoice and amount, along with status 70 and its label.
        addRequest(9101, 1, "FX1", QString(), 123.45);
        markBeingSent();
        QVERIFY(m_md->MAJ_Dde_Paiement("NEW-ID", "FX1", "Payée", QDateTime(QDate(2024, 3, 18), QTime(8, 0)),
                                       QDateTime(), 123.45, 70, QString(), QString()));
        const auto row = m_md->db().selectOne("SELECT * FROM SAP_DDE_PAIEMENT WHERE ID = 9101");
        QCOMPARE(row->text("IDDEMANDEPAIEMENT"), QString("NEW-ID"));
        QCOMPARE(row->integer("STATUTDEMANDE"), 70);
        QCOMPARE(row->text("LIBSTATUTDEMANDE"), QString("Payée"));
        QVERIFY(row->isNull("DATEVIREMENT")); // "no date" is stored as NULL
        QVERIFY(m_ui.shown.isEmpty());
    }

    void requestUpdateRefusesAnAmbiguousIdentifier()
    {
        // Two unsent rows share invoice FX1 and amount 77.0 and neither is marked as being sent:
        // the update returns false, shows one error and gives NEW-ID to neither row.
        addRequest(9101, 1, "FX1", QVariant(), 77.0); // NULL and empty both count as unsent
        addRequest(9102, 1, "FX1", QString(), 77.0);
        QVERIFY(!m_md->MAJ_Dde_Paiement("NEW-ID", "FX1", "Payée", QDateTime::currentDateTime(), QDateTime(),
                                        77.0, 70, {}, {}));
        QCOMPARE(m_ui.errors().size(), 1);
        QVERIFY(m_ui.errors().front().startsWith(
            "ERR-DDE-INCONNUE - Cette demande de paiement NEW-ID est inconnue du "
            "système, "));
        QCOMPARE(
            m_md->db().select("SELECT ID FROM SAP_DDE_PAIEMENT WHERE IDDEMANDEPAIEMENT = 'NEW-ID'").size(),
            size_t(0));
    }

    void unknownIdentifierIsAttachedByInvoiceAndAmount_data()
    {
        QTest::addColumn<QString>("invoice"); // as the answer repeats it
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("attachedTo"); // 0: refused, nothing changed
        // Only the row whose invoice and amount both match is attached; a match on just one of the
        // two, or an answer with no invoice number, is refused.
        QTest::newRow("its invoice and amount") << "FX1" << 123.45 << 9101;
        QTest::newRow("another invoice of the same amount") << "FX9" << 123.45 << 0;
        QTest::newRow("its invoice with another invoice's amount") << "FX1" << 200.0 << 0;
        QTest::newRow("no invoice number in the answer") << "" << 123.45 << 0;
    }

    void unknownIdentifierIsAttachedByInvoiceAndAmount()
    {
        QFETCH(QString, invoice);
        QFETCH(double, amount);
        QFETCH(int, attachedTo);
        addRequest(9101, 1, "FX1", QString(), 123.45);
        addRequest(9102, 1, "FX2", QString(), 200.0);
        markBeingSent();
        const bool attached = m_md->MAJ_Dde_Paiement("NEW-ID", invoice, "Payée", QDateTime::currentDateTime(),
                                                     QDateTime(), amount, 70, {}, {});
        QCOMPARE(attached, attachedTo != 0);
        const auto rows = m_md->db().select(
            "SELECT ID, STATUTDEMANDE FROM SAP_DDE_PAIEMENT WHERE IDDEMANDEPAIEMENT = 'NEW-ID'");
        if (attachedTo) {
            QCOMPARE(rows.size(), size_t(1));
            QCOMPARE(rows[0].integer("ID"), attachedTo);
            QCOMPARE(rows[0].integer("STATUTDEMANDE"), 70);
            QVERIFY(m_ui.shown.isEmpty());
        } else {
            // On refusal both rows keep status 1 and a single error names the unknown identifier.
            QCOMPARE(rows.size(), size_t(0));
            QCOMPARE(m_md->db()
                         .select("SELECT ID FROM SAP_DDE_PAIEMENT WHERE ID IN (9101, 9102) AND "
                                 "STATUTDEMANDE = 1")
                         .size(),
                     size_t(2));
            QCOMPARE(m_ui.errors().size(), 1);
            QVERIFY(m_ui.errors().front().startsWith("ERR-DDE-INCONNUE - Cette demande de paiement NEW-ID"));
        }
    }

    void identifiersAndLabels()
    {
        // The expected number is "SAP" followed by the company's SIREN.
        exec("UPDATE ENTREPRISE SET ENT_SIREN = '123456789'");
        QCOMPARE(NumeroSAP(*m_md), QString("SAP123456789"));
        // Once a return row is posted under the identifier just handed out, the next one is
        // larger.
        const int first = m_md->ID_SAP_DP_RETOUR("CTEST");
        m_md->postSAPDPRetour(
            {{"ID", first}, {"IDCLIENT", "CTEST"}, {"NUMFACTURETIERS", "F1"}, {"STATUT", "10"}});
        QVERIFY(m_md->ID_SAP_DP_RETOUR("CTEST") > first);
        QCOMPARE(m_md->RechercheLibStatutDemandeDP(70), QString("Payée"));
        // Sixty characters do not fit, so the update returns false and one error with this prefix
        // reaches the user.
        QVERIFY(!m_md->Maj_ID_Client_URSSAF("CTEST", QString(60, u'x'))); // longer than the column
        QCOMPARE(m_ui.errors().size(), 1);
        QVERIFY(m_ui.errors().front().startsWith(
            "Une erreur s'est produite lors de la mise à jour de l'identifiant de votre client : "));
    }

    // What the engine says reaches the user in French: a procedure's own message alone, the advice
    // for rows another workstation holds, the limits of a date. Its whole text goes to the journal.
    void engineErrors_data()
    {
        // 0 calls a procedure that raises its own message, 1 computes a date below the engine's
        // range, 2 meets a row locked by a second connection.
        QTest::addColumn<int>("cas");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("journal"); // part of the engine's text kept in the journal
        QTest::newRow("procedure exception") << 0
                                             << "Une erreur s'est produite lors de la mise à jour de "
                                                "l'identifiant de votre client : Le client "
                                                "CXXXXXX n'a pas de fiche d'inscription à l'avance immédiate "
                                                ": enregistrez-la puis recommencez."
                                             << "At procedure 'MAJ_CLI_SAP_IDENTIFIANT'";
        QTest::newRow("date out of range")
            << 1
            << "Une date hors des limites que la base de données accepte a été refusée : vérifiez les dates "
               "saisies (du 01/01/1900 au 31/12/2100)."
            << "value exceeds the range for valid";
        QTest::newRow("update conflict")
            << 2 << db::TexteConflitModification.toString() << "update conflicts";
    }

    void engineErrors()
    {
        QFETCH(int, cas);
        QFETCH(QString, message);
        QFETCH(QString, journal);
        QTemporaryDir dossier;
        // The technical journal is written into this folder; it is reset at the end because the
        // QTemporaryDir is deleted when the test returns.
        definirJournalTechnique(dossier.path());
        QString shown;
        if (cas == 0) {
            // Client CXXXXXX has no registration record, so the procedure raises the message of
            // the first row.
            QVERIFY(!m_md->Maj_ID_Client_URSSAF("CXXXXXX", "id"));
            shown = m_ui.errors().value(0);
        } else if (cas == 1) {
            try {
                // One day before 1 January 0001 lies outside the dates the engine accepts; the
                // DbError carries the French message.
                m_md->db().select(
                    "SELECT DATEADD(-1 DAY TO CAST('0001-01-01' AS DATE)) AS D FROM RDB$DATABASE");
            } catch (const db::DbError &e) {
                shown = e.message();
            }
        } else {
            // Another workstation changes the row and commits while this one waits for it: the
            // statement meets the conflict (a plain statement is not tried again).
            auto autre = db::Database::open(m_md->connectionParams());
            db::Transaction tr(*autre);
            tr.execute("UPDATE CLI_SAP SET TELEPHONEPORTABLE = '0600000001' WHERE CLI_CODE = 'CL00005'");
            // The commit runs on another thread because this one blocks inside execute until the
            // row is released.
            std::thread valide([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                tr.commit();
            });
            try {
                m_md->db().execute(
                    "UPDATE CLI_SAP SET TELEPHONEPORTABLE = '0600000002' WHERE CLI_CODE = 'CL00005'");
            } catch (const db::DbError &e) {
                shown = e.message();
                // The error also reports itself as a conflict.
                QVERIFY(e.conflit());
            }
            // Joined before tr and autre, captured by reference, go out of scope.
            valide.join();
        }
        QCOMPARE(shown, message);
        // The user saw only the French text, while the journal file keeps the engine's own
        // wording.
        QFile file(dossier.filePath(NomJournalTechnique.toString()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString texte = QString::fromUtf8(file.readAll());
        QVERIFY2(texte.contains(journal), qPrintable(texte));
        definirJournalTechnique({});
    }

    // A procedure that meets rows another workstation just changed runs once more and succeeds.
    void conflictIsTriedAgainOnce()
    {
        // The same lock as the conflict row of engineErrors, but met by a procedure instead of a
        // plain statement.
        auto autre = db::Database::open(m_md->connectionParams());
        db::Transaction tr(*autre);
        tr.execute("UPDATE CLI_SAP SET ID_CLIENT_URSSAF = 'autre' WHERE CLI_CODE = 'CL00005'");
        std::thread valide([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            tr.commit();
        });
        // Blocks until the commit, meets the conflict, runs once more and succeeds; its value
        // replaces the other connection's and no error reaches the user.
        const bool ok = m_md->Maj_ID_Client_URSSAF("CL00005", "nouveau");
        valide.join();
        QVERIFY(ok);
        QCOMPARE(m_ui.errors(), QStringList());
        QCOMPARE(m_md->QrCliSAP("CL00005")->text("ID_CLIENT_URSSAF"), QString("nouveau"));
    }
};

QTEST_GUILESS_MAIN(TestBookkeeping)
#include "tst_Bookkeeping.moc"
