/*
 * Keeps one cached token for each base address and credential pair in m_entrees, all under
 * m_mutex. acces hands out a still-valid cached token or asks demander for one. actuel maps a
 * token a caller already holds to the current one, renewing it when stale. renouveler, after a
 * 401, voids the entry's expiry and asks again. demander makes the HTTP request with the lock
 * released, then relocks to store the result, keeping the previous token in remplaces so that
 * holders of it still find the entry.
 */
#include "urssaf/JetonUrssaf.h"

#include "base/Clock.h"
#include "urssaf/UClasses.h"

namespace velora {

namespace {

// An expiry left default, as renouveler sets it, is invalid, so the token counts as expired.
bool valable(const QString &jeton, const QDateTime &jusqua, const Clock &clock)
{
    return !jeton.isEmpty() && jusqua.isValid() && clock.now() < jusqua;
}

} // namespace

JetonsUrssaf::Entree *JetonsUrssaf::parIdentifiants(const QString &baseUrl, const QString &id,
                                                    const QString &secret)
{
    for (Entree &e : m_entrees)
        if (e.baseUrl == baseUrl && e.clientId == id && e.clientSecret == secret)
            return &e;
    return nullptr;
}

JetonsUrssaf::Entree *JetonsUrssaf::parJeton(const QString &jeton)
{
    // An empty token never matches, so a caller without a token is never handed an entry. A token
    // found in remplaces leads to the entry that now holds its successor.
    for (Entree &e : m_entrees)
        if (!jeton.isEmpty() && (e.jeton == jeton || e.remplaces.contains(jeton)))
            return &e;
    return nullptr;
}

// Asks the service (the lock released meanwhile) and keeps a token it hands out.
QString JetonsUrssaf::demander(HttpClient &http, const Clock &clock, const QString &baseUrl,
                               const QString &id, const QString &secret)
{
    int duree = 0;
    const QString jeton = accestoken(http, baseUrl, id, secret, &duree);
    if (isTokenError(jeton))
        return jeton;
    // Without an announced lifetime, the service's usual hour; a 401 renews it anyway.
    const int secondes = (duree > 0 ? duree : 3600) - kMargeJetonSecs;
    std::lock_guard lock(m_mutex);
    // Looked up again under the lock: another thread may have stored an entry for these
    // credentials while the request was out.
    Entree *e = parIdentifiants(baseUrl, id, secret);
    if (!e) {
        m_entrees.push_back({baseUrl, id, secret, {}, {}, {}});
        e = &m_entrees.back();
    }
    if (!e->jeton.isEmpty() && e->jeton != jeton)
        e->remplaces << e->jeton;
    e->jeton = jeton;
    // With the usual 3600 seconds, the token is kept 3540. An announced lifetime of 60 or less
    // gives 0, so the token is stale at once and the next acces asks again.
    e->valableJusqua = clock.now().addSecs(std::max(0, secondes));
    return jeton;
}

QString JetonsUrssaf::acces(HttpClient &http, const Clock &clock, const QString &baseUrl,
                            const QString &clientId, const QString &clientSecret)
{
    {
        std::lock_guard lock(m_mutex);
        if (const Entree *e = parIdentifiants(baseUrl, clientId, clientSecret);
            e && valable(e->jeton, e->valableJusqua, clock))
            return e->jeton;
    }
    return demander(http, clock, baseUrl, clientId, clientSecret);
}

QString JetonsUrssaf::actuel(HttpClient &http, const Clock &clock, const QString &token)
{
    QString baseUrl, id, secret;
    {
        std::lock_guard lock(m_mutex);
        const Entree *e = parJeton(token);
        if (!e)
            return token;
        if (valable(e->jeton, e->valableJusqua, clock))
            return e->jeton;
        baseUrl = e->baseUrl;
        id = e->clientId;
        secret = e->clientSecret;
    }
    try {
        const QString nouveau = demander(http, clock, baseUrl, id, secret);
        return isTokenError(nouveau) ? token : nouveau;
    } catch (const HttpTransportError &) {
        return token; // the exchange itself will meet the failure and report it
    }
}

QString JetonsUrssaf::renouveler(HttpClient &http, const Clock &clock, const QString &token)
{
    QString baseUrl, id, secret;
    {
        std::lock_guard lock(m_mutex);
        Entree *e = parJeton(token);
        if (!e)
            return {};
        // Another exchange may already have replaced it.
        if (e->jeton != token && valable(e->jeton, e->valableJusqua, clock))
            return e->jeton;
        // Voided before the lock is released, so that no concurrent acces reuses the refused token
        // while the new one is being asked for.
        e->valableJusqua = QDateTime();
        baseUrl = e->baseUrl;
        id = e->clientId;
        secret = e->clientSecret;
    }
    try {
        const QString nouveau = demander(http, clock, baseUrl, id, secret);
        return isTokenError(nouveau) ? QString() : nouveau;
    } catch (const HttpTransportError &) {
        return {};
    }
}

} // namespace velora
