// The invoice selection of a payment request and the invoice detail, offscreen on the demo database.
#include "base/Clock.h"
#include "db/Database.h"
#include "invoices/FacturesFixture.h"
#include "invoices/ui/FDdeLstFacturesSP.h"
#include "invoices/ui/FDetailFactureSP.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velora;
using namespace velora::test;

namespace {

// Guard placed in the scripted lambda. If a failed QVERIFY or QCOMPARE returns early from the
// lambda, the modal window is still closed, so the call that opened it returns instead of waiting
// forever.
struct CloseAtEnd
{
    // Not owned. It must stay alive until the guard's destructor has run.
    QWidget *w;
    ~CloseAtEnd()
    {
        // ActValider may already have closed the window, so it is closed only while it is still
        // shown.
        if (w->isVisible())
            w->close();
    }
};

// Scripted port that records the path of each log it is asked to show, instead of opening a
// viewer.
class PortJournal : public ScriptedPort
{
public:
    // One entry per showLog call, in call order; the test expects exactly one.
    QStringList vus;
    void showLog(const QString &, const QString &path) override { vus << path; }
};

// Display text of every column of row r. Callers join it with '|', so empty trailing columns
// appear as "|||".
QStringList ligne(const QAbstractItemModel *m, int r)
{
    QStringList l;
    for (int c = 0; c < m->columnCount(); ++c)
        l << m->index(r, c).data().toString();
    return l;
}

} // namespace

class TestFacturesSPWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Opened once in initTestCase and shared by every test function, so the invoices added there
    // are visible to all of them.
    std::unique_ptr<db::Database> m_db;
    // Fixed at 14 June 2024. The selection window's default period 01/01/2024 - 31/12/2024 is
    // checked against this year.
    FixedClock m_clock{QDateTime(QDate(2024, 6, 14), QTime(9, 5, 7))};

    // Context over the shared database, the given port and the fixed clock, with logs written to a
    // "logs" folder inside the temporary directory.
    ContexteFactures contexte(UserInterfacePort &ui)
    {
        return {*m_db, ui, m_clock, m_dir.filePath("logs"), "aide@exemple.fr"};
    }

private slots:
    // Two invoices fall inside the default 2024 period, on either side of the end of May. W-2023
    // lies outside it and only appears after a search.
    void initTestCase()
    {
        m_db = db::Database::open(demoDatabase(m_dir));
        db::Database &db = *m_db;
        ajouterFacture(db, {"W-MAI", QDateTime(QDate(2024, 5, 31), QTime(0, 0))});
        ajouterFacture(db, {"W-JUIN", QDateTime(QDate(2024, 6, 1), QTime(0, 0))});
        ajouterFacture(db, {"W-2023", QDateTime(QDate(2023, 11, 30), QTime(0, 0))});
        ajouterLigne(db, "W-MAI", {1, "MENAGE", 2, "T", 28});
        // The expected amount of W-MAI is 2 × 28,00 + 3 × 32,00 less 10 %, that is 56,00 + 86,40 =
        // 142,40.
        ajouterLigne(db, "W-MAI", {2, "JARDIN", 3, "T", 32, "P", 10});
        ajouterIntervention(db, "W-MAI", 1, "MENAGE", 1.5, QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
        ajouterLigne(db, "W-JUIN", {1, "MENAGE", 1, "T", 28});
        ajouterIntervention(db, "W-JUIN", 1, "MENAGE", 1, QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
        // W-2023 gets no intervention; it is the invoice finally chosen.
        ajouterLigne(db, "W-2023", {1, "MENAGE", 1, "T", 28});
    }

    void choisirUneFacture()
    {
        PortJournal port;
        QStringList lignes, apresRecherche;
        QString periode;
        // SelectFactureDdePaiement blocks until its window closes, so the script must be queued
        // before the call. It runs once the modal loop processes events.
        QTimer::singleShot(0, this, [&] {
            // A null here means the call opened no modal selection window.
            auto *w = qobject_cast<TFrmDdeLstFacturesSP *>(QApplication::activeModalWidget());
            QVERIFY(w);
            const CloseAtEnd guard{w};
            periode = w->EdDateDebut()->text() + " - " + w->EdDateFin()->text();
            for (int r = 0; r < w->model()->rowCount(); ++r)
                lignes << ligne(w->model(), r).join('|');

            // An invoice with errors: the question, then the log in the viewer.
            w->DbgListe()->setCurrentIndex(w->model()->index(0, 0));
            // Answers the "Contrôle terminé avec des erreurs" question with yes; that leads to the
            // single log checked through port.vus.
            port.answers << true;
            w->ActVerifier()->trigger();
            w->DbgListe()->setCurrentIndex(w->model()->index(1, 0));
            // Row 1 is W-JUIN; Visualiser on it is recorded in port.details.
            w->ActVisualiser()->trigger();

            // A period that does not hold: nothing searched.
            w->EdDateDebut()->setText("01/01/2025");
            // The new start, 01/01/2025, is after the end date 31/12/2024, so the error is shown
            // and the two rows stay.
            w->BtnRechercher()->click();
            QCOMPARE(w->model()->rowCount(), 2);

            w->EdDateDebut()->setText("01/11/2023");
            w->EdDateFin()->setText("30/11/2023");
            w->BtnRechercher()->click();
            apresRecherche << ligne(w->model(), 0).join('|');
            // Widening the end brings back 2024 invoices; the result checked below shows that row
            // 1 of this list is W-2023.
            w->EdDateFin()->setText("31/05/2024");
            w->BtnRechercher()->click();
            w->DbgListe()->setCurrentIndex(w->model()->index(1, 0));
            w->ActValider()->trigger();
        });
        // Returns the invoice validated in the window, or nothing.
        const auto choisie = SelectFactureDdePaiement(contexte(port), "CLX0001");

        QCOMPARE(periode, "01/01/2024 - 31/12/2024");
        QCOMPARE(lignes, QStringList({"W-MAI|Objet W-MAI|31/05/2024|142,40|||", // amounts recomputed
                                      "W-JUIN|Objet W-JUIN|01/06/2024|28,00|||"}));
        QCOMPARE(apresRecherche, QStringList{"W-2023|Objet W-2023|30/11/2023|28,00|||"});
        QVERIFY(choisie);
        QCOMPARE(choisie->numFact, "W-2023");
        QCOMPARE(choisie->cliCode, "CLX0001");
        QCOMPARE(choisie->dateFact, QDateTime(QDate(2023, 11, 30), QTime(0, 0)));

        // Only Vérifier asked a question; Visualiser and Valider asked none.
        QCOMPARE(port.questions(), QStringList{"Contrôle terminé avec des erreurs"});
        QCOMPARE(port.errors(),
                 QStringList{"La date de fin est antérieure à la date de début, veuillez vérifier "
                             "votre saisie"});
        QCOMPARE(port.vus.size(), 1);
        const QStringList log = lignesLog(port.vus.front());
        QVERIFY(log.at(3).startsWith("Facture N° W-MAI - Ligne N° : 1 - Prestation : MENAGE"));
        QVERIFY(log.at(4).startsWith("Facture N° W-MAI - Ligne N° : 2 - Prestation : JARDIN"));
        QVERIFY(log.at(5).startsWith("2 erreurs ont été détectées"));
        QCOMPARE(port.details.size(), 1);
        QCOMPARE(port.details.front().numFact, "W-JUIN");
        QCOMPARE(port.details.front().typeFact, "FA");
        QCOMPARE(port.details.front().cliCode, "CLX0001");
    }

    // CLX0099 has no invoices. Validating an empty list returns nothing and shows no message at
    // all.
    void validerSurListeVide()
    {
        ScriptedPort port;
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<TFrmDdeLstFacturesSP *>(QApplication::activeModalWidget());
            QVERIFY(w);
            const CloseAtEnd guard{w};
            QCOMPARE(w->model()->rowCount(), 0);
            w->ActValider()->trigger();
        });
        QVERIFY(!SelectFactureDdePaiement(contexte(port), "CLX0099"));
        QCOMPARE(port.shown, QList<Shown>{});
    }

    // Built directly rather than through a modal call, so the window can be driven step by step.
    void detailEtFermeture()
    {
        PortJournal port;
        TFrmDetailFactureSP w(contexte(port),
                              {QDateTime(QDate(2024, 5, 31), QTime(0, 0)), "FA", "W-MAI", "CLX0001"});
        w.ouvrir();
        w.show();
        QCOMPARE(w.windowTitle(), "Détail de la facture W-MAI");
        const QAbstractItemModel *lignes = w.DbgLignes()->model();
        QCOMPARE(lignes->rowCount(), 2);
        QCOMPARE(ligne(lignes, 1), QStringList({"JARDIN", "JARDIN", "3,00", "HEURE", "32,00", "96,00", "En %",
                                                "10,00", "86,40"}));
        QCOMPARE(ligne(w.DbgInterventions()->model(), 0),
                 QStringList({"IN00002", "Moreau", "Théo", "02/05/2024", "02/05/2024", "1,50"}));

        // The second line gets its default intervention when the user moves to it.
        w.navigationLignes()->BtnNext()->click();
        QCOMPARE(w.md().ligneCourante(), 1);
        QCOMPARE(ligne(w.DbgInterventions()->model(), 0).mid(0, 2), QStringList({"IN00001", "Lefranc"}));

        // "FERMER" with the first line inconsistent: "Fermer" on the log, "Non" to closing.
        port.answers << false << false;
        w.ActFermer()->trigger();
        QVERIFY(w.isVisible());
        QCOMPARE(w.md().ligneCourante(), 1);
        // The close box checks again; this time the user closes.
        port.answers << false << true;
        w.close();
        QVERIFY(!w.isVisible());
        QCOMPARE(port.questions(),
                 QStringList({"Contrôle terminé avec des erreurs", TexteFermerAvecErreurs.toString(),
                              "Contrôle terminé avec des erreurs", TexteFermerSansCorriger.toString()}));
    }
};

QTEST_MAIN(TestFacturesSPWindows)
#include "tst_FacturesSPWindows.moc"
