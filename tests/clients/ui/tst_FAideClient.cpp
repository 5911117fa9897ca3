// The client list: every column and filter fitting the window, a search run once typing pauses,
// rows read as the grid scrolls, and a registered client refused in the list itself.
#include "app/ui/QtUserInterfacePort.h"
#include "base/ui/FMessage.h"
#include "clients/MInscrireClient.h"
#include "clients/ui/FAideClient.h"
#include "db/Database.h"
#include "support/DemoDatabase.h"
#include "support/ui/Parcours.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velora;

// All slots share one database with 700 extra clients, enough for the grid to read several pages.
class TestFAideClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so the database closes before the directory is removed.
    std::unique_ptr<db::Database> m_db;

private slots:
    void initTestCase()
    {
        m_db = db::Database::open(test::demoDatabase(m_dir));
        // Enough clients for several pages, all after the demo's.
        db::Transaction tr(*m_db);
        // Both statements are prepared once and run 700 times in one transaction.
        db::Statement client = tr.prepare("INSERT INTO CLIENT (CLI_CODE, CLI_RAISOC) VALUES (:C, :R)");
        db::Statement adresse =
            tr.prepare("INSERT INTO CLI_ADR (CLI_CODE, CLI_CP, CLI_VILLE) VALUES (:C, '75001', 'Paris')");
        for (int i = 0; i < 700; ++i) {
            // Five digits padded with zeros give ZZ00000 to ZZ00699, which sort after the demo's
            // codes and keep code order equal to number order.
            const QString code = QString("ZZ%1").arg(i, 5, 10, QChar('0'));
            client.execute({{"C", code}, {"R", QString("ZEBRE %1").arg(i)}});
            adresse.execute({{"C", code}});
        }
        tr.commit();
    }

    void fitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        // An invalid QSize keeps the size the window is designed with.
        QTest::newRow("as designed") << QSize();
        QTest::newRow("narrow") << QSize(700, 500);
    }

    void fitsTheWindow()
    {
        QFETCH(QSize, size);
        TFrmAideClient w(*m_db);
        if (size.isValid())
            w.resize(size);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTableView *grid = w.DbgListe();
        const QHeaderView *h = grid->horizontalHeader();
        // Column 4 is the registration flag; it must be shown and end inside the viewport, without
        // scrolling.
        QVERIFY(!h->isSectionHidden(4));
        QVERIFY2(h->sectionViewportPosition(4) + h->sectionSize(4) <= grid->viewport()->width(),
                 "the Inscrit column is cut");
        QVERIFY(h->sectionSize(4) >= h->fontMetrics().horizontalAdvance("Inscrit"));
        for (QLineEdit *e : {w.EdRechClient(), w.EdRechRaisoc(), w.EdRechCP(), w.EdRechVille()}) {
            const int room = e->width() - 12; // frame and text margins
            QVERIFY2(e->fontMetrics().horizontalAdvance(e->placeholderText()) <= room,
                     qPrintable(e->objectName() + " placeholder cut: " + e->placeholderText()));
            QVERIFY(e->geometry().right() <= w.width());
        }
    }

    void searchesOnceTypingPauses()
    {
        TFrmAideClient w(*m_db);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ModeleClients *m = w.modele();
        // The model starts with only the first page.
        QCOMPARE(m->rowCount(), ModeleClients::PremierePage);
        // Counted from here, so the first load is not included.
        int resets = 0;
        connect(m, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        w.EdRechRaisoc()->setFocus();
        QTest::keyClicks(w.EdRechRaisoc(), "ebre 69"); // the field takes seven characters
        QCOMPARE(resets, 0);                           // nothing yet while the user types
        QTRY_COMPARE(m->rowCount(), 11);               // 69, 690…699
        QCOMPARE(resets, 2);                           // one search: emptied, then filled once
        QCOMPARE(m->index(0, 1).data().toString(), QString("ZEBRE 69"));
    }

    void readsAsTheGridScrolls()
    {
        TFrmAideClient w(*m_db);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ModeleClients *m = w.modele();
        QCOMPARE(m->rowCount(), ModeleClients::PremierePage);
        // The 700 extra clients leave more rows to read.
        QVERIFY(m->canFetchMore({}));
        const int current = 42;
        // Row 42 is made current before scrolling, to check the later reads keep it.
        w.DbgListe()->setCurrentIndex(m->index(current, 0));
        w.DbgListe()->scrollToBottom();
        // QTRY waits for the read that scrolling starts.
        QTRY_VERIFY(m->rowCount() > ModeleClients::PremierePage);
        QCOMPARE(w.DbgListe()->currentIndex().row(), current); // the reading on keeps the user's row
        // Reads every remaining page, then compares the full list and its order with the one-shot
        // search.
        while (m->canFetchMore({}))
            m->fetchMore({});
        QStringList codes;
        for (int r = 0; r < m->rowCount(); ++r)
            codes << m->index(r, 0).data().toString();
        QStringList all;
        for (const LigneClient &l : RechercheClients(*m_db, {}))
            all << l.code;
        QCOMPARE(codes, all);
    }

    void registeredClientKeepsTheListOpen()
    {
        TFrmAideClient w(*m_db);
        w.setRefuserInscrits(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.modele()->index(0, 0).data().toString(), QString("CL00001")); // registered in the demo
        w.DbgListe()->setCurrentIndex(w.modele()->index(0, 0));
        QString message;
        // The zero-delay timer runs in the event loop of the modal message opened by trigger(),
        // reads its text and closes it, so trigger() can return.
        QTimer::singleShot(0, this, [&] {
            if (auto *dlg = qobject_cast<ui::TFrmMessagesErreur *>(QApplication::activeModalWidget())) {
                message = dlg->HTMLabel1->text();
                dlg->accept();
            }
        });
        w.ActValider()->trigger();
        QVERIFY2(message.contains("déjà été inscrit"), qPrintable(message));
        QVERIFY(w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));

        int libre = 0;
        // Looks for the first row not flagged 'T' among those loaded.
        while (w.modele()->ligne(libre).inscrit == "T")
            ++libre;
        w.DbgListe()->setCurrentIndex(w.modele()->index(libre, 0));
        w.ActValider()->trigger();
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    // Each task that opens the list gives its rule: registration refuses a client URSSAF knows and
    // keeps the list open; a payment request and an appointment take any client, registered or not
    // (the request makes its own check afterwards).
    void callersRule_data()
    {
        QTest::addColumn<int>("regle");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepte");
        // The rule is stored as an int and cast back to RegleChoixClient in callersRule.
        const int nonInscrits = int(RegleChoixClient::NonInscrits);
        const int tous = int(RegleChoixClient::Tous);
        // CL00001 is registered in the demo data, CL00010 has no registration record.
        QTest::newRow("registration, registered client") << nonInscrits << "CL00001" << false;
        QTest::newRow("registration, client to register") << nonInscrits << "CL00010" << true;
        QTest::newRow("request or appointment, registered client") << tous << "CL00001" << true;
        QTest::newRow("request or appointment, client to register") << tous << "CL00010" << true;
    }

    void callersRule()
    {
        QFETCH(int, regle);
        QFETCH(QString, code);
        QFETCH(bool, accepte);
        ui::QtUserInterfacePort port;
        port.setDatabase(m_db.get());
        // Parcours handles each scripted window or message as it appears, in the order given.
        test::Parcours parcours;
        parcours.fenetre("Sélection client", [&](QWidget *w) {
            QTest::keyClicks(w->findChild<QLineEdit *>("EdRechClient"), code);
            auto *grille = w->findChild<QTableView *>("DbgListe");
            // Waits until the search for the typed code has put it on the first row before
            // validating.
            QTRY_COMPARE(grille->model()->index(0, 0).data().toString(), code);
            test::cliquer(w, "VALIDER");
        });
        if (!accepte)
            parcours.message(inscription::DejaInscrit.toString(), "OK")
                .fenetre("Sélection client", [](QWidget *w) { test::cliquer(w, "ANNULER"); });
        // Started before selectClient, so the steps run as its windows appear.
        parcours.demarrer();
        const std::optional<ClientChoisi> choisi = port.selectClient(RegleChoixClient(regle));
        // Every scripted step ran, in order.
        QVERIFY2(parcours.termine(), qPrintable(parcours.erreur()));
        QCOMPARE(choisi.has_value(), accepte);
        if (accepte)
            QCOMPARE(choisi->code, code);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestFAideClient)
#include "tst_FAideClient.moc"
