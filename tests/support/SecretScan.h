#pragma once
// Looks for secrets (access tokens, client secrets) in what a run left behind. Each returns where the
// first one was found, without the secret itself, so that a failing test does not print it either.

#include "support/ScriptedPort.h"

#include <QString>
#include <QStringList>

namespace velora::test {

// The first file under `folder` (subfolders included) that holds one of `secrets` or cannot be read;
// empty when there is none.
QString fileHoldingSecret(const QString &folder, const QStringList &secrets);

// The first message the port showed that holds one of `secrets`; empty when there is none.
QString messageHoldingSecret(const ScriptedPort &port, const QStringList &secrets);

} // namespace velora::test
