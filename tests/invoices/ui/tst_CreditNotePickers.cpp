// The credit-note date and number pickers, the log viewer and the list/detail base, offscreen.
#include "base/Clock.h"
#include "base/Error.h"
#include "base/UStdDate.h"
#include "base/ui/FListeDetail.h"
#include "base/ui/FMemoImport.h"
#include "data/ScriptRunner.h"
#include "db/Database.h"
#include "invoices/MNumFact.h"
#include "invoices/ui/FNumFact.h"
#include "invoices/ui/FSelectionDateFact.h"
#include "support/ScriptedPort.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velora;

namespace {
// A failed check inside the modal run must not leave the window waiting for ever.
struct CloseAtEnd
{
    // The window to close; the guard does not own or delete it.
    QWidget *w;
    // A failed QVERIFY or QCOMPARE returns from the lambda early; closing the window then ends the
    // modal run, so the picker call returns and the test reports the failure.
    ~CloseAtEnd()
    {
        if (w->isVisible())
            w->close();
    }
};
} // namespace

// Drives the modal pickers from a zero-delay timer that fires once their modal loop runs, and
// checks the views offscreen.
class TestCreditNotePickers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_db;
    // A fixed clock for the date picker, so anything it derives from now does not depend on the
    // run date.
    FixedClock m_clock{QDateTime(QDate(2024, 3, 31), QTime(10, 0))};

private slots:
    void initTestCase()
    {
        // The same minimal tables as the number check: F0001 is an invoice, and C0001 is only a
        // deposit invoice, which is accepted.
        m_db = db::Database::create({m_dir.filePath("pickers.fdb")});
        velora::runScript(*m_db,
                          "CREATE TABLE FACTDEV (DF_NUM VARCHAR(15) NOT NULL, DF_TYPE VARCHAR(2) NOT NULL, "
                          "PRIMARY KEY (DF_NUM, DF_TYPE));"
                          "CREATE TABLE FACTACT (DF_NUM VARCHAR(15) NOT NULL PRIMARY KEY);"
                          "CREATE TABLE FOU_BDC (DF_NUM VARCHAR(15) NOT NULL PRIMARY KEY);"
                          "INSERT INTO FACTDEV VALUES ('F0001', 'FA');"
                          "INSERT INTO FACTACT VALUES ('C0001');");
    }

    void selectDateFact_data()
    {
        QTest::addColumn<QString>("type");
        // An invalid date means nothing is proposed.
        QTest::addColumn<QDate>("proposed");
        // A script of "keys:" text, "enter", "escape", "save", "annuler" and "close", applied in
        // order while the window is open.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<bool>("markShown"); // before the last step

        const QDate none;
        const QString obligatoire = TexteDateAvoirObligatoire.toString();
        // Eight digits without separators are read as 12/03/2023.
        QTest::newRow("typed, Enter") << "AV" << none << QStringList{"keys:12032023", "enter"} << true
                                      << QDate(2023, 3, 12) << QStringList{} << false;
        // A two-digit year: 1/2/23 gives 2023-02-01.
        QTest::newRow("short year, VALIDER") << "AA" << none << QStringList{"keys:1/2/23", "save"} << true
                                             << QDate(2023, 2, 1) << QStringList{} << false;
        QTest::newRow("proposed date kept") << "AV" << QDate(2024, 3, 15) << QStringList{"save"} << true
                                            << QDate(2024, 3, 15) << QStringList{} << false;
        QTest::newRow("empty: required, then Escape") << "AV" << none << QStringList{"save", "escape"}
                                                      << false << none << QStringList{obligatoire} << false;
        // 31/02/2023 is not a date: no message goes through the port, but the mark is shown; the
        // close box then returns false.
        QTest::newRow("not a date: marked, then close box")
            << "AV" << none << QStringList{"keys:31/02/2023", "enter", "close"} << false << none
            << QStringList{} << true;
        // The filter drops the letters, leaving 1/2/24, which is 2024-02-01.
        QTest::newRow("letters refused by the key filter")
            << "AV" << none << QStringList{"keys:1a/2b/2x4", "save"} << true << QDate(2024, 2, 1)
            << QStringList{} << false;
        // Cancelling returns false and leaves the proposed date in place.
        QTest::newRow("ANNULER") << "AV" << QDate(2024, 3, 15) << QStringList{"annuler"} << false << none
                                 << QStringList{} << false;
    }

    void selectDateFact()
    {
        QFETCH(QString, type);
        QFETCH(QDate, proposed);
        QFETCH(QStringList, steps);
        QFETCH(bool, result);
        QFETCH(QDate, date);
        QFETCH(QStringList, errors);
        QFETCH(bool, markShown);

        test::ScriptedPort ui;
        bool mark = false;
        QString title;
        // The lambda captures locals by reference; that holds because the picker call below blocks
        // until its window closes.
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<TFrmSelectionDateFact *>(QApplication::activeModalWidget());
            QVERIFY(w);
            // Set after QVERIFY(w), so the guard never holds a null window.
            const CloseAtEnd guard{w};
            title = w->lblTitle()->text();
            QCOMPARE(w->focusWidget(), w->EdDate());
            // The loop stops once a step closes the window, for example Escape after a refusal.
            for (int i = 0; i < steps.size() && w->isVisible(); ++i) {
                const QString &s = steps[i];
                // The mark is read before the last step, because that step may close the window.
                if (i == steps.size() - 1)
                    mark = w->marqueErreur()->isVisible();
                if (s.startsWith("keys:"))
                    QTest::keyClicks(w->EdDate(), s.mid(5));
                else if (s == "enter")
                    QTest::keyClick(w->EdDate(), Qt::Key_Return);
                else if (s == "escape")
                    QTest::keyClick(w->EdDate(), Qt::Key_Escape);
                else if (s == "save")
                    w->ActValider()->trigger();
                else if (s == "annuler")
                    w->ActAnnuler()->trigger();
                else if (s == "close")
                    w->close();
            }
        });
        // chosen starts as the proposal and must come back unchanged when the picker returns
        // false.
        QDate chosen = proposed;
        QCOMPARE(SelectDateFact(chosen, type, ui, m_clock), result);
        QCOMPARE(title, TitreSelectionDateFact(type));
        if (result)
            QCOMPARE(chosen, date);
        else
            QCOMPARE(chosen, proposed);
        // The messages the picker sent to the scripted port, in order.
        QCOMPARE(ui.errors(), errors);
        QCOMPARE(mark, markShown);
    }

    void saisieNumFact_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("errors");

        QTest::newRow("new number, SAUVEGARDER")
            << "AV" << QStringList{"keys:AV0042", "save"} << "AV0042" << QStringList{};
        QTest::newRow("new number, Enter")
            << "AA" << QStringList{"keys:AA0007", "enter"} << "AA0007" << QStringList{};
        // AV000123 has 8 characters; the field keeps only the first 7, AV00012.
        QTest::newRow("at most 7 characters")
            << "AV" << QStringList{"keys:AV000123", "save"} << "AV00012" << QStringList{};
        QTest::newRow("deposit invoice number only: accepted")
            << "AV" << QStringList{"keys:C0001", "save"} << "C0001" << QStringList{};
        QTest::newRow("existing invoice, then Escape") << "AV" << QStringList{"keys:F0001", "save", "escape"}
                                                       << "" << QStringList{TexteNumFactureExiste.toString()};
        // After ANNULER the window is still open, so the close box has to end the run.
        QTest::newRow("slash, ANNULER does nothing, close box")
            << "AV" << QStringList{"keys:AV/001", "save", "annuler", "close"} << ""
            << QStringList{TexteCaracteresInterdits.toString()};
        // The empty-field refusal keeps the dialog open; the typed number is then saved.
        QTest::newRow("empty, then corrected") << "AV" << QStringList{"save", "keys:AV0043", "save"}
                                               << "AV0043" << QStringList{TexteSaisieObligatoire.toString()};
    }

    void saisieNumFact()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, steps);
        QFETCH(QString, result);
        QFETCH(QStringList, errors);

        test::ScriptedPort ui;
        QString title, caption, textKept;
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<TFrmNumFact *>(QApplication::activeModalWidget());
            QVERIFY(w);
            const CloseAtEnd guard{w};
            title = w->lblTitle()->text();
            caption = w->windowTitle();
            QCOMPARE(w->focusWidget(), w->EdNumero());
            for (int i = 0; i < steps.size() && w->isVisible(); ++i) {
                const QString &s = steps[i];
                if (s.startsWith("keys:"))
                    QTest::keyClicks(w->EdNumero(), s.mid(5));
                else if (s == "enter")
                    QTest::keyClick(w->EdNumero(), Qt::Key_Return);
                else if (s == "escape")
                    QTest::keyClick(w->EdNumero(), Qt::Key_Escape);
                else if (s == "save")
                    w->ActSauvegarder()->trigger();
                else if (s == "annuler")
                    w->ActAnnuler()->trigger();
                else if (s == "close")
                    w->close();
                // Updated after each step while the window is open, so it holds the field's text
                // before the final close.
                if (w->isVisible())
                    textKept = w->EdNumero()->text(); // a refusal keeps what was typed
            }
        });
        QCOMPARE(SaisieNumFact(ui, *m_db, type), result);
        QCOMPARE(title, TitreNumFact(type));
        QCOMPARE(caption, CaptionNumFact(type));
        QCOMPARE(ui.errors(), errors);
        // A refusal that ended without a number must have left the typed text in the field.
        if (!errors.isEmpty() && result.isEmpty())
            QVERIFY(!textKept.isEmpty());
    }

    void logViewerShowsALargeFileWhole()
    {
        const QString path = m_dir.filePath("Log_Verif_Factures.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray all;
            // 20000 lines, each ending in a line break.
            for (int i = 1; i <= 20000; ++i)
                all += "Ligne " + QByteArray::number(i) + " : facture vérifiée, montant 1 234,56 €\n";
            // The file is closed at the end of this block, before the viewer reads it.
            f.write(all);
        }
        QElapsedTimer timer;
        timer.start();
        TFrmMemoImport w(nullptr, "Journal de vérification", path);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const qint64 elapsed = timer.elapsed();
        // The whole file must be opened and shown within 3 seconds.
        QVERIFY2(elapsed < 3000, qPrintable(QString("opened in %1 ms").arg(elapsed)));

        const QStringList lines = w.MemoImport()->toPlainText().split('\n');
        // The final line break makes split return an empty 20001st element.
        QCOMPARE(lines.size(), 20001); // the final line break
        QCOMPARE(lines[19999], "Ligne 20000 : facture vérifiée, montant 1 234,56 €");
        QVERIFY(w.MemoImport()->isReadOnly());
        QCOMPARE(w.windowTitle(), "Journal de vérification");
        QCOMPARE(w.lblTitle()->text(), "Journal de vérification");
        // Only Close is offered; Save and Cancel are hidden.
        QVERIFY(w.boutonMenu(w.ActSauvegarder())->isHidden());
        QVERIFY(w.boutonMenu(w.ActAnnuler())->isHidden());
        QVERIFY(!w.boutonMenu(w.ActFermer())->isHidden());

        // Return in the text does not close the viewer.
        QTest::keyClick(w.MemoImport(), Qt::Key_Return);
        QVERIFY(w.isVisible());
        w.ActFermer()->trigger();
        QVERIFY(!w.isVisible());
    }

    void logViewerRefusesAnUnreadableFile()
    {
        const QString path = m_dir.filePath("absent.txt");
        // The constructor must throw Error for a missing file, and its message must name the path
        // with native separators.
        try {
            TFrmMemoImport w(nullptr, "Journal", path);
            QFAIL("opened without a file");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
    }

    void listeDetailBase()
    {
        QStandardItemModel model(2, 3);
        model.setHorizontalHeaderLabels({"ID", "Libelle", "MONTANT"});
        TFrmListeDetail w;
        w.setModel(&model);
        // Switches to the detail page first, to check that showing the window returns to the list.
        w.afficherDetail();
        w.show();
        QCOMPARE(w.PgControl()->currentWidget(), w.TabListe()); // showing opens on the list
        // On the first of two rows, Next is enabled and First is disabled.
        QCOMPARE(w.navigation()->BtnNext()->isEnabled(), true);
        QCOMPARE(w.navigation()->BtnFirst()->isEnabled(), false);

        w.DbgListe()->setColumnWidth(1, 400);
        // 140 pixels at 96 dpi, scaled to the widget's dpi; at 192 dpi this gives 280.
        const int delta = 140 * w.logicalDpiX() / 96;
        w.imgMenu()->click(); // closing the menu gives the room back to LIBELLE
        QCOMPARE(w.DbgListe()->columnWidth(1), 400 + delta);
        w.imgMenu()->click();
        // Reopening the menu takes the room back.
        QCOMPARE(w.DbgListe()->columnWidth(1), 400);
        // Column 2 keeps its default width through both clicks.
        QCOMPARE(w.DbgListe()->columnWidth(2), w.DbgListe()->horizontalHeader()->defaultSectionSize());

        // Escape in the list does not close the window.
        QTest::keyClick(w.DbgListe(), Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QCOMPARE(w.ActCreer()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
        w.ActFermer()->trigger();
        QVERIFY(!w.isVisible());
    }
};

// Widgets are created, so a full QApplication is needed.
QTEST_MAIN(TestCreditNotePickers)
#include "tst_CreditNotePickers.moc"
