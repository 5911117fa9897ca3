#include "app/Principale.h"

#include "base/UserInterfacePort.h"
#include "clients/MInscrireClient.h"
#include "data/MBaseFactDev.h"

using namespace Qt::StringLiterals;

namespace velora {

void ControleClients(TMdBaseFactDev &md, UserInterfacePort &ui)
{
    if (md.QrClient().empty()) {
        MessageDlgErreur(ui, inscription::AucunClient.toString());
        throw SilentAbort{};
    }
}

void ControleSuiviDemandes(TMdBaseFactDev &md, UserInterfacePort &ui)
{
    if (md.QrSAPDdePaiement().empty()) {
        MessageDlgErreur(ui, u"Aucune demande de paiement n'a été transmise à l'Urssaf, suivi impossible"_s);
        throw SilentAbort{};
    }
}

QUrl adresseManuel(const QString &publisherUrl)
{
    // The blanks and accents of the file name are percent-encoded by QUrl.
    return QUrl(publisherUrl +
                u"/telecharger/manuels/velora/Les services à la personne - Avance immédiate.pdf"_s);
}

} // namespace velora
