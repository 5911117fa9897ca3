#pragma once
// The access tokens of one program run: URSSAF's tokens last an hour, and asking for one before every
// exchange doubles the calls and counts against the service's limits. A token is reused until a
// minute before it expires, and asked for again once when the service no longer accepts it (401).

#include "urssaf/HttpClient.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace velora {

class Clock;

// A token is not reused past this many seconds before its announced expiry.
inline constexpr int kMargeJetonSecs = 60;

class JetonsUrssaf
{
public:
    // accestoken's contract (the token, or a text beginning with "Erreur"), but the token handed out
    // earlier for the same address and credentials is returned while it stays valid. A refusal is
    // never kept: the next call asks again.
    QString acces(HttpClient &http, const Clock &clock, const QString &baseUrl, const QString &clientId,
                  const QString &clientSecret);

    // The token to send in place of `token`: the one that replaced it, or a new one when it is about to
    // expire; `token` itself when it was not handed out here or no new one could be had.
    QString actuel(HttpClient &http, const Clock &clock, const QString &token);

    // The service refused `token` (401): a new one with the same credentials, or empty when `token` is
    // unknown here or the service refused the credentials. Never throws on a transport failure.
    QString renouveler(HttpClient &http, const Clock &clock, const QString &token);

private:
    struct Entree
    {
        QString baseUrl;
        QString clientId;
        QString clientSecret;
        QString jeton;
        QDateTime valableJusqua;
        QStringList remplaces; // earlier tokens of these credentials, still held by callers
    };

    Entree *parIdentifiants(const QString &baseUrl, const QString &id, const QString &secret);
    Entree *parJeton(const QString &jeton);
    QString demander(HttpClient &http, const Clock &clock, const QString &baseUrl, const QString &id,
                     const QString &secret);

    std::mutex m_mutex;
    std::vector<Entree> m_entrees;
};

} // namespace velora
