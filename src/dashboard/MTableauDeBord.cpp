/*
 * Computes the dashboard. The dates given to SAP_TDB are derived from the clock's today. ouvrir
 * runs SAP_TDB once, then SAP_TDB_2 for each of the 13 chart months and for the same month one
 * year earlier, all inside one transaction. The figure list from descriptionTableauDeBord is
 * copied, and each value is filled from the procedure column of the same name. The two shares are
 * the exception: pourcentage derives them from two other columns. Results are stored only after
 * the commit, so a failing call leaves the previous figures.
 */
#include "dashboard/MTableauDeBord.h"

#include "base/Clock.h"
#include "base/UFormat.h"
#include "base/UStdCom1.h"
#include "data/MBaseFactDev.h"
#include "db/Database.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

// Dates go to the procedures as date-times at midnight, so the end date carries no time of day.
QDateTime debutJour(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

QDate dernierJour(const QDate &d)
{
    // daysInMonth accounts for leap years: any day of February 2024 gives 29 February 2024.
    return QDate(d.year(), d.month(), d.daysInMonth());
}

} // namespace

DatesTableauDeBord datesTableauDeBord(const QDate &today)
{
    DatesTableauDeBord d;
    // Example: today 15 January 2025 gives the month 1–31 January 2025 and the year 1 January–31
    // December 2025. The previous month is 1–31 December 2024, because addMonths and addDays cross
    // the year boundary.
    d.DATE_DEB = QDate(today.year(), today.month(), 1);
    d.DATE_FIN = dernierJour(today);
    d.DATE_DEB_ANNEE = QDate(today.year(), 1, 1);
    d.DATE_FIN_ANNEE = QDate(today.year(), 12, 31);
    d.DATE_DEB_MOIS_PREC = d.DATE_DEB.addMonths(-1);
    d.DATE_FIN_MOIS_PREC = d.DATE_DEB.addDays(-1);
    return d;
}

Periode periodeAnneePrecedente(const Periode &periode)
{
    // Example: 1–29 February 2024 becomes 1–28 February 2023. 1–28 February 2025 first becomes
    // 1–28 February 2024, and the check below then moves its end to the 29th.
    Periode p{periode.debut.addYears(-1), periode.fin.addYears(-1)};
    // addYears already moves 29 February to the 28th; the other way round is ours to do.
    const int annee = periode.fin.year() - 1;
    if (periode.fin.month() == 2 && periode.fin.day() == 28 && QDate::isLeapYear(annee))
        p.fin = QDate(annee, 2, 29);
    return p;
}

std::vector<MoisSuivi> moisSuivi(const QDate &today)
{
    std::vector<MoisSuivi> mois;
    // For today 10 March 2025 the months run from March 2024 to March 2025, which is 13 entries
    // with i from 0 to 12.
    const QDate depart = QDate(today.year() - 1, today.month(), 1);
    for (int i = 0; i <= 12; ++i) {
        const QDate premier = depart.addMonths(i);
        MoisSuivi m;
        m.ORDRE = i;
        m.MOIS = QString::number(premier.month()).rightJustified(2, u'0');
        // year() % 100 gives the two-digit year, so March 2024 reads 03/24.
        m.MOISANNEE = m.MOIS + u'/' + QString::number(premier.year() % 100).rightJustified(2, u'0');
        m.periode = {premier, dernierJour(premier)};
        m.periodePrecedente = periodeAnneePrecedente(m.periode);
        mois.push_back(m);
    }
    return mois;
}

const std::vector<ChiffreTableauDeBord> &descriptionTableauDeBord()
{
    using F = FormatChiffre;
    const QString ca = u"CA mensuel"_s, clients = u"Clients inscrits"_s, factures = u"Factures"_s,
                  demandes = u"Demandes de paiement"_s;
    // Built once, on the first call, from the tile names above, so the reference returned stays
    // valid for the program's life.
    static const std::vector<ChiffreTableauDeBord> description = {
        {u"CA_MENSUEL"_s, ca, {}, F::Euro},
        {u"CA_MENSUEL_EVO"_s, ca, u"Evolution CA"_s, F::Pourcentage},
        {u"CA_ANNUEL"_s, ca, u"CA annuel"_s, F::Euro},
        {u"CLIENTS_INSCRITS"_s, clients, {}, F::Entier},
        {u"CLIENTS_INSCRITS_MOIS"_s, clients, u"inscrits ce mois-ci"_s, F::Entier},
        {u"CLIENTS"_s, clients, u"Clients"_s, F::Entier},
        {PourcentageInscriptions.toString(), clients, u"% inscriptions"_s, F::Pourcentage},
        {u"FACTURES"_s, factures, {}, F::Entier},
        {u"FACTURES_TRANSMISES_MOIS"_s, factures, u"Transmises ce mois-ci"_s, F::Entier},
        {u"FACTURES_TRANSMISES_TOTAL"_s, factures, u"Transmises"_s, F::Entier},
        {PourcentageFacturesTransmises.toString(), factures, u"%"_s, F::Pourcentage},
        {u"NB_DDE_PAIEMENT"_s, demandes, {}, F::Entier},
        {u"NB_DDE_PAIEMENT_MOIS"_s, demandes, u"Ce mois-ci"_s, F::Entier},
        {u"NB_DDE_ATTVAL"_s, demandes, u"En att. de validation"_s, F::Entier},
        {u"NB_DDE_VALIDEE"_s, demandes, u"Validées par le particulier"_s, F::Entier},
        {u"NB_DDE_INTEGREE"_s, demandes, u"Intégrées Urssaf"_s, F::Entier},
        {u"NB_DDE_PAYEE"_s, demandes, u"Payées"_s, F::Entier},
        {u"NB_DDE_REJETEE"_s, demandes, u"Rejetées"_s, F::Entier},
    };
    return description;
}

QStringList tuilesTableauDeBord()
{
    QStringList tuiles;
    // Each tile is kept once, in the order it first appears, which gives the four tiles left to
    // right.
    for (const ChiffreTableauDeBord &c : descriptionTableauDeBord())
        if (!tuiles.contains(c.tuile))
            tuiles << c.tuile;
    return tuiles;
}

QString ChiffreTableauDeBord::texte() const
{
    switch (format) {
    case FormatChiffre::Euro:
        return formatNumber(valeur, FormatMontantEuro);
    case FormatChiffre::Pourcentage:
        return formatNumber(valeur, FormatPourcentage);
    case FormatChiffre::Entier:
        break;
    }
    // Entier breaks out to the integer format, and so does any value outside the three cases.
    return formatNumber(valeur, FormatEntier);
}

double pourcentage(double part, double tout)
{
    // Example: 45 registered out of 120 clients gives 37.5; zero clients gives 0, and so does a
    // NaN or infinite input.
    if (tout == 0 || !std::isfinite(part) || !std::isfinite(tout))
        return 0;
    return arrondi(2, part / tout * 100);
}

TMdTableauDeBord::TMdTableauDeBord(TMdBaseFactDev &data, const Clock &clock) : m_data(data), m_clock(clock) {}

ChiffreTableauDeBord TMdTableauDeBord::chiffre(QStringView nom) const
{
    // Linear search by name; gives a default figure, with a zero value and empty texts, when no
    // name matches or before the first ouvrir.
    for (const ChiffreTableauDeBord &c : m_chiffres)
        if (c.nom == nom)
            return c;
    return {};
}

void TMdTableauDeBord::ouvrir()
{
    // Reset first so the counter covers only this run, even when a later call throws.
    m_appels = 0;
    const QDate today = m_clock.today();
    const DatesTableauDeBord dates = datesTableauDeBord(today);
    std::vector<MoisSuivi> mois = moisSuivi(today);
    std::vector<ChiffreTableauDeBord> chiffres;

    // All 27 calls share this transaction: one SAP_TDB plus two SAP_TDB_2 for each of the 13
    // months.
    db::Transaction tr(m_data.db());
    const db::Row tdb =
        tr.executeProcedure(u"SAP_TDB"_s, {{u"DATE_DEB"_s, debutJour(dates.DATE_DEB)},
                                           {u"DATE_FIN"_s, debutJour(dates.DATE_FIN)},
                                           {u"DATE_DEB_ANNEE"_s, debutJour(dates.DATE_DEB_ANNEE)},
                                           {u"DATE_FIN_ANNEE"_s, debutJour(dates.DATE_FIN_ANNEE)},
                                           {u"DATE_DEB_MOIS_PREC"_s, debutJour(dates.DATE_DEB_MOIS_PREC)},
                                           {u"DATE_FIN_MOIS_PREC"_s, debutJour(dates.DATE_FIN_MOIS_PREC)}});
    ++m_appels;
    // Taken by copy, so the static description keeps its zero values.
    for (ChiffreTableauDeBord c : descriptionTableauDeBord()) {
        // The two shares are not procedure columns; each is computed from the two columns named
        // here.
        if (c.nom == PourcentageInscriptions)
            c.valeur = pourcentage(tdb.number(u"CLIENTS_INSCRITS"_s), tdb.number(u"CLIENTS"_s));
        else if (c.nom == PourcentageFacturesTransmises)
            c.valeur = pourcentage(tdb.number(u"FACTURES_TRANSMISES_TOTAL"_s), tdb.number(u"FACTURES"_s));
        else
            c.valeur = tdb.number(c.nom);
        chiffres.push_back(c);
    }

    const auto ca = [&](const Periode &p) {
        ++m_appels;
        // Each call is counted in m_appels before it runs, and its MNT_CA is rounded to 2
        // decimals.
        const db::Row r = tr.executeProcedure(
            u"SAP_TDB_2"_s, {{u"DATE_DEB"_s, debutJour(p.debut)}, {u"DATE_FIN"_s, debutJour(p.fin)}});
        return arrondi(2, r.number(u"MNT_CA"_s));
    };
    for (MoisSuivi &m : mois) {
        m.MNT_CA = ca(m.periode);
        m.MNT_CA_MOINS1 = ca(m.periodePrecedente);
    }
    // Committed before any member changes, so an exception from a call or from the commit leaves
    // the previous dates, figures and months in place.
    tr.commit();

    m_dates = dates;
    m_chiffres = std::move(chiffres);
    m_mois = std::move(mois);
}

} // namespace velora
