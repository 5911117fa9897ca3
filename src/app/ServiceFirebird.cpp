/*
 * Brings the local Firebird service to the running state and says what happened. demarrerService
 * opens the service through ApiServices and queries it. It asks for a start only when the service
 * is neither running nor starting, then hands the wait to attendreMarche, which polls until the
 * service runs, stops, falls back or runs out of time. Windows error numbers map to an
 * IssueService, which message() turns into text.
 */
#include "app/ServiceFirebird.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velora {

ApiServices::~ApiServices() = default;

QString ResultatService::message() const
{
    const QString nom = u"Le service Firebird « "_s + service + u" »"_s;
    switch (issue) {
    // These two outcomes give an empty text: there is nothing to tell the user.
    case IssueService::NonApplicable:
    case IssueService::DejaEnMarche:
        return {};
    case IssueService::Demarre:
        return nom + u" a été démarré."_s;
    case IssueService::NonInstalle:
        return nom + u" n'est pas installé sur cet ordinateur : installez Firebird 3 (le serveur de la base "
                     u"de Velora Devis-Factures), puis relancez Velora SAP."_s;
    case IssueService::AccesRefuse:
        return nom + u" n'a pas pu être démarré, vos droits ne le permettent pas : lancez Velora SAP en tant "
                     u"qu'administrateur (clic droit sur son icône, « Exécuter en tant qu'administrateur ») "
                     u"ou demandez à l'administrateur de l'ordinateur de démarrer ce service."_s;
    case IssueService::Desactive:
        return nom + u" est désactivé : demandez à l'administrateur de l'ordinateur de le réactiver "
                     u"(Services de Windows, type de démarrage « Automatique »), puis relancez Velora SAP."_s;
    case IssueService::Echec:
        return nom +
               u" n'a pas pu être démarré (erreur Windows %1) : redémarrez l'ordinateur ou demandez "
               u"à l'administrateur de l'ordinateur de vérifier ce service, puis relancez Velora SAP."_s.arg(
                   erreur);
    case IssueService::DelaiDepasse:
        return nom +
               u" n'a pas fini de démarrer après %1 secondes : attendez un instant puis relancez Velora "
               u"SAP ; si cela se reproduit, demandez à l'administrateur de l'ordinateur de vérifier "
               u"ce service."_s.arg(attenteMaximumMs / 1000);
    }
    return {};
}

namespace {

// A missing service and one marked for deletion both mean not installed; access denied has its own
// outcome, and every other code is a plain failure.
IssueService issueOuverture(quint32 erreur)
{
    switch (erreur) {
    case erreur_windows::ServiceInexistant:
    case erreur_windows::ServiceMarqueSupprime:
        return IssueService::NonInstalle;
    case erreur_windows::AccesRefuse:
        return IssueService::AccesRefuse;
    default:
        return IssueService::Echec;
    }
}

// The start's own errors are checked first; anything else falls back to the opening mapping, so
// access denied on the start still gives AccesRefuse.
IssueService issueDemarrage(quint32 erreur)
{
    switch (erreur) {
    case erreur_windows::ServiceDejaDemarre:
        return IssueService::DejaEnMarche;
    case erreur_windows::ServiceDesactive:
        return IssueService::Desactive;
    default:
        return issueOuverture(erreur);
    }
}

// Waits while the service is starting; the outcome once it runs, stopped or the wait ended.
ResultatService attendreMarche(ApiServices &api, ApiServices::Statut statut, ResultatService r,
                               const ProgressionService &progression, IssueService siEnMarche)
{
    // Milliseconds slept so far; progress is reported as 0 before the first sleep.
    int attendu = 0;
    if (progression)
        progression(0, r.attenteMaximumMs);
    while (statut.etat != ApiServices::EnMarche) {
        if (statut.etat == ApiServices::Arrete) {
            // It was started and stopped again: its exit code says why.
            r.issue = IssueService::Echec;
            r.erreur = statut.codeSortie;
            return r;
        }
        if (attendu >= r.attenteMaximumMs) {
            r.issue = IssueService::DelaiDepasse;
            return r;
        }
        // The wait hint is kept between 100 and 1000 ms, then cut to what remains: with a hint of
        // 0, a 30000 ms maximum and 29950 already waited, the step is min(100, 50) = 50.
        const int pas =
            std::min(std::clamp(int(statut.delaiIndiqueMs), 100, 1000), r.attenteMaximumMs - attendu);
        api.attendre(pas);
        attendu += pas;
        if (progression)
            progression(attendu, r.attenteMaximumMs);
        const quint32 pointAvant = statut.pointControle;
        // A failing query ends the wait as Echec with that error number.
        if (const quint32 e = api.interroger(statut)) {
            r.issue = IssueService::Echec;
            r.erreur = e;
            return r;
        }
        // A check point that goes down means the start went wrong; what the state says then is final.
        if (statut.etat != ApiServices::EnMarche && statut.etat != ApiServices::Arrete &&
            statut.pointControle < pointAvant) {
            r.issue = IssueService::DelaiDepasse;
            return r;
        }
    }
    // siEnMarche tells a start this code made (Demarre) from one it only waited for
    // (DejaEnMarche).
    r.issue = siEnMarche;
    return r;
}

} // namespace

ResultatService demarrerService(ApiServices &api, const QString &machine, const QString &service,
                                const ProgressionService &progression, int maximumMs)
{
    ResultatService r;
    r.service = service;
    r.attenteMaximumMs = maximumMs;
    // Without a service control manager the result stays NonApplicable, with no error and an empty
    // message.
    if (!api.disponible())
        return r;
    // Whatever ouvrir managed to open is closed on every way out.
    struct Fermeture
    {
        ApiServices &api;
        ~Fermeture() { api.fermer(); }
    } fermeture{api};
    if (const quint32 e = api.ouvrir(machine, service)) {
        r.issue = issueOuverture(e);
        r.erreur = e;
        return r;
    }

    ApiServices::Statut statut;
    if (const quint32 e = api.interroger(statut)) {
        r.issue = IssueService::Echec;
        r.erreur = e;
        return r;
    }
    if (statut.etat == ApiServices::EnMarche) {
        r.issue = IssueService::DejaEnMarche;
        return r;
    }
    if (statut.etat == ApiServices::EnDemarrage) // someone else started it: only the wait is ours
        return attendreMarche(api, statut, r, progression, IssueService::DejaEnMarche);

    // A start refused because the service already runs maps to DejaEnMarche, which enMarche()
    // counts as running.
    if (const quint32 e = api.demarrer()) {
        r.issue = issueDemarrage(e);
        r.erreur = e;
        return r;
    }
    if (const quint32 e = api.interroger(statut)) {
        r.issue = IssueService::Echec;
        r.erreur = e;
        return r;
    }
    // Just after the start the state may still read "stopped" for a moment, with the exit code of
    // before (none, or "never started").
    if (statut.etat == ApiServices::Arrete &&
        (statut.codeSortie == 0 || statut.codeSortie == erreur_windows::ServiceJamaisDemarre))
        statut.etat = ApiServices::EnDemarrage;
    return attendreMarche(api, statut, r, progression, IssueService::Demarre);
}

bool passeParServeurLocal(const QString &database)
{
    // No colon (-1), or one at index 0 or 1 as in "C:\base.fdb", means there is no host part.
    const qsizetype deuxPoints = database.indexOf(u':');
    // "C:\..." is a local file, not a server called C.
    if (deuxPoints <= 1)
        return false;
    QString hote = database.left(deuxPoints);
    if (const qsizetype barre = hote.indexOf(u'/'); barre >= 0)
        hote.truncate(barre);
    static const QStringList locaux{u"localhost"_s, u"127.0.0.1"_s};
    // Only these two names count, compared after trimming and without regard to case; any other
    // name of this machine gives false.
    return locaux.contains(hote.trimmed(), Qt::CaseInsensitive);
}

} // namespace velora
