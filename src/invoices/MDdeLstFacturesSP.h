#pragma once
// The invoices of one client that may still enter a payment request, the period they are looked
// for in, and the check of an invoice's personal-service lines against their interventions.

#include "base/UStdDate.h"
#include "invoices/UControleSP.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace velora {

inline constexpr QStringView TexteChargementDonnees = u"Chargement des données... veuillez patienter";

// A row of the list (QrSelect).
struct FactureEligible
{
    QString DF_NUM;
    QString DF_TYPE;
    QString DF_REF;
    QDateTime DF_DATE;
    double DF_MONTANT = 0;
    QString DF_VALIDE;
    QString DF_REGLEE;
    QDateTime DF_DATE_REGLEE;
    QString CLI_CODE;
};

// The client's unsettled, uncancelled invoices dated within the period (both days included) that
// have a personal-service line and that no payment request names, by number descending.
std::vector<FactureEligible> FacturesEligibles(db::Database &db, const QString &cliCode, const QDate &debut,
                                               const QDate &fin);

// The period as typed in its two fields, or the field that must be corrected: its message has been
// shown (an error dialog, or the wrong-date mark of that field).
struct PeriodeControlee
{
    enum Champ { Aucun, DateDebut, DateFin };
    std::optional<Periode> periode;
    Champ focus = Aucun;
};
PeriodeControlee ControlePeriode(UserInterfacePort &ui, const QString &debut, const QString &fin,
                                 const QDate &today);

// What "VERIFIER" found.
struct ResultatVerification
{
    QString log; // the file written
    int erreurs = 0;
};

class TMdDdeLstFacturesSP
{
public:
    TMdDdeLstFacturesSP(ContexteFactures contexte, QString cliCode);

    // The opening of the window: interventions brought up to date under the waiting window (a
    // failure goes to the caller), the whole current year, the amounts recomputed (a failure
    // leaves them as stored), the list read.
    void ouvrir();
    // The list for another period; the period's checks are the caller's (ControlePeriode).
    void rechercher(const Periode &periode);

    const QString &cliCode() const { return m_cliCode; }
    const Periode &periode() const { return m_periode; }
    const std::vector<FactureEligible> &QrSelect() const { return m_lignes; }

    // "VERIFIER" on one invoice: the log, then the no-error message or the question that offers
    // the log.
    ResultatVerification Verifier(const QString &dfNum, const QString &dfType = QStringLiteral("FA"));

private:
    ContexteFactures m_contexte;
    QString m_cliCode;
    Periode m_periode;
    std::vector<FactureEligible> m_lignes;
};

} // namespace velora
