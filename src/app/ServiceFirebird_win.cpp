// The service control manager of Windows, call for call.
#include "app/ServiceFirebird.h"

#include <windows.h>

namespace velora {

namespace {

class ApiServicesWindows final : public ApiServices
{
public:
    // Closing in the destructor means no handle outlives the object, whether or not fermer was
    // called first.
    ~ApiServicesWindows() override { fermer(); }

    bool disponible() const override { return true; }

    quint32 ouvrir(const QString &machine, const QString &service) override
    {
        // Any handles from an earlier call are closed first, so calling ouvrir again for another
        // machine or service leaks nothing.
        fermer();
        const std::wstring hote = machine.toStdWString();
        // An empty machine name passes nullptr, which opens the local machine's manager. The
        // connect right is the only one asked for, and it is enough to open a service.
        m_scm = OpenSCManagerW(machine.isEmpty() ? nullptr : hote.c_str(), nullptr, SC_MANAGER_CONNECT);
        if (!m_scm)
            return GetLastError();
        const std::wstring nom = service.toStdWString();
        m_service = OpenServiceW(m_scm, nom.c_str(), SERVICE_START | SERVICE_QUERY_STATUS);
        // A user without the right to start it may still see whether it runs, which is all that
        // is needed when it does.
        if (!m_service && GetLastError() == ERROR_ACCESS_DENIED)
            m_service = OpenServiceW(m_scm, nom.c_str(), SERVICE_QUERY_STATUS);
        // If even the query-only open fails, the error of that last call is returned. m_scm stays
        // open until fermer.
        return m_service ? 0 : GetLastError();
    }

    quint32 interroger(Statut &statut) override
    {
        SERVICE_STATUS s{};
        if (!QueryServiceStatus(m_service, &s))
            return GetLastError();
        statut.etat = s.dwCurrentState;
        statut.pointControle = s.dwCheckPoint;
        statut.delaiIndiqueMs = s.dwWaitHint;
        // A service that reports ERROR_SERVICE_SPECIFIC_ERROR gets its own code put in its place,
        // so the caller reads a single exit code.
        statut.codeSortie = s.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR ? s.dwServiceSpecificExitCode
                                                                              : s.dwWin32ExitCode;
        return 0;
    }

    // With a handle opened for query only, the start fails and its error code is returned.
    quint32 demarrer() override { return StartServiceW(m_service, 0, nullptr) ? 0 : GetLastError(); }

    void attendre(int ms) override { Sleep(DWORD(ms)); }

    void fermer() override
    {
        if (m_service)
            CloseServiceHandle(m_service);
        if (m_scm)
            CloseServiceHandle(m_scm);
        // The handles are nulled so that a second fermer, such as the destructor's after an
        // explicit call, closes nothing twice.
        m_service = nullptr;
        m_scm = nullptr;
    }

private:
    SC_HANDLE m_scm = nullptr;
    SC_HANDLE m_service = nullptr;
};

} // namespace

std::unique_ptr<ApiServices> apiServicesDuSysteme()
{
    return std::make_unique<ApiServicesWindows>();
}

} // namespace velora
