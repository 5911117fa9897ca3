#pragma once
// The start of the local Firebird server's Windows service before the database is first opened.
// The decisions are made here; the service control manager is reached through ApiServices, whose
// Windows side is ServiceFirebird_win.cpp and whose side elsewhere says there is none.

#include <QString>

#include <functional>
#include <memory>

namespace velora {

// The service the Firebird 3 installer registers for its default instance, which the host uses.
inline constexpr char kServiceFirebird[] = "FirebirdServerDefaultInstance";

// The calls of the service control manager that a start needs. Each gives the system's error number
// (GetLastError), 0 when the call succeeded.
class ApiServices
{
public:
    // SERVICE_STATUS.dwCurrentState
    enum Etat : quint32 {
        Arrete = 1,
        EnDemarrage = 2,
        EnArret = 3,
        EnMarche = 4,
        EnReprise = 5,
        EnPause = 6,
        Suspendu = 7,
    };
    struct Statut
    {
        quint32 etat = 0;
        quint32 pointControle = 0;  // dwCheckPoint: grows while a start makes progress
        quint32 delaiIndiqueMs = 0; // dwWaitHint
        quint32 codeSortie = 0;     // dwWin32ExitCode: why a service that was started stopped
    };

    virtual ~ApiServices();
    // False where the system has no service control manager.
    virtual bool disponible() const = 0;
    // Opens the service control manager of `machine` (empty: this one), then `service`, with the
    // right to start it when the user has it and to query it in any case.
    virtual quint32 ouvrir(const QString &machine, const QString &service) = 0;
    virtual quint32 interroger(Statut &statut) = 0; // QueryServiceStatus
    virtual quint32 demarrer() = 0;                 // StartService, without arguments
    virtual void attendre(int ms) = 0;              // Sleep
    virtual void fermer() = 0;                      // closes what ouvrir opened
};

// This system's: the service control manager on Windows, none elsewhere.
std::unique_ptr<ApiServices> apiServicesDuSysteme();

// The Windows error numbers a start tells apart.
namespace erreur_windows {
inline constexpr quint32 AccesRefuse = 5;              // ERROR_ACCESS_DENIED
inline constexpr quint32 ServiceDejaDemarre = 1056;    // ERROR_SERVICE_ALREADY_RUNNING
inline constexpr quint32 ServiceDesactive = 1058;      // ERROR_SERVICE_DISABLED
inline constexpr quint32 ServiceInexistant = 1060;     // ERROR_SERVICE_DOES_NOT_EXIST
inline constexpr quint32 ServiceMarqueSupprime = 1072; // ERROR_SERVICE_MARKED_FOR_DELETE
inline constexpr quint32 ServiceJamaisDemarre = 1077;  // ERROR_SERVICE_NEVER_STARTED
} // namespace erreur_windows

enum class IssueService {
    NonApplicable, // no service control manager here
    DejaEnMarche,
    Demarre,
    NonInstalle,
    AccesRefuse,
    Desactive,
    Echec,        // the system's error number in `erreur`
    DelaiDepasse, // still starting when the wait ended
};

struct ResultatService
{
    IssueService issue = IssueService::NonApplicable;
    quint32 erreur = 0;
    QString service;
    int attenteMaximumMs = 0;

    bool enMarche() const { return issue == IssueService::DejaEnMarche || issue == IssueService::Demarre; }
    bool echec() const { return !enMarche() && issue != IssueService::NonApplicable; }
    // What the user reads, with what to do next; empty when there is nothing to say.
    QString message() const;
};

// How long the start has been waited for, and the most it will be, in milliseconds.
using ProgressionService = std::function<void(int attenduMs, int maximumMs)>;

// Starts `service` of `machine` (empty: this one) when it does not run, and waits until it runs:
// each round sleeps the service's own wait hint (kept between 100 ms and 1 s, so that progress
// moves) and queries it again. The wait ends when it runs, when it stopped again, when its check
// point went down, when a query fails, or after `maximumMs` in all. Progress is reported from the
// moment the start was asked for.
ResultatService demarrerService(ApiServices &api, const QString &machine, const QString &service,
                                const ProgressionService &progression = {}, int maximumMs = 30000);

// Whether a database connection string goes through a Firebird server of this machine
// (localhost:path, 127.0.0.1/3050:path, ...), the one the local service runs.
bool passeParServeurLocal(const QString &database);

} // namespace velora
