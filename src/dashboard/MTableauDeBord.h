#pragma once
// The activity at a glance: the figures of the month and the year that SAP_TDB computes, the two
// shares worked out from them, and the turnover of the last 13 months beside the same months one
// year earlier (SAP_TDB_2, two calls per month).

#include "base/UStdDate.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace velora {

class Clock;
class TMdBaseFactDev;

// The six dates SAP_TDB is given, from today.
struct DatesTableauDeBord
{
    QDate DATE_DEB;           // first day of the month
    QDate DATE_FIN;           // its last day
    QDate DATE_DEB_ANNEE;     // 1 January
    QDate DATE_FIN_ANNEE;     // 31 December
    QDate DATE_DEB_MOIS_PREC; // first day of the previous month (December of last year in January)
    QDate DATE_FIN_MOIS_PREC; // its last day
};
DatesTableauDeBord datesTableauDeBord(const QDate &today);

// The same month one year earlier: a period ending on 29 February ends on the 28th of a year
// without one, and a February period ending on the 28th ends on the 29th of a leap year.
Periode periodeAnneePrecedente(const Periode &periode);

// One bar pair of the chart.
struct MoisSuivi
{
    int ORDRE = 0;     // 0 (the current month one year ago) to 12 (the current month)
    QString MOIS;      // "03"
    QString MOISANNEE; // "03/24"
    double MNT_CA = 0;
    double MNT_CA_MOINS1 = 0;
    Periode periode;
    Periode periodePrecedente;
};
// The 13 months ending with today's, oldest first, amounts not yet read.
std::vector<MoisSuivi> moisSuivi(const QDate &today);

enum class FormatChiffre { Euro, Pourcentage, Entier };

struct ChiffreTableauDeBord
{
    QString nom;     // the procedure's output, or the name of a share worked out here
    QString tuile;   // "CA mensuel", "Clients inscrits", "Factures", "Demandes de paiement"
    QString libelle; // the caption beside the value; empty for the tile's main figure
    FormatChiffre format = FormatChiffre::Entier;
    double valeur = 0;
    // As the window shows it: "1 234,50 €", "12,50 %", "1 234"; the zero section "- €", "- %", "-".
    QString texte() const;
};

inline constexpr QStringView PourcentageInscriptions = u"POURCENTAGE_INSCRIPTIONS";
inline constexpr QStringView PourcentageFacturesTransmises = u"POURCENTAGE_FACTURES_TRANSMISES";

// Every figure with its tile, caption and format, in the order of the tiles, each tile's main figure
// first; the values are zero.
const std::vector<ChiffreTableauDeBord> &descriptionTableauDeBord();
// The tiles, left to right.
QStringList tuilesTableauDeBord();

// `part` of `tout` in percent rounded to 2 decimals; 0 (shown "- %") when there is nothing to
// divide by, rather than an infinite or undefined share.
double pourcentage(double part, double tout);

class TMdTableauDeBord
{
public:
    TMdTableauDeBord(TMdBaseFactDev &data, const Clock &clock);

    // Runs SAP_TDB once and SAP_TDB_2 twice per chart month, all in one read transaction, and keeps
    // what they return. A database error goes to the caller; nothing is kept then.
    void ouvrir();

    // The figures in the order of the tiles, left to right, each tile's main figure first.
    const std::vector<ChiffreTableauDeBord> &chiffres() const { return m_chiffres; }
    // The figure of that name (an empty one when unknown).
    ChiffreTableauDeBord chiffre(QStringView nom) const;
    const std::vector<MoisSuivi> &CdsSuiviAnn() const { return m_mois; }
    const DatesTableauDeBord &dates() const { return m_dates; }
    // Procedure calls made by the last ouvrir().
    int appelsProcedures() const { return m_appels; }

private:
    TMdBaseFactDev &m_data;
    const Clock &m_clock;
    DatesTableauDeBord m_dates;
    std::vector<ChiffreTableauDeBord> m_chiffres;
    std::vector<MoisSuivi> m_mois;
    int m_appels = 0;
};

} // namespace velora
