// Two jobs of the planning through the real windows, every dialog answered by clicking it: one
// occurrence of a weekly series changed alone (MODIFIER, « Le rendez-vous », the editor), and the
// agenda of the selected appointment's worker exported for the phones (EXPORTER (AGENDA)).
#include "app/ui/QtUserInterfacePort.h"
#include "base/Clock.h"
#include "base/ui/FMessage.h"
#include "base/ui/FMessageInfoAsk.h"
#include "data/MBaseFactDev.h"
#include "planning/ui/FPlanning.h"
#include "planning/ui/FRendezVousSimple.h"
#include "support/DemoDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <functional>

using namespace velora;
using namespace velora::ui;

namespace {

// 7 January 2030 is a Monday and 10 January 2030 the Thursday of the same week. The clock starts
// on that Monday at 9:00, and the weekly series begins on that Thursday.
const QDate lundi(2030, 1, 7);
const QDate jeudi(2030, 1, 10);

// Runs `f` on the next modal window of type T once it is shown.
template <class T> void quandOuvert(std::function<void(T *)> f)
{
    // The timer has no parent and deletes itself only once a matching window is found, so it polls
    // every 20 ms until then.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        // The poll runs from the event loop that the already open modal dialog spins, so it still
        // fires while exec() blocks the caller. A window of another type, or one not yet visible,
        // leaves the timer running. The timer is stopped before f runs so that modal loops f opens
        // cannot trigger it again.
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

// Clicks the item of `key` on `jour` in the planner, as the user selects it.
void cliquerItem(TFrmPlanning &w, const QString &key, const QDate &jour)
{
    // A recurring series shows one item per occurrence, all with the same key, so the item is
    // matched on both its day and the key of the appointment its index points to. The click lands
    // on the centre of the item's rectangle. The QCOMPARE then confirms that the planner really
    // selected that item.
    const auto &items = w.Planner()->vue().items;
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)].debut.date() == jour &&
            w.MdPlanning().rendezVous()[size_t(items[size_t(i)].index)].KEY_FIELD == key) {
            QTest::mouseClick(w.Planner(), Qt::LeftButton, {}, w.Planner()->rectItem(i).center().toPoint());
            QCOMPARE(w.Planner()->itemSelectionne(), i);
            return;
        }
    // QFAIL and QCOMPARE inside this void helper return only from the helper. The calling test
    // then stops at its next check, or at the end of its slot.
    QFAIL("no such item shown");
}

} // namespace

// Qt Test runs the slots in declaration order, so the export test sees the series as left by the
// modification test. m_dir holds the demo database copy and receives the exported agenda file.
class TestPlanningUneOccurrence : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(lundi, QTime(9, 0))};
    QTemporaryDir m_dir;
    QtUserInterfacePort m_ui;
    std::unique_ptr<TMdBaseFactDev> m_data;
    QString m_serie;

    // This moves the shown week to `semaine` as a side effect. It then lists the start times of
    // the items of `key` visible in that week.
    QStringList jours(TFrmPlanning &w, const QString &key, const QDate &semaine)
    {
        w.setPremierJour(semaine);
        QStringList s;
        for (const ItemPlanning &i : w.Planner()->vue().items)
            if (w.MdPlanning().rendezVous()[size_t(i.index)].KEY_FIELD == key)
                s << i.debut.toString("dd/MM HH:mm");
        return s;
    }

private slots:
    // Builds a weekly series on Thursdays from 10 January 2030, 14:00 to 15:30, with UNTIL at
    // midnight starting 28 March. Its key is read from the last entry of rendezVous() after
    // saving.
    void initTestCase()
    {
        m_data = std::make_unique<TMdBaseFactDev>(test::demoDatabase(m_dir), m_ui, m_clock);
        m_ui.setDataModule(m_data.get());
        m_ui.setClock(&m_clock);
        TMdPlanning md(*m_data, m_ui);
        RendezVous serie;
        serie.STARTTIME = QDateTime(jeudi, QTime(14, 0));
        serie.ENDTIME = QDateTime(jeudi, QTime(15, 30));
        serie.CLI_CODE = "CL00001";
        serie.ART_CODE = "MENAGE";
        serie.INT_CODE = "IN00002";
        serie.ART_TARIF = 28;
        serie.SUBJECT = "MÉNAGE DU JEUDI";
        serie.RECURRENCY = "RRULE:FREQ=WEEKLY;UNTIL=20300328T000000;BYDAY=TH";
        md.enregistrer(serie);
        m_serie = md.rendezVous().back().KEY_FIELD;
    }
    void cleanupTestCase() { m_data.reset(); }

    // The week of 14 January is shown, and its Thursday occurrence of the series is selected.
    void modifierCeRendezVousSeulement()
    {
        TFrmPlanning w(*m_data, m_ui, m_clock, m_dir.path());
        w.resize(1300, 900);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setPremierJour(lundi.addDays(7));
        cliquerItem(w, m_serie, jeudi.addDays(7));

        bool question = false;
        bool editeur = false;
        // The handlers are armed before the click that opens the question, because that click
        // blocks in the modal loop. The editor handler is likewise armed before BtnNon ("Le
        // rendez-vous") is clicked. The editor opens on 17/01/2030 with no repetition, and its
        // times are moved to 16:00–17:30 before saving.
        quandOuvert<TFrmMessageInfoAsk>([&](TFrmMessageInfoAsk *q) {
            question = true;
            QCOMPARE(q->LblMessage1->text(), "Modifier la série ou seulement ce rendez-vous ?");
            QCOMPARE(q->BtnOui->text(), "Toute la série");
            QCOMPARE(q->BtnNon->text(), "Le rendez-vous");
            quandOuvert<TFrmRendezVousSimple>([&](TFrmRendezVousSimple *e) {
                editeur = true;
                QCOMPARE(e->EdDate()->text(), "17/01/2030");
                QCOMPARE(e->Freq()->currentText(), "Ne pas répéter");
                e->EdHeureDebut()->setTime(QTime(16, 0));
                e->EdHeureFin()->setTime(QTime(17, 30));
                e->boutonMenu(e->ActSauvegarder())->click();
            });
            QTest::mouseClick(q->BtnNon, Qt::LeftButton);
        });
        // QTRY_VERIFY waits until the editor handler has run, so question is already settled by
        // the following check.
        w.boutonMenu(w.ActModifier())->click();
        QTRY_VERIFY(editeur);
        QVERIFY(question);

        // The series keeps its rule and gains, after '#', an EXDATES entry for the cut-out
        // occurrence's start and end. A second row with the same subject and another key holds the
        // lone appointment at its new times, with no recurrence. In the week of 14 January the
        // series then shows nothing there, and the new row shows at 16:00.
        const db::Row serie =
            *m_data->db().selectOne("SELECT * FROM PLANNING WHERE KEY_FIELD = :K", {{"K", m_serie}});
        QCOMPARE(serie.text("RECURRENCY"),
                 "RRULE:FREQ=WEEKLY;UNTIL=20300328T000000;BYDAY=TH#EXDATES:20300117T140000/20300117T153000");
        const auto seul = m_data->db().selectOne(
            "SELECT * FROM PLANNING WHERE SUBJECT = 'MÉNAGE DU JEUDI' AND KEY_FIELD <> :K", {{"K", m_serie}});
        QVERIFY(seul);
        QCOMPARE(seul->dateTime("STARTTIME"), QDateTime(jeudi.addDays(7), QTime(16, 0)));
        QCOMPARE(seul->dateTime("ENDTIME"), QDateTime(jeudi.addDays(7), QTime(17, 30)));
        QCOMPARE(seul->text("RECURRENCY"), "");
        QCOMPARE(jours(w, m_serie, lundi.addDays(7)), QStringList());
        QCOMPARE(jours(w, seul->text("KEY_FIELD"), lundi.addDays(7)), QStringList{"17/01 16:00"});
        // The last Thursday of the series, its own end day.
        QCOMPARE(jours(w, m_serie, QDate(2030, 3, 25)), QStringList{"28/03 14:00"});
    }

    // The week of 7 January is shown and its Thursday occurrence selected, so the worker asked
    // about is IN00002. BtnNon picks that worker's whole agenda, and the info message must name
    // the file written into m_dir.
    void exporterLAgendaDeLIntervenant()
    {
        TFrmPlanning w(*m_data, m_ui, m_clock, m_dir.path());
        w.resize(1300, 900);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setPremierJour(lundi);
        cliquerItem(w, m_serie, jeudi);

        bool info = false;
        quandOuvert<TFrmMessageInfoAsk>([&](TFrmMessageInfoAsk *q) {
            QCOMPARE(q->LblMessage1->text(),
                     "Exporter l'agenda des jours affichés, ou tout l'agenda de l'intervenant IN00002 ?");
            quandOuvert<TFrmMessageInfo>([&](TFrmMessageInfo *m) {
                info = true;
                QVERIFY(m->LblMessage->text().contains("Planning-IN00002.ics"));
                QTest::mouseClick(m->BtnOK, Qt::LeftButton);
            });
            QTest::mouseClick(q->BtnNon, Qt::LeftButton); // "L'intervenant"
        });
        w.boutonMenu(w.ActExporterAgenda())->click();
        QTRY_VERIFY(info);
        QFile f(QDir(m_dir.path()).filePath("Planning-IN00002.ics"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray texte = f.readAll();
        QVERIFY(texte.contains("SUMMARY:MÉNAGE DU JEUDI"));
        // UNTIL becomes the last second of the end day in Paris time. 28 March 2030 at 23:59:59,
        // UTC+1, gives 22:59:59Z. The EXDATE comes from the previous test's single-occurrence
        // change.
        QVERIFY(texte.contains("RRULE:FREQ=WEEKLY;UNTIL=20300328T225959Z;BYDAY=TH"));
        QVERIFY(texte.contains("EXDATE;TZID=Europe/Paris:20300117T140000"));
    }
};

int main(int argc, char **argv)
{
    // TZ is set before QApplication is created, so local times are Paris times. The UTC conversion
    // of UNTIL relies on that zone.
    qputenv("TZ", "Europe/Paris");
    QApplication app(argc, argv);
    TestPlanningUneOccurrence t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_PlanningUneOccurrence.moc"
