/*
 * Keeps calls to URSSAF under a number per endpoint path by holding, under a mutex, the times of
 * the calls still inside a sliding window, and waits until the oldest of them leaves it. A wait
 * goes through the PatienceDebit in force on the thread, if any, which counts it down second by
 * second in the waiting window and throws when the user cancels; otherwise the clock simply
 * sleeps. PatienceDebit instances form a per-thread chain, each one restoring the one before it
 * when destroyed. pauseApres429 turns a 429's Retry-After into milliseconds, or into a doubling
 * pause when it gives none.
 */
#include "urssaf/DebitUrssaf.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/UserInterfacePort.h"
#include "urssaf/UClasses.h"

#include <QDateTime>
#include <QHash>

using namespace Qt::StringLiterals;

namespace velora {

namespace debit {

namespace {

// Rounds up to whole seconds, so a wait never shows 0 s while time is left: 1500 ms gives "2", 1
// ms gives "1".
QString texteSecondes(qint64 ms)
{
    return QString::number((ms + 999) / 1000);
}

} // namespace

Limite limitePubliee(QLatin1StringView path)
{
    if (path == urssafpath::Particulier)
        return {100, 60000};
    if (path == urssafpath::DemandePaiement)
        return {150, 60000};
    if (path == urssafpath::Rechercher)
        return {300, 60000};
    // Any other path gets Limite{}, whose appels of 0 makes attendreTour return at once.
    return {};
}

qint64 pauseApres429(const QByteArray &retryAfter, int rang)
{
    const QByteArray valeur = retryAfter.trimmed();
    bool ok = false;
    const qint64 secondes = valeur.toLongLong(&ok);
    // Seconds form: "30" gives 30000 ms, and "0" still gives 1000 ms.
    if (ok && secondes >= 0)
        return std::max<qint64>(secondes, 1) * 1000;
    if (!valeur.isEmpty()) {
        const QDateTime quand = QDateTime::fromString(QString::fromLatin1(valeur), Qt::RFC2822Date);
        // HTTP date form: the time left until that date, at least 1000 ms even when the date is
        // already past.
        if (quand.isValid())
            return std::max<qint64>(QDateTime::currentDateTimeUtc().msecsTo(quand), 1000);
    }
    // No usable value: rang 0 gives 2000 ms, 1 gives 4000, 3 gives 16000; rang is capped at 5
    // (64000) and the result at 60000.
    return std::min<qint64>(qint64(2000) << std::min(rang, 5), 60000);
}

} // namespace debit

void RythmeUrssaf::definirLimite(QLatin1StringView path, const debit::Limite &limite)
{
    std::lock_guard lock(m_mutex);
    m_limites.insert(QString(path), limite);
    // The new limit starts from an empty window.
    m_appels.remove(QString(path));
}

void RythmeUrssaf::attendreTour(QLatin1StringView path, const Clock &clock)
{
    for (;;) {
        qint64 attente = 0;
        {
            std::lock_guard lock(m_mutex);
            const QString cle(path);
            // An override set by definirLimite wins over the published limit.
            const debit::Limite limite = m_limites.value(cle, debit::limitePubliee(path));
            if (limite.appels <= 0)
                return;
            std::deque<qint64> &faits = m_appels[cle];
            const qint64 maintenant = clock.now().toMSecsSinceEpoch();
            // Calls dated after now are from before the clock was set back: they no longer count.
            std::erase_if(faits, [&](qint64 fait) { return fait > maintenant; });
            // With 60000 ms windows, a call made at t=1000 stops counting once now reaches 61000.
            while (!faits.empty() && faits.front() + limite.fenetreMs <= maintenant)
                faits.pop_front();
            if (int(faits.size()) < limite.appels) {
                faits.push_back(maintenant);
                return;
            }
            // The window is full: wait until its oldest call leaves it, e.g. oldest at 1000, now
            // 30000, window 60000 gives 31000 ms. The wait happens outside the lock, and the loop
            // checks again afterwards because another thread may have taken the free place
            // meanwhile.
            attente = faits.front() + limite.fenetreMs - maintenant;
        }
        if (PatienceDebit *p = PatienceDebit::active())
            p->patienter(attente, u"Respect du nombre d'appels par minute autorisé par l'Urssaf"_s, clock);
        else
            clock.attendre(attente);
    }
}

namespace {
// One chain per thread: the constructor pushes, the destructor restores the previous one, so
// instances must end in the reverse order of their creation.
thread_local PatienceDebit *patienceActive = nullptr;
} // namespace

PatienceDebit::PatienceDebit(UserInterfacePort &ui) : m_ui(ui), m_precedente(patienceActive)
{
    patienceActive = this;
}

PatienceDebit::~PatienceDebit()
{
    patienceActive = m_precedente;
}

PatienceDebit *PatienceDebit::active()
{
    return patienceActive;
}

void PatienceDebit::progression(int fait, int total, const QString &texte)
{
    // Kept so that the countdown of patienter shows the same progress count as the loop.
    m_fait = fait;
    m_total = total;
    m_ui.progress(fait, total, texte);
}

void PatienceDebit::patienter(qint64 ms, const QString &raison, const Clock &clock)
{
    // Counted down second by second, so that the window shows the wait moving. Each second is spent
    // beside the waiting window, whose "Annuler" ends the wait and the run with it.
    qint64 reste = ms;
    while (reste > 0) {
        const QString texte = u"%1 : reprise dans %2 s"_s.arg(raison, debit::texteSecondes(reste));
        m_ui.progress(m_fait, m_total, texte);
        // Steps of at most one second: 2500 ms gives steps of 1000, 1000 and 500, showing "3", "2"
        // then "1" s.
        const qint64 pas = std::min<qint64>(reste, 1000);
        bool annule = false;
        m_ui.executerEchange(texte, true, [&](const std::atomic_bool &annulation) {
            clock.attendre(pas);
            // The cancel flag is read once the step's sleep is over.
            annule = annulation;
        });
        if (annule)
            throw Error(debit::TexteAttenteInterrompue.toString());
        reste -= pas;
    }
}

} // namespace velora
