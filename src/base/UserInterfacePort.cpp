/*
 * Gives the port's optional operations their default behaviour and wraps the dialogs under their
 * usual names. By default every picker answers as if the user cancelled, and the waiting, log,
 * balloon and termination calls do nothing. An exchange runs inline, with a cancellation flag that
 * nothing sets. The message helpers mask their text lines through secrets::masked before the port
 * shows them, and runAction turns every exception of a user action into a false result.
 */
#include "base/UserInterfacePort.h"

#include "base/Secrets.h"

#include <exception>

namespace velora {

UserInterfacePort::~UserInterfacePort() = default;

std::optional<ClientChoisi> UserInterfacePort::selectClient(RegleChoixClient)
{
    return std::nullopt;
}

std::optional<FactureChoisie> UserInterfacePort::selectFactureDdePaiement(const QString &)
{
    return std::nullopt;
}

void UserInterfacePort::detailFactureSP(const FactureAfficher &) {}

std::optional<QDate> UserInterfacePort::selectDateFact(const QDate &, const QString &)
{
    return std::nullopt;
}

// An empty string is the answer that number entry reads as a cancellation.
QString UserInterfacePort::saisieNumFact(const QString &)
{
    return {};
}

void UserInterfacePort::beginWait(const QString &) {}
void UserInterfacePort::progress(int, int, const QString &) {}
void UserInterfacePort::endWait() {}
void UserInterfacePort::executerEchange(const QString &, bool,
                                        const std::function<void(const std::atomic_bool &)> &echange)
{
    // Nothing ever sets this flag, so the transfer runs to its end, and its exceptions reach the
    // caller untouched.
    const std::atomic_bool jamais{false};
    echange(jamais);
}

bool UserInterfacePort::echangeEnCours() const
{
    return false;
}

void UserInterfacePort::logWritten(const QString &) {}
void UserInterfacePort::showLog(const QString &, const QString &) {}
void UserInterfacePort::balloon(const QString &, const QString &) {}
void UserInterfacePort::requestTermination() {}

bool MessageDlgInfo(UserInterfacePort &ui, const QString &message)
{
    return ui.messageInfo(secrets::masked(message));
}

bool MessageDlgErreur(UserInterfacePort &ui, const QString &message)
{
    return ui.messageErreur(secrets::masked(message));
}

bool MessageDlgInfoAsk(UserInterfacePort &ui, const QString &ligne1, const QString &ligne2,
                       const QString &bouton1, const QString &bouton2)
{
    // Only the two text lines are masked; the button captions are passed as given.
    return ui.messageInfoAsk(secrets::masked(ligne1), secrets::masked(ligne2), bouton1, bouton2);
}

bool SelectFactureDdePaiement(UserInterfacePort &ui, QString &NumFact, QString &CliCode, QDateTime &DateFact)
{
    const std::optional<FactureChoisie> choisie = ui.selectFactureDdePaiement(CliCode);
    if (!choisie)
        return false;
    NumFact = choisie->numFact;
    // CliCode is both the filter passed in and a result: on success it takes the client of the
    // invoice picked.
    CliCode = choisie->cliCode;
    DateFact = choisie->dateFact;
    return true;
}

bool runAction(UserInterfacePort &ui, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const SilentAbort &) {
    } catch (const std::exception &e) {
        // The error text goes through the same masking as the dialogs; the dialog's own result is
        // ignored, and the action still counts as failed.
        ui.messageErreur(secrets::masked(QString::fromUtf8(e.what())));
    } catch (...) {
        // This handler must stay last, as C++ requires; nothing can be read from the exception, so
        // a fixed text is shown.
        ui.messageErreur(QStringLiteral("Erreur inattendue : l'action a été interrompue. "
                                        "Relancez-la ; si le problème persiste, contactez le support."));
    }
    return false;
}

} // namespace velora
