/*
 * Builds and tears down the per-test URSSAF environment and offers helpers that act straight on
 * the sandbox. openFixture() resets the sandbox, then makes a temporary folder, a scripted port, a
 * demo database copy, the data module and the context, each later piece built over the earlier
 * ones. closeFixture() checks the scripted answers, closes the database, then scans the folder and
 * the messages for every token handed out. accepterDansLeBac() posts payment requests directly, so
 * a test can start from requests the sandbox already holds.
 */
#include "support/UrssafFixture.h"

#include "support/DemoDatabase.h"
#include "support/SecretScan.h"
#include "urssaf/Echange.h"
#include "urssaf/JsonText.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace velora::test {

void UrssafFixture::openFixture(const QDateTime &now)
{
    m_sandbox.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_ui = std::make_unique<LogViewerPort>();
    // The clock is set before the data module and context are built, so both start at `now`.
    m_clock.set(now);
    m_md = std::make_unique<TMdBaseFactDev>(demoDatabase(*m_dir), *m_ui, m_clock);
    // A fresh context: fresh tokens and pace, as the reset sandbox has.
    m_ctx = std::make_unique<UrssafContext>(
        contexteUrssaf(*m_http, m_sandbox.baseUrl(), logFolder(), *m_ui, *m_md, m_clock));
    // Tokens of the previous test are forgotten, so closeFixture() looks only for this test's own.
    m_tokens.clear();
}

void UrssafFixture::closeFixture()
{
    // The data module is released before the scan, so the scan sees the folder as the run left it
    // after closing the database.
    m_ui->verifierReponses();
    m_md.reset();
    const QString file = fileHoldingSecret(m_dir->path(), m_tokens);
    // Only the location is printed, never the token itself.
    QVERIFY2(file.isEmpty(), qPrintable(file));
    const QString message = messageHoldingSecret(*m_ui, m_tokens);
    QVERIFY2(message.isEmpty(), qPrintable(message));
}

QString UrssafFixture::token()
{
    // A secret shaped like a real one: the word "client-secret" would be masked in every message
    // that names the field once the process holds it as a secret.
    const QString t =
        accestoken(*m_http, m_sandbox.baseUrl(), u"client-id"_s, u"7c1e9a52-3f4b-4d8e-9b21-secret-fixture"_s);
    m_tokens << t;
    return t;
}

db::Row UrssafFixture::request(int id, int order)
{
    // The result is dereferenced unchecked: the caller must know that a row with that ID and
    // ORDER_ID exists.
    return *m_md->db().selectOne(u"SELECT * FROM SAP_DDE_PAIEMENT WHERE ID = :ID AND ORDER_ID = :O"_s,
                                 {{u"ID"_s, id}, {u"O"_s, order}});
}

QStringList UrssafFixture::logLines() const
{
    QStringList lines;
    QDirIterator it(logFolder(), QDir::Files);
    // Files come in the iterator's order and unreadable ones are skipped; a file ending in CRLF
    // adds an empty last line.
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(f.readAll()).split(u"\r\n"_s);
    }
    return lines;
}

void connaitreClientsInscrits(sandbox::Sandbox &sandbox, db::Database &db)
{
    // Clients with an empty ID_CLIENT_URSSAF are left out.
    for (const db::Row &r : db.select(u"SELECT ID_CLIENT_URSSAF FROM CLI_SAP WHERE ID_CLIENT_URSSAF <> ''"_s))
        sandbox.addClient(r.text(u"ID_CLIENT_URSSAF"_s));
}

QStringList accepterDansLeBac(sandbox::Sandbox &sandbox, HttpClient &http, const QString &token,
                              const std::vector<DemandeAcceptee> &demandes)
{
    if (demandes.empty())
        return {};
    // Each date is sent as midnight UTC: 5 March 2024 becomes "2024-03-05T00:00:00Z".
    const auto date = [](const QDate &d) { return d.toString(u"yyyy-MM-dd"_s).toStdString() + "T00:00:00Z"; };
    JsonValue corps = JsonValue::array();
    for (const DemandeAcceptee &d : demandes) {
        // One service line carries the whole amount as unit price, TTC and HT, with zero VAT, so
        // HT equals TTC.
        const JsonValue ligne = {{"codeNature", "60"},
                                 {"quantite", 1},
                                 {"unite", "HEURE"},
                                 {"mntUnitaireTTC", d.montant},
                                 {"mntPrestationTTC", d.montant},
                                 {"mntPrestationHT", d.montant},
                                 {"mntPrestationTVA", 0}};
        corps.push_back({{"idClient", d.idClient.toStdString()},
                         {"numFactureTiers", d.numFacture.toStdString()},
                         {"dateFacture", date(d.dateFacture)},
                         {"dateDebutEmploi", date(d.debutEmploi)},
                         {"dateFinEmploi", date(d.finEmploi)},
                         {"mntAcompte", d.acompte},
                         {"mntFactureTTC", d.montant},
                         {"mntFactureHT", d.montant},
                         {"inputPrestations", JsonValue::array({ligne})}});
        // Every client is made known to the sandbox before the single POST goes out.
        sandbox.addClient(d.idClient);
    }
    HttpRequest post;
    post.method = "POST";
    post.url = sandbox.baseUrl() + urssafpath::DemandePaiement;
    post.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
    post.body = jsonText(corps).toUtf8();
    const auto reponse = parseJson(http.send(post).body);
    QStringList ids;
    // Identifiers are read pairwise from the answer array and stop at the shorter of the two
    // lists; an unparsable or non-array answer yields none. Any shortfall fails the test, but the
    // identifiers read are still returned.
    for (std::size_t i = 0; reponse && reponse->is_array() && i < demandes.size() && i < reponse->size(); ++i)
        ids << jsonMemberId((*reponse)[i], "idDemandePaiement");
    if (ids.size() != qsizetype(demandes.size()))
        QTest::qFail("the sandbox did not accept every request", __FILE__, __LINE__);
    return ids;
}

} // namespace velora::test
