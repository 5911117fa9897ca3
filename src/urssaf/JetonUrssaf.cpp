#include "urssaf/JetonUrssaf.h"

#include "urssaf/UClasses.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace velora {

namespace {

using Horloge = std::chrono::steady_clock;

struct Entree
{
    QString baseUrl;
    QString clientId;
    QString clientSecret;
    QString jeton;
    Horloge::time_point valableJusqua;
    QStringList remplaces; // earlier tokens of these credentials, still held by callers
};

struct Cache
{
    std::mutex mutex;
    std::vector<Entree> entrees;

    Entree *parIdentifiants(const QString &baseUrl, const QString &id, const QString &secret)
    {
        for (Entree &e : entrees)
            if (e.baseUrl == baseUrl && e.clientId == id && e.clientSecret == secret)
                return &e;
        return nullptr;
    }
    Entree *parJeton(const QString &jeton)
    {
        for (Entree &e : entrees)
            if (!jeton.isEmpty() && (e.jeton == jeton || e.remplaces.contains(jeton)))
                return &e;
        return nullptr;
    }
};

Cache &cache()
{
    static Cache c;
    return c;
}

bool valable(const Entree &e)
{
    return !e.jeton.isEmpty() && Horloge::now() < e.valableJusqua;
}

// Asks the service (the lock released meanwhile) and keeps a token it hands out.
QString demander(HttpClient &http, const QString &baseUrl, const QString &id, const QString &secret)
{
    int duree = 0;
    const QString jeton = accestoken(http, baseUrl, id, secret, &duree);
    if (isTokenError(jeton))
        return jeton;
    // Without an announced lifetime, the service's usual hour; a 401 renews it anyway.
    const int secondes = (duree > 0 ? duree : 3600) - kMargeJetonSecs;
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    Entree *e = c.parIdentifiants(baseUrl, id, secret);
    if (!e) {
        c.entrees.push_back({baseUrl, id, secret, {}, {}, {}});
        e = &c.entrees.back();
    }
    if (!e->jeton.isEmpty() && e->jeton != jeton)
        e->remplaces << e->jeton;
    e->jeton = jeton;
    e->valableJusqua = Horloge::now() + std::chrono::seconds(std::max(0, secondes));
    return jeton;
}

} // namespace

QString jetonAcces(HttpClient &http, const QString &baseUrl, const QString &client_id,
                   const QString &client_secret)
{
    {
        Cache &c = cache();
        std::lock_guard lock(c.mutex);
        if (const Entree *e = c.parIdentifiants(baseUrl, client_id, client_secret); e && valable(*e))
            return e->jeton;
    }
    return demander(http, baseUrl, client_id, client_secret);
}

QString jetonActuel(HttpClient &http, const QString &token)
{
    QString baseUrl, id, secret;
    {
        Cache &c = cache();
        std::lock_guard lock(c.mutex);
        const Entree *e = c.parJeton(token);
        if (!e)
            return token;
        if (valable(*e))
            return e->jeton;
        baseUrl = e->baseUrl;
        id = e->clientId;
        secret = e->clientSecret;
    }
    try {
        const QString nouveau = demander(http, baseUrl, id, secret);
        return isTokenError(nouveau) ? token : nouveau;
    } catch (const HttpTransportError &) {
        return token; // the exchange itself will meet the failure and report it
    }
}

QString renouvelerJeton(HttpClient &http, const QString &token)
{
    QString baseUrl, id, secret;
    {
        Cache &c = cache();
        std::lock_guard lock(c.mutex);
        Entree *e = c.parJeton(token);
        if (!e)
            return {};
        // Another exchange may already have replaced it.
        if (e->jeton != token && valable(*e))
            return e->jeton;
        e->valableJusqua = Horloge::time_point{};
        baseUrl = e->baseUrl;
        id = e->clientId;
        secret = e->clientSecret;
    }
    try {
        const QString nouveau = demander(http, baseUrl, id, secret);
        return isTokenError(nouveau) ? QString() : nouveau;
    } catch (const HttpTransportError &) {
        return {};
    }
}

void oublierJetons()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    c.entrees.clear();
}

} // namespace velora
