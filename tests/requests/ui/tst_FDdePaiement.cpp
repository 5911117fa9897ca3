// The payment request window offscreen, on a copy of the demo database and the local sandbox: a
// request of two invoices of a registered client is typed, saved, sent, and the list shows it sent.
#include "base/UFormat.h"
#include "requests/EditeurDdePaiement.h"
#include "requests/ui/FDdePaiement.h"
#include "support/UrssafFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {
// Client who owns the invoices created below and who is chosen when the request is created.
const QString kCli = u"CL00003"_s;
}

// Each test opens the window on a fresh copy of the database from init() and closes it in
// cleanup().
class TestFDdePaiement : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    // An invoice of two hours of housework done on `jour`.
    void facture(const QString &num, const QDate &jour)
    {
        // The invoice is dated the day after the work. The test expects the start of employment to
        // show `jour`, and the invoice is marked neither settled nor cancelled.
        exec(
            u"INSERT INTO FACTDEV (DF_NUM, DF_TYPE, DF_DATE, CLI_CODE, DF_TYPE_REMISE, DF_REMISE, DF_REGLEE, "
            u"DF_ANNULEE) VALUES (:N, 'FA', :D, :C, 'A', 0, 'F', 'F')"_s,
            {{u"N"_s, num}, {u"D"_s, jour.addDays(1)}, {u"C"_s, kCli}});
        // Two hours at 25 give a line of 50. That amount shows as "50,00" in EdMontant2.
        exec(u"INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_CODE, ART_QTE, ART_PU, DF_MNT_LIG, "
             u"DF_TYPE_REMISE, DF_REMISE, UNITE, ART_LIBCOURT, CODE_NATURE, CODE_ACTIVITE) VALUES (:N, 'FA', "
             u"1, "
             u"'MENAGE', 2, 25, 50, 'A', 0, 'HEURE', 'Ménage', '60', '60A001')"_s,
             {{u"N"_s, num}});
        // One intervention on `jour` from 9:00 to 11:00, matching the two hours of the line.
        exec(
            u"INSERT INTO INTERVENTIONS (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, CLI_CODE, DATE_PRESTA, "
            u"DATE_PRESTA_DEBUT) VALUES (:N, 'FA', 'MENAGE', 1, 'IN00001', :C, :F, :D)"_s,
            {{u"N"_s, num},
             {u"C"_s, kCli},
             {u"D"_s, QDateTime(jour, QTime(9, 0))},
             {u"F"_s, QDateTime(jour, QTime(11, 0))}});
    }

    static void taper(QLineEdit *edit, const QString &texte)
    {
        edit->setText(texte);
        // setText() does not emit editingFinished, so the signal is emitted here. The window then
        // reacts as it would to a focus change.
        emit edit->editingFinished(); // the focus leaves the edit
    }

    static int ligneDe(const QTableView *grille, const QString &facture)
    {
        // Column 4 holds the invoice number in these tests. The method returns the first matching
        // row, or -1 when none matches.
        for (int r = 0; r < grille->model()->rowCount(); ++r)
            if (grille->model()->index(r, 4).data().toString() == facture)
                return r;
        return -1;
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { openFixture(QDateTime::currentDateTime()); }
    void cleanup() { closeFixture(); }

    void createSaveSendAndSeeTheStatuses()
    {
        exec(u"UPDATE SERV_PERS SET CLIENT_ID = 'client-id', CLIENT_SECRET = 'client-secret'"_s);
        // Makes this client identifier known to the sandbox, so the submission of CL00003's
        // invoices is accepted.
        m_sandbox.addClient(u"6c2d3023-7a7e-5378-8381-43b01d807a1b"_s);
        // The first day of last month. If today is 2024-03-20, then addMonths(-1) gives 2024-02-20
        // and adding 1 - 20 days gives 2024-02-01. The invoices then fall on the 3rd and 5th of a
        // single past month.
        const QDate debutMois = QDate::currentDate().addMonths(-1).addDays(1 - QDate::currentDate().day());
        facture(u"FT-W1"_s, debutMois.addDays(2));
        facture(u"FT-W2"_s, debutMois.addDays(4));

        TFrmDdePaiement w(*m_md, *m_ctx);
        QVERIFY(w.ouvrir());
        w.show();
        QCOMPARE(w.lblTitle()->text(), u"Demandes de paiement"_s);
        // Before any action, the grid shows exactly the rows of the editor's list.
        QCOMPARE(w.DbgListe()->model()->rowCount(), int(w.editeur().liste().size()));

        // The queued choice is taken when ActCreer asks for a client.
        m_ui->clients.enqueue(ClientChoisi{kCli, u"Françoise Dubois-Mérel"_s});
        w.ActCreer()->trigger();
        QCOMPARE(w.PgControl()->currentWidget(), w.TabDetail());
        QCOMPARE(w.lblTitle()->text(), u"Demandes de paiement - Création"_s);
        // A new request shows one invoice line. The second appears only after BtnAddLigne.
        QVERIFY(w.EdNumFact(1)->isVisible());
        QVERIFY(!w.EdNumFact(2)->isVisible());

        taper(w.EdNumFact(1), u"FT-W1"_s);
        QTest::mouseClick(w.BtnAddLigne(), Qt::LeftButton);
        QVERIFY(w.EdNumFact(2)->isVisible());
        taper(w.EdNumFact(2), u"FT-W2"_s);
        QCOMPARE(m_ui->errors(), QStringList());
        QCOMPARE(w.findChild<QLabel *>(u"EdMontant2"_s)->text(), u"50,00"_s);
        // The employment start comes from the intervention day, not from the invoice date one day
        // later.
        QCOMPARE(w.findChild<QLabel *>(u"EdDateDebEmploi1"_s)->text(), formatDate(debutMois.addDays(2)));
        QCOMPARE(w.findChild<QLabel *>(u"EdStatut2"_s)->text(), u"Création"_s);

        QTest::mouseClick(w.BtnEnregistrer(), Qt::LeftButton);
        // Saving returns to the list, where the two invoices follow each other.
        QCOMPARE(w.PgControl()->currentWidget(), w.TabListe());
        const int ligne = ligneDe(w.DbgListe(), u"FT-W1"_s);
        QVERIFY(ligne >= 0);
        QCOMPARE(w.DbgListe()->model()->index(ligne + 1, 4).data().toString(), u"FT-W2"_s);
        // Sent from its second row: the list stays there to show the new status.
        w.DbgListe()->setCurrentIndex(w.DbgListe()->model()->index(ligne + 1, 0));
        QCOMPARE(w.ActModifier()->text(), u"MODIFIER"_s);

        // "Sélection" sends only the request of the current row.
        m_ui->repondre(demande::ToutesOuSelection.toString(), false); // "Sélection"
        w.ActEnvoyerDde()->trigger();
        QCOMPARE(m_ui->errors(), QStringList());
        // The current row is kept on the second line after the send.
        QCOMPARE(w.DbgListe()->currentIndex().row(), ligne + 1);
        QCOMPARE(m_ui->infos().size(), 1); // sent with success
        // Both invoices were sent together, although only the second row was selected. Each shows
        // today in column 5, a non-empty value in column 6 and the label Intégrée.
        for (int r : {ligne, ligne + 1}) {
            const QAbstractItemModel *m = w.DbgListe()->model();
            QCOMPARE(m->index(r, 5).data().toString(), formatDate(QDate::currentDate()));
            QVERIFY(!m->index(r, 6).data().toString().isEmpty());
            QCOMPARE(w.editeur().liste().at(std::size_t(r)).text(u"LIBSTATUTDEMANDE"_s), u"Intégrée"_s);
        }
        // Now in URSSAF's system: viewing only.
        w.DbgListe()->setCurrentIndex(w.DbgListe()->model()->index(ligne, 0));
        QCOMPARE(w.ActModifier()->text(), u"VISUALISER"_s);
    }

    // Viewing a request, then back to the list: sending is open again. A request URSSAF refused at
    // sending (status 2, stored without a label) reads « Refusée ».
    void viewingThenBack()
    {
        TFrmDdePaiement w(*m_md, *m_ctx);
        QVERIFY(w.ouvrir());
        w.show();
        const int refusee = ligneDe(w.DbgListe(), u"FA-00134"_s);
        QVERIFY(refusee >= 0);
        w.DbgListe()->setCurrentIndex(w.DbgListe()->model()->index(refusee, 0));
        w.ActModifier()->trigger();
        QCOMPARE(w.PgControl()->currentWidget(), w.TabDetail());
        // A status-2 row stored without a label must still read « Refusée ».
        QCOMPARE(w.findChild<QLabel *>(u"EdStatut1"_s)->text(), u"Refusée"_s);
        QTest::mouseClick(w.BtnRetourListe(), Qt::LeftButton);

        const int payee = ligneDe(w.DbgListe(), u"FA-00101"_s);
        QVERIFY(payee >= 0);
        w.DbgListe()->setCurrentIndex(w.DbgListe()->model()->index(payee, 0));
        // A request already with URSSAF opens for viewing only, and sending is disabled while it
        // is shown.
        QCOMPARE(w.ActModifier()->text(), u"VISUALISER"_s);
        w.ActModifier()->trigger();
        QCOMPARE(w.PgControl()->currentWidget(), w.TabDetail());
        QVERIFY(!w.ActEnvoyerDde()->isEnabled());
        QTest::mouseClick(w.BtnRetourListe(), Qt::LeftButton);
        QCOMPARE(w.PgControl()->currentWidget(), w.TabListe());
        // Sending is enabled again once the list is back.
        QVERIFY(w.ActEnvoyerDde()->isEnabled());
        // Nothing was shown to the user at any point.
        QVERIFY(m_ui->shown.isEmpty());
    }
};

QTEST_MAIN(TestFDdePaiement)
#include "tst_FDdePaiement.moc"
