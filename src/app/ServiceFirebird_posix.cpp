// Systems without Windows services: the database server, or the embedded engine, needs no starting.
#include "app/ServiceFirebird.h"

namespace velora {

namespace {

class SansServices final : public ApiServices
{
public:
    bool disponible() const override { return false; }
    quint32 ouvrir(const QString &, const QString &) override { return 0; }
    quint32 interroger(Statut &) override { return 0; }
    quint32 demarrer() override { return 0; }
    void attendre(int) override {}
    void fermer() override {}
};

} // namespace

std::unique_ptr<ApiServices> apiServicesDuSysteme()
{
    return std::make_unique<SansServices>();
}

} // namespace velora
