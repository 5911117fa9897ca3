// The planning's data on a copy of the demo database: an appointment stored as the editor leaves it
// (its day, title, notes, exclusions kept), one occurrence or a whole series deleted, a drag, the
// editor's controls and save checks, the client's address lines and the service picker's filters.
#include "base/Clock.h"
#include "data/MBaseFactDev.h"
#include "planning/MPlanning.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <functional>

using namespace velora;

using Reglage = std::function<void(EditeurRendezVous &)>;
// Registered so that the std::function and std::optional types can be used as QTest data columns.
Q_DECLARE_METATYPE(Reglage)
Q_DECLARE_METATYPE(std::optional<AdresseSAP>)
Q_DECLARE_METATYPE(std::optional<AdresseSiege>)
Q_DECLARE_METATYPE(LignesAdresse)

namespace {

// Thursday 11 January 2024, three days after the fixed clock's Monday 8 January.
const QDate jeudi(2024, 1, 11);

// Message expected for an empty mandatory field, with the label in HTML bold.
QString requis(const QString &libelle)
{
    return "Le champ \"<B>" + libelle + "</B>\" est obligatoire";
}

// An editor ready to save: a new appointment for a registered client on a Thursday 14:00-15:30.
EditeurRendezVous editeurComplet(const RendezVous &row = {})
{
    // charger is given an empty row, so these fields make a new, non-repeating appointment that
    // passes every check unless a test changes it.
    EditeurRendezVous e;
    e.charger(row, jeudi, QTime(14, 0), QTime(15, 30));
    e.cliCode = "CL00001";
    e.artCode = "MENAGE";
    e.intCode = "IN00002";
    e.tarif = "28,00";
    return e;
}

// One entry per line: the code, followed by "/" and the tariff id when there is one. For example
// "MENAGE/2", or "ANCIEN" with no tariff.
QStringList codes(const std::vector<LignePrestation> &lignes)
{
    QStringList s;
    for (const LignePrestation &l : lignes)
        s << l.ART_CODE + (l.ART_TAR_ID ? "/" + QString::number(*l.ART_TAR_ID) : QString());
    return s;
}

} // namespace

class TestMdPlanning : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(QDate(2024, 1, 8), QTime(9, 0))};
    // Recreated in init, so every test function works on its own copy of the demo database.
    std::unique_ptr<QTemporaryDir> m_dir;
    test::ScriptedPort m_ui;
    // m_md is built over *m_data and must be destroyed first; cleanup resets them in that order.
    std::unique_ptr<TMdBaseFactDev> m_data;
    std::unique_ptr<TMdPlanning> m_md;

    // Reads the row straight from the database, not from m_md, so checks see what was actually
    // written.
    std::optional<db::Row> stored(const QString &key)
    {
        return m_data->db().selectOne("SELECT * FROM PLANNING WHERE KEY_FIELD = :K", {{"K", key}});
    }
    // Saves a new appointment made in the editor; returns its key.
    QString ajouter(EditeurRendezVous &e)
    {
        if (!e.verifier().ok())
            qFatal("%s", qPrintable(e.verifier().message));
        RendezVous r = e.resultat();
        m_md->enregistrer(r);
        // The key is read from the last appointment in the model, so this relies on enregistrer
        // adding the new one at the end.
        return m_md->rendezVous().back().KEY_FIELD;
    }
    // Start times, as "dd/MM HH:mm", of the occurrences of one appointment among the items that
    // m_md expands for the given period.
    QStringList jours(const QString &key, const QDate &de, const QDate &a)
    {
        QStringList s;
        for (const ItemPlanning &i : m_md->items(de.startOfDay(), a.startOfDay()))
            if (m_md->rendezVous()[size_t(i.index)].KEY_FIELD == key)
                s << i.debut.toString("dd/MM HH:mm");
        return s;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Clears the scripted answers and the recorded messages of the previous test.
        m_ui = {};
        m_data = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), m_ui, m_clock);
        m_md = std::make_unique<TMdPlanning>(*m_data, m_ui);
        // Loads the appointments; items, trouver and rendezVous all depend on this load.
        m_md->open();
    }
    void cleanup()
    {
        m_md.reset();
        m_data.reset();
    }

    void nouveauRendezVous_data()
    {
        QTest::addColumn<QString>("titre");
        QTest::addColumn<QString>("attendu");
        // With an empty title, the subject becomes the service's short label.
        QTest::newRow("no title: the service's short label, cut to 40") << ""
                                                                        << "Ménage et repassage à domicile";
        QTest::newRow("typed title kept") << "MÉNAGE DU JEUDI"
                                          << "MÉNAGE DU JEUDI";
    }
    void nouveauRendezVous()
    {
        QFETCH(QString, titre);
        EditeurRendezVous e = editeurComplet();
        e.sujet = titre;
        const QString key = ajouter(e);
        // New keys are expected to be 38 characters long.
        QCOMPARE(key.size(), 38);
        const auto r = stored(key);
        QVERIFY(r);
        QCOMPARE(r->dateTime("STARTTIME"), QDateTime(jeudi, QTime(14, 0)));
        QCOMPARE(r->dateTime("ENDTIME"), QDateTime(jeudi, QTime(15, 30)));
        QTEST(r->text("SUBJECT"), "attendu");
        QCOMPARE(r->text("NOTES"), "Éloïse Marie  0611223344 eloise.lefevre@orange.fr");
        QCOMPARE(r->number("ART_TARIF"), 28.0);
        // A non-repeating appointment stores an empty rule.
        QCOMPARE(r->text("RECURRENCY"), "");

        // A long service label is cut to its first 40 characters.
        m_data->db().execute("UPDATE ARTICLES SET ART_LIBCOURT = :L WHERE ART_CODE = 'JARDIN'",
                             {{"L", QString(45, 'x')}});
        EditeurRendezVous j = editeurComplet();
        j.artCode = "JARDIN";
        // The label is set to 45 'x' characters and stored cut to 40.
        QCOMPARE(stored(ajouter(j))->text("SUBJECT"), QString(40, 'x'));
    }

    // The day chosen in the editor is the day stored, not the one the planning passed in.
    void jourChoisiDansLEditeur()
    {
        EditeurRendezVous e = editeurComplet();
        // The editor was loaded on 11 January; setJour moves the day to Tuesday 16, and that day
        // is the one saved.
        e.setJour(QDate(2024, 1, 16));
        const auto r = stored(ajouter(e));
        QCOMPARE(r->dateTime("STARTTIME"), QDateTime(QDate(2024, 1, 16), QTime(14, 0)));
        QCOMPARE(r->dateTime("ENDTIME"), QDateTime(QDate(2024, 1, 16), QTime(15, 30)));
    }

    // Weekly on Thursdays, one occurrence deleted: gone from that week only; deleting another
    // appends it after a comma; editing the series keeps both, moved with its new time of day.
    void occurrencesSupprimees()
    {
        EditeurRendezVous e = editeurComplet();
        e.choisirFrequence(ToutesLesSemaines);
        const QString key = ajouter(e);
        // A weekly Thursday series starting 11 January gives the 11th, 18th and 25th in this
        // window.
        QCOMPARE(jours(key, {2024, 1, 8}, {2024, 1, 29}),
                 (QStringList{"11/01 14:00", "18/01 14:00", "25/01 14:00"}));

        // The occurrence the user selected (the second one shown), not the first with the key.
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false); // "Le rendez-vous"
        // With the answer false to the question containing "ce rendez-vous", only this occurrence
        // is excluded. The series keeps its row, and the call returns true.
        QVERIFY(m_md->SupprimerRendezVous(key, QDateTime(QDate(2024, 1, 18), QTime(14, 0)),
                                          QDateTime(QDate(2024, 1, 18), QTime(15, 30))));
        QCOMPARE(m_ui.questions(),
                 QStringList{"Voulez-vous supprimer la série ou seulement ce rendez-vous ?"});
        QCOMPARE(jours(key, {2024, 1, 8}, {2024, 1, 29}), (QStringList{"11/01 14:00", "25/01 14:00"}));
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false);
        m_md->SupprimerRendezVous(key, QDateTime(QDate(2024, 1, 25), QTime(14, 0)),
                                  QDateTime(QDate(2024, 1, 25), QTime(15, 30)));
        // UNTIL is six months after 11 January. Each exclusion is its start/end pair, the pairs
        // are joined by commas, and the list follows "#EXDATES:".
        QCOMPARE(stored(key)->text("RECURRENCY"), "RRULE:FREQ=WEEKLY;UNTIL=20240711T000000;BYDAY=TH"
                                                  "#EXDATES:20240118T140000/20240118T153000,"
                                                  "20240125T140000/20240125T153000");

        EditeurRendezVous edit;
        const RendezVous row = *m_md->trouver(key);
        // Reloaded with the times 09:00–10:00. Saving shifts both exclusions to the new time on
        // the same days.
        edit.charger(row, row.STARTTIME.date(), QTime(9, 0), QTime(10, 0));
        QVERIFY(edit.verifier().ok());
        m_md->enregistrer(edit.resultat());
        QCOMPARE(stored(key)->text("RECURRENCY"), "RRULE:FREQ=WEEKLY;UNTIL=20240711T000000;BYDAY=TH"
                                                  "#EXDATES:20240118T090000/20240118T100000,"
                                                  "20240125T090000/20240125T100000");
        // The window is extended to 5 February: the 18th and the 25th stay excluded, so 11/01 and
        // 01/02 remain.
        QCOMPARE(jours(key, {2024, 1, 8}, {2024, 2, 5}), (QStringList{"11/01 09:00", "01/02 09:00"}));

        // "Toute la série".
        m_ui.repondre(QStringLiteral("ce rendez-vous"), true);
        // With the answer true, the whole series is deleted. The end time is empty, since no
        // occurrence is excluded.
        m_md->SupprimerRendezVous(key, QDateTime(QDate(2024, 2, 1), QTime(9, 0)), {});
        QVERIFY(!stored(key));
        QVERIFY(!m_md->trouver(key));
    }

    // A rule finer than the editor writes is cut at 20 000 occurrences in a period, and the user is
    // told once, not at every redraw.
    void regleTropFineCoupee()
    {
        // The copy in make_unique gives ajouter the non-const lvalue it needs; the temporary
        // returned by editeurComplet could not bind to it.
        const QString key = ajouter(*std::make_unique<EditeurRendezVous>(editeurComplet()));
        // A per-second rule would give 86 400 occurrences in one day.
        m_data->db().execute("UPDATE PLANNING SET RECURRENCY = 'RRULE:FREQ=SECONDLY' WHERE KEY_FIELD = :K",
                             {{"K", key}});
        // Reloads so that m_md sees the rule written directly in the database.
        m_md->open();
        const QDate jour = m_md->trouver(key)->STARTTIME.date();
        QCOMPARE(jours(key, jour, jour.addDays(1)).size(), qsizetype(MaxOccurrencesParPeriode));
        // The same period is expanded a second time to show that the cut notice is not repeated.
        QCOMPARE(jours(key, jour, jour.addDays(1)).size(), qsizetype(MaxOccurrencesParPeriode));
        QCOMPARE(m_ui.infos().size(), 1);
        // The limit appears in the message formatted with the current locale.
        QVERIFY2(m_ui.infos().first().contains(QLocale().toString(MaxOccurrencesParPeriode)),
                 qPrintable(m_ui.infos().first()));
    }

    void supprimerRendezVousSimple()
    {
        const QString key = ajouter(*std::make_unique<EditeurRendezVous>(editeurComplet()));
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false);
        // Answering false refuses the deletion: the call returns false and the row stays.
        QVERIFY(!m_md->SupprimerRendezVous(key, {}, {}));
        QVERIFY(stored(key));
        m_ui.repondre(QStringLiteral("ce rendez-vous"), true);
        QVERIFY(m_md->SupprimerRendezVous(key, {}, {}));
        QCOMPARE(m_ui.questions().last(), "Voulez-vous supprimer ce rendez-vous du planning ?");
        QVERIFY(!stored(key));
        // An empty key deletes nothing and returns false.
        QVERIFY(!m_md->SupprimerRendezVous({}, {}, {}));
    }

    void deplacer()
    {
        const QString simple = ajouter(*std::make_unique<EditeurRendezVous>(editeurComplet()));
        // A single appointment keeps its 90 minutes: moved to 08:30, it ends at 10:00.
        m_md->deplacer(simple, QDateTime(jeudi, QTime(14, 0)), QDateTime(QDate(2024, 1, 12), QTime(8, 30)));
        QCOMPARE(stored(simple)->dateTime("STARTTIME"), QDateTime(QDate(2024, 1, 12), QTime(8, 30)));
        QCOMPARE(stored(simple)->dateTime("ENDTIME"), QDateTime(QDate(2024, 1, 12), QTime(10, 0)));

        // A series keeps its days and takes the new time of day, its exclusions with it.
        EditeurRendezVous e = editeurComplet();
        e.choisirFrequence(ToutesLesSemaines);
        const QString serie = ajouter(e);
        m_md->exclureOccurrence(serie, QDateTime(QDate(2024, 1, 18), QTime(14, 0)),
                                QDateTime(QDate(2024, 1, 18), QTime(15, 30)));
        // Dragged from 25 January 14:00 to 26 January 16:00. The series stays on Thursdays and
        // takes 16:00, and the 18 January exclusion becomes 16:00–17:30.
        m_md->deplacer(serie, QDateTime(QDate(2024, 1, 25), QTime(14, 0)),
                       QDateTime(QDate(2024, 1, 26), QTime(16, 0)));
        QCOMPARE(jours(serie, {2024, 1, 8}, {2024, 1, 29}), (QStringList{"11/01 16:00", "25/01 16:00"}));
        QVERIFY(stored(serie)->text("RECURRENCY").endsWith("#EXDATES:20240118T160000/20240118T173000"));
    }

    // "Le rendez-vous" on MODIFIER: the occurrence leaves the series as a deletion writes it and comes
    // back, changed, as an appointment of its own; "Toute la série" and a single appointment are
    // changed whole as before.
    void modifierUneOccurrence()
    {
        EditeurRendezVous e = editeurComplet();
        e.choisirFrequence(ToutesLesSemaines);
        const QString key = ajouter(e);
        const QString regle = stored(key)->text("RECURRENCY");
        const QDateTime debut(QDate(2024, 1, 18), QTime(14, 0));
        const QDateTime fin(QDate(2024, 1, 18), QTime(15, 30));

        m_ui.repondre(QStringLiteral("ce rendez-vous"), true);
        // true here means "Toute la série".
        QCOMPARE(m_md->porteeModification(key), TMdPlanning::Portee::Serie);
        QCOMPARE(m_ui.shown.last(),
                 (test::Shown{"question", "Modifier la série ou seulement ce rendez-vous ?"}));
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false);
        QCOMPARE(m_md->porteeModification(key), TMdPlanning::Portee::Occurrence);

        // The editor opens on that occurrence alone; the user moves it to 16:00 and changes its title.
        const RendezVous seul = m_md->rendezVousDeLOccurrence(key, debut, fin);
        QVERIFY(seul.KEY_FIELD.isEmpty());
        QVERIFY(seul.RECURRENCY.isEmpty());
        EditeurRendezVous edit;
        edit.charger(seul, debut.date(), debut.time(), fin.time());
        QCOMPARE(edit.frequence(), int(NePasRepeter));
        QCOMPARE(edit.cliCode, "CL00001");
        edit.heureDebut = QTime(16, 0);
        edit.heureFin = QTime(17, 0);
        edit.sujet = "MÉNAGE DÉCALÉ";
        QVERIFY(edit.verifier().ok());
        const size_t avant = m_md->rendezVous().size();
        // Adds the exclusion to the series and stores the edited occurrence as a new appointment.
        m_md->detacherOccurrence(key, debut, fin, edit.resultat());

        // The stored rule is the old one with only the excluded pair appended.
        QCOMPARE(stored(key)->text("RECURRENCY"), regle + "#EXDATES:20240118T140000/20240118T153000");
        QCOMPARE(m_md->rendezVous().size(), avant + 1);
        const QString nouveau = m_md->rendezVous().back().KEY_FIELD;
        QVERIFY(nouveau != key && nouveau.size() == 38);
        const auto r = stored(nouveau);
        QVERIFY(r);
        QCOMPARE(r->dateTime("STARTTIME"), QDateTime(debut.date(), QTime(16, 0)));
        QCOMPARE(r->dateTime("ENDTIME"), QDateTime(debut.date(), QTime(17, 0)));
        QCOMPARE(r->text("SUBJECT"), "MÉNAGE DÉCALÉ");
        QCOMPARE(r->text("RECURRENCY"), "");
        QCOMPARE(r->text("CLI_CODE"), "CL00001");
        QCOMPARE(r->text("ART_CODE"), "MENAGE");
        QVERIFY(!r->text("NOTES").trimmed().isEmpty());
        QCOMPARE(jours(key, {2024, 1, 8}, {2024, 1, 29}), (QStringList{"11/01 14:00", "25/01 14:00"}));
        QCOMPARE(jours(nouveau, {2024, 1, 8}, {2024, 1, 29}), QStringList{"18/01 16:00"});

        // A single appointment asks nothing.
        const int questions = int(m_ui.questions().size());
        QCOMPARE(m_md->porteeModification(nouveau), TMdPlanning::Portee::Serie);
        QCOMPARE(int(m_ui.questions().size()), questions);
    }

    // The exclusion and the new appointment are one write: when the database refuses the new row,
    // the series keeps its occurrence.
    void modifierUneOccurrenceRefuse()
    {
        EditeurRendezVous e = editeurComplet();
        e.choisirFrequence(ToutesLesSemaines);
        const QString key = ajouter(e);
        const QString regle = stored(key)->text("RECURRENCY");
        const QDateTime debut(QDate(2024, 1, 18), QTime(14, 0));
        // 5400 seconds is 90 minutes, the occurrence's 14:00–15:30.
        RendezVous seul = m_md->rendezVousDeLOccurrence(key, debut, debut.addSecs(5400));
        seul.SUBJECT = "TROP LONG";
        // Forces the insert of the new row to fail.
        seul.ART_CODE = QString(30, 'A'); // longer than the column
        const size_t avant = m_md->rendezVous().size();
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 m_md->detacherOccurrence(key, debut, debut.addSecs(5400), seul));
        // The exclusion was not kept either, both in the database and in the loaded model, and no
        // row was added.
        QCOMPARE(stored(key)->text("RECURRENCY"), regle);
        QCOMPARE(m_md->trouver(key)->RECURRENCY, regle);
        QCOMPARE(m_md->rendezVous().size(), avant);
        QCOMPARE(m_data->db().selectOne("SELECT COUNT(*) AS N FROM PLANNING")->integer("N"), int(avant));
    }

    // A drag of an occurrence of a series asks the same question.
    void glisserUneOccurrence()
    {
        EditeurRendezVous e = editeurComplet();
        e.choisirFrequence(ToutesLesSemaines);
        const QString key = ajouter(e);
        const QDateTime debut(QDate(2024, 1, 18), QTime(14, 0));
        const QDateTime fin(QDate(2024, 1, 18), QTime(15, 30));
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false); // "Le rendez-vous"
        // The drag keeps the 90-minute length: 09:00 to 10:30 on the 19th. The occurrence leaves
        // the series as a new appointment.
        m_md->DeplacerRendezVous(key, debut, fin, QDateTime(QDate(2024, 1, 19), QTime(9, 0)));
        QCOMPARE(m_ui.questions(), QStringList{"Modifier la série ou seulement ce rendez-vous ?"});
        const QString nouveau = m_md->rendezVous().back().KEY_FIELD;
        QVERIFY(nouveau != key);
        QCOMPARE(stored(nouveau)->dateTime("STARTTIME"), QDateTime(QDate(2024, 1, 19), QTime(9, 0)));
        QCOMPARE(stored(nouveau)->dateTime("ENDTIME"), QDateTime(QDate(2024, 1, 19), QTime(10, 30)));
        QVERIFY(stored(key)->text("RECURRENCY").endsWith("#EXDATES:20240118T140000/20240118T153000"));
        QCOMPARE(jours(key, {2024, 1, 8}, {2024, 1, 29}), (QStringList{"11/01 14:00", "25/01 14:00"}));

        // For the whole series, only the time of day changes: the new start is on the same
        // Thursday, at 10:00.
        m_ui.repondre(QStringLiteral("ce rendez-vous"), true); // "Toute la série": its time of day follows
        m_md->DeplacerRendezVous(key, QDateTime(QDate(2024, 1, 25), QTime(14, 0)),
                                 QDateTime(QDate(2024, 1, 25), QTime(15, 30)),
                                 QDateTime(QDate(2024, 1, 25), QTime(10, 0)));
        QCOMPARE(jours(key, {2024, 1, 8}, {2024, 1, 29}), (QStringList{"11/01 10:00", "25/01 10:00"}));
    }

    // The occurrence the spring change shows at 03:30 is deleted alone, written as the rule names it.
    void supprimerOccurrenceDuChangementDHeure()
    {
        EditeurRendezVous e = editeurComplet();
        // A Sunday weekly series at 02:30. In Paris, on 31 March, the clock jumps from 02:00 to
        // 03:00, so that occurrence is shown at 03:30.
        e.setJour(QDate(2024, 3, 17)); // a Sunday
        e.heureDebut = QTime(2, 30);
        e.heureFin = QTime(4, 0);
        e.choisirFrequence(ToutesLesSemaines);
        const QString key = ajouter(e);
        QCOMPARE(jours(key, {2024, 3, 25}, {2024, 4, 8}), (QStringList{"31/03 03:30", "07/04 02:30"}));
        const auto items = m_md->items(QDate(2024, 3, 31).startOfDay(), QDate(2024, 4, 1).startOfDay());
        QCOMPARE(items.size(), size_t(1));
        // The shown occurrence keeps its 90 minutes: 03:30 to 05:00.
        QCOMPARE(items[0].fin, QDateTime(QDate(2024, 3, 31), QTime(5, 0)));
        m_ui.repondre(QStringLiteral("ce rendez-vous"), false);
        QVERIFY(m_md->SupprimerRendezVous(key, items[0].debut, items[0].fin));
        // The exclusion is written with the rule's own times, 02:30–04:00, not the shown ones.
        QVERIFY(stored(key)->text("RECURRENCY").endsWith("#EXDATES:20240331T023000/20240331T040000"));
        QCOMPARE(jours(key, {2024, 3, 25}, {2024, 4, 8}), QStringList{"07/04 02:30"});
    }

    // A write the database refuses leaves nothing behind.
    void echecDEnregistrement()
    {
        EditeurRendezVous e = editeurComplet();
        RendezVous r = e.resultat();
        // The 60-character key is longer than the column, so the insert throws.
        r.KEY_FIELD = QString(60, 'K'); // longer than the column
        const size_t avant = m_md->rendezVous().size();
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_md->enregistrer(r));
        // Neither the model nor the table gains a row.
        QCOMPARE(m_md->rendezVous().size(), avant);
        QCOMPARE(m_data->db().selectOne("SELECT COUNT(*) AS N FROM PLANNING")->integer("N"), int(avant));
    }

    void controles_data()
    {
        QTest::addColumn<Reglage>("reglage");
        // Number of the first check that fails, 0 when all pass. The checks run in order: days 1,
        // client 2, service 3, price 4, worker 5, interval 6, times 7.
        QTest::addColumn<int>("controle");
        QTest::addColumn<QString>("message");
        const auto aucun = [](EditeurRendezVous &) {};
        QTest::newRow("complete") << Reglage(aucun) << 0 << "";
        QTest::newRow("weekly without a day, and no client") << Reglage([](EditeurRendezVous &e) {
            e.choisirFrequence(ToutesLesSemaines);
            // Index 3 is Thursday, the one day set by the weekly choice, so no day is left. Check
            // 1 then fails before the missing client is reached.
            e.basculerJour(3);
            e.cliCode.clear();
        }) << 1 << "Vous devez sélectionner au moins une journée";
        QTest::newRow("no client, no service") << Reglage([](EditeurRendezVous &e) {
            e.cliCode.clear();
            // Both are empty, but the client check comes first.
            e.artCode.clear();
        }) << 2 << "Vous devez sélectionner un client";
        QTest::newRow("no service") << Reglage([](EditeurRendezVous &e) { e.artCode.clear(); }) << 3
                                    << "Vous devez sélectionner une prestation";
        QTest::newRow("no price, no worker") << Reglage([](EditeurRendezVous &e) {
            // A price of only blanks counts as missing.
            e.tarif = " ";
            e.intCode.clear();
        }) << 4 << requis("Tarif");
        QTest::newRow("price not a number")
            << Reglage([](EditeurRendezVous &e) { e.tarif = "abc"; }) << 4
            << "Le tarif saisi n'est pas un nombre : saisissez un prix comme 28,50.";
        QTest::newRow("no worker") << Reglage([](EditeurRendezVous &e) { e.intCode.clear(); }) << 5
                                   << requis("Intervenant");
        // Each of these typed weekly intervals is refused with the same message.
        for (const char *typed : {"0", "100", "2,5", "deux", ""})
            QTest::addRow("weekly interval %s", typed) << Reglage([typed](EditeurRendezVous &e) {
                e.choisirFrequence(ToutesLesSemaines);
                e.intervalleJS = typed;
            }) << 6 << EditeurRendezVous::MsgIntervalle;
        QTest::newRow("monthly interval typed wrong") << Reglage([](EditeurRendezVous &e) {
            e.choisirFrequence(TousLesMois);
            e.intervalleMA = "x";
        }) << 6 << EditeurRendezVous::MsgIntervalle;
        // Only the interval of the chosen frequency is checked; the weekly one is ignored under
        // monthly.
        QTest::newRow("closed panel's interval does not count") << Reglage([](EditeurRendezVous &e) {
            e.choisirFrequence(TousLesMois);
            e.intervalleJS = "x";
        }) << 0 << "";
        QTest::newRow("end equal to start")
            << Reglage([](EditeurRendezVous &e) { e.heureFin = e.heureDebut; }) << 7
            << EditeurRendezVous::MsgFinAvantDebut;
        QTest::newRow("end before start") << Reglage([](EditeurRendezVous &e) { e.heureFin = QTime(13, 0); })
                                          << 7 << EditeurRendezVous::MsgFinAvantDebut;
    }
    void controles()
    {
        QFETCH(Reglage, reglage);
        EditeurRendezVous e = editeurComplet();
        reglage(e);
        const EditeurRendezVous::Verification v = e.verifier();
        QTEST(v.controle, "controle");
        QTEST(v.message, "message");
    }

    void editeur_data()
    {
        QTest::addColumn<QString>("stocke");
        QTest::addColumn<Reglage>("reglage");
        // Frequency index: 0 no repetition, 1 daily, 2 weekly, 3 monthly, 4 yearly.
        QTest::addColumn<int>("freq");
        QTest::addColumn<QString>("regle");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("nothing stored") << "" << Reglage([](EditeurRendezVous &) {}) << 0 << ""
                                        << "";
        // A daily series gets an end three months after the start: 11 April 2024.
        QTest::newRow("every day: all days, end in 3 months")
            << "" << Reglage([](EditeurRendezVous &e) { e.choisirFrequence(TousLesJours); }) << 1
            << "RRULE:FREQ=DAILY;UNTIL=20240411T000000;BYDAY=MO,TU,WE,TH,FR,SA,SU"
            << "A lieu tous les jours";
        QTest::newRow("weekly: the start's weekday, end in 6 months")
            << "" << Reglage([](EditeurRendezVous &e) { e.choisirFrequence(ToutesLesSemaines); }) << 2
            << "RRULE:FREQ=WEEKLY;UNTIL=20240711T000000;BYDAY=TH"
            << "A lieu chaque jeudi";
        // Monthly gets an end twelve months out, on 11 January 2025.
        QTest::newRow("monthly: on the date, end in 12 months")
            << "" << Reglage([](EditeurRendezVous &e) { e.choisirFrequence(TousLesMois); }) << 3
            << "RRULE:FREQ=MONTHLY;UNTIL=20250111T000000"
            << "Se produit le 11 de chaque mois";
        QTest::newRow("monthly with the end switched off") << "" << Reglage([](EditeurRendezVous &e) {
            e.choisirFrequence(TousLesMois);
            e.finMA = false;
            // 11 January 2024 is the second Thursday of its month, hence 2TH.
            e.choisirPremier(true);
        }) << 3 << "RRULE:FREQ=MONTHLY;BYDAY=2TH"
                                                           << "A lieu le deuxième jeudi";
        QTest::newRow("yearly: no end")
            << "" << Reglage([](EditeurRendezVous &e) { e.choisirFrequence(TousLesAns); }) << 4
            << "RRULE:FREQ=YEARLY"
            << "A lieu chaque 11 janvier";
        QTest::newRow("yearly nth weekday") << "" << Reglage([](EditeurRendezVous &e) {
            e.choisirFrequence(TousLesAns);
            e.choisirPremier(true);
        }) << 4 << "RRULE:FREQ=YEARLY;BYMONTH=1;BYDAY=2TH"
                                            << "A lieu chaque année, le deuxième jeudi de janvier";
        QTest::newRow("seven days selected become daily, one less weekly")
            << "" << Reglage([](EditeurRendezVous &e) {
                   e.choisirFrequence(ToutesLesSemaines);
                   // These six days, with Thursday already on, make seven, and the editor switches
                   // to daily; turning Sunday (6) off goes back to weekly.
                   for (int j : {0, 1, 2, 4, 5, 6})
                       e.basculerJour(j);
                   QCOMPARE(e.frequence(), int(TousLesJours));
                   e.basculerJour(6);
               })
            << 2 << "RRULE:FREQ=WEEKLY;UNTIL=20240711T000000;BYDAY=MO,TU,WE,TH,FR,SA"
            << "A lieu chaque lundi, mardi, mercredi, jeudi, vendredi et samedi";
        QTest::newRow("unit Jour with some days stays weekly") << "" << Reglage([](EditeurRendezVous &e) {
            e.choisirFrequence(ToutesLesSemaines);
            e.choisirUniteJourSemaine(false);
        }) << 2 << "RRULE:FREQ=WEEKLY;UNTIL=20240711T000000;BYDAY=TH"
                                                               << "A lieu chaque jeudi";
        QTest::newRow("weekly start moved to Tuesday") << "" << Reglage([](EditeurRendezVous &e) {
            e.choisirFrequence(ToutesLesSemaines);
            e.setJour(QDate(2024, 1, 16));
        }) << 2 << "RRULE:FREQ=WEEKLY;UNTIL=20240711T000000;BYDAY=TU"
                                                       << "A lieu chaque mardi";
        QTest::newRow("stored every 3 months, reopened and saved")
            << "RRULE:FREQ=MONTHLY;INTERVAL=3" << Reglage([](EditeurRendezVous &e) {
                   QCOMPARE(e.intervalleMA, "3");
                   QVERIFY(!e.finMA);
               })
            << 3 << "RRULE:FREQ=MONTHLY;INTERVAL=3"
            << "Se produit le 11 de chaque mois";
        QTest::newRow("interval 2 typed") << "RRULE:FREQ=WEEKLY;BYDAY=MO,TH"
                                          << Reglage([](EditeurRendezVous &e) { e.intervalleJS = " 2 "; })
                                          << 2 << "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"
                                          << "A lieu chaque lundi et jeudi";
        QTest::newRow("hourly shows as no repetition")
            << "RRULE:FREQ=HOURLY" << Reglage([](EditeurRendezVous &) {}) << 0 << ""
            << "";
        QTest::newRow("stopping the repetition drops the exclusions")
            << "RRULE:FREQ=WEEKLY;BYDAY=TH#EXDATES:20240118T140000/20240118T153000"
            << Reglage([](EditeurRendezVous &e) { e.choisirFrequence(NePasRepeter); }) << 0 << ""
            << "";
    }
    void editeur()
    {
        QFETCH(QString, stocke);
        QFETCH(Reglage, reglage);
        RendezVous row;
        // The stored rule is loaded by charger in editeurComplet.
        row.RECURRENCY = stocke;
        EditeurRendezVous e = editeurComplet(row);
        reglage(e);
        QTEST(e.frequence(), "freq");
        QVERIFY(e.verifier().ok());
        QTEST(e.recurrency(), "regle");
        QTEST(e.phrase(), "phrase");
    }

    void adresse_data()
    {
        QTest::addColumn<std::optional<AdresseSAP>>("sap");
        QTest::addColumn<std::optional<AdresseSiege>>("siege");
        QTest::addColumn<LignesAdresse>("attendu");
        const AdresseSiege siege{"4 rue Fesch", "", "", "", "20000", "Ajaccio"};
        // When both addresses exist, the registration address is used and the head office is
        // ignored.
        QTest::newRow("registration wins")
            << std::optional(AdresseSAP{"12", "B", "R", "rue", "du Sacré-Cœur", "Esc. 2", "75015", "Paris"})
            << std::optional(siege) << LignesAdresse{"12B rue du Sacré-Cœur Esc. 2", "75015 Paris"};
        // A street type code with no label leaves an empty part, hence the double space.
        QTest::newRow("street type code without label")
            << std::optional(AdresseSAP{"5", "", "ZZ", "", "des Lilas", "", "35000", "Rennes"})
            << std::optional<AdresseSiege>() << LignesAdresse{"5  des Lilas", "35000 Rennes"};
        QTest::newRow("no number, no type")
            << std::optional(AdresseSAP{"", "", "", "", "Le Bourg", "", "29000", "Quimper"})
            << std::optional<AdresseSiege>() << LignesAdresse{"Le Bourg", "29000 Quimper"};
        QTest::newRow("head office") << std::optional<AdresseSAP>() << std::optional(siege)
                                     << LignesAdresse{"4 rue Fesch", "20000 Ajaccio"};
        QTest::newRow("head office with PO box")
            << std::optional<AdresseSAP>()
            << std::optional(AdresseSiege{"4 rue Fesch", "Bât. A", "Les Pins", "BP 12", "20000", "Ajaccio"})
            << LignesAdresse{"4 rue Fesch Bât. A Les Pins Boite postale : BP 12", "20000 Ajaccio"};
        QTest::newRow("PO box without first line")
            << std::optional<AdresseSAP>()
            << std::optional(AdresseSiege{"", "", "Les Pins", "BP 12", "20000", "Ajaccio"})
            << LignesAdresse{"Les Pins Boite Postale : BP 12", "20000 Ajaccio"};
        // A PO box alone is written as it is, with no label before it.
        QTest::newRow("PO box alone") << std::optional<AdresseSAP>()
                                      << std::optional(AdresseSiege{"", "", "", "BP 12", "20000", "Ajaccio"})
                                      << LignesAdresse{"BP 12", "20000 Ajaccio"};
        // With neither address, both lines are empty.
        QTest::newRow("neither") << std::optional<AdresseSAP>() << std::optional<AdresseSiege>()
                                 << LignesAdresse{};
    }
    void adresse()
    {
        QFETCH(std::optional<AdresseSAP>, sap);
        QFETCH(std::optional<AdresseSiege>, siege);
        QTEST(lignesAdresse(sap, siege), "attendu");
    }

    void adresseEnBase()
    {
        // CL00003's second line is its postcode and city.
        QCOMPARE(m_md->adresseClient("CL00003").ligne2, "69003 LYON");
        QVERIFY(!m_md->adresseClient("CL00003").ligne1.isEmpty());
        // CL00010 has a head office address, and it is used here.
        QCOMPARE(m_md->adresseClient("CL00010"), (LignesAdresse{"4 rue Fesch", "20000 Ajaccio"}));
        m_data->db().execute("DELETE FROM CLI_ADR_SIEGE WHERE CLI_CODE = 'CL00010'");
        // Once the head office row is deleted, CL00010 has no address left and gets empty lines.
        QCOMPARE(m_md->adresseClient("CL00010"), LignesAdresse{});
    }

    void prestations_data()
    {
        QTest::addColumn<int>("etat");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<QStringList>("attendu");
        // Each tariff is its own line. ANCIEN, inserted in prestations() without a tariff, shows
        // its code alone.
        QTest::newRow("all, each tariff")
            << int(FiltrePrestation::Tous) << ""
            << "" << QStringList{"ANCIEN",    "BRICOLAGE/1", "FOURNITURES/1", "INFO/1",
                                 "JARDIN/1",  "MENAGE/1",    "MENAGE/2",      "MENAGE-WE/1",
                                 "SOUTIEN/1", "SOUTIEN/2",   "TAILLE-HAIE/1"};
        QTest::newRow("inactive") << int(FiltrePrestation::Inactifs) << ""
                                  << "" << QStringList{"ANCIEN"};
        // "nage" matches MENAGE and MENAGE-WE whatever the case.
        QTest::newRow("code in any case") << int(FiltrePrestation::Actifs) << "nage"
                                          << "" << QStringList{"MENAGE/1", "MENAGE/2", "MENAGE-WE/1"};
        QTest::newRow("label in any case")
            << int(FiltrePrestation::Tous) << ""
            << "DOMICILE" << QStringList{"INFO/1", "MENAGE/1", "MENAGE/2", "SOUTIEN/1", "SOUTIEN/2"};
        QTest::newRow("both") << int(FiltrePrestation::Tous) << "e"
                              << "week" << QStringList{"MENAGE-WE/1"};
        // "%" and "'" are matched as plain characters, so neither finds anything.
        QTest::newRow("wildcards are literal") << int(FiltrePrestation::Tous) << "%"
                                               << "" << QStringList{};
        QTest::newRow("quote is literal") << int(FiltrePrestation::Tous) << ""
                                          << "'" << QStringList{};
    }
    void prestations()
    {
        QFETCH(int, etat);
        QFETCH(QString, code);
        QFETCH(QString, libelle);
        // Inserted in each run; every data row works on a fresh database copy, so the code is
        // never duplicated.
        m_data->db().execute("INSERT INTO ARTICLES (ART_CODE, ART_LIBCOURT, INT_CODE, ACTIF) "
                             "VALUES ('ANCIEN', 'Ancienne prestation', 'IN00001', 'F')");
        const auto lignes = RecherchePrestations(m_data->db(), {FiltrePrestation::Etat(etat), code, libelle});
        QTEST(codes(lignes), "attendu");
        // When MENAGE comes first, its worker and gross price are checked too.
        if (!lignes.empty() && lignes.front().ART_CODE == "MENAGE") {
            QCOMPARE(lignes.front().INT_CODE, "IN00002");
            QCOMPARE(lignes.front().ART_PRIX_BRUT, 28.0);
        }
    }
};

// A custom main, so that the time zone is set before Qt and the tests start.
int main(int argc, char **argv)
{
    // The planning is kept in Paris time, where the spring change skips an hour.
    qputenv("TZ", "Europe/Paris");
    // Makes the C runtime read the new TZ value.
    tzset();
    QCoreApplication app(argc, argv);
    TestMdPlanning t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_MdPlanning.moc"
