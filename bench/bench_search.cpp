// The client search window on an office of 50 000 clients: opening it (first page shown) and a
// keystroke's result once the pause after typing is over, answered from the index the window reads
// behind its first page, with the process's memory; beside them the whole query read at once as
// the window used to, on the same generated database.
//
//   cmake --build build --target bench_search && QT_QPA_PLATFORM=offscreen build/bench/bench_search [clients]
#include "clients/MAideClient.h"
#include "clients/ui/FAideClient.h"
#include "data/DatabaseSetup.h"
#include "db/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using namespace velora;

namespace {

// A size of this process from /proc/self/status, in MB: VmHWM its peak, VmRSS its present.
long statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray nom = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(nom))
            return line.mid(nom.size()).trimmed().split(' ').value(0).toLong() / 1024;
    return 0;
}

long peakMb()
{
    return statusMb("VmHWM");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void generate(db::Database &database, int clients)
{
    static const QStringList villes{QStringLiteral("Nantes"),        QStringLiteral("L'Haÿ-les-Roses"),
                                    QStringLiteral("Saint-Étienne"), QStringLiteral("Ajaccio"),
                                    QStringLiteral("Vincennes"),     QStringLiteral("Orléans")};
    static const QStringList noms{
        QStringLiteral("MARTIN"), QStringLiteral("BERNARD"), QStringLiteral("DUBOIS"),
        QStringLiteral("THOMAS"), QStringLiteral("ROBERT"),  QStringLiteral("RICHARD"),
        QStringLiteral("PETIT"),  QStringLiteral("DURAND"),  QStringLiteral("LEROY")};
    db::Transaction tr(database);
    db::Statement client =
        tr.prepare(QStringLiteral("INSERT INTO CLIENT (CLI_CODE, CLI_RAISOC) VALUES (:C, :R)"));
    db::Statement adresse =
        tr.prepare(QStringLiteral("INSERT INTO CLI_ADR (CLI_CODE, CLI_CP, CLI_VILLE) VALUES (:C, :CP, :V)"));
    db::Statement sap = tr.prepare(QStringLiteral(
        "INSERT INTO CLI_SAP (CLI_CODE, ID_CLIENT_URSSAF, CIVILITE, NOMNAISSANCE, PRENOMS, DATENAISSANCE, "
        "CODEPAYSNAISSANCE, TELEPHONEPORTABLE, ADRESSEMAIL, LIBELLECOMMUNE, CODECOMMUNE, CODEPOSTAL) "
        "VALUES (:C, :ID, 1, :N, 'Jean', '1970-01-01', '99100', '0612345678', 'x@example.fr', 'Nantes', "
        "'44109', '44000')"));
    for (int i = 0; i < clients; ++i) {
        const QString code = QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString nom = noms[i % noms.size()] + QStringLiteral(" Élodie ") + QString::number(i);
        client.execute({{QStringLiteral("C"), code}, {QStringLiteral("R"), nom}});
        adresse.execute({{QStringLiteral("C"), code},
                         {QStringLiteral("CP"), QString::number(10000 + (i * 37) % 85000)},
                         {QStringLiteral("V"), villes[i % villes.size()]}});
        if (i % 5 == 0)
            sap.execute({{QStringLiteral("C"), code},
                         {QStringLiteral("ID"), i % 10 == 0 ? QStringLiteral("ID-%1").arg(i) : QString()},
                         {QStringLiteral("N"), nom}});
    }
    tr.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int clients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    QTemporaryDir dir;
    const db::ConnectionParams params{dir.filePath(QStringLiteral("clients.fdb"))};
    createDatabase(params, DatabaseSetupOptions{false, true, false}).reset();
    {
        auto database = db::Database::open(params);
        generate(*database, clients);
    }
    auto database = db::Database::open(params);
    out << "clients: " << clients << ", peak memory before the window: " << peakMb() << " MB\n";

    std::vector<double> opening;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        TFrmAideClient w(*database);
        w.show();
        QCoreApplication::processEvents(); // laid out and painted, first page in the grid
        opening.push_back(double(t.nsecsElapsed()) / 1e6);
        if (w.modele()->rowCount() != ModeleClients::PremierePage)
            qFatal("first page: %d", w.modele()->rowCount());
    }
    out << "window opening, first page shown: " << QString::number(median(opening), 'f', 1)
        << " ms (median of 3), peak memory " << peakMb() << " MB\n";

    TFrmAideClient w(*database);
    w.show();
    QCoreApplication::processEvents();
    {
        // The index of the keystrokes is read behind the window, a slice between two events.
        const long avant = statusMb("VmRSS");
        QElapsedTimer t;
        t.start();
        while (!w.index() || !w.index()->complet())
            QCoreApplication::processEvents();
        out << "index of the keystrokes read behind the window: " << t.elapsed() << " ms, "
            << w.index()->taille() << " rows, resident memory " << avant << " -> " << statusMb("VmRSS")
            << " MB, peak " << peakMb() << " MB\n";
    }
    // Each keystroke's search once the pause after typing is over: from the query to the rows shown.
    struct Cle
    {
        QLineEdit *champ;
        QString texte;
    };
    const std::vector<Cle> frappes{
        {w.EdRechRaisoc(), QStringLiteral("d")},     {w.EdRechRaisoc(), QStringLiteral("du")},
        {w.EdRechRaisoc(), QStringLiteral("dur")},   {w.EdRechRaisoc(), QStringLiteral("dura")},
        {w.EdRechRaisoc(), QStringLiteral("duran")}, {w.EdRechRaisoc(), QStringLiteral("durand 4")},
        {w.EdRechVille(), QStringLiteral("nan")},    {w.EdRechCP(), QStringLiteral("44")},
        {w.EdRechClient(), QStringLiteral("C0499")}, {w.EdRechClient(), QString()},
        {w.EdRechVille(), QStringLiteral("zzz")},    {w.EdRechVille(), QString()}};
    std::vector<double> keys;
    double worst = 0;
    for (const Cle &c : frappes) {
        c.champ->setText(c.texte);
        QElapsedTimer t;
        t.start();
        w.rechercher(); // what the pause's timer calls
        QCoreApplication::processEvents();
        const double e = double(t.nsecsElapsed()) / 1e6;
        keys.push_back(e);
        worst = std::max(worst, e);
        out << "  " << c.champ->objectName() << " = \"" << c.texte << "\": " << QString::number(e, 'f', 1)
            << " ms, " << w.modele()->rowCount() << " rows shown\n";
    }
    out << "keystroke, rows shown after the " << TFrmAideClient::PauseSaisie << " ms pause: median "
        << QString::number(median(keys), 'f', 1) << " ms, worst " << QString::number(worst, 'f', 1)
        << " ms over " << keys.size() << " searches\n";
    out << "peak memory of the window and its index: " << peakMb() << " MB\n";

    // The whole query at once, as the window read it before, for comparison.
    std::vector<double> full;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const auto rows = RechercheClients(*database, {});
        full.push_back(double(t.nsecsElapsed()) / 1e6);
        if (int(rows.size()) != clients)
            qFatal("rows: %zu", rows.size());
    }
    out << "every row read at once (RechercheClients): " << QString::number(median(full), 'f', 1) << " ms\n";
    out << "peak memory at the end: " << peakMb() << " MB\n";
    return 0;
}
