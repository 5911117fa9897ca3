// Timings of the follow-up and the dashboard, each against its own floor measured in the same run:
//  - following N sent requests with the local stand-in answering after a fixed latency: the number
//    of search calls and the time, against calls × latency (our own work should be lost in it);
//  - opening the dashboard's figures on a generated database of many invoices, against the time
//    of its procedure calls alone.
//
//   cmake --build build --target bench_followup && build/bench/bench_followup [requests] [latency_ms]
//   [invoices]
#include "base/Clock.h"
#include "base/UserInterfacePort.h"
#include "dashboard/MTableauDeBord.h"
#include "data/DatabaseSetup.h"
#include "data/MBaseFactDev.h"
#include "db/Database.h"
#include "invoices/MInfosDdePaiement.h"
#include "sandbox/Sandbox.h"
#include "urssaf/Echange.h"
#include "urssaf/HttpClient.h"
#include "urssaf/JsonText.h"
#include "urssaf/UClasses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <ctime>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {

// Every function in this file writes to this one stream, so main flushes it before the dashboard
// starts.
QTextStream out(stdout);

// The embedded engine works in the calling thread: its processor time is what the dashboard costs,
// whatever the other programs on a shared machine make the clock say.
double threadCpuMs()
{
    // This clock counts only the calling thread's processor time, so the work of other threads and
    // processes is left out.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Prints what the user would be told, so that a failing run says why.
class BenchPort : public UserInterfacePort
{
public:
    // Each message is printed with a prefix naming its kind. The call then reports success.
    bool messageInfo(const QString &m) override { return say(u"INFO: "_s + m); }
    bool messageErreur(const QString &m) override { return say(u"ERREUR: "_s + m); }
    bool messageInfoAsk(const QString &a, const QString &, const QString &, const QString &) override
    {
        // The comma operator prints the question, then answers false, so every question the
        // processing asks is declined.
        return say(u"QUESTION: "_s + a), false;
    }

private:
    bool say(const QString &m)
    {
        out << m << Qt::endl;
        return true;
    }
};

// Counts the search calls and the time they take, from sent to answered (overlapped or not).
class CountingHttp : public HttpClient
{
public:
    explicit CountingHttp(HttpClient &inner) : m_inner(inner) {}
    // These counters are atomic because the searches may run on several threads at once.
    std::atomic_int searches = 0;
    std::atomic<qint64> searchMs = 0;
    std::unique_ptr<HttpPending> start(const HttpRequest &request) override
    {
        // This wrapper is handed to startOnThread, not the inner client, so requests started this
        // way still pass through the counting send.
        return startOnThread(*this, request);
    }
    HttpResponse send(const HttpRequest &request) override
    {
        // Only URLs ending in the search path are counted and timed. Every other request goes
        // straight to the inner client.
        if (!request.url.endsWith(urssafpath::Rechercher))
            return m_inner.send(request);
        QElapsedTimer t;
        t.start();
        HttpResponse r = m_inner.send(request);
        // These are per-call times added together, so when calls overlap the sum can exceed the
        // wall time of the whole processing.
        searchMs += t.elapsed();
        ++searches;
        return r;
    }

private:
    HttpClient &m_inner;
};

void followUp(const QTemporaryDir &dir, int requests, int latencyMs)
{
    BenchPort ui;
    const Clock clock;
    // The latency given here is the delay the sandbox waits before each answer, which is what
    // calls × latency assumes.
    sandbox::Sandbox sb(sandbox::SandboxOptions{{}, {}, latencyMs, 0});
    sb.start();
    const db::ConnectionParams params{dir.filePath(u"followup.fdb"_s)};
    createDatabase(params, DatabaseSetupOptions{true, true, true});
    TMdBaseFactDev data(params, ui, clock);
    // Turns the URSSAF connection on with the same client id and secret used to get the token
    // below.
    data.db().execute(u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = 'client-id', "
                      u"CLIENT_SECRET = 'client-secret'"_s);
    std::unique_ptr<HttpClient> http = makeCurlHttpClient();

    // The stand-in learns the requests ten at a time, as they would have been sent.
    const QString idClient = sb.addClient();
    const QString token = accestoken(*http, sb.baseUrl(), u"client-id"_s, u"client-secret"_s);
    // Yesterday's date at midnight UTC, used for the invoice and employment dates of every
    // request.
    const std::string jour = clock.today().addDays(-1).toString(u"yyyy-MM-dd"_s).toStdString() + "T00:00:00Z";
    QStringList ids;
    // Requests are sent in batches of ten. With 25 requests the batches are 0–9, 10–19 and 20–24.
    for (int start = 0; start < requests; start += 10) {
        JsonValue body = JsonValue::array();
        for (int i = start; i < std::min(requests, start + 10); ++i) {
            JsonValue line = {{"codeNature", "60"},   {"quantite", 1},          {"unite", "HEURE"},
                              {"mntUnitaireTTC", 50}, {"mntPrestationTTC", 50}, {"mntPrestationHT", 50},
                              {"mntPrestationTVA", 0}};
            body.push_back({{"idClient", idClient.toStdString()},
                            {"numFactureTiers", "B-" + std::to_string(i)},
                            {"dateFacture", jour},
                            {"dateDebutEmploi", jour},
                            {"dateFinEmploi", jour},
                            {"mntAcompte", 0},
                            {"mntFactureTTC", 50},
                            {"mntFactureHT", 50},
                            {"inputPrestations", JsonValue::array({line})}});
        }
        HttpRequest post;
        post.method = "POST";
        post.url = sb.baseUrl() + urssafpath::DemandePaiement;
        post.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
        post.body = jsonText(body).toUtf8();
        // The answer holds one element per request sent. Each element's request id is kept, in
        // order, for the local rows.
        const auto answer = parseJson(http->send(post).body);
        for (const JsonValue &e : *answer)
            ids << jsonMemberId(e, "idDemandePaiement");
    }
    sb.advance({}, u"30"_s);
    {
        // One local row per id returned, with status 10. The dates fall on March 1 to 28, 2020 (1
        // + i % 28), so the March 2020 reload below finds every row.
        db::Transaction tr(data.db());
        db::Statement st =
            tr.prepare(u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
                       u"DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
                       u"MNTFACTURETTC, "
                       u"MNTFACTUREHT, IDDEMANDEPAIEMENT, STATUTDEMANDE, LIBSTATUTDEMANDE) VALUES (:ID, 1, "
                       u"'Velora', :IDC, "
                       u"'CL00001', '1980-01-01', :NUM, :D, :D, :D, 50, 50, :IDD, 10, 'Intégrée')"_s);
        // Local IDs start at 100000 and NUM matches the "B-" numbers sent, so each row lines up
        // with its request by index.
        for (int i = 0; i < int(ids.size()); ++i)
            st.execute({{u"ID"_s, 100000 + i},
                        {u"IDC"_s, idClient},
                        {u"NUM"_s, u"B-%1"_s.arg(i)},
                        {u"D"_s, QDateTime(QDate(2020, 3, 1 + i % 28), QTime(0, 0))},
                        {u"IDD"_s, ids.at(i)}});
        tr.commit();
    }

    CountingHttp counting(*http);
    // The counting client goes into the context, so every search made during the processing is
    // counted.
    UrssafContext ctx = contexteUrssaf(counting, sb.baseUrl(), dir.filePath(u"logs"_s), ui, data, clock);
    TMdInfosDdePaiement md(ctx);
    md.recharger(QDate(2020, 3, 1), QDate(2020, 3, 31));
    QElapsedTimer timer;
    timer.start();
    const bool ran = runAction(ui, [&] { md.LancerTraitement(); });
    const qint64 total = timer.elapsed();
    // calls × latency is the least the searches could take if run one after another; the report
    // sets the total against it.
    const qint64 floor = qint64(counting.searches.load()) * latencyMs;
    int updated = 0;
    // A request counts as updated when its status has become 30 after the processing.
    for (const db::Row &r : md.TblDdePaiement())
        updated += r.integer(u"STATUTDEMANDE"_s) == 30 ? 1 : 0;
    out << "follow-up of " << md.TblDdePaiement().size() << " requests, latency " << latencyMs << " ms"
        << (ran ? "" : " (STOPPED)") << "\n"
        << "  search calls: " << counting.searches.load() << " (" << updated << " requests updated)\n"
        << "  whole processing (token, calls, answers stored, list read again): " << total << " ms\n"
        << "  calls x latency: " << floor << " ms; ratio "
        << QString::number(double(total) / std::max<qint64>(1, floor), 'f', 3)
        << " (time the calls took: " << counting.searchMs.load() << " ms)\n";
}

void dashboard(const QTemporaryDir &dir, int invoices)
{
    BenchPort ui;
    const QDate today = QDate::currentDate();
    const db::ConnectionParams params{dir.filePath(u"dashboard.fdb"_s)};
    {
        // Three years of invoices, each with a home-service line; two in three went through URSSAF.
        auto created = createDatabase(params, DatabaseSetupOptions{false, true, true});
        QElapsedTimer t;
        t.start();
        db::Transaction tr(*created);
        tr.execute(u"INSERT INTO CLIENT (CLI_CODE, CLI_RAISOC) VALUES ('CL00001', 'Client')"_s);
        db::Statement facture = tr.prepare(
            u"INSERT INTO FACTDEV (DF_NUM, DF_TYPE, CLI_CODE, DF_DATE) VALUES (:N, 'FA', 'CL00001', :D)"_s);
        db::Statement ligne = tr.prepare(
            u"INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, SERV_PERS) VALUES (:N, 'FA', 1, 'T')"_s);
        db::Statement demande =
            tr.prepare(u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
                       u"DATENAISSANCECLIENT, NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, "
                       u"MNTFACTURETTC, "
                       u"MNTFACTUREHT, IDDEMANDEPAIEMENT, STATUTDEMANDE, DATE_ENVOI_DEMANDE) VALUES (:ID, 1, "
                       u"'Velora', 'c', "
                       u"'CL00001', '1980-01-01', :N, :D, :D, :D, :M, :M, :IDD, :S, :D)"_s);
        static const int statuts[] = {10, 20, 30, 40, 50, 70, 70, 70, 110};
        for (int i = 0; i < invoices; ++i) {
            const QString num = u"F%1"_s.arg(i);
            // Dates step back one day per invoice and wrap after 3 × 365 days, so the invoices
            // spread evenly over three years before today.
            const QDateTime date(today.addDays(-(i % (3 * 365))), QTime(0, 0));
            facture.execute({{u"N"_s, num}, {u"D"_s, date}});
            ligne.execute({{u"N"_s, num}});
            // i % 3 skips every third invoice (i % 3 == 2), so two in three have a payment
            // request.
            if (i % 3 != 2)
                demande.execute({{u"ID"_s, i + 1},
                                 {u"N"_s, num},
                                 {u"D"_s, date},
                                 {u"M"_s, 40.0 + i % 200},
                                 {u"IDD"_s, u"id-%1"_s.arg(i)},
                                 {u"S"_s, statuts[i % 9]}});
        }
        tr.commit();
        out << "generated " << invoices << " invoices in " << t.elapsed() << " ms\n";
    }

    const Clock clock;
    TMdBaseFactDev data(params, ui, clock);
    // Opening the connection here keeps its cost out of the timings below.
    data.db(); // the connection is the program's, already open when the window opens
    TMdTableauDeBord md(data, clock);
    // This run is not timed; it only loads the data pages into the cache.
    md.ouvrir(); // first run: the pages come into the cache as they would for a user
    QList<qint64> runs;
    QList<double> cpu;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        const double c = threadCpuMs();
        t.start();
        md.ouvrir();
        runs << t.elapsed();
        cpu << threadCpuMs() - c;
    }
    // With five sorted samples, index 2 is the median, first() the best and last() the worst. The
    // wall and processor samples are sorted separately.
    std::sort(runs.begin(), runs.end());
    std::sort(cpu.begin(), cpu.end());

    // The procedure calls alone, in one transaction, without reading or formatting anything.
    const DatesTableauDeBord d = datesTableauDeBord(clock.today());
    const auto at = [](const QDate &x) { return QDateTime(x, QTime(0, 0)); };
    QList<qint64> bare;
    QList<double> bareCpu;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        const double c = threadCpuMs();
        t.start();
        db::Transaction tr(data.db());
        // This repeats the dashboard's procedure calls with the same dates: SAP_TDB once, then
        // SAP_TDB_2 for each followed month and for the period before it.
        tr.executeProcedure(u"SAP_TDB"_s, {{u"DATE_DEB"_s, at(d.DATE_DEB)},
                                           {u"DATE_FIN"_s, at(d.DATE_FIN)},
                                           {u"DATE_DEB_ANNEE"_s, at(d.DATE_DEB_ANNEE)},
                                           {u"DATE_FIN_ANNEE"_s, at(d.DATE_FIN_ANNEE)},
                                           {u"DATE_DEB_MOIS_PREC"_s, at(d.DATE_DEB_MOIS_PREC)},
                                           {u"DATE_FIN_MOIS_PREC"_s, at(d.DATE_FIN_MOIS_PREC)}});
        for (const MoisSuivi &m : moisSuivi(clock.today())) {
            tr.executeProcedure(u"SAP_TDB_2"_s,
                                {{u"DATE_DEB"_s, at(m.periode.debut)}, {u"DATE_FIN"_s, at(m.periode.fin)}});
            tr.executeProcedure(u"SAP_TDB_2"_s, {{u"DATE_DEB"_s, at(m.periodePrecedente.debut)},
                                                 {u"DATE_FIN"_s, at(m.periodePrecedente.fin)}});
        }
        // All the calls of one pass share this transaction, which is committed before that pass's
        // time is taken.
        tr.commit();
        bare << t.elapsed();
        bareCpu << threadCpuMs() - c;
    }
    std::sort(bare.begin(), bare.end());
    std::sort(bareCpu.begin(), bareCpu.end());
    // With BENCH_DETAIL set, three of the underlying counts and one SAP_TDB_2 are timed one by
    // one. Only the first 80 characters of each query are printed.
    if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
        for (
            const QString &sql :
            {u"SELECT COUNT(*) FROM FACTDEV F WHERE F.DF_TYPE = 'FA' AND EXISTS (SELECT 1 FROM LIGNE_DF L WHERE L.DF_NUM = F.DF_NUM AND L.DF_TYPE = F.DF_TYPE AND L.SERV_PERS = 'T')"_s,
             u"SELECT COUNT(DISTINCT D.NUMFACTURECLIENT), COUNT(*) FROM SAP_DDE_PAIEMENT D WHERE D.IDDEMANDEPAIEMENT IS NOT NULL AND D.IDDEMANDEPAIEMENT <> ''"_s,
             u"SELECT COUNT(*) FROM SAP_DDE_PAIEMENT D WHERE D.STATUTDEMANDE = 20"_s}) {
            QElapsedTimer t;
            const double c = threadCpuMs();
            t.start();
            data.db().select(sql);
            out << "  " << t.elapsed() << " ms (" << qRound(threadCpuMs() - c)
                << " ms of processor): " << sql.left(80) << "\n";
        }
        QElapsedTimer t;
        t.start();
        data.db().executeProcedure(u"SAP_TDB_2"_s,
                                   {{u"DATE_DEB"_s, at(d.DATE_DEB)}, {u"DATE_FIN"_s, at(d.DATE_FIN)}});
        out << "  " << t.elapsed() << " ms: one SAP_TDB_2\n";
    }
    out << "dashboard on " << invoices << " invoices: " << md.appelsProcedures() << " procedure calls\n"
        << "  opening (median of 5): " << runs.at(2) << " ms (best " << runs.first() << ", worst "
        << runs.last() << "); processor time " << qRound(cpu.at(2)) << " ms\n"
        << "  the procedure calls alone (median of 5): " << bare.at(2) << " ms; processor time "
        << qRound(bareCpu.at(2)) << " ms\n"
        << "  CA_ANNUEL " << md.chiffre(u"CA_ANNUEL").texte() << ", FACTURES "
        << md.chiffre(u"FACTURES").texte() << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A count that is missing falls back to its default. One that is 0, negative or not a number
    // skips its part below.
    const int requests = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    const int latency = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;
    const int invoices = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 100000;
    QTemporaryDir dir;
    if (requests > 0)
        followUp(dir, requests, latency);
    out.flush();
    if (invoices > 0)
        dashboard(dir, invoices);
    return 0;
}
