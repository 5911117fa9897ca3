// The planning window on a copy of the demo database, offscreen: an appointment added on a Thursday
// afternoon through the editor and the service picker, made weekly, one occurrence deleted; the
// views and the calendar; a drag; overlapping items side by side; the editor's controls; and the
// PDF export, rendered by pdftoppm, read back by pdftotext and its information by pdfinfo.
#include "base/Clock.h"
#include "base/Error.h"
#include "data/MBaseFactDev.h"
#include "planning/ui/FPlanning.h"
#include "planning/ui/FRendezVousSimple.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace velora;

namespace {

const QDate lundi(2030, 1, 7);
const QDate jeudi(2030, 1, 10);

// Test port whose client picker hands out the queued choices in order, one per call, and answers
// as if cancelled (nullopt) once the queue is empty.
class Port : public test::ScriptedPort
{
public:
    // Filled by a test before it opens the editor; each selectClient call consumes the first
    // entry, so queue one client per expected pick.
    QList<ClientChoisi> clients;
    std::optional<ClientChoisi> selectClient(RegleChoixClient) override
    {
        if (clients.isEmpty())
            return std::nullopt;
        return clients.takeFirst();
    }
};

// Runs `f` on the modal window of type T as soon as it is open.
template <class T> void quandOuvert(std::function<void(T *)> f)
{
    // The timer must be started before the call that opens the dialog, because that call blocks in
    // the dialog's modal loop; the timer fires from that loop every 10 ms until the expected
    // window is the active modal one.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        // qobject_cast gives null for any other modal type, so a waiter for a nested dialog skips
        // over the editor that is still active until the nested one opens.
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before f runs, because f may click a button that opens another modal loop in
            // which this timer would fire again; deleteLater defers deletion until control leaves
            // the timer's own signal.
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

// Returns the full path of the program found on PATH, or an empty string when it is absent;
// exportPdf checks for that empty value before using the tools.
QString outil(const QString &nom)
{
    return QStandardPaths::findExecutable(nom);
}

} // namespace

// Each test slot gets a fresh copy of the demo database and a fresh port, through init and
// cleanup.
class TestFPlanning : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(lundi, QTime(9, 0))};
    // Replaced in each init, so each test's database copy and exported files sit in their own
    // directory; the fourth argument of the window is this path, and exports land there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reset to default in init; the tests read back the errors, questions, infos and shown
    // messages it recorded, and queue answers through repondre.
    Port m_ui;
    // Data module opened on the copy inside m_dir; it must go before that directory is replaced.
    std::unique_ptr<TMdBaseFactDev> m_data;

    // The starts of the occurrences of `key` the window shows for the week of `jour`.
    QStringList semaine(TFrmPlanning &w, const QString &key, const QDate &jour)
    {
        // Moves the window to that week as a side effect, so vue().items and any later indexDe
        // call refer to this week.
        w.setPremierJour(jour);
        QStringList s;
        // Each item's index points into rendezVous(), so every occurrence of a series maps back to
        // the same stored row and KEY_FIELD.
        for (const ItemPlanning &i : w.Planner()->vue().items)
            if (w.MdPlanning().rendezVous()[size_t(i.index)].KEY_FIELD == key)
                s << i.debut.toString("dd/MM HH:mm");
        return s;
    }
    // Position in vue().items, the index selectionnerItem and rectItem take, of the occurrence of
    // key on jour among the days shown; -1 when it is not displayed, the value the tests also pass
    // for no selection.
    int indexDe(TFrmPlanning &w, const QString &key, const QDate &jour)
    {
        const auto &items = w.Planner()->vue().items;
        for (int i = 0; i < int(items.size()); ++i)
            if (items[size_t(i)].debut.date() == jour &&
                w.MdPlanning().rendezVous()[size_t(items[size_t(i)].index)].KEY_FIELD == key)
                return i;
        return -1;
    }
    // Counts stored rows: adding or detaching an occurrence adds one, while deleting a single
    // occurrence of a series leaves the count as it was.
    int lignes() { return m_data->db().selectOne("SELECT COUNT(*) AS N FROM PLANNING")->integer("N"); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Clears answers queued and messages recorded by the previous test.
        m_ui = {};
        m_data = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), m_ui, m_clock);
    }
    // Closes the database before the next init replaces m_dir and deletes the directory holding
    // it.
    void cleanup() { m_data.reset(); }

    void ajouterRendreHebdomadaireSupprimerUneOccurrence()
    {
        TFrmPlanning w(*m_data, m_ui, m_clock, m_dir->path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The fixed clock is on a Monday at 9:00, so the week view opens on that Monday.
        QCOMPARE(w.premierJour(), lundi);
        QCOMPARE(w.LblAujourdhui()->text(), "Aujourd'hui : 07 janvier 2030");
        const int avant = lignes();

        // Cancelled: nothing is stored.
        quandOuvert<TFrmRendezVousSimple>([](TFrmRendezVousSimple *e) { e->ActAnnuler()->trigger(); });
        // Blocks in the editor's modal loop until the queued callback cancels it.
        w.ActAjouter()->trigger();
        QCOMPARE(lignes(), avant);

        // The selected cells seed the editor: the Thursday, 14:00 to 15:30, as the callback
        // checks.
        w.Planner()->selectionnerCellules(QDateTime(jeudi, QTime(14, 0)), QDateTime(jeudi, QTime(15, 30)));
        // One client queued for the single BtnClient click below.
        m_ui.clients << ClientChoisi{"CL00002", "Patrick O'Neil"};
        quandOuvert<TFrmRendezVousSimple>([](TFrmRendezVousSimple *e) {
            QCOMPARE(e->EdDate()->text(), "10/01/2030");
            QCOMPARE(e->EdHeureDebut()->time(), QTime(14, 0));
            QCOMPARE(e->EdHeureFin()->time(), QTime(15, 30));
            e->Freq()->setCurrentIndex(ToutesLesSemaines);
            // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so
            // it is emitted by hand for the editor to react as to a user's choice.
            emit e->Freq()->activated(ToutesLesSemaines);
            QCOMPARE(e->LblPhraseJS()->text(), "A lieu chaque jeudi");
            e->BtnClient()->click();
            QCOMPARE(e->LblClient()->text(), "Patrick O'Neil");
            QCOMPARE(e->LblAdresse2()->text().isEmpty(), false);
            // Queued before the click, since the click blocks in the service picker.
            quandOuvert<TFrmAidePrestation>([](TFrmAidePrestation *p) {
                // Typing filters the picker's model down to one service.
                QTest::keyClicks(p->EdRechCode(), "jard");
                QCOMPARE(p->model()->rowCount(), 1);
                p->ActValider()->trigger();
            });
            e->BtnPrestation()->click();
            QCOMPARE(e->LblPrestation()->text(), "Petits travaux de jardinage");
            // The rate comes from the chosen service, written with a decimal comma.
            QCOMPARE(e->EdTarif()->text(), "32,00");
            QCOMPARE(e->CbxIntervenant()->currentText(), "IN00003");
            e->ActSauvegarder()->trigger();
        });
        w.ActAjouter()->trigger();
        QCOMPARE(m_ui.errors(), QStringList());
        QCOMPARE(lignes(), avant + 1);
        const db::Row r = *m_data->db().selectOne("SELECT * FROM PLANNING WHERE SUBJECT = :S",
                                                  {{"S", "Petits travaux de jardinage"}});
        const QString key = r.text("KEY_FIELD");
        QCOMPARE(r.dateTime("STARTTIME"), QDateTime(jeudi, QTime(14, 0)));
        QCOMPARE(r.dateTime("ENDTIME"), QDateTime(jeudi, QTime(15, 30)));
        // BYDAY=TH follows from the Thursday start; the expected UNTIL lies six months after the
        // first occurrence.
        QCOMPARE(r.text("RECURRENCY"), "RRULE:FREQ=WEEKLY;UNTIL=20300710T000000;BYDAY=TH");
        QCOMPARE(semaine(w, key, lundi), QStringList{"10/01 14:00"});

        // The next week's occurrence selected and deleted alone.
        QCOMPARE(semaine(w, key, lundi.addDays(7)), QStringList{"17/01 14:00"});
        // indexDe reads the items of the week just set by the semaine call above.
        w.Planner()->selectionnerItem(indexDe(w, key, jeudi.addDays(7)));
        // Set before the action, because the question is asked while the action runs; false picks
        // the single occurrence.
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false); // "Le rendez-vous"
        // The series row stays; only the occurrence's slot is excluded, so lignes() would not
        // change.
        w.ActSupprimer()->trigger();
        QCOMPARE(semaine(w, key, lundi.addDays(7)), QStringList());
        QCOMPARE(semaine(w, key, lundi), QStringList{"10/01 14:00"});
        QCOMPARE(semaine(w, key, lundi.addDays(14)), QStringList{"24/01 14:00"});
        // The excluded slot is appended after '#EXDATES:' as its start and end, 17 January 14:00
        // to 15:30.
        QCOMPARE(m_data->db()
                     .selectOne("SELECT RECURRENCY FROM PLANNING WHERE KEY_FIELD = :K", {{"K", key}})
                     ->text("RECURRENCY"),
                 "RRULE:FREQ=WEEKLY;UNTIL=20300710T000000;BYDAY=TH#EXDATES:20300117T140000/20300117T153000");
    }

    // MODIFIER on an occurrence of a series, « Le rendez-vous »: the editor opens on that day alone;
    // saved, the occurrence leaves the series and stands on its own. A drag asks the same.
    void modifierUneOccurrence()
    {
        TFrmPlanning w(*m_data, m_ui, m_clock, m_dir->path());
        w.resize(1300, 900);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        RendezVous serie;
        serie.STARTTIME = QDateTime(jeudi, QTime(14, 0));
        serie.ENDTIME = QDateTime(jeudi, QTime(15, 30));
        serie.CLI_CODE = "CL00001";
        serie.ART_CODE = "MENAGE";
        serie.INT_CODE = "IN00002";
        serie.ART_TARIF = 28;
        serie.SUBJECT = "MÉNAGE";
        // No UNTIL here; the series is still found three weeks later.
        serie.RECURRENCY = "RRULE:FREQ=WEEKLY;BYDAY=TH";
        // Stored straight through the model, without the editor; the new row is the last of
        // rendezVous(), which the next line relies on.
        w.MdPlanning().enregistrer(serie);
        const QString key = w.MdPlanning().rendezVous().back().KEY_FIELD;
        const int avant = lignes();

        QCOMPARE(semaine(w, key, lundi.addDays(7)), QStringList{"17/01 14:00"});
        w.Planner()->selectionnerItem(indexDe(w, key, jeudi.addDays(7)));
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false); // "Le rendez-vous"
        quandOuvert<TFrmRendezVousSimple>([](TFrmRendezVousSimple *e) {
            QCOMPARE(e->EdDate()->text(), "17/01/2030");
            // Editing one occurrence opens with repetition off, so saving stores a standalone
            // appointment.
            QCOMPARE(e->Freq()->currentIndex(), int(NePasRepeter));
            e->EdHeureDebut()->setTime(QTime(16, 0));
            e->EdHeureFin()->setTime(QTime(17, 0));
            e->ActSauvegarder()->trigger();
        });
        w.ActModifier()->trigger();
        QCOMPARE(m_ui.questions(), QStringList{"Modifier la série ou seulement ce rendez-vous ?"});
        QCOMPARE(m_ui.errors(), QStringList());
        // The one new row is the detached occurrence, now last in rendezVous().
        QCOMPARE(lignes(), avant + 1);
        QCOMPARE(semaine(w, key, lundi.addDays(7)), QStringList());
        QCOMPARE(semaine(w, key, lundi.addDays(14)), QStringList{"24/01 14:00"});
        const QString seul = w.MdPlanning().rendezVous().back().KEY_FIELD;
        QCOMPARE(semaine(w, seul, lundi.addDays(7)), QStringList{"17/01 16:00"});
        // The series keeps its row and excludes the original slot of the modified occurrence.
        QVERIFY(m_data->db()
                    .selectOne("SELECT RECURRENCY FROM PLANNING WHERE KEY_FIELD = :K", {{"K", key}})
                    ->text("RECURRENCY")
                    .endsWith("#EXDATES:20300117T140000/20300117T153000"));

        // The next week's occurrence dragged down by two slots, alone.
        w.setPremierJour(lundi.addDays(14));
        // Rectangle in the planner's own coordinates, the ones the mouse events below use.
        const QRectF r = w.Planner()->rectItem(indexDe(w, key, jeudi.addDays(14)));
        const QPoint depart = r.center().toPoint() + QPoint(0, -10);
        // Two slots move the item by one hour (14:00 to 15:00 below), so one slot is half an hour.
        const QPoint arrivee = depart + QPoint(0, 2 * PlannerJours::HauteurCreneau);
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false);
        // Press, a short first move, the long move, then release at the target.
        QTest::mousePress(w.Planner(), Qt::LeftButton, {}, depart);
        QTest::mouseMove(w.Planner(), depart + QPoint(0, 10));
        QTest::mouseMove(w.Planner(), arrivee);
        QTest::mouseRelease(w.Planner(), Qt::LeftButton, {}, arrivee);
        // The drag asked the same series-or-occurrence question, recorded as the second.
        QCOMPARE(m_ui.questions().size(), 2);
        // One more row: the occurrence detached by the drag.
        QCOMPARE(lignes(), avant + 2);
        QCOMPARE(semaine(w, key, lundi.addDays(14)), QStringList());
        QCOMPARE(semaine(w, w.MdPlanning().rendezVous().back().KEY_FIELD, lundi.addDays(14)),
                 QStringList{"24/01 15:00"});
        QCOMPARE(semaine(w, key, lundi.addDays(21)), QStringList{"31/01 14:00"});
    }

    void actionsSansSelection()
    {
        TFrmPlanning w(*m_data, m_ui, m_clock, m_dir->path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // -1 leaves nothing selected.
        w.Planner()->selectionnerItem(-1);
        w.ActModifier()->trigger();
        QCOMPARE(m_ui.errors(),
                 QStringList{"Vous devez sélectionner un rendez-vous dans le planning avant de "
                             "cliquer sur le bouton \"Modifier\""});
        const int avant = lignes();
        // Without a selection, delete asks no question and removes nothing, and invoicing only
        // shows a notice, as the next checks prove.
        w.ActSupprimer()->trigger();
        w.ActFacturer()->trigger();
        QCOMPARE(m_ui.infos(), QStringList{"Bientôt disponible"});
        QCOMPARE(m_ui.questions(), QStringList());
        QCOMPARE(lignes(), avant);
    }

    void vuesEtCalendrier()
    {
        TFrmPlanning w(*m_data, m_ui, m_clock, m_dir->path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The week view is the default, seven days.
        QCOMPARE(w.Planner()->vue().nombreJours, 7);
        w.RbVueJour()->setChecked(true);
        QCOMPARE(w.Planner()->vue().nombreJours, 1);
        // Switching to the day view shows today.
        QCOMPARE(w.premierJour(), m_clock.today());
        emit w.Calendrier()->clicked(QDate(2030, 1, 16)); // a Wednesday
        // Even in the day view a calendar click goes to the Monday of that week: the 16th gives
        // the 14th.
        QCOMPARE(w.premierJour(), QDate(2030, 1, 14));
        QCOMPARE(w.Planner()->vue().nombreJours, 1);
        w.findChild<QToolButton *>("BtnSuivant")->click();
        // In the day view Next moves by one day, the 14th to the 15th.
        QCOMPARE(w.premierJour(), QDate(2030, 1, 15));
        w.RbVueSemaine()->setChecked(true);
        // Back in the week view, the first day is the Monday of today's week, not of the day
        // shown.
        QCOMPARE(w.premierJour(), lundi);
        w.findChild<QToolButton *>("BtnSuivant")->click();
        // In the week view Next moves by seven days.
        QCOMPARE(w.premierJour(), lundi.addDays(7));
        QCOMPARE(w.Calendrier()->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
        QCOMPARE(w.Calendrier()->firstDayOfWeek(), Qt::Monday);
    }

    // Two appointments at once share the day's width; a drag moves one and stores it at once.
    void chevauchementEtGlisser()
    {
        TFrmPlanning w(*m_data, m_ui, m_clock, m_dir->path());
        w.resize(1300, 900);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        RendezVous a;
        a.STARTTIME = QDateTime(jeudi, QTime(10, 0));
        a.ENDTIME = QDateTime(jeudi, QTime(12, 0));
        a.CLI_CODE = "CL00001";
        a.ART_CODE = "MENAGE";
        a.SUBJECT = "A";
        // b copies a and starts an hour later, so both share 11:00 to 12:00.
        RendezVous b = a;
        b.STARTTIME = QDateTime(jeudi, QTime(11, 0));
        b.SUBJECT = "B";
        w.MdPlanning().enregistrer(a);
        const QString keyA = w.MdPlanning().rendezVous().back().KEY_FIELD;
        w.MdPlanning().enregistrer(b);
        // indexDe reads the items as they stand, so the view is refreshed after the direct stores.
        w.rafraichir();
        const int ia = indexDe(w, keyA, jeudi);
        const int ib = indexDe(w, w.MdPlanning().rendezVous().back().KEY_FIELD, jeudi);
        const QRectF ra = w.Planner()->rectItem(ia);
        const QRectF rb = w.Planner()->rectItem(ib);
        // Side by side: no overlap, equal widths within a pixel, and a, which starts earlier,
        // drawn higher.
        QVERIFY(!ra.intersects(rb));
        QVERIFY(qAbs(ra.width() - rb.width()) < 1);
        QVERIFY(ra.top() < rb.top());

        // Dragged down by two slots: an hour later, stored at once.
        const QPoint depart = rb.center().toPoint() + QPoint(0, -20);
        // Two slots, one hour: b goes from 11:00 to 12:00 and keeps its one-hour length.
        const QPoint arrivee = depart + QPoint(0, 2 * PlannerJours::HauteurCreneau);
        QTest::mousePress(w.Planner(), Qt::LeftButton, {}, depart);
        QTest::mouseMove(w.Planner(), depart + QPoint(0, 10));
        QTest::mouseMove(w.Planner(), arrivee);
        QTest::mouseRelease(w.Planner(), Qt::LeftButton, {}, arrivee);
        // b is not recurring, so no question is asked and the new times are already stored.
        const db::Row r = *m_data->db().selectOne("SELECT * FROM PLANNING WHERE SUBJECT = 'B'");
        QCOMPARE(r.dateTime("STARTTIME"), QDateTime(jeudi, QTime(12, 0)));
        QCOMPARE(r.dateTime("ENDTIME"), QDateTime(jeudi, QTime(13, 0)));
    }

    // The editor on a stored series: its controls, the captions of the options, a refused save.
    void editeurSurUneSerie()
    {
        // Only the model; the editor is tested alone, without the planning window.
        TMdPlanning md(*m_data, m_ui);
        RendezVous row;
        row.KEY_FIELD = "{E}";
        row.STARTTIME = QDateTime(QDate(2023, 1, 17), QTime(10, 0));
        row.ENDTIME = QDateTime(QDate(2023, 1, 17), QTime(11, 0));
        // Every three months on the third Tuesday; the 17th is that month's third Tuesday (3rd,
        // 10th, 17th), hence the captions below.
        row.RECURRENCY = "RRULE:FREQ=MONTHLY;INTERVAL=3;BYDAY=3TU";
        TFrmRendezVousSimple e(md, m_ui, m_clock);
        e.charger(row, row.STARTTIME.date(), QTime(10, 0), QTime(11, 0));
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QCOMPARE(e.Freq()->currentText(), "Tous les mois");
        // The weekly panel stays hidden while the frequency is monthly.
        QVERIFY(!e.PanneauJS()->isVisible());
        QCOMPARE(e.PanneauMA()->height(), 140);
        QCOMPARE(e.CbxIntervalleMA()->currentText(), "3");
        QCOMPARE(e.RbLe()->text(), "le 17");
        QCOMPARE(e.RbPremier()->text(), "le troisième mardi");
        // BYDAY=3TU selects the weekday option rather than the day-of-month one.
        QVERIFY(e.RbPremier()->isChecked());
        QCOMPARE(e.LblPhraseMA()->text(), "A lieu le troisième mardi");

        // Weekly, every day toggled on: daily; the sentence follows.
        e.Freq()->setCurrentIndex(ToutesLesSemaines);
        emit e.Freq()->activated(ToutesLesSemaines);
        QCOMPARE(e.PanneauJS()->height(), 180);
        // Every index but 1 is clicked; with all seven days on, the editor switches the frequency
        // to daily.
        for (int j : {0, 2, 3, 4, 5, 6})
            e.BtnJour(j)->click();
        QCOMPARE(e.Freq()->currentIndex(), int(TousLesJours));
        QCOMPARE(e.LblPhraseJS()->text(), "A lieu tous les jours");

        // Refused for lack of a client: one error, and the editor stays open.
        e.ActSauvegarder()->trigger();
        QCOMPARE(m_ui.errors(), QStringList{"Vous devez sélectionner un client"});
        QVERIFY(e.isVisible());
        // A worker that is not in the list stops the save before its checks.
        e.CbxIntervenant()->setEditText("NOBODY");
        // A value outside the list gives a balloon instead, and no second error.
        e.ActSauvegarder()->trigger();
        QCOMPARE(m_ui.shown.last(),
                 (test::Shown{"balloon", "Intervenant: Valeur non présente dans la liste"}));
        QCOMPARE(m_ui.errors().size(), 1);
        QVERIFY(e.isVisible());
    }

    // The same export checked with one and with two pages of weeks.
    void exportPdf_data()
    {
        QTest::addColumn<int>("pages");
        QTest::newRow("one week") << 1;
        QTest::newRow("two weeks") << 2;
    }
    void exportPdf()
    {
        QFETCH(int, pages);
        const QString pdftoppm = outil("pdftoppm");
        const QString pdftotext = outil("pdftotext");
        QVERIFY2(!pdftoppm.isEmpty() && !pdftotext.isEmpty(),
                 "poppler-utils missing: run scripts/setup-deps");
        TMdPlanning md(*m_data, m_ui);
        md.open();
        // Monday of the current week, where the demo appointments stand.
        const QDate semaine = DatePremierJourSemaineDemo();
        const QString chemin = QDir(m_dir->path()).filePath("Planning.pdf");
        // An older file at the path must be replaced: its text is no PDF, so the rendering below
        // succeeds only if the export overwrote it.
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        ancien.write("an older export");
        ancien.close();
        exporterPlanningPdf(chemin, md, semaine, 7, pages);

        QProcess rendu;
        // Low resolution keeps rendering fast; pdftoppm writes one PNG per page under the prefix,
        // so the count equals the pages.
        rendu.start(pdftoppm, {"-png", "-r", "40", chemin, QDir(m_dir->path()).filePath("page")});
        QVERIFY(rendu.waitForFinished(60000));
        QCOMPARE(rendu.exitCode(), 0);
        QCOMPARE(QDir(m_dir->path()).entryList({"page*.png"}).size(), pages);

        QProcess texte;
        // "-" sends the extracted text to standard output.
        texte.start(pdftotext, {chemin, "-"});
        QVERIFY(texte.waitForFinished(60000));
        const QString lu = QString::fromUtf8(texte.readAllStandardOutput());
        QVERIFY(lu.contains("PLANNING"));
        QVERIFY2(lu.contains("POSE D’ÉTAGÈRES"), qPrintable(lu));
        QVERIFY(lu.contains(semaine.toString("dd/MM/yyyy")));

        // The document information readers show: the company and the days printed.
        QProcess info;
        info.start(outil("pdfinfo"), {chemin});
        QVERIFY(info.waitForFinished(60000));
        const QString infos = QString::fromUtf8(info.readAllStandardOutput());
        // The last day printed is 7 × pages − 1 days after the Monday: six days for one page,
        // thirteen for two, a Sunday each time.
        const QString sujet = "Planning du " + semaine.toString("dd/MM/yyyy") + " au " +
                              semaine.addDays(7 * pages - 1).toString("dd/MM/yyyy");
        // pdfinfo pads each label with spaces, hence " +"; the newline ends the value so nothing
        // may follow it.
        QVERIFY2(infos.contains(QRegularExpression("Author: +Douce Maison Services\n")), qPrintable(infos));
        QVERIFY2(infos.contains(QRegularExpression("Subject: +" + sujet + "\n")), qPrintable(infos));
        QVERIFY2(infos.contains(QRegularExpression("Title: +Planning\n")), qPrintable(infos));
        QVERIFY2(infos.contains(QRegularExpression("Pages: +" + QString::number(pages) + "\n")),
                 qPrintable(infos));
        // Checks that pdfinfo's output holds no syntax message.
        QVERIFY2(!infos.contains("Syntax"), qPrintable(infos));
    }

    // EXPORTER (AGENDA): the days shown, or, an appointment being selected, its worker's whole agenda.
    void exportAgenda()
    {
        TFrmPlanning w(*m_data, m_ui, m_clock, m_dir->path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.ActExporterAgenda()->text(), "EXPORTER (AGENDA)");
        RendezVous r;
        r.STARTTIME = QDateTime(jeudi, QTime(10, 0));
        r.ENDTIME = QDateTime(jeudi, QTime(11, 0));
        r.CLI_CODE = "CL00001";
        r.ART_CODE = "MENAGE";
        r.INT_CODE = "IN00003";
        r.SUBJECT = "AGENDA";
        r.RECURRENCY = "RRULE:FREQ=WEEKLY;BYDAY=TH";
        // Weekly series for IN00003, stored straight through the model.
        w.MdPlanning().enregistrer(r);
        const QString key = w.MdPlanning().rendezVous().back().KEY_FIELD;
        w.rafraichir();

        // Without a selection no question is asked and the days shown go to Planning.ics.
        w.Planner()->selectionnerItem(-1);
        w.ActExporterAgenda()->trigger();
        QCOMPARE(m_ui.questions(), QStringList());
        QFile semaine(QDir(m_dir->path()).filePath("Planning.ics"));
        QVERIFY(semaine.open(QIODevice::ReadOnly));
        const QByteArray texte = semaine.readAll();
        QVERIFY(texte.contains("SUMMARY:AGENDA"));
        // The recurrence rule is written out as stored.
        QVERIFY(texte.contains("RRULE:FREQ=WEEKLY;BYDAY=TH"));
        QVERIFY(m_ui.infos().last().startsWith("L'agenda a été exporté dans le fichier Planning.ics"));

        // With an occurrence selected, the question is asked; false picks the worker's whole
        // agenda.
        w.Planner()->selectionnerItem(indexDe(w, key, jeudi));
        m_ui.repondre(QStringLiteral("Exporter l'agenda"), false); // "L'intervenant"
        w.ActExporterAgenda()->trigger();
        QCOMPARE(
            m_ui.questions(),
            QStringList{"Exporter l'agenda des jours affichés, ou tout l'agenda de l'intervenant IN00003 ?"});
        // The file is named after the worker's code.
        QFile intervenant(QDir(m_dir->path()).filePath("Planning-IN00003.ics"));
        QVERIFY(intervenant.open(QIODevice::ReadOnly));
        const QByteArray sien = intervenant.readAll();
        QVERIFY(sien.contains("SUMMARY:AGENDA"));
        // One event per stored row of that worker: the weekly series is one row, written once with
        // its rule.
        QCOMPARE(sien.count("BEGIN:VEVENT"),
                 m_data->db()
                     .selectOne("SELECT COUNT(*) AS N FROM PLANNING WHERE INT_CODE = 'IN00003'")
                     ->integer("N"));
        QCOMPARE(m_ui.errors(), QStringList());
    }

    void exportSansDossier()
    {
        TMdPlanning md(*m_data, m_ui);
        md.open();
        // The subfolder does not exist and the export does not create it.
        const QString chemin = QDir(m_dir->path()).filePath("absent/Planning.pdf");
        try {
            // Must throw an Error whose message names the path.
            exporterPlanningPdf(chemin, md, lundi, 7);
            QFAIL("the export went through");
        } catch (const Error &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("absent"));
        }
        // A failed export leaves no file behind.
        QVERIFY(!QFile::exists(chemin));
    }

private:
    // The demo's appointments stand around the week of the day the template was made.
    static QDate DatePremierJourSemaineDemo()
    {
        const QDate d = QDate::currentDate();
        // dayOfWeek runs from 1 (Monday) to 7 (Sunday): a Thursday, 4, goes back three days.
        return d.addDays(1 - d.dayOfWeek());
    }
};

// Creates the QApplication the widgets need and runs each private slot with init and cleanup
// around it.
QTEST_MAIN(TestFPlanning)
#include "tst_FPlanning.moc"
