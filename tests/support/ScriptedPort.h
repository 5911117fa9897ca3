#pragma once
// A user-interface port for tests: records every message and answers questions and pickers
// from queues. A question or picker with no answer queued fails the test, and so does an answer
// left over or given to another question than the one it names.

#include "base/UserInterfacePort.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace velora::test {

struct Shown
{
    QString kind; // "info", "erreur", "question", "balloon"
    QString text; // for a question: ligne1 + " | " + ligne2
    bool operator==(const Shown &o) const { return kind == o.kind && text == o.text; }
};

class ScriptedPort : public UserInterfacePort
{
public:
    ~ScriptedPort() override;

    // The answer to the next question, which must hold `cle` (a short key or the start of its text).
    void repondre(const QString &cle, bool valeur);
    // The answer to every question holding `cle`, asked any number of times (none included).
    void repondreToujours(const QString &cle, bool valeur);
    // Fails the test when an answer given by repondre() was not used; forgets them.
    void verifierReponses();

    QList<Shown> shown;
    QStringList logs;          // paths given to logWritten
    QStringList waits;         // texts of the waiting windows opened
    QStringList progressTexts; // non-empty texts given to progress
    int waitDepth = 0;
    bool terminationRequested = false;

    QQueue<bool> answers;                           // questions, when no answer names its question
    QQueue<std::optional<QDate>> dates;             // selectDateFact
    QQueue<QString> numbers;                        // saisieNumFact
    QQueue<std::optional<FactureChoisie>> factures; // selectFactureDdePaiement
    QList<FactureAfficher> details;                 // detailFactureSP calls, in order
    QQueue<std::optional<ClientChoisi>> clients;    // selectClient
    QList<RegleChoixClient> reglesClient;           // the rule of each selectClient call
    bool closeBoxOnMessages = false;                // info / erreur return false as if closed by the box
    int annulerEchangeNumero = 0;                   // "Annuler" pressed during that exchange (1: the first)
    int echanges = 0;                               // executerEchange calls

    bool messageInfo(const QString &message) override;
    bool messageErreur(const QString &message) override;
    bool messageInfoAsk(const QString &l1, const QString &l2, const QString &b1, const QString &b2) override;
    std::optional<QDate> selectDateFact(const QDate &proposed, const QString &type) override;
    QString saisieNumFact(const QString &type) override;
    std::optional<FactureChoisie> selectFactureDdePaiement(const QString &cliCode) override;
    void detailFactureSP(const FactureAfficher &facture) override;
    std::optional<ClientChoisi> selectClient(RegleChoixClient regle) override;
    void beginWait(const QString &text) override;
    void endWait() override;
    void progress(int done, int total, const QString &text) override;
    void executerEchange(const QString &texte, bool annulable,
                         const std::function<void(const std::atomic_bool &annulation)> &echange) override;
    void logWritten(const QString &path) override;
    void balloon(const QString &field, const QString &text) override;
    void requestTermination() override;

    QStringList texts(const QString &kind) const;
    QStringList errors() const { return texts(QStringLiteral("erreur")); }
    QStringList infos() const { return texts(QStringLiteral("info")); }
    QStringList questions() const { return texts(QStringLiteral("question")); }

private:
    struct Reponse
    {
        QString cle;
        bool valeur = false;
    };
    QQueue<Reponse> m_reponses;
    QList<Reponse> m_permanentes;
};

} // namespace velora::test
