#include "app/Principale.h"

#include "app/UserInterfacePort.h"
#include "data/MBaseFactDev.h"

using namespace Qt::StringLiterals;

namespace velora {

void ControleClients(TMdBaseFactDev &md, UserInterfacePort &ui)
{
    if (md.QrClient().empty()) {
        MessageDlgErreur(ui,
                         u"Vous devez créer vos clients dans l'application Velora Devis-Factures avant de "
                         u"les inscrire au service avance immédiate de crédit d'impôt"_s);
        throw SilentAbort{};
    }
}

ClientChoisi PreparerInscriptionClient(TMdBaseFactDev &md, UserInterfacePort &ui,
                                       const std::function<std::optional<ClientChoisi>()> &selectClient)
{
    ControleClients(md, ui);
    const std::optional<ClientChoisi> choisi = selectClient();
    if (!choisi)
        throw SilentAbort{};

    // No CLI_SAP row reads as an empty identifier: such a client may be registered.
    const std::optional<db::Row> cliSap = md.QrCliSAP(choisi->code);
    if (cliSap && !cliSap->text(u"ID_CLIENT_URSSAF"_s).trimmed().isEmpty()) {
        MessageDlgErreur(ui, u"Votre client a déjà été inscrit au service"_s);
        throw SilentAbort{};
    }

    const std::optional<db::Row> client = md.QrRechClient(choisi->code);
    ClientChoisi result{choisi->code, client ? client->text(u"CLI_RAISOC"_s) : QString()};
    if (!MessageDlgInfoAsk(ui, u"Confirmez-vous que vous souhaitez inscrire le client "_s + result.nom +
                                   u" ?"_s)) {
        MessageDlgInfo(ui, u"Inscription abandonnée"_s);
        throw SilentAbort{};
    }
    return result;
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
