/*
 * Shared pieces of the two invoice checks. QuantitesDifferentes compares a line's quantity with
 * the sum of its interventions, with a tolerance. TexteEcartQuantite and TexteErreursDetectees
 * build the French texts of the error lines and of the closing line. OuvrirLogErreursSP opens the
 * check's log and writes its header. ProposerLogErreurs asks the closing question and offers the
 * log viewer.
 */
#include "invoices/UControleSP.h"

#include "base/Clock.h"
#include "base/ExchangeLog.h"
#include "base/UFormat.h"
#include "base/UserInterfacePort.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace velora {

bool QuantitesDifferentes(double quantite, double somme)
{
    // The tolerance is half a hundredth. 0.1 + 0.2 against 0.3 differs by about 5.6e-17, so the
    // quantities are equal; 2.00 against 2.01 differs by 0.01, so they differ.
    return std::fabs(quantite - somme) >= 0.005;
}

QString TexteEcartQuantite(const QString &dfLig, const QString &artCode, double quantite, double somme)
{
    return u"Ligne N° : "_s + dfLig + u" - Prestation : "_s + artCode +
           u" La quantité indiquée sur la ligne de facture est de : "_s +
           formatNumber(quantite, FormatMontantZero) +
           u" alors que la somme totale des interventions déclarée pour cette ligne de facture est de "_s +
           formatNumber(somme, FormatMontantZero);
}

QString TexteErreursDetectees(int erreurs, const QString &adresseSupport, QStringView separateur)
{
    // Exactly 1 takes the singular text. Any other count, 0 included, takes the plural with the
    // number written out.
    const QString debut =
        erreurs == 1 ? u"1 erreur détectée, veuillez la corriger dans l'application de gestion"_s
                     : QString::number(erreurs) + u" erreurs ont été détectées, veuillez les corriger dans "
                                                  u"l'application de gestion"_s;
    const QString invitation =
        u"en cas de besoin, contactez le support Velora à l'adresse "_s + adresseSupport;
    // After a full stop or blanks the invitation starts a sentence of its own.
    const bool phrase = separateur.trimmed().isEmpty() || separateur.trimmed().endsWith(u'.');
    // With separateur ". " the trimmed text ends in '.', so the result reads "… gestion. En cas de
    // besoin…". With ", " the invitation stays lower case.
    return debut + separateur + (phrase ? invitation.left(1).toUpper() + invitation.mid(1) : invitation);
}

ExchangeLog OuvrirLogErreursSP(const ContexteFactures &contexte)
{
    // One instant serves both the file name and the header, so the two always agree.
    const QDateTime maintenant = contexte.clock.now();
    ExchangeLog log(contexte.dossierLogs, logprefix::ErreursSP, maintenant);
    log.writeHeader(maintenant, logtitle::ErreursSP);
    return log;
}

void ProposerLogErreurs(UserInterfacePort &ui, const QString &chemin)
{
    // The viewer opens only when MessageDlgInfoAsk returns true. Otherwise the question closes
    // with nothing shown.
    if (MessageDlgInfoAsk(ui, TexteControleAvecErreurs.toString(), {}, TexteVisualiser.toString(),
                          TexteFermer.toString()))
        ui.showLog(TitreLogErreursSP.toString(), chemin);
}

} // namespace velora
