/*
 * Implements the scripted test port. Messages, questions and balloons are appended to `shown` in
 * call order, and questions and pickers take their answers from queues the test fills beforehand.
 * A question tries the head of the keyed queue filled by repondre() first, then the standing
 * answers of repondreToujours(), then the plain `answers` queue. A picker called with its queue
 * empty fails the current test through QTest::qFail and returns an empty result.
 */
#include "support/ScriptedPort.h"

#include <QTest>

#include <cstdlib>

namespace velora::test {

// Returns false when closeBoxOnMessages is set, so a test can play the user closing the box
// instead of confirming it.
bool ScriptedPort::messageInfo(const QString &message)
{
    shown.append({QStringLiteral("info"), message});
    return !closeBoxOnMessages;
}

bool ScriptedPort::messageErreur(const QString &message)
{
    shown.append({QStringLiteral("erreur"), message});
    return !closeBoxOnMessages;
}

// Running the check here also catches leftovers in a test that never called verifierReponses()
// itself.
ScriptedPort::~ScriptedPort()
{
    verifierReponses();
}

void ScriptedPort::repondre(const QString &cle, bool valeur)
{
    m_reponses.enqueue({cle, valeur});
}

void ScriptedPort::repondreToujours(const QString &cle, bool valeur)
{
    m_permanentes.append({cle, valeur});
}

void ScriptedPort::verifierReponses()
{
    // The keys are collected and the queue is emptied before any failure is raised, so a later
    // call, such as the destructor's after closeFixture(), does not report the same leftovers
    // again.
    QStringList restantes;
    for (const Reponse &r : std::as_const(m_reponses))
        restantes << r.cle;
    m_reponses.clear();
    if (restantes.isEmpty())
        return;
    if (!QTest::currentTestFunction()) {
        // Outside any test function (the port outlived the run): nothing to attach a failure to.
        qCritical("answers never asked for: %s", qPrintable(restantes.join(QStringLiteral(", "))));
        // Aborting turns the leftover into a crash rather than letting the run end as if it had
        // passed.
        std::abort();
    }
    QTest::qFail(
        qPrintable(QStringLiteral("answers never asked for: ") + restantes.join(QStringLiteral(", "))),
        __FILE__, __LINE__);
}

// Matching is by substring, with the button labels ignored: for l1 "Envoyer ?" and l2 "3 demandes"
// the text is "Envoyer ? | 3 demandes", which the key "3 demandes" matches. Only the head of the
// keyed queue is tried, so keyed answers must be queued in the order the questions come.
bool ScriptedPort::messageInfoAsk(const QString &l1, const QString &l2, const QString &, const QString &)
{
    const QString text = l2.isEmpty() ? l1 : l1 + QStringLiteral(" | ") + l2;
    shown.append({QStringLiteral("question"), text});
    if (!m_reponses.isEmpty() && text.contains(m_reponses.head().cle))
        return m_reponses.dequeue().valeur;
    for (const Reponse &r : std::as_const(m_permanentes))
        if (text.contains(r.cle))
            return r.valeur;
    // A keyed answer is still pending but this question matches neither it nor a standing answer,
    // so the question came out of order; the test fails instead of falling back on `answers`.
    if (!m_reponses.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text +
                                QStringLiteral(" (the next answer is for: ") + m_reponses.head().cle +
                                QStringLiteral(")")),
                     __FILE__, __LINE__);
        return false;
    }
    if (answers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text), __FILE__, __LINE__);
        return false;
    }
    return answers.dequeue();
}

// The proposed date is ignored; a queued std::nullopt plays the user cancelling the picker.
std::optional<QDate> ScriptedPort::selectDateFact(const QDate &, const QString &type)
{
    if (dates.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected date picker for ") + type), __FILE__, __LINE__);
        return std::nullopt;
    }
    return dates.dequeue();
}

QString ScriptedPort::saisieNumFact(const QString &type)
{
    if (numbers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected number entry for ") + type), __FILE__, __LINE__);
        return {};
    }
    return numbers.dequeue();
}

std::optional<FactureChoisie> ScriptedPort::selectFactureDdePaiement(const QString &cliCode)
{
    if (factures.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected invoice selection for ") + cliCode), __FILE__,
                     __LINE__);
        return std::nullopt;
    }
    return factures.dequeue();
}

std::optional<ClientChoisi> ScriptedPort::selectClient(RegleChoixClient regle)
{
    // The rule is recorded before the queue is checked, so the rule of an unexpected call can
    // still be inspected.
    reglesClient << regle;
    if (clients.isEmpty()) {
        QTest::qFail("unexpected client search", __FILE__, __LINE__);
        return std::nullopt;
    }
    return clients.dequeue();
}

void ScriptedPort::detailFactureSP(const FactureAfficher &facture)
{
    details.append(facture);
}

void ScriptedPort::beginWait(const QString &text)
{
    waits.append(text);
    // waitDepth counts windows opened minus windows closed and is back to zero once each
    // beginWait() has had its endWait().
    ++waitDepth;
}

void ScriptedPort::endWait()
{
    --waitDepth;
}

void ScriptedPort::progress(int, int, const QString &text)
{
    if (!text.isEmpty())
        progressTexts.append(text);
}

void ScriptedPort::executerEchange(const QString &, bool annulable,
                                   const std::function<void(const std::atomic_bool &)> &echange)
{
    ++echanges;
    // Exchanges are numbered from 1, so with annulerEchangeNumero left at 0 none is cancelled. The
    // flag is set before the callback runs, and only when the exchange is cancellable; the
    // callback runs at once on the caller's thread.
    const std::atomic_bool annulation{annulable && echanges == annulerEchangeNumero};
    echange(annulation);
}

void ScriptedPort::logWritten(const QString &path)
{
    logs.append(path);
}

void ScriptedPort::balloon(const QString &field, const QString &text)
{
    shown.append({QStringLiteral("balloon"), field + QStringLiteral(": ") + text});
}

void ScriptedPort::requestTermination()
{
    terminationRequested = true;
}

QStringList ScriptedPort::texts(const QString &kind) const
{
    // Keeps the order in which the entries were shown; errors(), infos() and questions() are built
    // on it.
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind == kind)
            out.append(s.text);
    return out;
}

} // namespace velora::test
