#pragma once
// The pace of the calls to URSSAF. The service refuses (429) past a number of calls per minute and
// per endpoint; a bulk send or a follow-up makes many calls in a row, so they keep under those
// limits, and, while a PatienceDebit is alive, wait out a 429 (its Retry-After, or a growing pause)
// and go on instead of abandoning the run half-way.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <QHash>

#include <deque>
#include <mutex>

namespace velora {

class Clock;
class UserInterfacePort;

namespace debit {

// Calls allowed per window for one endpoint path.
struct Limite
{
    int appels = 0; // 0: no pacing
    qint64 fenetreMs = 60000;
};

// The service's published limits: registration 100, submission 150, search 300 per minute.
Limite limitePubliee(QLatin1StringView path);

// The user stopped a wait with "Annuler".
inline constexpr QStringView TexteAttenteInterrompue =
    u"Attente interrompue à votre demande : ce qui a déjà été transmis ou mis à jour reste enregistré. "
    u"Relancez l'action plus tard pour traiter le reste.";

// Longest wait for one call, pauses added: past it, the 429 reaches the user.
inline constexpr qint64 kAttenteMaxMs = 5 * 60 * 1000;

// How long a 429 answer asks to wait (Retry-After in seconds or as an HTTP date), or the pause of the
// n-th 429 in a row (2, 4, 8 … 60 s) when it does not say.
qint64 pauseApres429(const QByteArray &retryAfter, int rang);

} // namespace debit

// The calls of one program run counted per endpoint, on the time of the clock it is given.
class RythmeUrssaf
{
public:
    // Replaces the limits of one path and forgets the calls counted so far on it. For the tests and for
    // a service with other limits.
    void definirLimite(QLatin1StringView path, const debit::Limite &limite);

    // Before a call to `path`: waits, if needed, until it fits in the limit, then counts it. A wait is
    // announced through the patience in force, if any.
    void attendreTour(QLatin1StringView path, const Clock &clock);

private:
    std::mutex m_mutex;
    QHash<QString, debit::Limite> m_limites;     // overrides of the published limits
    QHash<QString, std::deque<qint64>> m_appels; // when the calls of the current window were made
};

// While alive, a 429 answer of the bulk send or the follow-up is waited out (up to
// debit::kAttenteMaxMs per call) and the call made again; the waiting window says so.
class PatienceDebit
{
public:
    explicit PatienceDebit(UserInterfacePort &ui);
    ~PatienceDebit();
    PatienceDebit(const PatienceDebit &) = delete;
    PatienceDebit &operator=(const PatienceDebit &) = delete;

    // The progress of the run, as the loop reports it: the waits show the same count.
    void progression(int fait, int total, const QString &texte);

    // The patience in force on this thread, or nullptr.
    static PatienceDebit *active();
    // Waits `ms` on `clock`, the waiting window showing `raison` and the seconds left.
    void patienter(qint64 ms, const QString &raison, const Clock &clock);

private:
    UserInterfacePort &m_ui;
    PatienceDebit *m_precedente;
    int m_fait = 0;
    int m_total = 0;
};

} // namespace velora
