#pragma once
// The user-interface port of the headless program: every message is one line on standard output,
// questions are answered from --answers / --yes, pickers from the command's own options.

#include "base/UserInterfacePort.h"

#include <QList>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

namespace velora::cli {

class CliPort : public UserInterfacePort
{
public:
    explicit CliPort(QTextStream &out) : m_out(out) {}

    // Answers to the questions, in order; past the list every question gets its second button.
    QList<bool> answers;
    // Every question gets its first button.
    bool yes = false;
    // What the pickers answer; without a value they are cancelled, as a closed window would be.
    // The credit-note numbers are taken in order, one each time the entry is shown.
    std::optional<QDate> dateFact;
    QStringList numerosAvoirs;
    // The number entry's own checks (a refusal is shown and the next number taken), when set.
    std::function<std::optional<QString>(const QString &)> controleNumFact;

    // An error message was shown: the command's exit status is then 1.
    bool errorShown() const { return m_errorShown; }

    bool messageInfo(const QString &message) override;
    bool messageErreur(const QString &message) override;
    bool messageInfoAsk(const QString &ligne1, const QString &ligne2, const QString &bouton1,
                        const QString &bouton2) override;
    std::optional<QDate> selectDateFact(const QDate &proposed, const QString &type) override;
    QString saisieNumFact(const QString &type) override;
    void logWritten(const QString &path) override;
    void balloon(const QString &field, const QString &text) override;

private:
    void line(const QString &text);

    QTextStream &m_out;
    bool m_errorShown = false;
    qsizetype m_asked = 0;
    qsizetype m_numeroSuivant = 0;
};

// The text as one printable line: line breaks become " / ", terminal escape sequences and other
// control characters are removed.
QString oneLine(const QString &text);

// "oui,non,o,n" → answers; std::nullopt when a word is not one of those.
std::optional<QList<bool>> parseAnswers(const QString &list);

} // namespace velora::cli
