// Every exchange against answers a real network can give: a body far too large, a body that
// drips past the time-out, a connection reset in the middle of the body, a redirect to another
// host or to a local file, JSON nested 100 000 levels deep, numbers written as strings, nulls
// everywhere. Each ends with a French message that says what to do next, without a crash, and
// leaves no identifier stored and, when nothing readable came, nothing written at all.
#include "support/HostileAnswers.h"
#include "support/HostileServer.h"
#include "support/UrssafFixture.h"
#include "urssaf/DdePaiement.h"
#include "urssaf/Echange.h"
#include "urssaf/Inscription.h"
#include "urssaf/RechercheDdePaiement.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

using namespace velora;
using namespace velora::test;
using namespace Qt::StringLiterals;

namespace {

using B = HostileServer::Behaviour;

// Selects which of the four exchanges run() performs; every row of the data table names one.
enum class Echange { Jeton, Inscription, Envoi, Recherche };

// What the exchange may leave behind.
enum class Trace {
    Rien,  // the database exactly as before
    Refus, // return rows of a refusal; no identifier, no status moved
};

// Sent as the API key of the registration and as the token of the submission and the search, so no
// exchange first asks the hostile server for a token.
const QString kJeton = u"jeton-hostile-4f9a2c71"_s;
// Demo client CL00003 and its unsent request 32 (invoice FA-00143).
const QString kCliEnvoi = u"CL00003"_s;
const QString kIdClient = u"6c2d3023-7a7e-5378-8381-43b01d807a1b"_s;
const QString kDemoId = u"ddeda477-84eb-5c11-a979-46b05a3134e6"_s;
// Time-out of the ShortTimeout client in hostileAnswers; a row fails if the whole run takes 6500
// ms (this plus 5000) or more.
constexpr int kTimeoutMs = 1500;

// A complete registration for client CL00008 with kJeton as its API key; only the registration
// branch of run() sends it.
ArgumentsInscription inscription()
{
    ArgumentsInscription a;
    a.CliCode = u"CL00008"_s;
    a.ApiKey = kJeton;
    a.Mail = u"raphael.beaumont@example.fr"_s;
    a.Prenoms = u"Raphaël"_s;
    a.NumeroTelephonePortable = u"0688990011"_s;
    a.NomNaissance = u"BEAUMONT"_s;
    a.DepartementNaissance = u"1"_s;
    a.DateNaissance = u"11/07/1979"_s;
    a.LibelleCommuneNaissance = u"AMBÉRIEU-EN-BUGEY"_s;
    a.CodeCommuneNaissance = u"4"_s;
    a.CodePaysNaissance = u"99100"_s;
    a.Titulaire = u"Raphaël Beaumont"_s;
    a.iban = u"FR7630006000011234567890189"_s;
    a.bic = u"AGRIFRPP"_s;
    a.Civilite = u"1"_s;
    a.CodePostal = u"01500"_s;
    a.LibelleCommune = u"AMBÉRIEU-EN-BUGEY"_s;
    a.LibelleVoie = u"de la Gare"_s;
    a.CodeCommune = u" 1004"_s;
    return a;
}

// Wraps a body in a 200 answer, so the exchange must reject the content itself rather than the
// status.
QByteArray ok(const QByteArray &body)
{
    return HostileServer::answer("200 OK", body);
}

} // namespace

Q_DECLARE_METATYPE(Echange)
Q_DECLARE_METATYPE(Trace)
Q_DECLARE_METATYPE(HostileServer::Behaviour)

class TestHostileServer : public QObject, protected UrssafFixture
{
    Q_OBJECT

    HostileServer m_hostile;

    // The rows an exchange could write, as text, table after table.
    QString identifiants()
    {
        // Snapshot of three tables, one line per row with values joined by '|', each table in a
        // fixed order, so that any inserted, deleted or changed row shows as a difference between
        // two calls.
        QStringList out;
        for (
            const QString &sql :
            {u"SELECT ID, ORDER_ID, STATUTDEMANDE, IDDEMANDEPAIEMENT FROM SAP_DDE_PAIEMENT ORDER BY ID, ORDER_ID"_s,
             u"SELECT CLI_CODE, ID_CLIENT_URSSAF FROM CLI_SAP ORDER BY CLI_CODE"_s,
             u"SELECT * FROM FACTDEV ORDER BY 1"_s})
            for (const db::Row &r : m_md->db().select(sql)) {
                QStringList values;
                for (int i = 0; i < r.size(); ++i)
                    values << r.value(i).toString();
                out << values.join(u'|');
            }
        return out.join(u'\n');
    }
    QString retours()
    {
        // Counts of the two return tables as one "n/m" string; RDB$DATABASE is Firebird's one-row
        // table, so the query yields a single row.
        return m_md->db()
            .selectOne(u"SELECT (SELECT COUNT(*) FROM SAP_DDE_PAIEMENT_RETOUR) || '/' || "
                       u"(SELECT COUNT(*) FROM SAP_INSCLI_RETOUR) AS N FROM RDB$DATABASE"_s)
            ->text(u"N"_s);
    }

    // Runs the exchange as its window or command does; returns the messages the user was shown.
    QStringList run(Echange echange, HttpClient &http)
    {
        // The context points at the hostile server's base URL, so every request the exchange makes
        // reaches it.
        UrssafContext ctx = contexteUrssaf(http, m_hostile.baseUrl(), logFolder(), *m_ui, *m_md, m_clock);
        // Standing "no" answers keep the run from blocking on these two prompts; the questions
        // themselves are still collected by m_ui->questions() below.
        m_ui->repondreToujours(u"voulez-vous les visualiser"_s, false);
        m_ui->repondreToujours(u"Voulez-vous voir le journal"_s, false);
        switch (echange) {
        case Echange::Jeton:
            runAction(*m_ui, [&] {
                const QString t = accestoken(http, ctx.baseUrl, u"client-id"_s, u"client-secret-4d2e"_s);
                // A token taken from any hostile answer is a failure; otherwise the error text
                // becomes the message checked by hostileAnswers.
                if (isTokenError(t))
                    MessageDlgErreur(*m_ui, messageErreurJeton(t));
                else
                    QFAIL(qPrintable(u"token taken from a hostile answer: "_s + t));
            });
            break;
        case Echange::Inscription:
            runAction(*m_ui, [&] {
                const QString id = incrireclient(ctx, inscription());
                // The registration must come back without an identifier; the message it showed is
                // checked by the caller.
                QVERIFY2(id.isEmpty(), qPrintable(id));
            });
            break;
        case Echange::Envoi:
            runAction(*m_ui, [&] {
                // Nothing is returned here; whatever the submission wrote is caught by the
                // identifiants() comparison in hostileAnswers.
                EnvoiDdePaiement(ctx, {kCliEnvoi, u"FA-00143"_s, {}}, kJeton, kIdClient, QDate(1962, 6, 21),
                                 32);
            });
            break;
        case Echange::Recherche:
            runAction(*m_ui, [&] {
                // Only kDemoId is followed, so any status change would show in its row of
                // SAP_DDE_PAIEMENT.
                DemandesASuivre demandes({kDemoId});
                ObtenirDdePaiement(ctx, kJeton, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                                   QDateTime(QDate(2024, 3, 31), QTime(23, 59)), demandes);
            });
            break;
        }
        // A refusal of the service is told as a question: see its errors in the log?
        return m_ui->errors() + m_ui->questions();
    }

private slots:
    void initTestCase() { startFixture(); }
    // Each test opens the fixture with a fixed clock, and cleanup closes it, so every row starts
    // from the same database.
    void init() { openFixture(QDateTime(QDate(2024, 3, 5), QTime(10, 0))); }
    void cleanup() { closeFixture(); }

    void hostileAnswers_data()
    {
        QTest::addColumn<Echange>("echange");
        QTest::addColumn<HostileServer::Behaviour>("behaviour");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<Trace>("trace");

        // Built once and reused by the four "nested" rows.
        const QByteArray nested = ok(deeplyNested(100000));
        // Redirect answers carry an empty body and only a Location header, so the exchange gets
        // nothing readable unless it follows them.
        const QByteArray toHost =
            HostileServer::answer("302 Found", {}, "Location: https://ailleurs.example/atp/v1/x\r\n");
        const QByteArray toFile = HostileServer::answer("302 Found", {}, "Location: file:///etc/passwd\r\n");
        // Each exchange gets the same six transport rows: four exchanges times six gives 24, plus
        // the 11 named rows below, 35 in all.
        const struct
        {
            const char *name;
            Echange echange;
        } echanges[] = {{"token", Echange::Jeton},
                        {"registration", Echange::Inscription},
                        {"submission", Echange::Envoi},
                        {"search", Echange::Recherche}};
        for (const auto &[name, e] : echanges) {
            // newRow returns a reference; the lambda returns its address so that "*row(...) <<"
            // chains the columns onto it, with names such as "token: 50 MB body".
            auto row = [&](const char *what) {
                return &QTest::newRow(qPrintable(u"%1: %2"_s.arg(QLatin1String(name), QLatin1String(what))));
            };
            *row("50 MB body") << e << B::HugeBody << QByteArray() << qint64(50) * 1024 * 1024 << Trace::Rien;
            *row("slow drip past the time-out") << e << B::Drip << QByteArray() << qint64(0) << Trace::Rien;
            *row("reset mid-body") << e << B::ResetMidBody << QByteArray() << qint64(0) << Trace::Rien;
            *row("redirect to another host") << e << B::Raw << toHost << qint64(0) << Trace::Rien;
            *row("redirect to a file") << e << B::Raw << toFile << qint64(0) << Trace::Rien;
            *row("nested 100000 deep") << e << B::Raw << nested << qint64(0) << Trace::Rien;
        }
        QTest::newRow("token: nulls everywhere")
            << Echange::Jeton << B::Raw << ok(R"({"access_token":null,"token_type":null,"expires_in":null})")
            << qint64(0) << Trace::Rien;
        QTest::newRow("token: number as token")
            << Echange::Jeton << B::Raw << ok(R"({"access_token":123456789,"expires_in":"3600"})")
            << qint64(0) << Trace::Rien;
        QTest::newRow("registration: nulls everywhere")
            << Echange::Inscription << B::Raw << ok(R"({"idClient":null,"errors":null})") << qint64(0)
            << Trace::Rien;
        QTest::newRow("registration: number as identifier")
            << Echange::Inscription << B::Raw << ok(R"({"idClient":"12345"})").replace("\"12345\"", "12345")
            << qint64(0) << Trace::Rien;
        // The only Refus row: a 400 whose error list holds null fields and a null element; return
        // rows of the refusal may be written, so hostileAnswers compares only identifiants() for
        // it.
        QTest::newRow("registration: refusal of nulls")
            << Echange::Inscription << B::Raw
            << HostileServer::answer("400 Bad Request",
                                     R"([{"code":null,"message":null,"description":null},null])")
            << qint64(0) << Trace::Refus;
        QTest::newRow("submission: nulls everywhere")
            << Echange::Envoi << B::Raw
            << ok(R"([{"idClient":null,"idDemandePaiement":null,"numFactureTiers":null,"statut":null,"errors":null}])")
            << qint64(0) << Trace::Rien;
        QTest::newRow("submission: null element")
            << Echange::Envoi << B::Raw << ok("[null]") << qint64(0) << Trace::Rien;
        QTest::newRow("submission: number as identifier")
            << Echange::Envoi << B::Raw
            << ok(R"([{"idDemandePaiement":31415926,"numFactureTiers":"FA-00143","statut":"10"}])")
            << qint64(0) << Trace::Rien;
        QTest::newRow("search: nulls everywhere")
            << Echange::Recherche << B::Raw
            << ok(R"({"infoDemandePaiements":[{"idDemandePaiement":null,"statut":null,"infoVirement":null}]})")
            << qint64(0) << Trace::Rien;
        QTest::newRow("search: status code as a word")
            << Echange::Recherche << B::Raw
            << ok(R"({"infoDemandePaiements":[{"idDemandePaiement":"ddeda477-84eb-5c11-a979-46b05a3134e6",)"
                  R"("statut":{"code":"soixante-dix","libelle":null}}]})")
            << qint64(0) << Trace::Rien;
        QTest::newRow("search: transfer date as a number")
            << Echange::Recherche << B::Raw
            << ok(R"({"infoDemandePaiements":[{"idDemandePaiement":"ddeda477-84eb-5c11-a979-46b05a3134e6",)"
                  R"("statut":{"code":"70","libelle":"Payée"},"infoVirement":{"mntVirement":"70",)"
                  R"("dateVirement":20240320}}]})")
            << qint64(0) << Trace::Rien;
    }

    void hostileAnswers()
    {
        QFETCH(Echange, echange);
        QFETCH(HostileServer::Behaviour, behaviour);
        QFETCH(QByteArray, answer);
        QFETCH(qint64, size);
        QFETCH(Trace, trace);
        // Sets what the server does with the next request before any snapshot or exchange.
        m_hostile.set(behaviour, answer, size);
        // Both snapshots are taken before the exchange, so the comparisons below measure only what
        // this row wrote.
        const QString avantIds = identifiants();
        const QString avantRetours = retours();

        ShortTimeout http(kTimeoutMs);
        QElapsedTimer timer;
        timer.start();
        const QStringList errors = run(echange, http);
        // The time-out ends the drip; nothing else may wait for it either.
        QVERIFY2(timer.elapsed() < kTimeoutMs + 5000, qPrintable(QString::number(timer.elapsed())));

        // Silence counts as failure: each row must show at least one error or question.
        QVERIFY2(!errors.isEmpty(), "the user was told nothing");
        // Static, so it is compiled once for all rows; case-insensitive so a sentence starting
        // with "Vérifiez" matches as well.
        static const QRegularExpression nextStep(
            u"réessayez|vérifiez|contactez|relancez|lancez|transmettez|corrigez|voir le journal"_s,
            QRegularExpression::CaseInsensitiveOption);
        for (const QString &e : errors) {
            QVERIFY2(e.contains(nextStep), qPrintable(e));
            // A message must not carry the text of a JSON library exception.
            QVERIFY2(!e.contains(u"json"_s + u"::"_s) && !e.contains(u"[json.exception"_s), qPrintable(e));
        }
        // Checked for every row, Refus included: no identifier or status may move.
        QCOMPARE(identifiants(), avantIds);
        if (trace == Trace::Rien)
            QCOMPARE(retours(), avantRetours);
    }
};

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_HostileServer.moc"
