// The follow-up window on a copy of the demo database with the local sandbox: it opens on the last
// month with the panel following the grid, "Rechercher" refuses a reversed period and keeps the
// list, and "LANCER TRAITEMENT" shows the statuses URSSAF gave, from the first row.
#include "base/ui/UHeritage.h"
#include "invoices/ui/FInfosDdePaiement.h"
#include "support/UrssafFixture.h"
#include "urssaf/JsonText.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {

const QString kIdClient = u"68404f5d-59c5-51f4-b792-b74e31bda765"_s;

QStringList colonne(QTableView *grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, c).data().toString();
    return out;
}

} // namespace

class TestFInfosDdePaiement : public QObject, protected test::UrssafFixture
{
    Q_OBJECT

    // Gives the sandbox a request for each listed row of the last month and their identifiers to
    // the rows, so that both sides know the same requests.
    void demandesConnues()
    {
        const auto rows = m_md->db().select(
            u"SELECT ID, ORDER_ID FROM SAP_DDE_PAIEMENT WHERE STATUTDEMANDE >= 10 AND DATEFACTURE >= :D"_s,
            {{u"D"_s, QDateTime(m_clock.today().addMonths(-1), QTime(0, 0))}});
        QVERIFY(!rows.empty());
        const QDate jour = m_clock.today().addDays(-1);
        std::vector<test::DemandeAcceptee> demandes;
        for (std::size_t i = 0; i < rows.size(); ++i)
            demandes.push_back({kIdClient, u"S-"_s + QString::number(i), jour, jour, jour, 50});
        const QStringList ids = test::accepterDansLeBac(m_sandbox, *m_http, token(), demandes);
        for (std::size_t i = 0; i < rows.size(); ++i)
            exec(u"UPDATE SAP_DDE_PAIEMENT SET IDDEMANDEPAIEMENT = :IDD WHERE ID = :ID AND ORDER_ID = :O"_s,
                 {{u"IDD"_s, ids.value(qsizetype(i))},
                  {u"ID"_s, rows[i].integer(u"ID"_s)},
                  {u"O"_s, rows[i].integer(u"ORDER_ID"_s)}});
    }

private slots:
    void initTestCase() { startFixture(); }
    // The demo's requests are dated from the day the template was made: today.
    void init() { openFixture(QDateTime::currentDateTime()); }
    void cleanup() { closeFixture(); }

    void ouvertureEtRecherche()
    {
        TFrmInfosDdePaiement w(*m_ctx);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QDate today = m_clock.today();
        QCOMPARE(w.EdDateDebut()->text(), debutPeriodeSuivi(today).toString(u"dd/MM/yyyy"_s));
        QCOMPARE(w.EdDateFin()->text(), today.toString(u"dd/MM/yyyy"_s));
        QTableView *grid = w.DbgDdePaiement();
        const int lignes = grid->model()->rowCount();
        QCOMPARE(lignes, int(w.MdInfosDdePaiement().TblDdePaiement().size()));
        QVERIFY(lignes > 1);
        QCOMPARE(w.MdInfosDdePaiement().demandes().total(), lignes);
        QCOMPARE(grid->model()->headerData(7, Qt::Horizontal).toString(), u"Libellé statut"_s);

        // The panel follows the grid's row.
        QCOMPARE(grid->currentIndex().row(), 0);
        QVERIFY(!w.navigation()->BtnFirst()->isEnabled());
        w.navigation()->BtnLast()->click();
        const db::Row &derniere = w.MdInfosDdePaiement().TblDdePaiement().back();
        QCOMPARE(w.valeurDetail(u"Id demande de paiement URSSAF"_s)->text(),
                 derniere.text(u"IDDEMANDEPAIEMENT"_s));
        QCOMPARE(w.valeurDetail(u"Statut de la demande"_s)->text(), derniere.text(u"LIBSTATUTDEMANDE"_s));

        // A reversed period is refused; the list stays.
        w.EdDateDebut()->setText(today.toString(u"dd/MM/yyyy"_s));
        w.EdDateFin()->setText(today.addDays(-3).toString(u"dd/MM/yyyy"_s));
        w.BtnRechercher()->click();
        QCOMPARE(m_ui->errors(), QStringList{TexteDateFinAnterieure.toString()});
        QCOMPARE(grid->model()->rowCount(), lignes);
        QVERIFY(w.EdDateDebut()->hasFocus());

        // Today alone lists today's invoices only.
        w.EdDateDebut()->setText(today.toString(u"dd/MM/yyyy"_s));
        w.EdDateFin()->setText(today.toString(u"dd/MM/yyyy"_s));
        w.BtnRechercher()->click();
        const QStringList dates = colonne(grid, 0);
        QCOMPARE(dates, QStringList(dates.size(), today.toString(u"dd/MM/yyyy"_s)));
        QVERIFY(dates.size() < lignes);
        QCOMPARE(m_sandbox.received().size(), size_t(0));
    }

    void lancerTraitement()
    {
        exec(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = 'client-id', "
             u"CLIENT_SECRET = 'client-secret'"_s);
        demandesConnues();
        QVERIFY(m_sandbox.advance({}, u"30"_s) > 0);
        TFrmInfosDdePaiement w(*m_ctx);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.navigation()->BtnLast()->click();

        w.ActLancerTraitement()->trigger();
        // The run ends with what it changed.
        QCOMPARE(m_ui->shown.size(), 1);
        QCOMPARE(m_ui->shown.first().kind, u"info"_s);
        QVERIFY2(m_ui->shown.first().text.contains(u" demandes suivies : "_s) &&
                     m_ui->shown.first().text.contains(u" validées"_s),
                 qPrintable(m_ui->shown.first().text));
        QCOMPARE(m_ui->waits, QStringList{TexteAttenteSuivi.toString()});
        const QStringList statuts = colonne(w.DbgDdePaiement(), 6);
        QCOMPARE(statuts, QStringList(statuts.size(), u"30"_s));
        QCOMPARE(w.DbgDdePaiement()->currentIndex().row(), 0);
        QCOMPARE(w.valeurDetail(u"Statut de la demande"_s)->text(), u"Validée"_s);
    }
};

QTEST_MAIN(TestFInfosDdePaiement)
#include "tst_FInfosDdePaiement.moc"
