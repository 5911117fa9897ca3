#pragma once
// The user-interface port of the desktop program: the message dialogs, the waiting window, the
// field marks and the termination request, all on the user-interface thread; the exchanges' transfers
// on a worker thread of their own, the event loop turning meanwhile.

#include "base/UserInterfacePort.h"

#include <QPointer>

#include <memory>

class QWidget;

namespace velora {
class AppSettings;
class Clock;
class TFrmAttenteChargement;
class TMdBaseFactDev;
} // namespace velora

namespace velora::db {
class Database;
}

namespace velora::ui {

class QtUserInterfacePort : public UserInterfacePort
{
public:
    QtUserInterfacePort();
    ~QtUserInterfacePort() override;

    bool messageInfo(const QString &message) override;
    bool messageErreur(const QString &message) override;
    bool messageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                        const QString &bouton2) override;

    // The credit-note pickers read the database of this data module and the date of this clock
    // (the system's when none is set).
    void setDataModule(TMdBaseFactDev *md) { m_md = md; }
    void setClock(const Clock *clock) { m_clock = clock; }

    std::optional<QDate> selectDateFact(const QDate &proposed, const QString &type) override;
    QString saisieNumFact(const QString &type) override;
    void showLog(const QString &title, const QString &path) override;

    void beginWait(const QString &text) override;
    void progress(int done, int total, const QString &text) override;
    void endWait() override;
    // The waiting window becomes modal and stays painted until the transfer ends; "Annuler" when it
    // may be stopped. A second exchange while one runs is refused.
    void executerEchange(const QString &texte, bool annulable,
                         const std::function<void(const std::atomic_bool &annulation)> &echange) override;
    bool echangeEnCours() const override { return m_echangeEnCours; }
    // The window shown while the current exchange runs, or null.
    TFrmAttenteChargement *fenetreAttente() const { return m_wait.get(); }
    static const QString NoteNonAnnulable;

    void balloon(const QString &field, const QString &text) override;

    // The client search lists the clients of this database (by default the data module's);
    // without one it is cancelled.
    void setDatabase(db::Database *database) { m_database = database; }
    std::optional<ClientChoisi> selectClient(RegleChoixClient regle) override;

    // The invoice windows read the same database and write their check logs into the shared folder
    // of these settings, naming their support address; without a database they are cancelled.
    void setSettings(const AppSettings *settings) { m_settings = settings; }
    std::optional<FactureChoisie> selectFactureDdePaiement(const QString &cliCode) override;
    void detailFactureSP(const FactureAfficher &facture) override;

    // Ends the event loop with exit code 1; before the loop runs, the shell reads the flag.
    void requestTermination() override;
    bool terminationRequested() const { return m_terminationRequested; }

    // The window a dialog opens over: the top modal window, else the active one.
    static QWidget *currentWindow();

private:
    TMdBaseFactDev *m_md = nullptr;
    const Clock *m_clock = nullptr;
    std::unique_ptr<TFrmAttenteChargement> m_wait;
    int m_waitDepth = 0;
    bool m_terminationRequested = false;
    bool m_echangeEnCours = false;
    db::Database *m_database = nullptr;
    const AppSettings *m_settings = nullptr;

    template <class Ouvrir> bool avecContexteFactures(Ouvrir &&ouvrir);
};

} // namespace velora::ui
