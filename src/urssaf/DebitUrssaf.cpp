#include "urssaf/DebitUrssaf.h"

#include "base/Error.h"
#include "base/UserInterfacePort.h"
#include "urssaf/UClasses.h"

#include <QDateTime>
#include <QHash>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace velora {

namespace debit {

namespace {

Temps tempsReel()
{
    return {[] {
                return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
            },
            [](qint64 ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};
}

struct Etat
{
    std::mutex mutex;
    Temps temps = tempsReel();
    QHash<QString, Limite> limites;            // overrides of the published limits
    QHash<QString, std::deque<qint64>> appels; // when the calls of the current window were made
};

Etat &etat()
{
    static Etat e;
    return e;
}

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
    return {};
}

void definirLimite(QLatin1StringView path, const Limite &limite)
{
    Etat &e = etat();
    std::lock_guard lock(e.mutex);
    e.limites.insert(QString(path), limite);
    e.appels.remove(QString(path));
}

void definirTemps(const Temps &temps)
{
    Etat &e = etat();
    std::lock_guard lock(e.mutex);
    e.temps = temps.maintenantMs && temps.attendre ? temps : tempsReel();
    e.appels.clear();
}

void reinitialiser()
{
    Etat &e = etat();
    std::lock_guard lock(e.mutex);
    e.temps = tempsReel();
    e.limites.clear();
    e.appels.clear();
}

void attendreTour(QLatin1StringView path)
{
    Etat &e = etat();
    for (;;) {
        qint64 attente = 0;
        Temps temps;
        {
            std::lock_guard lock(e.mutex);
            const QString cle(path);
            const Limite limite = e.limites.value(cle, limitePubliee(path));
            temps = e.temps;
            if (limite.appels <= 0)
                return;
            std::deque<qint64> &faits = e.appels[cle];
            const qint64 maintenant = temps.maintenantMs();
            while (!faits.empty() && faits.front() + limite.fenetreMs <= maintenant)
                faits.pop_front();
            if (int(faits.size()) < limite.appels) {
                faits.push_back(maintenant);
                return;
            }
            attente = faits.front() + limite.fenetreMs - maintenant;
        }
        if (PatienceDebit *p = PatienceDebit::active())
            p->patienter(attente, u"Respect du nombre d'appels par minute autorisé par l'Urssaf"_s);
        else
            temps.attendre(attente);
    }
}

qint64 pauseApres429(const QByteArray &retryAfter, int rang)
{
    const QByteArray valeur = retryAfter.trimmed();
    bool ok = false;
    const qint64 secondes = valeur.toLongLong(&ok);
    if (ok && secondes >= 0)
        return std::max<qint64>(secondes, 1) * 1000;
    if (!valeur.isEmpty()) {
        const QDateTime quand = QDateTime::fromString(QString::fromLatin1(valeur), Qt::RFC2822Date);
        if (quand.isValid())
            return std::max<qint64>(QDateTime::currentDateTimeUtc().msecsTo(quand), 1000);
    }
    return std::min<qint64>(qint64(2000) << std::min(rang, 5), 60000);
}

} // namespace debit

namespace {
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
    m_fait = fait;
    m_total = total;
    m_ui.progress(fait, total, texte);
}

void PatienceDebit::patienter(qint64 ms, const QString &raison)
{
    debit::Temps temps;
    {
        debit::Etat &e = debit::etat();
        std::lock_guard lock(e.mutex);
        temps = e.temps;
    }
    // Counted down second by second, so that the window shows the wait moving. Each second is spent
    // beside the waiting window, whose "Annuler" ends the wait and the run with it.
    qint64 reste = ms;
    while (reste > 0) {
        const QString texte = u"%1 : reprise dans %2 s"_s.arg(raison, debit::texteSecondes(reste));
        m_ui.progress(m_fait, m_total, texte);
        const qint64 pas = std::min<qint64>(reste, 1000);
        bool annule = false;
        m_ui.executerEchange(texte, true, [&](const std::atomic_bool &annulation) {
            temps.attendre(pas);
            annule = annulation;
        });
        if (annule)
            throw Error(debit::TexteAttenteInterrompue.toString());
        reste -= pas;
    }
}

} // namespace velora
