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

QDateTime debutJour(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

QDate dernierJour(const QDate &d)
{
    return QDate(d.year(), d.month(), d.daysInMonth());
}

struct Sortie
{
    const char16_t *nom;
    const char16_t *tuile;
    const char16_t *libelle;
    FormatChiffre format;
};

const QString kClients = u"Clients inscrits"_s;
const QString kFactures = u"Factures"_s;

} // namespace

DatesTableauDeBord datesTableauDeBord(const QDate &today)
{
    DatesTableauDeBord d;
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
    const QDate depart = QDate(today.year() - 1, today.month(), 1);
    for (int i = 0; i <= 12; ++i) {
        const QDate premier = depart.addMonths(i);
        MoisSuivi m;
        m.ORDRE = i;
        m.MOIS = QString::number(premier.month()).rightJustified(2, u'0');
        m.MOISANNEE = m.MOIS + u'/' + QString::number(premier.year() % 100).rightJustified(2, u'0');
        m.periode = {premier, dernierJour(premier)};
        m.periodePrecedente = periodeAnneePrecedente(m.periode);
        mois.push_back(m);
    }
    return mois;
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
    return formatNumber(valeur, FormatEntier);
}

double pourcentage(double part, double tout)
{
    if (tout == 0 || !std::isfinite(part) || !std::isfinite(tout))
        return 0;
    return arrondi(2, part / tout * 100);
}

TMdTableauDeBord::TMdTableauDeBord(TMdBaseFactDev &data, const Clock &clock) : m_data(data), m_clock(clock) {}

ChiffreTableauDeBord TMdTableauDeBord::chiffre(QStringView nom) const
{
    for (const ChiffreTableauDeBord &c : m_chiffres)
        if (c.nom == nom)
            return c;
    return {};
}

void TMdTableauDeBord::ouvrir()
{
    static const Sortie sorties[] = {
        {u"CA_MENSUEL", u"CA mensuel", u"", FormatChiffre::Euro},
        {u"CA_MENSUEL_EVO", u"CA mensuel", u"Evolution CA", FormatChiffre::Pourcentage},
        {u"CA_ANNUEL", u"CA mensuel", u"CA annuel", FormatChiffre::Euro},
        {u"CLIENTS_INSCRITS", u"Clients inscrits", u"", FormatChiffre::Entier},
        {u"CLIENTS_INSCRITS_MOIS", u"Clients inscrits", u"inscrits ce mois-ci", FormatChiffre::Entier},
        {u"CLIENTS", u"Clients inscrits", u"Clients", FormatChiffre::Entier},
        {u"FACTURES", u"Factures", u"", FormatChiffre::Entier},
        {u"FACTURES_TRANSMISES_MOIS", u"Factures", u"Transmises ce mois-ci", FormatChiffre::Entier},
        {u"FACTURES_TRANSMISES_TOTAL", u"Factures", u"Transmises", FormatChiffre::Entier},
        {u"NB_DDE_PAIEMENT", u"Demandes de paiements", u"", FormatChiffre::Entier},
        {u"NB_DDE_PAIEMENT_MOIS", u"Demandes de paiements", u"Ce mois-ci", FormatChiffre::Entier},
        {u"NB_DDE_ATTVAL", u"Demandes de paiements", u"En att. de validation", FormatChiffre::Entier},
        {u"NB_DDE_VALIDEE", u"Demandes de paiements", u"Validées par le particulier", FormatChiffre::Entier},
        {u"NB_DDE_INTEGREE", u"Demandes de paiements", u"Intégrée Urssaf", FormatChiffre::Entier},
        {u"NB_DDE_PAYEE", u"Demandes de paiements", u"Payées", FormatChiffre::Entier},
        {u"NB_DDE_REJETEE", u"Demandes de paiements", u"Rejetées", FormatChiffre::Entier},
    };

    m_appels = 0;
    const QDate today = m_clock.today();
    const DatesTableauDeBord dates = datesTableauDeBord(today);
    std::vector<MoisSuivi> mois = moisSuivi(today);
    std::vector<ChiffreTableauDeBord> chiffres;

    db::Transaction tr(m_data.db());
    const db::Row tdb =
        tr.executeProcedure(u"SAP_TDB"_s, {{u"DATE_DEB"_s, debutJour(dates.DATE_DEB)},
                                           {u"DATE_FIN"_s, debutJour(dates.DATE_FIN)},
                                           {u"DATE_DEB_ANNEE"_s, debutJour(dates.DATE_DEB_ANNEE)},
                                           {u"DATE_FIN_ANNEE"_s, debutJour(dates.DATE_FIN_ANNEE)},
                                           {u"DATE_DEB_MOIS_PREC"_s, debutJour(dates.DATE_DEB_MOIS_PREC)},
                                           {u"DATE_FIN_MOIS_PREC"_s, debutJour(dates.DATE_FIN_MOIS_PREC)}});
    ++m_appels;
    for (const Sortie &s : sorties) {
        const QString nom = QString::fromUtf16(s.nom);
        chiffres.push_back(
            {nom, QString::fromUtf16(s.tuile), QString::fromUtf16(s.libelle), s.format, tdb.number(nom)});
        if (nom == u"CLIENTS"_s) {
            chiffres.push_back({PourcentageInscriptions.toString(), kClients, u"% inscriptions"_s,
                                FormatChiffre::Pourcentage,
                                pourcentage(tdb.number(u"CLIENTS_INSCRITS"_s), tdb.number(u"CLIENTS"_s))});
        } else if (nom == u"FACTURES_TRANSMISES_TOTAL"_s) {
            chiffres.push_back(
                {PourcentageFacturesTransmises.toString(), kFactures, u"%"_s, FormatChiffre::Pourcentage,
                 pourcentage(tdb.number(u"FACTURES_TRANSMISES_TOTAL"_s), tdb.number(u"FACTURES"_s))});
        }
    }

    const auto ca = [&](const Periode &p) {
        ++m_appels;
        const db::Row r = tr.executeProcedure(
            u"SAP_TDB_2"_s, {{u"DATE_DEB"_s, debutJour(p.debut)}, {u"DATE_FIN"_s, debutJour(p.fin)}});
        return arrondi(2, r.number(u"MNT_CA"_s));
    };
    for (MoisSuivi &m : mois) {
        m.MNT_CA = ca(m.periode);
        m.MNT_CA_MOINS1 = ca(m.periodePrecedente);
    }
    tr.commit();

    m_dates = dates;
    m_chiffres = std::move(chiffres);
    m_mois = std::move(mois);
}

} // namespace velora
