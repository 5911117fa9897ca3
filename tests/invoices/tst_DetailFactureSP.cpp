// One invoice with its lines and interventions: the total after discount, the default intervention
// of a line without one, the check run at every close and its questions.
#include "base/Clock.h"
#include "db/Database.h"
#include "invoices/FacturesFixture.h"
#include "invoices/MDetailFactureSP.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::test;

namespace {

// Test port that keeps what the base port records and adds a log of the paths passed to showLog,
// so a test can tell that a log was opened for viewing and not just written.
class PortJournal : public ScriptedPort
{
public:
    // Paths handed to showLog, in call order. controle expects one entry only when the check found
    // errors and the answer to its question was yes.
    QStringList vus;
    // The first argument is ignored. Only the path is recorded.
    void showLog(const QString &, const QString &path) override { vus << path; }
    // Flattens the base's shown entries into "kind: text" strings, so a whole exchange of messages
    // compares as one list, for example "question: Contrôle terminé avec des erreurs".
    QStringList textes() const
    {
        QStringList r;
        for (const Shown &s : shown)
            r << s.kind + ": " + s.text;
        return r;
    }
};

// Invoice date used by every invoice in these tests. lignesEtDefaut expects a default intervention
// to take it as its DATE_PRESTA.
const QDateTime DateFacture(QDate(2024, 5, 31), QTime(0, 0));

// Gives each test a fresh copy of the demo database in its own temporary directory. dir is
// declared before db, so it is built first and destroyed last, and the database is closed before
// its folder is removed.
struct Base
{
    QTemporaryDir dir;
    std::unique_ptr<db::Database> db;
    Base() : db(db::Database::open(demoDatabase(dir))) {}
    // Number of stored interventions for one invoice number and line number. The tests use it to
    // prove that a default intervention is written exactly once.
    int interventions(const QString &num, int lig)
    {
        return db
            ->selectOne("SELECT COUNT(*) AS N FROM INTERVENTIONS WHERE DF_NUM = :N AND DF_LIG = :L",
                        {{"N", num}, {"L", lig}})
            ->integer("N");
    }
};

} // namespace

// The clock is fixed at 14/06/2024 09:05:07, so the time in the check log's header and its file
// name are known in advance.
class TestDetailFactureSP : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(QDate(2024, 6, 14), QTime(9, 5, 7))};

    // Builds the module for invoice num on the given port, with its log folder under the test's
    // temporary directory. The opened invoice always belongs to client CLX0001 with type FA.
    TMdDetailFactureSP detail(Base &b, UserInterfacePort &ui, const QString &num)
    {
        return TMdDetailFactureSP({*b.db, ui, m_clock, b.dir.filePath("logs"), "aide@exemple.fr"},
                                  FactureAfficher{DateFacture, "FA", num, "CLX0001"});
    }

private slots:
    // Discount types: P is a percentage, M is an amount, and A or any other code means no
    // discount. brut is passed in ready made. Example: 3 × 28 = 84, and 10 % off gives 75.6.
    // Likewise 25 − 5 = 20.
    void totalRemise_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("qte");
        QTest::addColumn<double>("pu");
        QTest::addColumn<double>("remise");
        QTest::addColumn<double>("brut");
        QTest::addColumn<double>("total");
        // 20.009 × 50 % = 10.0045: 10.005 at 3 decimals, then 10.01 (one rounding would give 10.00).
        QTest::newRow("percentage, two roundings") << "P" << 1.0 << 20.009 << 50.0 << 20.01 << 10.01;
        QTest::newRow("percentage") << "P" << 3.0 << 28.0 << 10.0 << 84.0 << 75.6;
        QTest::newRow("amount") << "M" << 2.0 << 12.5 << 5.0 << 25.0 << 20.0;
        // 10.004 rounds once, down.
        QTest::newRow("amount, one rounding") << "M" << 3.0 << 3.335 << 0.001 << 10.005 << 10.0;
        QTest::newRow("none") << "A" << 2.0 << 12.5 << 5.0 << 25.0 << 25.0;
        // With no discount, the total is only the gross rounded to two decimals: 10.005 gives
        // 10.01.
        QTest::newRow("none, gross rounded") << "A" << 1.0 << 10.005 << 0.0 << 10.005 << 10.01;
        // A code that is not known behaves exactly like A.
        QTest::newRow("unknown type: no discount") << "X" << 2.0 << 12.5 << 5.0 << 25.0 << 25.0;
    }

    void totalRemise()
    {
        QFETCH(QString, type);
        QFETCH(double, qte);
        QFETCH(double, pu);
        QFETCH(double, remise);
        QFETCH(double, brut);
        QFETCH(double, total);
        QCOMPARE(TotalRemise(type, qte, pu, remise, brut), total);
    }

    // Each code with its label. A code that is not known, and the empty code, both give an empty
    // label.
    void typeRemise_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("texte");
        QTest::newRow("none") << "A"
                              << "Aucune";
        QTest::newRow("amount") << "M"
                                << "En €uros";
        QTest::newRow("percentage") << "P"
                                    << "En %";
        QTest::newRow("other") << "Z"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void typeRemise()
    {
        QFETCH(QString, code);
        QFETCH(QString, texte);
        QCOMPARE(TexteTypeRemise(code), texte);
        // The reverse mapping. An empty label, from the Z and empty rows, gives back the fallback
        // "Q" and not the code.
        QCOMPARE(CodeTypeRemise(texte, "Q"), texte.isEmpty() ? "Q" : code);
        // The match is case sensitive: "en %" differs from "En %" only in case and still gets the
        // fallback.
        QCOMPARE(CodeTypeRemise("en %", "Q"), "Q");
    }

    void lignesEtDefaut()
    {
        Base b;
        db::Database &db = *b.db;
        db.execute("UPDATE ARTICLES SET UNIT_J_H = 2 WHERE ART_CODE = 'JARDIN'");
        ajouterFacture(db, {"D-1", DateFacture});
        ajouterLigne(db, "D-1", {1, "JARDIN", 2.5, "T", 20.009, "P", 50, 50.02});
        // DISPARU is not an article of the database. 4 × 12.5 = 50, less an amount of 5, gives 45.
        ajouterLigne(db, "D-1", {2, "DISPARU", 4, "T", 12.5, "M", 5});
        ajouterLigne(db, "D-1", {3, "MENAGE", 1, "F"});
        ajouterIntervention(db, "D-1", 3, "MENAGE", 1, QDateTime(QDate(2024, 5, 2), QTime(0, 0)), "IN00003");

        PortJournal port;
        TMdDetailFactureSP md = detail(b, port, "D-1");
        int deplacements = 0;
        // Counts the calls of the lignesDeplacees callback. Opening the invoice fires it once.
        md.lignesDeplacees = [&] { ++deplacements; };
        md.ouvrir();
        QCOMPARE(md.TblLigneDF().size(), size_t(3));
        QCOMPARE(md.TblLigneDF()[0].DF_MNT_LIG_TTC, 25.01);
        QCOMPARE(md.TblLigneDF()[1].DF_MNT_LIG_TTC, 45.0);
        QCOMPARE(md.TblLigneDF()[2].DF_MNT_LIG_TTC, 10.0);
        QCOMPARE(deplacements, 1);

        // The first line had no intervention: one covering the line, stored at once.
        QCOMPARE(md.ligneCourante(), 0);
        // Once opened, the window stands on the first line. Its interventions table holds only the
        // default intervention just created for that line.
        QCOMPARE(md.TblInterventions().size(), size_t(1));
        const InterventionSP &i = md.TblInterventions().front();
        QCOMPARE(i.INT_CODE, "IN00001");
        QCOMPARE(i.NOM, "Lefranc");
        QCOMPARE(i.PRENOM, "Sandrine");
        // The default duration is the line's quantity, 2.5.
        QCOMPARE(i.INT_DUREE, 2.5);
        QCOMPARE(md.interventionCourante(), 0);
        const auto stored = db.selectOne("SELECT * FROM INTERVENTIONS WHERE DF_NUM = 'D-1' AND DF_LIG = 1");
        QVERIFY(stored);
        QCOMPARE(stored->text("ART_CODE"), "JARDIN");
        QCOMPARE(stored->text("CLI_CODE"), "CLX0001");
        // The default intervention takes the invoice's client and date, and the unit of its
        // article.
        QCOMPARE(stored->dateTime("DATE_PRESTA"), DateFacture);
        QCOMPARE(stored->integer("UNIT_J_H"), 2);
        QVERIFY(stored->isNull("DATE_PRESTA_DEBUT"));
        QVERIFY(stored->isNull("SP_FACTURATION_MENS"));

        // An article that no longer exists gives unit 0; a line that has interventions keeps them.
        md.allerLigne(1);
        QCOMPARE(db.selectOne("SELECT UNIT_J_H FROM INTERVENTIONS WHERE DF_NUM = 'D-1' AND DF_LIG = 2")
                     ->integer("UNIT_J_H"),
                 0);
        md.allerLigne(2);
        QCOMPARE(md.TblInterventions().front().INT_CODE, "IN00003");

        // Stored once: coming back, or opening the invoice again, adds nothing.
        md.allerLigne(0);
        // A second module on the same database opens the invoice again. No line should get another
        // intervention.
        TMdDetailFactureSP encore = detail(b, port, "D-1");
        encore.ouvrir();
        for (int lig : {1, 2, 3})
            QCOMPARE(b.interventions("D-1", lig), 1);
        // Nothing at all was shown to the user during this whole sequence.
        QCOMPARE(port.textes(), QStringList{});
    }

    // Order in which the default worker is chosen: IN00001 if it exists, then the worker already
    // used on another line of the invoice, then the invoice's own worker, then the first worker of
    // the table. With no worker at all, nothing is created. Each row deletes the workers that come
    // earlier in that order.
    void intervenantParDefaut_data()
    {
        QTest::addColumn<QString>("sql"); // run on the demo database first
        QTest::addColumn<QString>("attendu");
        QTest::newRow("IN00001 exists") << ""
                                        << "IN00001";
        QTest::newRow("the invoice's worker on another line")
            << "DELETE FROM INTERVENANT WHERE INT_CODE = 'IN00001'"
            << "IN00003";
        QTest::newRow("the invoice's own worker")
            << "DELETE FROM INTERVENANT WHERE INT_CODE IN ('IN00001', 'IN00003')"
            << "IN00002";
        QTest::newRow("the first of the table")
            << "DELETE FROM INTERVENANT WHERE INT_CODE IN ('IN00001', 'IN00002', 'IN00003')"
            << "IN00004";
        QTest::newRow("none at all") << "DELETE FROM INTERVENANT"
                                     << "";
    }

    void intervenantParDefaut()
    {
        QFETCH(QString, sql);
        QFETCH(QString, attendu);
        Base b;
        db::Database &db = *b.db;
        // IN00004 is added so that a worker still remains once IN00001 to IN00003 are deleted.
        db.execute(
            "INSERT INTO INTERVENANT (INT_CODE, INT_NOM, INT_PRENOM) VALUES ('IN00004', 'Petit', 'Léa')");
        // IN00002 is the invoice's own worker, the third choice.
        ajouterFacture(db, {"D-2", DateFacture, "CLX0001", "FA", "F", "F", "IN00002"});
        ajouterLigne(db, "D-2", {1, "MENAGE", 3});
        ajouterLigne(db, "D-2", {2, "JARDIN", 2});
        ajouterIntervention(db, "D-2", 2, "JARDIN", 2, DateFacture, "IN00003");
        if (!sql.isEmpty())
            db.execute(sql);

        PortJournal port;
        TMdDetailFactureSP md = detail(b, port, "D-2");
        md.ouvrir();
        if (attendu.isEmpty()) {
            QCOMPARE(b.interventions("D-2", 1), 0);
            QVERIFY(md.TblInterventions().empty());
            QCOMPARE(
                port.textes(),
                QStringList{"erreur: Aucun intervenant n'est enregistré : les lignes de la facture N° D-2 "
                            "sans intervention n'en ont pas reçu. Créez un intervenant dans l'application "
                            "de gestion, puis rouvrez le détail de la facture."});
            return;
        }
        QCOMPARE(md.TblInterventions().size(), size_t(1));
        QCOMPARE(md.TblInterventions().front().INT_CODE, attendu);
        QCOMPARE(b.interventions("D-2", 1), 1);
        QCOMPARE(port.textes(), QStringList{});
    }

    // corps holds the log lines expected after the header. With a single entry the check passed;
    // otherwise the last entry is the summary, followed by the support sentence. Quantities use
    // French format: 1 234,50.
    void controle_data()
    {
        QTest::addColumn<QString>("num");
        QTest::addColumn<QStringList>("corps");
        const QString appel = "  En cas de besoin, contactez le support Velora à l'adresse aide@exemple.fr";
        QTest::newRow("no error") << "C-0" << QStringList{"Aucune erreur détectée"};
        QTest::newRow("one error")
            << "C-1"
            << QStringList{
                   "Ligne N° : 2 - Prestation : JARDIN La quantité indiquée sur la ligne de facture est de "
                   ": 1 234,50 alors que la somme totale des interventions déclarée pour cette ligne de "
                   "facture est de 1 000,00",
                   "1 erreur détectée, veuillez la corriger dans l'application de gestion" + appel};
        QTest::newRow("two errors")
            << "C-2"
            << QStringList{
                   "Ligne N° : 1 - Prestation : MENAGE La quantité indiquée sur la ligne de facture est de "
                   ": 3,00 alors que la somme totale des interventions déclarée pour cette ligne de "
                   "facture est de 2,50",
                   "Ligne N° : 3 - Prestation : INFO La quantité indiquée sur la ligne de facture est de : "
                   "-2,00 alors que la somme totale des interventions déclarée pour cette ligne de facture "
                   "est de 0,00",
                   "2 erreurs ont été détectées, veuillez les corriger dans l'application de gestion" +
                       appel};
    }

    void controle()
    {
        QFETCH(QString, num);
        QFETCH(QStringList, corps);
        Base b;
        db::Database &db = *b.db;
        const QDateTime mai(QDate(2024, 5, 3), QTime(0, 0));
        ajouterFacture(db, {num, DateFacture});
        if (num == "C-0") {
            // Lines without intervention receive theirs during the check, then agree with it.
            ajouterLigne(db, num, {1, "MENAGE", 0.3});
            ajouterLigne(db, num, {2, "FOURNITURES", 1, "F"});
            ajouterIntervention(db, num, 1, "MENAGE", 0.1, mai);
            ajouterIntervention(db, num, 1, "MENAGE", 0.2, mai.addDays(1));
        } else if (num == "C-1") {
            ajouterLigne(db, num, {1, "MENAGE", 2});
            ajouterLigne(db, num, {2, "JARDIN", 1234.5});
            ajouterIntervention(db, num, 1, "MENAGE", 2, mai);
            ajouterIntervention(db, num, 2, "JARDIN", 1000, mai);
        } else {
            ajouterLigne(db, num, {1, "MENAGE", 3});
            ajouterLigne(db, num, {2, "JARDIN", 1});
            ajouterLigne(db, num, {3, "INFO", -2, "F"});
            ajouterIntervention(db, num, 1, "MENAGE", 2, mai);
            ajouterIntervention(db, num, 1, "MENAGE", 0.5, mai.addDays(1));
            ajouterIntervention(db, num, 3, "INFO", 0, mai);
        }

        PortJournal port;
        TMdDetailFactureSP md = detail(b, port, num);
        md.ouvrir();
        md.allerLigne(1);
        const bool erreurs = corps.size() > 1;
        // Yes to the question asked when there are errors, so the log is opened. Without errors no
        // question is asked.
        port.answers << true; // "Visualiser"
        QCOMPARE(md.ControleOK(), !erreurs);

        // The file name comes from the fixed clock of 14/06/2024 09:05:07.
        const QString log = b.dir.filePath("logs/log_erreurs_SP-20240614-0905 7.log");
        // The header is framed by two lines of 75 dashes.
        const QString tirets(75, '-');
        QCOMPARE(
            lignesLog(log),
            QStringList({tirets, "14/06/2024 09:05:07 FICHIERS DES ERREURS SUR LES SERVICES A LA PERSONNE  ",
                         tirets}) +
                corps);
        // The log is written and reported whether or not errors were found.
        QCOMPARE(port.logs, QStringList{log});
        QCOMPARE(port.textes(),
                 erreurs ? QStringList{"question: Contrôle terminé avec des erreurs"} : QStringList{});
        QCOMPARE(port.vus, erreurs ? QStringList{log} : QStringList{});
        // Every line has been visited, and the window stands where it stood.
        for (int lig = 1; lig <= int(md.TblLigneDF().size()); ++lig)
            QVERIFY(b.interventions(num, lig) >= 1);
        QCOMPARE(md.ligneCourante(), 1);
        if (erreurs)
            port.answers.clear();
    }

    // erreurs makes the only intervention 1 against a quantity of 2. The first answer, no, refuses
    // to view the log. The second answer is for the close question: the FERMER button asks
    // TexteFermerAvecErreurs, the close box asks TexteFermerSansCorriger.
    void fermeture_data()
    {
        QTest::addColumn<bool>("erreurs");
        QTest::addColumn<QString>("par"); // "FERMER" or "case"
        QTest::addColumn<QList<bool>>("reponses");
        QTest::addColumn<bool>("ferme");
        QTest::addColumn<QStringList>("questions");

        const QString controle = "Contrôle terminé avec des erreurs";
        const QString avecErreurs = TexteFermerAvecErreurs.toString();
        const QString sansCorriger = TexteFermerSansCorriger.toString();
        QTest::newRow("FERMER, consistent") << false << "FERMER" << QList<bool>{} << true << QStringList{};
        QTest::newRow("FERMER, errors, yes")
            << true << "FERMER" << QList<bool>{false, true} << true << QStringList{controle, avecErreurs};
        QTest::newRow("FERMER, errors, no")
            << true << "FERMER" << QList<bool>{false, false} << false << QStringList{controle, avecErreurs};
        QTest::newRow("close box, consistent") << false << "case" << QList<bool>{} << true << QStringList{};
        QTest::newRow("close box, errors, yes")
            << true << "case" << QList<bool>{false, true} << true << QStringList{controle, sansCorriger};
        QTest::newRow("close box, errors, no")
            << true << "case" << QList<bool>{false, false} << false << QStringList{controle, sansCorriger};
    }

    void fermeture()
    {
        QFETCH(bool, erreurs);
        QFETCH(QString, par);
        QFETCH(QList<bool>, reponses);
        QFETCH(bool, ferme);
        QFETCH(QStringList, questions);
        Base b;
        ajouterFacture(*b.db, {"F-1", DateFacture});
        ajouterLigne(*b.db, "F-1", {1, "MENAGE", 2});
        // The duration is 2 to match the line, or 1 to make the check fail.
        ajouterIntervention(*b.db, "F-1", 1, "MENAGE", erreurs ? 1 : 2, DateFacture);

        PortJournal port;
        TMdDetailFactureSP md = detail(b, port, "F-1");
        md.ouvrir();
        port.answers.append(reponses);
        QCOMPARE(par == "FERMER" ? md.fermerParBouton() : md.fermerParCase(), ferme);
        QCOMPARE(port.questions(), questions);
        // Every scripted answer was used, so no question was skipped.
        QVERIFY(port.answers.isEmpty());

        // After a successful close by FERMER, the close box goes through without checking or
        // asking again.
        if (par == "FERMER" && ferme) {
            // The close that follows "FERMER" does not check again.
            QVERIFY(md.fermerParCase());
            QCOMPARE(port.questions(), questions);
        }
        if (!ferme) {
            // Still open: the next close checks and asks again.
            QVERIFY(!md.BtnFermeture());
            // No to viewing the log, then yes to closing.
            port.answers << false << true;
            QVERIFY(md.fermerParCase());
            // The questions so far, followed by the check's question and the close box's question.
            // This holds even when the refused close came from FERMER.
            const QStringList encore =
                questions + QStringList{questions.at(0), TexteFermerSansCorriger.toString()};
            QCOMPARE(port.questions(), encore);
        }
    }
};

// The test runs without a GUI. The moc file is included because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestDetailFactureSP)
#include "tst_DetailFactureSP.moc"
