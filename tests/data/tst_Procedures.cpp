// The stored procedures of the embedded schema, run on a copy of the demo database: what the
// program relies on them to write (credit notes, numbers, request states) and to compute.
#include "data/DatabaseSetup.h"
#include "db/Database.h"
#include "support/TestConnection.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>
#include <set>

using namespace velora;

namespace {

// Builds procedure or query parameters from name/value pairs, inserted in the order given.
db::Params p(std::initializer_list<std::pair<QString, QVariant>> list)
{
    db::Params out;
    for (const auto &[k, v] : list)
        out.insert(k, v);
    return out;
}

} // namespace

class TestProcedures : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_template;
    std::unique_ptr<db::Database> m_db;

    // Reads column N of the single row. Queries passed here must alias their value as N and must
    // return a row, because the result is dereferenced unchecked.
    int count(const QString &sql, const db::Params &params = {})
    {
        return m_db->selectOne(sql, params)->integer("N");
    }
    // Returns the first column as text, or an empty string when the query finds no row. Callers
    // test emptiness to detect that no row was found.
    QString text(const QString &sql, const db::Params &params = {})
    {
        const auto row = m_db->selectOne(sql, params);
        return row ? row->value(0).toString() : QString();
    }
    // The document total as CALCUL_MONTANT_FACT computes it from the document's number and type.
    double montant(const QString &num, const QString &type)
    {
        return m_db->executeProcedure("CALCUL_MONTANT_FACT", p({{"DF_NUM", num}, {"DF_TYPE", type}}))
            .number("MONTANT");
    }

private slots:
    // Runs once for the whole class. A template named by VELORA_TEST_TEMPLATE is used when it
    // exists; otherwise a small demo database is built once into the temporary directory.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_template = qEnvironmentVariable("VELORA_TEST_TEMPLATE");
        if (m_template.isEmpty() || !QFile::exists(m_template)) {
            // Run on its own: build the demo database the test suite would have given.
            m_template = m_dir.filePath("template.fdb");
            DatabaseSetupOptions options;
            options.demo = true;
            options.smallReference = true;
            createDatabase({m_template}, options);
        }
    }

    // Each test function and data row works on its own copy of the template, so changes never leak
    // between rows. The connection is dropped first, and the file is removed because QFile::copy
    // will not overwrite an existing file.
    void init()
    {
        m_db.reset();
        const QString copy = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + "-" +
                                            QString::fromLatin1(QTest::currentDataTag()) + ".fdb");
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_template, copy));
        // The copy takes the template's permissions, so owner read and write are set before it is
        // opened for writing.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        m_db = db::Database::open(test::connectionTo(copy));
    }

    void cleanup() { m_db.reset(); }

    // Each row names the cancelling procedure, a query that picks a document to cancel, the credit
    // note's type (AV for invoices, AA for deposits), and the DF_REGLEE the note should get. That
    // value is 'F' when the cancelled document was paid and 'T' when it was not.
    void creditNoteCancelsTheDocument_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("pick"); // selects the document to cancel
        QTest::addColumn<QString>("type"); // of the credit note
        QTest::addColumn<QString>("reglee");
        QTest::newRow("paid invoice")
            << "AVOIR_FACT"
            << "SELECT FIRST 1 DF_NUM FROM FACTDEV WHERE DF_TYPE = 'FA' AND DF_REGLEE = 'T' "
               "AND DF_ANNULEE = 'F' ORDER BY DF_DATE DESC"
            << "AV"
            << "F";
        QTest::newRow("unpaid invoice with a deposit")
            << "ANNUL_FACT"
            << "SELECT FIRST 1 F.DF_NUM FROM FACTDEV F JOIN FACTACT A ON A.DF_FACT_ASS = F.DF_NUM "
               "WHERE F.DF_TYPE = 'FA' AND F.DF_REGLEE = 'F'"
            << "AV"
            << "T";
        QTest::newRow("paid deposit")
            << "AVOIR_FACT_AC"
            << "SELECT FIRST 1 DF_NUM FROM FACTACT WHERE DF_REGLEE = 'T' AND DF_ANNULEE = 'F'"
            << "AA"
            << "F";
        QTest::newRow("unpaid deposit")
            << "AVOIR_FACT_AA"
            << "SELECT FIRST 1 DF_NUM FROM FACTACT WHERE DF_REGLEE = 'F' AND DF_ANNULEE = 'F'"
            << "AA"
            << "T";
    }

    void creditNoteCancelsTheDocument()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, pick);
        QFETCH(QString, type);
        QFETCH(QString, reglee);
        const bool deposit = type == "AA";
        const QString doc = text(pick);
        QVERIFY2(!doc.isEmpty(), "the demo data has no such document");
        const QString avoir = type + "-TEST-00001";
        const QDate date = QDate::currentDate();

        // The amount the credit note must negate: the stored amount for a deposit, or the computed
        // total for an invoice.
        const double total =
            deposit ? m_db->selectOne("SELECT DF_MONTANT FROM FACTACT WHERE DF_NUM = :N", p({{"N", doc}}))
                          ->number("DF_MONTANT")
                    : montant(doc, "FA");
        // For a deposit, what was settled on its invoice before the cancellation; 343 compares
        // against it. For an invoice it is unused and left at 0.
        const double paidBefore =
            deposit ? m_db->executeProcedure(
                              "MNT_REGLE_AFF",
                              p({{"NUM_FACT", text("SELECT DF_FACT_ASS FROM FACTACT WHERE DF_NUM = :N",
                                                   p({{"N", doc}}))}}))
                          .number("MONTANT")
                    : 0;

        // EXERCICE 0: the procedure finds the financial year of the date itself.
        m_db->executeProcedure(
            procedure, p({{"NUM_FACT", doc}, {"NUM_AVOIR", avoir}, {"EXERCICE", 0}, {"DATE_FACT", date}}));

        // The credit note is looked up by the number given and its type, so a note stored under
        // another type is not found.
        const auto note = m_db->selectOne("SELECT * FROM FACTDEV WHERE DF_NUM = :N AND DF_TYPE = :T",
                                          p({{"N", avoir}, {"T", type}}));
        QVERIFY(note.has_value());
        QCOMPARE(note->text("DF_FA_AV_ASS"), doc);
        QCOMPARE(note->date("DF_DATE"), date);
        QCOMPARE(note->text("DF_REGLEE"), reglee);
        QCOMPARE(note->text("DF_ANNULEE"), QString("F"));
        // The note carries the negated total. For example, an invoice of 96.50 gives a note of
        // -96.50, and the note's own lines must add up to the same figure.
        QCOMPARE(note->number("DF_MONTANT"), -total);
        QCOMPARE(montant(avoir, type), -total); // its lines say the same
        // The financial year is read through count() by aliasing its ID as N. It must be the year
        // whose start and end dates enclose the note's date.
        QCOMPARE(note->integer("ID_EXERCICE"),
                 count("SELECT ID AS N FROM EXERCICES WHERE DT_DEB_EX <= :D AND DT_FIN_EX >= :D",
                       p({{"D", date}})));

        if (deposit) {
            const auto dep = m_db->selectOne("SELECT * FROM FACTACT WHERE DF_NUM = :N", p({{"N", doc}}));
            QCOMPARE(dep->text("DF_ANNULEE"), QString("T"));
            QCOMPARE(dep->text("DF_AC_AV_ASS"), avoir);
            QCOMPARE(count("SELECT COUNT(*) AS N FROM CLI_AVOIR WHERE DF_NUM = :N", p({{"N", doc}})), 1);
            // A cancelled deposit no longer counts as paid on its invoice.
            const double paidAfter =
                m_db->executeProcedure("MNT_REGLE_AFF", p({{"NUM_FACT", dep->text("DF_FACT_ASS")}}))
                    .number("MONTANT");
            // Only a paid deposit was counted as settled. Cancelling a paid deposit of 40 against
            // 150 settled leaves 110, while an unpaid one leaves the figure as it was.
            QCOMPARE(paidAfter, dep->text("DF_REGLEE") == "T" ? paidBefore - total : paidBefore);
        } else {
            // The invoice itself is marked cancelled and points to its credit note, as the note
            // points back to it.
            const auto inv = m_db->selectOne("SELECT * FROM FACTDEV WHERE DF_NUM = :N AND DF_TYPE = 'FA'",
                                             p({{"N", doc}}));
            QCOMPARE(inv->text("DF_ANNULEE"), QString("T"));
            QCOMPARE(inv->text("DF_FA_AV_ASS"), avoir);
            // Every line copied, quantity and amount negated, unit price kept.
            const auto lines = m_db->select(
                "SELECT A.ART_CODE, A.ART_QTE, A.ART_PU, A.DF_MNT_LIG, L.ART_QTE AS Q0, L.ART_PU AS PU0, "
                "L.DF_MNT_LIG AS M0 FROM LIGNE_DF L LEFT JOIN LIGNE_DF A ON A.DF_NUM = :A AND A.DF_TYPE = "
                "'AV' "
                "AND A.DF_LIG = L.DF_LIG WHERE L.DF_NUM = :N AND L.DF_TYPE = 'FA'",
                p({{"A", avoir}, {"N", doc}}));
            // The LEFT JOIN keeps every invoice line. A line missing from the note comes back with
            // a null ART_CODE, which the loop catches.
            QVERIFY(!lines.empty());
            for (const auto &l : lines) {
                QVERIFY(!l.isNull("ART_CODE"));
                QCOMPARE(l.number("ART_QTE"), -l.number("Q0"));
                QCOMPARE(l.number("ART_PU"), l.number("PU0"));
                QCOMPARE(l.number("DF_MNT_LIG"), -l.number("M0"));
            }
        }

        // Cancelling again is refused and writes nothing.
        const int documents = count("SELECT COUNT(*) AS N FROM FACTDEV");
        // A second attempt on the same document, under a fresh number, must throw. The document
        // count must be unchanged, showing nothing was half written.
        QVERIFY_THROWS_EXCEPTION(
            db::DbError, m_db->executeProcedure(procedure, p({{"NUM_FACT", doc},
                                                              {"NUM_AVOIR", QString(type + "-TEST-00002")},
                                                              {"EXERCICE", 0},
                                                              {"DATE_FACT", date}})));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM FACTDEV"), documents);
    }

    // Each row gives a credit note number and date that ANNUL_FACT must refuse, with a piece of
    // the expected error message.
    void creditNoteRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("numAvoir");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");
        const QDate today = QDate::currentDate();
        QTest::newRow("number not given") << "" << today << "Aucun numéro";
        QTest::newRow("number already used") << "EXISTANT" << today << "EXISTANT est";
        QTest::newRow("no financial year") << "AV-2090-00001" << QDate(2090, 1, 15) << "Aucun exercice";
        QTest::newRow("longer than a number") << "AV-209001-000001" << today << "trop long";
    }

    void creditNoteRefusedWritesNothing()
    {
        QFETCH(QString, numAvoir);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        const QString doc =
            text("SELECT FIRST 1 DF_NUM FROM FACTDEV WHERE DF_TYPE = 'FA' AND DF_REGLEE = 'F' "
                 "AND DF_ANNULEE = 'F'");
        // Stores a credit note numbered EXISTANT so the "number already used" row meets a taken
        // number. It is counted in the totals below for every row.
        m_db->execute("INSERT INTO FACTDEV (DF_NUM, DF_TYPE, CLI_CODE) VALUES ('EXISTANT', 'AV', 'CL00001')");
        const int documents = count("SELECT COUNT(*) AS N FROM FACTDEV");
        const int lines = count("SELECT COUNT(*) AS N FROM LIGNE_DF");
        // Only a DbError is caught, so any other exception fails the test. QFAIL is reached only
        // when the procedure accepts the note.
        try {
            m_db->executeProcedure(
                "ANNUL_FACT",
                p({{"NUM_FACT", doc}, {"NUM_AVOIR", numAvoir}, {"EXERCICE", 0}, {"DATE_FACT", date}}));
            QFAIL("the credit note was accepted");
        } catch (const db::DbError &e) {
            QVERIFY2(e.message().contains(message), e.what());
        }
        // Neither documents nor lines were added, and the invoice is still not cancelled.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM FACTDEV"), documents);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM LIGNE_DF"), lines);
        QCOMPARE(text("SELECT DF_ANNULEE FROM FACTDEV WHERE DF_NUM = :N AND DF_TYPE = 'FA'", p({{"N", doc}})),
                 QString("F"));
    }

    // Each row gives a numbering procedure, its output column, the client passed as CLI_CODE
    // (empty means no input), and an insert that stores a row under a chosen ID.
    void numbersAreNeverGivenTwice_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("client");    // empty: no input
        QTest::addColumn<QString>("insertRow"); // stores a row under :ID for the client :C
        QTest::newRow("request")
            << "ID_SAP_DDE_PAIEMENT"
            << "X"
            << ""
            << "INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, "
               "DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, "
               "DATEFINEMPLOI, MNTFACTURETTC, MNTFACTUREHT) VALUES (:ID, 1, 'Velora', 'x', "
               "CURRENT_DATE, 'FA-X', CURRENT_DATE, CURRENT_DATE, CURRENT_DATE, 1, 1)";
        QTest::newRow("registration answer")
            << "ID_SAP_INSCLI_RETOUR"
            << "ID"
            << "CL00001"
            << "INSERT INTO SAP_INSCLI_RETOUR (CLI_CODE, ID, ORDER_ID) VALUES (:C, :ID, 1)";
        QTest::newRow("submission answer")
            << "ID_SAP_DP_RETOUR"
            << "ID"
            << "CL00001"
            << "INSERT INTO SAP_DDE_PAIEMENT_RETOUR (ID, IDCLIENT, NUMFACTURETIERS) VALUES (:ID, :C, 'FA-X')";
    }

    void numbersAreNeverGivenTwice()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, output);
        QFETCH(QString, client);
        QFETCH(QString, insertRow);
        const db::Params in = client.isEmpty() ? db::Params{} : p({{"CLI_CODE", client}});
        auto next = [&] { return m_db->executeProcedure(procedure, in).integer(output); };

        std::set<int> given;
        int last = 0;
        // Three numbers drawn in a row must all differ. std::set::insert returns false for a
        // repeat, and the message shows the repeated number.
        for (int i = 0; i < 3; ++i) { // handed out but never used
            last = next();
            QVERIFY2(given.insert(last).second, qPrintable(QString::number(last)));
        }
        // A row stored with an explicit number further on is stepped over.
        const db::Params row =
            client.isEmpty() ? p({{"ID", last + 10}}) : p({{"ID", last + 10}, {"C", client}});
        m_db->execute(insertRow, row);
        const int after = next();
        QVERIFY2(after > last + 10, qPrintable(QString::number(after)));

        // Every number is free for the rows it is meant for.
        const QString table = procedure == "ID_SAP_DDE_PAIEMENT"    ? "SAP_DDE_PAIEMENT"
                              : procedure == "ID_SAP_INSCLI_RETOUR" ? "SAP_INSCLI_RETOUR"
                                                                    : "SAP_DDE_PAIEMENT_RETOUR";
        const QString owner = procedure == "ID_SAP_DP_RETOUR" ? "IDCLIENT" : "CLI_CODE";
        const QString where = client.isEmpty() ? QString() : " AND " + owner + " = :C";
        // None of the three numbers drawn is taken in that table, for that client when one is
        // given.
        for (int id : given)
            QCOMPARE(count("SELECT COUNT(*) AS N FROM " + table + " WHERE ID = :ID" + where,
                           client.isEmpty() ? p({{"ID", id}}) : p({{"ID", id}, {"C", client}})),
                     0);
    }

    void requestLifecycle()
    {
        // An unsent request row of the demo, with its invoice and client.
        const auto row =
            m_db->selectOne("SELECT FIRST 1 ID, ORDER_ID, CLI_CODE, NUMFACTURECLIENT, MNTFACTURETTC "
                            "FROM SAP_DDE_PAIEMENT WHERE STATUTDEMANDE = 1 ORDER BY ID");
        // The demo must hold at least one request with STATUTDEMANDE 1. Its invoice and client
        // drive every step below.
        QVERIFY(row.has_value());
        const int id = row->integer("ID");
        const QString facture = row->text("NUMFACTURECLIENT");
        const QString client = row->text("CLI_CODE");
        // MODIF_POSSIBLE reads 'T' before the request is submitted and 'F' once it has been
        // accepted, as checked at 490 and 509.
        auto modifiable = [&] {
            return m_db->executeProcedure("SAP_MAJ_RECH_ETAT_DDE", p({{"IDDEMANDEPAIEMENT", id}}))
                .text("MODIF_POSSIBLE");
        };
        // The request's invoice, dereferenced unchecked, so NUMFACTURECLIENT must name an existing
        // FA invoice.
        auto invoice = [&] {
            return *m_db->selectOne("SELECT * FROM FACTDEV WHERE DF_NUM = :N AND DF_TYPE = 'FA'",
                                    p({{"N", facture}}));
        };
        QCOMPARE(modifiable(), QString("T"));
        // Unsent requests of other invoices, counted now so that 550 can show the empty-identifier
        // calls left them alone.
        const int unsentOthers =
            count("SELECT COUNT(*) AS N FROM SAP_DDE_PAIEMENT WHERE (IDDEMANDEPAIEMENT IS NULL "
                  "OR IDDEMANDEPAIEMENT = '') AND NUMFACTURECLIENT <> :F",
                  p({{"F", facture}}));

        // Accepted at submission.
        const QDateTime sent = QDateTime::currentDateTime();
        // The status is passed as the text "10" and read back as the integer 10. The send time is
        // compared by date only.
        m_db->executeProcedure("MAJ_CLI_SAP_DEMANDE_PAIEMENT", p({{"CLI_CODE", client},
                                                                  {"ID_DP", "dp-0001"},
                                                                  {"DF_NUM", facture},
                                                                  {"STATUT_DEMANDE", "10"},
                                                                  {"DATE_ENVOI_DP", sent},
                                                                  {"LIB_STATUT_DEMANDE", "Intégrée"}}));
        auto req = m_db->selectOne("SELECT * FROM SAP_DDE_PAIEMENT WHERE ID = :I", p({{"I", id}}));
        QCOMPARE(req->text("IDDEMANDEPAIEMENT"), QString("dp-0001"));
        QCOMPARE(req->integer("STATUTDEMANDE"), 10);
        QCOMPARE(req->text("LIBSTATUTDEMANDE"), QString("Intégrée"));
        QCOMPARE(req->date("DATE_ENVOI_DEMANDE"), sent.date());
        QCOMPARE(modifiable(), QString("F"));
        // The accepted row keeps its identifier when another answer names the same invoice.
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_db->executeProcedure("MAJ_CLI_SAP_DEMANDE_PAIEMENT",
                                                                     p({{"CLI_CODE", client},
                                                                        {"ID_DP", "dp-other"},
                                                                        {"DF_NUM", facture},
                                                                        {"STATUT_DEMANDE", "10"},
                                                                        {"DATE_ENVOI_DP", sent},
                                                                        {"LIB_STATUT_DEMANDE", "x"}})));

        // Validation marks the invoice valid but not yet paid.
        m_db->executeProcedure("SAP_MAJ_FACTURE_VALIDATION", p({{"IDDEMANDEPAIEMENT", "dp-0001"}}));
        QCOMPARE(invoice().text("DF_VALIDE"), QString("T"));
        QCOMPARE(invoice().text("DF_REGLEE"), QString("F"));

        // Paid: status stored, then the invoice settled on the transfer date.
        const QDate transfer = QDate::currentDate().addDays(-1);
        const double amount = row->number("MNTFACTURETTC");
        // Stores status 70 with no reject code or comment. The invoice is then settled separately
        // by SAP_MAJ_FACTURE_PAYEE, using the same amount and date.
        m_db->executeProcedure("SAP_MAJ_DDE_PAIEMENT", p({{"IDDEMANDEPAIEMENT", "dp-0001"},
                                                          {"STATUT", 70},
                                                          {"LIBELLE_STATUT", "Payée"},
                                                          {"CODEREJET", QVariant()},
                                                          {"COMMENTAIREREJET", QVariant()},
                                                          {"MNTVIREMENT", amount},
                                                          {"DATEVIREMENT", transfer},
                                                          {"DATEMISEAJOUR", QDateTime::currentDateTime()}}));
        m_db->executeProcedure(
            "SAP_MAJ_FACTURE_PAYEE",
            p({{"IDDEMANDEPAIEMENT", "dp-0001"}, {"DATEVIREMENT", transfer}, {"MNTVIREMENT", amount}}));
        req = m_db->selectOne("SELECT * FROM SAP_DDE_PAIEMENT WHERE ID = :I", p({{"I", id}}));
        QCOMPARE(req->integer("STATUTDEMANDE"), 70);
        QCOMPARE(req->number("MNTVIREMENT"), amount);
        QCOMPARE(req->date("DATEVIREMENT"), transfer);
        QCOMPARE(invoice().text("DF_REGLEE"), QString("T"));
        QCOMPARE(invoice().date("DF_DATE_REGLEE"), transfer);

        // An empty identifier names no request: the unsent rows stay as they are.
        m_db->executeProcedure(
            "SAP_MAJ_DDE_PAIEMENT",
            p({{"IDDEMANDEPAIEMENT", ""}, {"STATUT", 110}, {"LIBELLE_STATUT", "Annulée"}}));
        m_db->executeProcedure("SAP_MAJ_FACTURE_PAYEE", p({{"IDDEMANDEPAIEMENT", ""}}));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM SAP_DDE_PAIEMENT WHERE STATUTDEMANDE = 110"), 0);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM SAP_DDE_PAIEMENT WHERE (IDDEMANDEPAIEMENT IS NULL "
                       "OR IDDEMANDEPAIEMENT = '') AND NUMFACTURECLIENT <> :F",
                       p({{"F", facture}})),
                 unsentOthers);

        // An identifier is attached only to a row that had none.
        m_db->executeProcedure(
            "SAP_MAJ_DDE_PAIEMENT_ERREUR",
            p({{"ID", id}, {"ORDER_ID", row->integer("ORDER_ID")}, {"IDDEMANDEPAIEMENT", "dp-9"}}));
        QCOMPARE(text("SELECT IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE ID = :I", p({{"I", id}})),
                 QString("dp-0001"));

        // Deleting the request takes its detail lines with it.
        m_db->executeProcedure("SAP_SUPP_DDE_PAIEMENT", p({{"IDENTIFIANT", id}}));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM SAP_DDE_PAIEMENT WHERE ID = :I", p({{"I", id}})), 0);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM SAP_DDE_PAIEMENT_DETAIL_2 WHERE ID = :I", p({{"I", id}})),
                 0);
    }

    // Rows use type A with 0 where no discount is wanted.
    void documentAmounts_data()
    {
        QTest::addColumn<QString>("lineDiscount"); // type of the first line's discount
        QTest::addColumn<double>("lineValue");
        QTest::addColumn<QString>("docDiscount");
        QTest::addColumn<double>("docValue");
        QTest::addColumn<double>("ht");
        QTest::addColumn<double>("total");
        // Lines: 3 h at 28.00 (84.00, discounted as told) and supplies 12.50.
        QTest::newRow("none") << "A" << 0.0 << "A" << 0.0 << 96.5 << 96.5;
        QTest::newRow("line percent") << "P" << 10.0 << "A" << 0.0 << 88.1 << 88.1;
        QTest::newRow("line amount") << "M" << 4.0 << "A" << 0.0 << 92.5 << 92.5;
        QTest::newRow("document percent") << "A" << 0.0 << "P" << 10.0 << 96.5 << 86.85;
        QTest::newRow("document amount") << "M" << 4.0 << "M" << 2.5 << 92.5 << 90.0;
        // 33 % of 84 is 27.72, so the line gives 56.28, and 56.28 + 12.50 = 68.78, checked to the
        // cent.
        QTest::newRow("line percent rounded") << "P" << 33.0 << "A" << 0.0 << 68.78 << 68.78;
    }

    void documentAmounts()
    {
        QFETCH(QString, lineDiscount);
        QFETCH(double, lineValue);
        QFETCH(QString, docDiscount);
        QFETCH(double, docValue);
        QFETCH(double, ht);
        QFETCH(double, total);
        // DF_MONTANT is stored as 1 on purpose. MAJ_MONTANT must replace it with the computed
        // total, checked at 616.
        m_db->execute("INSERT INTO FACTDEV (DF_NUM, DF_TYPE, CLI_CODE, DF_TYPE_REMISE, DF_REMISE, DF_REGLEE, "
                      "DF_ANNULEE, DF_MONTANT) VALUES ('FA-T', 'FA', 'CL00001', :T, :R, 'F', 'F', 1)",
                      p({{"T", docDiscount}, {"R", docValue}}));
        m_db->execute(
            "INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_QTE, ART_PU, DF_MNT_LIG, DF_TYPE_REMISE, "
            "DF_REMISE) VALUES ('FA-T', 'FA', 1, 3, 28, 84, :T, :R)",
            p({{"T", lineDiscount}, {"R", lineValue}}));
        m_db->execute(
            "INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_QTE, ART_PU, DF_MNT_LIG, DF_TYPE_REMISE) "
            "VALUES ('FA-T', 'FA', 2, 1, 12.5, 12.5, 'A')");
        // A text-only line with no quantity, price or amount must add nothing to either total.
        m_db->execute("INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_DESIGNATION) "
                      "VALUES ('FA-T', 'FA', 3, 'Ligne de texte sans montant')");
        QCOMPARE(m_db->executeProcedure("CALCUL_MONTANT_HT", p({{"DF_NUM", "FA-T"}, {"DF_TYPE", "FA"}}))
                     .number("MONTANT_HT"),
                 ht);
        QCOMPARE(montant("FA-T", "FA"), total);

        // The open invoice's stored total is brought in line; the paid ones are left alone.
        m_db->execute(
            "UPDATE FACTDEV SET DF_MONTANT = DF_MONTANT + 1 WHERE DF_TYPE = 'FA' AND DF_REGLEE = 'T'");
        const int paidBefore = count("SELECT COUNT(*) AS N FROM FACTDEV WHERE DF_REGLEE = 'T'");
        m_db->executeProcedure("MAJ_MONTANT");
        QCOMPARE(
            m_db->selectOne("SELECT DF_MONTANT FROM FACTDEV WHERE DF_NUM = 'FA-T'")->number("DF_MONTANT"),
            total);
        for (const auto &r :
             m_db->select("SELECT DF_NUM, DF_MONTANT, DF_REGLEE FROM FACTDEV WHERE DF_TYPE = 'FA' "
                          "AND DF_NUM <> 'FA-T'")) {
            const double computed = montant(r.text("DF_NUM"), "FA");
            // Open invoices now equal their computed total, while paid ones keep the extra 1.
            QCOMPARE(r.number("DF_MONTANT"), r.text("DF_REGLEE") == "T" ? computed + 1 : computed);
        }
        QCOMPARE(count("SELECT COUNT(*) AS N FROM FACTDEV WHERE DF_REGLEE = 'T'"), paidBefore);
    }

    void deposits()
    {
        // The first paid deposit must be the only paid one on its invoice, because the settled
        // amount is compared with its amount alone.
        const auto paid = m_db->selectOne("SELECT FIRST 1 * FROM FACTACT WHERE DF_REGLEE = 'T'");
        QVERIFY(paid.has_value());
        const QString facture = paid->text("DF_FACT_ASS");
        auto settled = [&] {
            return m_db->executeProcedure("MNT_REGLE_AFF", p({{"NUM_FACT", facture}})).number("MONTANT");
        };
        auto found = [&] {
            return m_db->executeProcedure("SAP_RECH_DATE_ACOMPTE_VERSE", p({{"NUM_FACT", facture}}));
        };
        QCOMPARE(settled(), paid->number("DF_MONTANT"));
        QCOMPARE(found().text("TROUVE"), QString("T"));
        QCOMPARE(found().date("DF_DATE_ACOMPTE_VERSE"), paid->date("DF_DATE_REGLEE"));

        // A second deposit paid later: both add up and the latest payment date is given; an unpaid one
        // counts for nothing.
        const QDate later = paid->date("DF_DATE_REGLEE").addDays(5);
        // A second paid deposit of 40, dated five days later, is added along with an unpaid one of
        // 70. Settled becomes the first amount + 40, not + 110, and the reported date moves to the
        // later payment.
        m_db->execute(
            "INSERT INTO FACTACT (DF_NUM, DF_FACT_ASS, CLI_CODE, DF_MONTANT, DF_DATE_ACT, DF_REGLEE, "
            "DF_DATE_REGLEE, DF_ANNULEE) VALUES ('AC-T1', :F, :C, 40, :D, 'T', :D, 'F')",
            p({{"F", facture}, {"C", paid->text("CLI_CODE")}, {"D", later}}));
        m_db->execute(
            "INSERT INTO FACTACT (DF_NUM, DF_FACT_ASS, CLI_CODE, DF_MONTANT, DF_DATE_ACT, DF_REGLEE, "
            "DF_ANNULEE) VALUES ('AC-T2', :F, :C, 70, :D, 'F', 'F')",
            p({{"F", facture}, {"C", paid->text("CLI_CODE")}, {"D", later}}));
        QCOMPARE(settled(), paid->number("DF_MONTANT") + 40);
        QCOMPARE(found().date("DF_DATE_ACOMPTE_VERSE"), later);

        // An invoice with no deposit at all must give 0 settled, TROUVE 'F', and a null date.
        const QString none =
            text("SELECT FIRST 1 F.DF_NUM FROM FACTDEV F WHERE F.DF_TYPE = 'FA' AND NOT EXISTS "
                 "(SELECT 1 FROM FACTACT A WHERE A.DF_FACT_ASS = F.DF_NUM)");
        QCOMPARE(m_db->executeProcedure("MNT_REGLE_AFF", p({{"NUM_FACT", none}})).number("MONTANT"), 0.0);
        const auto nothing = m_db->executeProcedure("SAP_RECH_DATE_ACOMPTE_VERSE", p({{"NUM_FACT", none}}));
        QCOMPARE(nothing.text("TROUVE"), QString("F"));
        QVERIFY(nothing.isNull("DF_DATE_ACOMPTE_VERSE"));
    }

    void dashboardFiguresMatchTheRows()
    {
        const QDate today = QDate::currentDate();
        const QDate monthStart(today.year(), today.month(), 1);
        const QDate prevStart = monthStart.addMonths(-1);
        auto figures = [&] {
            return m_db->executeProcedure("SAP_TDB", p({{"DATE_DEB", monthStart},
                                                        {"DATE_FIN", monthStart.addMonths(1).addDays(-1)},
                                                        {"DATE_DEB_ANNEE", QDate(today.year(), 1, 1)},
                                                        {"DATE_FIN_ANNEE", QDate(today.year(), 12, 31)},
                                                        {"DATE_DEB_MOIS_PREC", prevStart},
                                                        {"DATE_FIN_MOIS_PREC", monthStart.addDays(-1)}}));
        };
        auto turnover = [&](QDate from, QDate to) {
            return m_db->executeProcedure("SAP_TDB_2", p({{"DATE_DEB", from}, {"DATE_FIN", to}}))
                .number("MNT_CA");
        };

        // The figures recounted here from the rows themselves.
        std::map<QString, int> expected;
        // Sets of invoice numbers, so several requests for one invoice count it once in the
        // transmitted-invoice figures.
        std::set<QString> sentInvoices, sentThisMonth;
        double month = 0, previous = 0, year = 0;
        for (const auto &r : m_db->select("SELECT * FROM SAP_DDE_PAIEMENT")) {
            // Status codes map to tiles: 10 integrated, 20 awaiting validation, 30 validated, 70
            // paid, and 2 or 40 rejected. Every row counts here, sent or not.
            const int status = r.integer("STATUTDEMANDE");
            expected["NB_DDE_INTEGREE"] += status == 10;
            expected["NB_DDE_ATTVAL"] += status == 20;
            expected["NB_DDE_VALIDEE"] += status == 30;
            expected["NB_DDE_PAYEE"] += status == 70;
            expected["NB_DDE_REJETEE"] += status == 2 || status == 40;
            // A row without an identifier was never sent. It adds to the status tiles but not to
            // the request counts, invoice sets or turnover.
            if (r.text("IDDEMANDEPAIEMENT").isEmpty())
                continue;
            ++expected["NB_DDE_PAIEMENT"];
            sentInvoices.insert(r.text("NUMFACTURECLIENT"));
            const QDate sent = r.date("DATE_ENVOI_DEMANDE");
            // Sent this month has only a lower bound, so any send date from the first of the month
            // onward counts.
            if (sent >= monthStart) {
                ++expected["NB_DDE_PAIEMENT_MOIS"];
                sentThisMonth.insert(r.text("NUMFACTURECLIENT"));
            }
            // Refused (40) and cancelled (110 to 112) requests add nothing to turnover. Their
            // amounts fall into this month, the previous month or this year by invoice date, each
            // month window being half-open.
            if (status == 40 || (status >= 110 && status <= 112)) // refused or cancelled
                continue;
            const QDate d = r.date("DATEFACTURE");
            const double amount = r.number("MNTFACTURETTC");
            month += d >= monthStart && d < monthStart.addMonths(1) ? amount : 0;
            previous += d >= prevStart && d < monthStart ? amount : 0;
            year += d.year() == today.year() ? amount : 0;
        }
        expected["FACTURES_TRANSMISES_TOTAL"] = int(sentInvoices.size());
        expected["FACTURES_TRANSMISES_MOIS"] = int(sentThisMonth.size());
        expected["CLIENTS"] = count("SELECT COUNT(*) AS N FROM CLIENT");
        // A client counts as registered when it has a non-empty URSSAF id. It counts for this
        // month when its latest registration answer with status 200 falls on or after the first of
        // the month.
        for (const auto &r :
             m_db->select("SELECT S.ID_CLIENT_URSSAF, (SELECT MAX(R.DATE_DDE_INSCRIPTION) FROM "
                          "SAP_INSCLI_RETOUR R WHERE R.CLI_CODE = S.CLI_CODE AND "
                          "R.STATUT_RETOUR = 200) AS INSCRIT FROM CLI_SAP S")) {
            if (r.text("ID_CLIENT_URSSAF").isEmpty())
                continue;
            ++expected["CLIENTS_INSCRITS"];
            expected["CLIENTS_INSCRITS_MOIS"] += r.date("INSCRIT") >= monthStart;
        }
        // Invoices counted only when at least one of their lines has SERV_PERS = 'T'.
        expected["FACTURES"] =
            count("SELECT COUNT(*) AS N FROM FACTDEV F WHERE F.DF_TYPE = 'FA' AND EXISTS "
                  "(SELECT 1 FROM LIGNE_DF L WHERE L.DF_NUM = F.DF_NUM AND L.DF_TYPE = 'FA' "
                  "AND L.SERV_PERS = 'T')");

        const db::Row got = figures();
        for (const auto &[name, value] : expected)
            QVERIFY2(got.integer(name) == value,
                     qPrintable(QString("%1: %2 au lieu de %3").arg(name).arg(got.integer(name)).arg(value)));
        // The demo must hold requests awaiting validation, paid requests and registrations this
        // month, or the comparisons above would prove little.
        QVERIFY(expected["NB_DDE_ATTVAL"] > 0 && expected["NB_DDE_PAYEE"] > 0 &&
                expected["CLIENTS_INSCRITS_MOIS"] > 0);
        QCOMPARE(got.number("CA_MENSUEL"), month);
        QCOMPARE(got.number("CA_ANNUEL"), year);
        // Change on the previous month in percent, to two decimals. For example, 150 against 120
        // gives 30 × 100 / 120 = 25.00. With no previous turnover it is 0.
        QCOMPARE(got.number("CA_MENSUEL_EVO"),
                 previous == 0 ? 0.0 : std::round((month - previous) * 100 / previous * 100) / 100);

        // The year is the sum of its months, whatever the time of day of the bounds.
        double months = 0;
        // Each month runs from its first to its last day. The twelve sums and the year are
        // compared in whole cents, so floating-point addition order cannot make them differ.
        for (int m = 1; m <= 12; ++m)
            months += turnover(QDate(today.year(), m, 1), QDate(today.year(), m, 1).addMonths(1).addDays(-1));
        QCOMPARE(std::round(months * 100), std::round(year * 100));

        // A request waiting for the client that gets paid moves from one tile to the other.
        const QString waiting =
            text("SELECT FIRST 1 IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT WHERE STATUTDEMANDE = 20");
        m_db->executeProcedure(
            "SAP_MAJ_DDE_PAIEMENT",
            p({{"IDDEMANDEPAIEMENT", waiting}, {"STATUT", 70}, {"LIBELLE_STATUT", "Payée"}}));
        const db::Row after = figures();
        QCOMPARE(after.integer("NB_DDE_ATTVAL"), got.integer("NB_DDE_ATTVAL") - 1);
        QCOMPARE(after.integer("NB_DDE_PAYEE"), got.integer("NB_DDE_PAYEE") + 1);
        QCOMPARE(after.integer("NB_DDE_PAIEMENT"), got.integer("NB_DDE_PAIEMENT"));
    }

    void interventionsGetTheirClientAndFirstDay()
    {
        // The first existing intervention supplies an invoice, article and line to attach the new
        // row to.
        const auto line = m_db->selectOne("SELECT FIRST 1 I.* FROM INTERVENTIONS I");
        m_db->execute(
            "INSERT INTO INTERVENTIONS (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, DATE_PRESTA, INT_DUREE) "
            "VALUES (:N, 'FA', :A, :L, 'IN00001', :D, 1)",
            p({{"N", line->text("DF_NUM")},
               {"A", line->text("ART_CODE")},
               {"L", line->integer("DF_LIG")},
               {"D", QDateTime(QDate(2024, 3, 15), QTime(17, 30))}}));
        // Counted after the insert, so only the new row lacks DATE_PRESTA_DEBUT here.
        const int before =
            count("SELECT COUNT(*) AS N FROM INTERVENTIONS WHERE DATE_PRESTA_DEBUT IS NOT NULL");
        m_db->executeProcedure("MAJ_INTERVENTIONS");
        const auto added =
            m_db->selectOne("SELECT * FROM INTERVENTIONS WHERE INT_CODE = 'IN00001' AND DATE_PRESTA = :D",
                            p({{"D", QDateTime(QDate(2024, 3, 15), QTime(17, 30))}}));
        QCOMPARE(added->text("CLI_CODE"),
                 text("SELECT CLI_CODE FROM FACTDEV WHERE DF_NUM = :N AND DF_TYPE = 'FA'",
                      p({{"N", line->text("DF_NUM")}})));
        // The start is the service day at midnight, not the 17:30 stored in DATE_PRESTA, and the
        // duration is kept as given.
        QCOMPARE(added->dateTime("DATE_PRESTA_DEBUT"), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        QCOMPARE(added->number("INT_DUREE"), 1.0);
        // Exactly one more row gains a start date, so the procedure fills only rows that were
        // missing one.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM INTERVENTIONS WHERE DATE_PRESTA_DEBUT IS NOT NULL"),
                 before + 1);
    }
};

QTEST_GUILESS_MAIN(TestProcedures)
#include "tst_Procedures.moc"
