/*
 * Keeps the automatic follow-up's state in per-database settings and derives from it the next
 * run's period and the count of status changes since the user's last look. The covered period is
 * stored as two ISO dates, and the mark as a timestamp plus a sorted list of "identifier=status"
 * entries. prendreMarque and changementsDepuis read the same accepted requests, so a mark taken
 * now and compared later shows only what changed in between. resumeChangements turns those counts
 * into the text that resumeSuivi starts with.
 */
#include "invoices/SuiviAutomatique.h"

#include "data/AppSettings.h"
#include "data/LignesDdePaiement.h"
#include "invoices/MInfosDdePaiement.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora {

namespace {

const char *const kCleSuiviDebut = "SuiviDebut";
const char *const kCleSuiviFin = "SuiviFin";
const char *const kCleMarqueQuand = "ConsultationSuivi";
const char *const kCleMarqueStatuts = "ConsultationSuiviStatuts";

// Status 10 is the one an accepted request starts with: a request sent since the look that still
// holds it has not changed.
constexpr int kStatutAcceptation = 10;

// Refused, paid, cancelled (the three kinds of cancellation).
constexpr int kStatutsFinals[] = {40, 70, 110, 111, 112};

// One label may group several statuses, as the three cancellations share "annulée".
struct Libelle
{
    QList<int> statuts;
    QString singulier;
    QString pluriel;
};

// The order the user reads them in: money first, then what asks for action, then the rest.
const QList<Libelle> &libelles()
{
    // Built once on first use; the order of this list, not the status numbers, is the order of the
    // summary.
    static const QList<Libelle> l = {
        {{70}, u"payée"_s, u"payées"_s},
        {{40}, u"refusée"_s, u"refusées"_s},
        {{110, 111, 112}, u"annulée"_s, u"annulées"_s},
        {{60}, u"en refus de prélèvement"_s, u"en refus de prélèvement"_s},
        {{30}, u"validée"_s, u"validées"_s},
        {{20}, u"en attente de validation"_s, u"en attente de validation"_s},
        {{50}, u"prélevée"_s, u"prélevées"_s},
        {{120}, u"recouvrée"_s, u"recouvrées"_s},
        {{10}, u"intégrée"_s, u"intégrées"_s},
    };
    return l;
}

} // namespace

bool statutFinal(int statut)
{
    return std::find(std::begin(kStatutsFinals), std::end(kStatutsFinals), statut) !=
           std::end(kStatutsFinals);
}

std::optional<QDate> dernierSuiviCouvert(const AppSettings &settings, const QString &database)
{
    // An absent or unreadable value parses to an invalid date, which reads as no run yet.
    const QDate fin = QDate::fromString(settings.etatBase(database, kCleSuiviFin).toString(), Qt::ISODate);
    return fin.isValid() ? std::optional<QDate>(fin) : std::nullopt;
}

void memoriserSuiviCouvert(AppSettings &settings, const QString &database, const PeriodeSuivi &periode)
{
    // Only the end is read back, by dernierSuiviCouvert.
    settings.setEtatBase(database, kCleSuiviDebut, periode.debut.toString(Qt::ISODate));
    settings.setEtatBase(database, kCleSuiviFin, periode.fin.toString(Qt::ISODate));
}

PeriodeSuivi periodeDepuisDernierSuivi(db::Database &db, const std::optional<QDate> &dernierFin,
                                       const QDate &today)
{
    // For example, a last end of 15 March and an oldest non-final request invoiced on 2 February
    // give a period from 2 February to today.
    QDate debut = dernierFin ? *dernierFin : debutPeriodeSuivi(today);
    // The oldest invoice date of a request URSSAF may still move.
    const QDate premiere = lignesdp::premiereFactureEnCours(
        db, QList<int>(std::begin(kStatutsFinals), std::end(kStatutsFinals)));
    if (premiere.isValid() && premiere < debut)
        debut = premiere;
    // A stored end after today (the clock was set back since) must not make an empty period.
    return {std::min(debut, today), today};
}

MarqueConsultation prendreMarque(db::Database &db, const QDateTime &maintenant)
{
    MarqueConsultation marque{maintenant, {}};
    for (const db::Row &row : lignesdp::demandesAcceptees(db)) {
        const int statut = row.integer(u"STATUTDEMANDE"_s);
        // Only non-final requests enter the mark, keyed by trimmed identifier; a repeated
        // identifier keeps the last status read.
        if (!statutFinal(statut))
            marque.statuts.insert(row.text(u"IDDEMANDEPAIEMENT"_s).trimmed(), statut);
    }
    return marque;
}

std::optional<MarqueConsultation> marqueConsultation(const AppSettings &settings, const QString &database)
{
    const QDateTime quand =
        QDateTime::fromString(settings.etatBase(database, kCleMarqueQuand).toString(), Qt::ISODate);
    if (!quand.isValid())
        return std::nullopt;
    MarqueConsultation marque{quand, {}};
    for (const QString &entree : settings.etatBase(database, kCleMarqueStatuts).toStringList()) {
        // The split is on the last "=", so an identifier holding "=" keeps it. An entry with no
        // "=", an "=" in first place, or a non-numeric status is dropped.
        const qsizetype egal = entree.lastIndexOf(u'=');
        bool ok = false;
        const int statut = egal > 0 ? entree.mid(egal + 1).toInt(&ok) : 0;
        if (ok)
            marque.statuts.insert(entree.left(egal), statut);
    }
    return marque;
}

void memoriserMarque(AppSettings &settings, const QString &database, const MarqueConsultation &marque)
{
    QStringList entrees;
    for (auto it = marque.statuts.cbegin(); it != marque.statuts.cend(); ++it)
        entrees << it.key() + u'=' + QString::number(it.value());
    // Sorted, so the stored list does not depend on the hash's iteration order.
    entrees.sort();
    settings.setEtatBase(database, kCleMarqueStatuts, entrees);
    settings.setEtatBase(database, kCleMarqueQuand, marque.quand.toString(Qt::ISODateWithMs));
}

std::map<int, int> changementsDepuis(db::Database &db, const MarqueConsultation &marque)
{
    std::map<int, int> changements;
    for (const db::Row &row : lignesdp::demandesAcceptees(db)) {
        const int statut = row.integer(u"STATUTDEMANDE"_s);
        const auto avant = marque.statuts.constFind(row.text(u"IDDEMANDEPAIEMENT"_s).trimmed());
        bool change = false;
        if (avant != marque.statuts.cend())
            change = *avant != statut;
        else if (const QDateTime envoi = row.dateTime(u"DATE_ENVOI_DEMANDE"_s);
                 envoi.isValid() && envoi >= marque.quand)
            change = statut != kStatutAcceptation;
        // Otherwise the request was already final when the user looked.
        if (change)
            ++changements[statut];
    }
    return changements;
}

QString resumeChangements(const std::map<int, int> &changements)
{
    QStringList parties;
    int autres = 0;
    // Statuses that no label names are summed into a single count placed last: status 80 twice
    // gives "2 autres changements".
    for (const auto &[statut, nombre] : changements) {
        const bool connu = std::any_of(libelles().cbegin(), libelles().cend(),
                                       [s = statut](const Libelle &l) { return l.statuts.contains(s); });
        if (!connu)
            autres += nombre;
    }
    for (const Libelle &l : libelles()) {
        int nombre = 0;
        // The statuses of a group add up: one 110 and two 112 give "3 annulées".
        for (const int s : l.statuts) {
            const auto it = changements.find(s);
            nombre += it == changements.end() ? 0 : it->second;
        }
        if (nombre > 0)
            parties << u"%1 %2"_s.arg(QLocale().toString(nombre), nombre == 1 ? l.singulier : l.pluriel);
    }
    if (autres > 0)
        parties << u"%1 %2"_s.arg(QLocale().toString(autres),
                                  autres == 1 ? u"autre changement"_s : u"autres changements"_s);
    return parties.join(u", "_s);
}

} // namespace velora
