#pragma once
// The only way the core talks to the user. The desktop shell installs a port made of windows,
// the headless program one that prints, and the tests a scripted one.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace velora {

// Thrown by code that has already told the user what went wrong (or decided that nothing is to be
// said). Deliberately not a std::exception, so that generic handlers do not swallow it; only the
// action boundary (runAction) catches it.
struct SilentAbort
{
};

// A client picked in the client search: its code and company name.
struct ClientChoisi
{
    QString code;
    QString raisoc;
};

// Which clients the client search lets the user accept: each task that opens it has its own rule.
enum class RegleChoixClient {
    Tous,        // any client; the caller makes its own checks afterwards
    NonInscrits, // a client URSSAF already knows is refused in the list, which stays open
};

// An invoice picked for a payment request line: its number, its client and its date (DF_DATE).
struct FactureChoisie
{
    QString numFact;
    QString cliCode;
    QDateTime dateFact;
};

// The invoice the detail window shows.
struct FactureAfficher
{
    QDateTime dateFact;
    QString typeFact; // "FA"
    QString numFact;
    QString cliCode;
    bool visualisation = true; // viewing only
};

class UserInterfacePort
{
public:
    virtual ~UserInterfacePort();

    // The three message dialogs. Texts may carry <B>…</B>.
    // Information and error: true when closed with "OK", false by the close box.
    virtual bool messageInfo(const QString &message) = 0;
    virtual bool messageErreur(const QString &message) = 0;
    // True only when the first button was chosen. Empty captions mean "Oui" / "Non".
    virtual bool messageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                                const QString &bouton2) = 0;

    // Client search (SelectClient) under the caller's rule: nullopt when the user cancelled.
    virtual std::optional<ClientChoisi> selectClient(RegleChoixClient regle);

    // The invoices of `cliCode` that may enter a payment request (SelectFactureDdePaiement):
    // nullopt when the user cancelled.
    virtual std::optional<FactureChoisie> selectFactureDdePaiement(const QString &cliCode);
    // The invoice detail window (TFrmDetailFactureSP), modal; returns when it closes.
    virtual void detailFactureSP(const FactureAfficher &facture);

    // Credit-note date picker: nullopt when the user cancelled.
    virtual std::optional<QDate> selectDateFact(const QDate &proposed, const QString &type);
    // Credit-note number entry: empty when the user cancelled.
    virtual QString saisieNumFact(const QString &type);

    // Waiting window around a long blocking call; progress may be reported in between.
    virtual void beginWait(const QString &text);
    virtual void progress(int done, int total, const QString &text);
    virtual void endWait();

    // One blocking exchange with a server (`echange` does the transfer and nothing else; it must not
    // touch the user interface). The default runs it here and now. The desktop port runs it on a
    // worker thread while the waiting window stays painted (it opens one with `texte` when none is
    // up); when `annulable`, the window's "Annuler" sets the flag `echange` hands to its transfer.
    // Exceptions of `echange` come back to the caller. Returns once `echange` has ended.
    virtual void executerEchange(const QString &texte, bool annulable,
                                 const std::function<void(const std::atomic_bool &annulation)> &echange);
    // True while an exchange runs: the program must not close meanwhile.
    virtual bool echangeEnCours() const;

    // A log file has been written; the viewer shows it when asked to.
    virtual void logWritten(const QString &path);
    virtual void showLog(const QString &title, const QString &path);

    // The mark a field shows beside itself ("Date saisie incorrecte", …).
    virtual void balloon(const QString &field, const QString &text);

    // "Ask the application to terminate".
    virtual void requestTermination();
};

// Free functions under the names the rest of the code uses.
bool MessageDlgInfo(UserInterfacePort &ui, const QString &message);
bool MessageDlgErreur(UserInterfacePort &ui, const QString &message);
bool MessageDlgInfoAsk(UserInterfacePort &ui, const QString &ligne1, const QString &ligne2 = {},
                       const QString &bouton1 = {}, const QString &bouton2 = {});

// The invoice selection under its usual name: true and the three values of the invoice picked, or
// false with the three left unchanged.
bool SelectFactureDdePaiement(UserInterfacePort &ui, QString &NumFact, QString &CliCode, QDateTime &DateFact);

// Shows the waiting window for the lifetime of the scope.
class WaitScope
{
public:
    WaitScope(UserInterfacePort &ui, const QString &text) : m_ui(ui) { m_ui.beginWait(text); }
    ~WaitScope() { m_ui.endWait(); }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    UserInterfacePort &m_ui;
};

// The action boundary: runs one user action; SilentAbort ends it quietly, any other exception is
// shown with the error dialog. Returns true when the action ran to its end.
bool runAction(UserInterfacePort &ui, const std::function<void()> &action);

} // namespace velora
