// Timings of the payment request window's opening and search on a large history:
//  - the re-synchronisation of the dates of every request row below status 10 with the host's
//    invoices, as one statement, against the row-by-row walk (one transaction per row) on the same
//    rows, and a check that both leave the same dates;
//  - a keystroke's re-read of the list with its search, on a table of 50 000 rows: by the database,
//    and from the index of the list's keys the window reads after its opening.
//
//   cmake --build build --target bench_resync && build/bench/bench_resync [rows-below-10] [list-rows]
#include "base/Clock.h"
#include "base/UserInterfacePort.h"
#include "data/DatabaseSetup.h"
#include "data/MBaseFactDev.h"
#include "oracles/ResyncLigneALigne.h"
#include "requests/EditeurDdePaiement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace velora;
using namespace Qt::StringLiterals;

namespace {

class Silencieux : public UserInterfacePort
{
public:
    bool messageInfo(const QString &) override { return true; }
    bool messageErreur(const QString &m) override
    {
        QTextStream(stderr) << m << Qt::endl;
        return true;
    }
    bool messageInfoAsk(const QString &, const QString &, const QString &, const QString &) override
    {
        return false;
    }
};

// `invoices` invoices of two lines with two interventions each, and `rows` request rows over them:
// the first `below` at status 1, the others at 70.
void remplir(db::Database &database, int invoices, int rows, int below)
{
    db::Transaction tr(database);
    auto facture =
        tr.prepare(u"INSERT INTO FACTDEV (DF_NUM, DF_TYPE, DF_DATE, CLI_CODE, DF_TYPE_REMISE, DF_REMISE, "
                   u"DF_REGLEE, DF_ANNULEE) VALUES (:N, 'FA', :D, 'CL00003', 'A', 0, 'F', 'F')"_s);
    auto ligne =
        tr.prepare(u"INSERT INTO LIGNE_DF (DF_NUM, DF_TYPE, DF_LIG, ART_CODE, ART_QTE, ART_PU, DF_MNT_LIG, "
                   u"DF_TYPE_REMISE) VALUES (:N, 'FA', :L, :A, 2, 25, 50, 'A')"_s);
    auto intervention = tr.prepare(
        u"INSERT INTO INTERVENTIONS (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, CLI_CODE, DATE_PRESTA, "
        u"DATE_PRESTA_DEBUT) VALUES (:N, 'FA', :A, :L, 'IN00001', 'CL00003', :F, :D)"_s);
    auto demande = tr.prepare(
        u"INSERT INTO SAP_DDE_PAIEMENT (ID, ORDER_ID, IDTIERSFACTURATION, IDCLIENT, CLI_CODE, "
        u"DATENAISSANCECLIENT, "
        u"NUMFACTURECLIENT, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI, MNTACOMPTE, MNTFACTURETTC, "
        u"MNTFACTUREHT, "
        u"IDDEMANDEPAIEMENT, NOMNAISSANCE, PRENOMS, STATUTDEMANDE, LIBSTATUTDEMANDE) VALUES (:ID, 1, "
        u"'Velora', "
        u"'6c2d3023-7a7e-5378-8381-43b01d807a1b', 'CL00003', '1962-06-21', :N, '2001-01-01', '2001-01-01', "
        u"'2001-01-01', 0, 100, 100, :IDDP, 'MÉREL', 'Françoise', :S, :L)"_s);
    const QDate base(2025, 1, 1);
    for (int i = 0; i < invoices; ++i) {
        const QString num = u"BF-%1"_s.arg(i, 7, 10, QChar(u'0'));
        const QDate jour = base.addDays(i % 700);
        facture.execute({{u"N"_s, num}, {u"D"_s, jour.addDays(20)}});
        for (int l = 1; l <= 2; ++l) {
            const QString art = l == 1 ? u"MENAGE"_s : u"REPAS"_s;
            ligne.execute({{u"N"_s, num}, {u"L"_s, l}, {u"A"_s, art}});
            intervention.execute({{u"N"_s, num},
                                  {u"A"_s, art},
                                  {u"L"_s, l},
                                  {u"D"_s, QDateTime(jour.addDays(l), QTime(9, 0))},
                                  {u"F"_s, QDateTime(jour.addDays(l + 3), QTime(11, 0))}});
        }
    }
    for (int i = 0; i < rows; ++i) {
        const bool ouverte = i < below;
        demande.execute({{u"ID"_s, 1000 + i},
                         {u"N"_s, u"BF-%1"_s.arg(i % invoices, 7, 10, QChar(u'0'))},
                         {u"IDDP"_s, ouverte ? QString() : u"ID-%1"_s.arg(i)},
                         {u"S"_s, ouverte ? 1 : 70},
                         {u"L"_s, ouverte ? u"Création"_s : u"Payée"_s}});
    }
    tr.commit();
}

// Every row below status 10 given dates the host's invoices do not have, then read once so that
// the old versions this leaves are collected here rather than billed to the program measured next.
void deriver(db::Database &database)
{
    database.execute(
        u"UPDATE SAP_DDE_PAIEMENT SET DATEFACTURE = '2001-01-01', DATEDEBUTEMPLOI = '2001-01-01', "
        u"DATEFINEMPLOI = '2001-01-01' WHERE STATUTDEMANDE < 10"_s);
    database.select(u"SELECT COUNT(*) FROM SAP_DDE_PAIEMENT"_s);
}

QStringList photo(db::Database &database)
{
    QStringList out;
    for (const db::Row &r :
         database.select(u"SELECT ID, ORDER_ID, DATEFACTURE, DATEDEBUTEMPLOI, DATEFINEMPLOI FROM "
                         u"SAP_DDE_PAIEMENT ORDER BY ID, ORDER_ID"_s))
        out << r.text(u"ID"_s) + r.dateTime(u"DATEFACTURE"_s).toString(Qt::ISODate) +
                   r.dateTime(u"DATEDEBUTEMPLOI"_s).toString(Qt::ISODate) +
                   r.dateTime(u"DATEFINEMPLOI"_s).toString(Qt::ISODate);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int below = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int listRows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50000;

    QTemporaryDir dir;
    const db::ConnectionParams params{dir.filePath(u"bench.fdb"_s)};
    {
        DatabaseSetupOptions options;
        options.demo = true;
        options.smallReference = true;
        createDatabase(params, options);
    }
    Silencieux ui;
    Clock clock;
    TMdBaseFactDev data(params, ui, clock);
    TMdDdePaiement md(data);
    // Only the generated rows: the demo's own would blur the figures.
    data.db().execute(u"DELETE FROM SAP_DDE_PAIEMENT"_s);
    remplir(data.db(), below, std::max(below, listRows), below);
    out << "Lignes de demande : " << std::max(below, listRows) << " dont " << below << " sous le statut 10"
        << Qt::endl;

    QElapsedTimer t;
    deriver(data.db());
    t.start();
    oracle::resynchroniserDatesLigneALigne(md);
    const qint64 walk = t.elapsed();
    const QStringList attendu = photo(data.db());

    deriver(data.db());
    t.restart();
    md.resynchroniserDates();
    const qint64 set = t.elapsed();
    const bool same = photo(data.db()) == attendu;
    // The usual opening: the dates are already those of the invoices.
    t.restart();
    md.resynchroniserDates();
    const qint64 rien = t.elapsed();

    out << "Re-synchronisation, ligne à ligne : " << walk << " ms" << Qt::endl;
    out << "Re-synchronisation, un bloc, " << below << " lignes à changer : " << set << " ms" << Qt::endl;
    out << "Rapport : " << (set > 0 ? double(walk) / double(set) : double(walk)) << " fois plus rapide"
        << Qt::endl;
    out << "Re-synchronisation, un bloc, rien à changer : " << rien << " ms" << Qt::endl;
    out << "Mêmes dates : " << (same ? "oui" : "NON") << Qt::endl;

    // A keystroke re-reads the list with the search as typed so far: its first page, the grid asking
    // for more as it scrolls.
    const QList<std::pair<QString, FiltreDemandes>> frappes = {
        {u"sans filtre"_s, {}},
        {u"client « 6 »"_s, {u"6"_s, {}, {}}},
        {u"client « 6c2d3 »"_s, {u"6c2d3"_s, {}, {}}},
        {u"prénoms « fran »"_s, {{}, {}, u"fran"_s}},
        {u"nom « zz »"_s, {{}, u"zz"_s, {}}},
    };
    for (const auto &[libelle, filtre] : frappes) {
        qint64 meilleur = std::numeric_limits<qint64>::max();
        std::size_t n = 0;
        for (int essai = 0; essai < 3; ++essai) {
            t.restart();
            n = md.lireListe(filtre, 0, EditeurDdePaiement::kPage + 1).size();
            meilleur = std::min(meilleur, t.elapsed());
        }
        out << "Recherche par la base " << libelle << " : " << n << " lignes en " << meilleur << " ms"
            << Qt::endl;
    }
    // The window's way: the index of the list's keys read once after the opening (a slice between
    // two events), then each keystroke answered from it, the page's rows read by their keys.
    EditeurDdePaiement editeur(data);
    editeur.ouvrir();
    t.restart();
    while (!editeur.avancerIndex(1000))
        ;
    out << "Index de la recherche lu en " << t.elapsed() << " ms" << Qt::endl;
    for (const auto &[libelle, filtre] : frappes) {
        qint64 meilleur = std::numeric_limits<qint64>::max();
        for (int essai = 0; essai < 3; ++essai) {
            editeur.setFiltre(filtre);
            t.restart();
            editeur.RechercheSaisie();
            meilleur = std::min(meilleur, t.elapsed());
        }
        out << "Frappe " << libelle << " : " << editeur.liste().size() << " lignes en " << meilleur << " ms"
            << Qt::endl;
    }
    {
        // The whole list, as the bulk send reads it.
        t.restart();
        const auto n = md.lireListe().size();
        out << "Liste entière : " << n << " lignes en " << t.elapsed() << " ms" << Qt::endl;
    }
    return same ? 0 : 1;
}
