#pragma once
// What the payment request tests stand on, made anew for each test function: the local sandbox, a
// copy of the demo database, the data module and the URSSAF context over them. A test class derives
// from it next to QObject and calls openFixture() from init() and closeFixture() from cleanup().

#include "base/Clock.h"
#include "data/MBaseFactDev.h"
#include "sandbox/Sandbox.h"
#include "support/ScriptedPort.h"
#include "urssaf/HttpClient.h"
#include "urssaf/UClasses.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace velora::test {

// Records the titles of the exchange logs the user was shown.
class LogViewerPort : public ScriptedPort
{
public:
    QStringList viewed;
    void showLog(const QString &title, const QString &) override { viewed << title; }
};

class UrssafFixture
{
protected:
    sandbox::Sandbox m_sandbox;
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
    std::unique_ptr<QTemporaryDir> m_dir;
    FixedClock m_clock{QDateTime::currentDateTime()};
    std::unique_ptr<LogViewerPort> m_ui;
    std::unique_ptr<TMdBaseFactDev> m_md;
    std::unique_ptr<UrssafContext> m_ctx;
    QStringList m_tokens; // every token handed out by token(), looked for by closeFixture()

    // Starts the sandbox once, then resets it for each test on a fresh database copy at `now`.
    void startFixture() { m_sandbox.start(); }
    void openFixture(const QDateTime &now);
    // Closes the database, then fails the test if a token is in a file the run wrote or in a message.
    void closeFixture();

    QString logFolder() const { return m_dir->filePath(QStringLiteral("logs")); }
    // A token from the sandbox, which accepts any credentials by default.
    QString token();
    void exec(const QString &sql, const db::Params &params = {}) { m_md->db().execute(sql, params); }
    db::Row request(int id, int order = 1);
    // The lines of every exchange log written, file after file.
    QStringList logLines() const;
};

// The clients registered in `db`, made known to the sandbox, which accepts requests for them.
void connaitreClientsInscrits(sandbox::Sandbox &sandbox, db::Database &db);

// A payment request the sandbox is to hold, as the program once sent it: one service line of the
// whole amount.
struct DemandeAcceptee
{
    QString idClient;
    QString numFacture;
    QDate dateFacture;
    QDate debutEmploi;
    QDate finEmploi;
    double montant = 0;
    double acompte = 0;
};

// Sends these requests to the sandbox in one submission (their clients made known to it first) and
// returns the identifiers it gave them, in the same order.
QStringList accepterDansLeBac(sandbox::Sandbox &sandbox, HttpClient &http, const QString &token,
                              const std::vector<DemandeAcceptee> &demandes);

} // namespace velora::test
