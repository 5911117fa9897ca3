#pragma once
// One access token per process: URSSAF's tokens last an hour, and asking for one before every
// exchange doubles the calls and counts against the service's limits. A token is reused until a
// minute before it expires, and asked for again once when the service no longer accepts it (401).

#include "urssaf/HttpClient.h"

#include <QString>

namespace velora {

// A token is not reused past this many seconds before its announced expiry.
inline constexpr int kMargeJetonSecs = 60;

// accestoken's contract (the token, or a text beginning with "Erreur"), but the token handed out
// earlier in the process for the same address and credentials is returned while it stays valid.
// A refusal is never kept: the next call asks again.
QString jetonAcces(HttpClient &http, const QString &baseUrl, const QString &client_id,
                   const QString &client_secret);

// The token to send in place of `token`: the one that replaced it, or a new one when it is about to
// expire; `token` itself when this process did not hand it out or no new one could be had.
QString jetonActuel(HttpClient &http, const QString &token);

// The service refused `token` (401): a new one with the same credentials, or empty when `token` is
// unknown here or the service refused the credentials. Never throws on a transport failure.
QString renouvelerJeton(HttpClient &http, const QString &token);

// Forgets every token: the next exchange asks for one.
void oublierJetons();

} // namespace velora
