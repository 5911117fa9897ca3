#pragma once
// The secrets the process holds (access tokens, client secrets, passwords). Every line written to a
// log, every text stored from an exchange and every message shown passes through masked(), so a
// secret a server echoes back, or one caught in an error text, is never written out in clear.

#include <QString>

namespace velora::secrets {

// Registers a secret for the rest of the process; texts of fewer than 8 characters are ignored.
void hide(const QString &secret);
// The text with every registered secret replaced by asterisks.
QString masked(const QString &text);

// The system's own store of secrets, by service and key: a generic credential "service/key" of the
// Windows Credential Manager, or the key chain elsewhere (when the program was built with it).
// readStored() gives an empty text when the store holds nothing or cannot be reached; store() says
// whether the secret was kept.
QString readStored(const QString &service, const QString &key);
bool store(const QString &service, const QString &key, const QString &secret);

// Switches core dumps off: a dump would hold the secrets and the token in clear.
void disableCoreDumps();

} // namespace velora::secrets
