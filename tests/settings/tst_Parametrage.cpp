// The URSSAF connection settings on a copy of the demo database: the switch, the save checks in
// their order, what a save stores, and the connection test against the local sandbox.
#include "base/Clock.h"
#include "data/MBaseFactDev.h"
#include "sandbox/Sandbox.h"
#include "settings/MParametrage.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"
#include "urssaf/HttpClient.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;
using Champ = ResultatSauvegarde::Champ;

namespace {

// Both constants are 36 characters, the length the save checks require. The rows below build 35-
// and 37-character values from them, and the sandbox in the connection test accepts this pair.
const QString kId = u"3f2c8a41-5b7e-4d09-9c1a-0e6b2d4f8a17"_s;
const QString kSecret = u"s3cr3t-9d4e-41aa-8b2c-7f0e5a6c3b21xx"_s;

// Indexed by the check number that save() returns, in the order the checks run. Entry 0 goes with
// a successful save, which shows no error.
const QStringList kMessages = {
    QString(),
    u"Vous devez renseigner le client-id fourni par l'Urssaf lorsque la connexion « Identifiants de connexion au service Urssaf pour l'API Tiers de prestation » est activée."_s,
    u"Le nombre de caractères du client-id saisi est incorrect (36 caractères attendus) : vérifiez votre saisie."_s,
    u"Vous devez renseigner le client-secret fourni par l'Urssaf lorsque la connexion « Identifiants de connexion au service Urssaf pour l'API Tiers de prestation » est activée."_s,
    u"Le nombre de caractères du client-secret saisi est incorrect (36 caractères attendus) : vérifiez votre saisie."_s,
    u"Le champ « client-id » contient le caractère « ł », que la base de données ne peut pas enregistrer : "
    u"remplacez-le (par exemple par la lettre sans accent), puis recommencez."_s,
    // The secret's character is not repeated on screen.
    u"Le champ « client-secret » contient un caractère que la base de données ne peut pas enregistrer "
    u"(caractère invisible, lettre d'un autre alphabet ou symbole) : saisissez-le de nouveau tel que "
    u"l'URSSAF vous l'a fourni, puis recommencez."_s,
};

} // namespace

// init rebuilds the temporary directory, the scripted port and the model before every test
// function, so each starts from a fresh copy of the demo database with nothing shown.
class TestParametrage : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0))};
    std::unique_ptr<QTemporaryDir> m_dir;
    test::ScriptedPort m_ui;
    std::unique_ptr<TMdBaseFactDev> m_md;

    // Assumes SERV_PERS has a row. selectOne's result is dereferenced without a check.
    db::Row stored() { return *m_md->db().selectOne(u"SELECT * FROM SERV_PERS"_s); }
    // In this order: the switch flag, the client-id and the client-secret. The expected lists
    // below follow it.
    QStringList credentials()
    {
        const db::Row r = stored();
        return {r.text(u"SP_CONNEXION_URSSAF"_s), r.text(u"CLIENT_ID"_s), r.text(u"CLIENT_SECRET"_s)};
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_ui = test::ScriptedPort();
        m_md = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), m_ui, m_clock);
    }
    // The model is released here, before the next init replaces the directory its database was
    // opened from.
    void cleanup() { m_md.reset(); }

    void switchRules()
    {
        TMdParametrage md(*m_md, m_ui);
        md.open();
        QVERIFY(!md.connexion());
        QVERIFY(!md.editsEnabled());
        // The label is "Client-id" when the switch is off after open, "client-id *" while it is
        // on, and "client-id" after it is switched off again or after cancel.
        QCOMPARE(md.labelClientId(), u"Client-id"_s);

        md.setConnexion(true);
        QVERIFY(md.connexion() && md.editsEnabled() && md.isEditing());
        QCOMPARE(md.labelClientId(), u"client-id *"_s);
        QCOMPARE(md.labelClientSecret(), u"client-secret *"_s);
        md.setClientId(kId);
        md.setClientSecret(kSecret);

        md.setConnexion(false);
        QVERIFY(!md.connexion() && !md.editsEnabled());
        QCOMPARE(md.labelClientId(), u"client-id"_s);
        QCOMPARE(md.labelClientSecret(), u"client-secret"_s);
        // Off and on again before saving: what was typed is still there.
        md.setConnexion(true);
        QCOMPARE(md.clientId(), kId);
        QCOMPARE(md.clientSecret(), kSecret);

        // cancel discards the edits: the switch is off, editing has ended, and the client-id is
        // empty again.
        md.setConnexion(true);
        md.setClientId(kId);
        md.cancel();
        QVERIFY(!md.connexion() && !md.isEditing());
        QCOMPARE(md.clientId(), QString());
        QCOMPARE(md.labelClientId(), u"client-id"_s);
    }

    void saveChecksInTheirOrder_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("focus");
        const int id = int(Champ::EdClientId), secret = int(Champ::EdClientSecret), none = int(Champ::Aucun);
        QTest::newRow("both empty") << QString() << QString() << 1 << id;
        // A value of only blanks counts as empty, so check 1 fires and not the length check 2.
        QTest::newRow("36 blanks is empty, not a length") << QString(36, u' ') << kSecret << 1 << id;
        // The client-id is checked before the secret. Its length error (2) is reported even though
        // the secret is empty too.
        QTest::newRow("35 characters, secret empty") << kId.left(35) << QString() << 2 << id;
        QTest::newRow("37 characters") << kId + u'x' << kSecret << 2 << id;
        QTest::newRow("secret empty") << kId << QString() << 3 << secret;
        QTest::newRow("secret of 36 blanks") << kId << QString(36, u' ') << 3 << secret;
        QTest::newRow("secret of 35") << kId << kSecret.left(35) << 4 << secret;
        // Stored as '?', it would fail every token request.
        QTest::newRow("client-id outside Windows-1252") << kId.left(35) + u'ł' << kSecret << 5 << id;
        QTest::newRow("secret outside Windows-1252") << kId << kSecret.left(35) + u'ł' << 6 << secret;
        QTest::newRow("both right") << kId << kSecret << 0 << none;
    }

    void saveChecksInTheirOrder()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, clientSecret);
        QFETCH(int, check);
        QFETCH(int, focus);
        // A snapshot taken before saving, so every other column can be compared after the save.
        const db::Row before = stored();
        TMdParametrage md(*m_md, m_ui);
        md.open();
        md.setConnexion(true);
        md.setClientId(clientId);
        md.setClientSecret(clientSecret);
        const ResultatSauvegarde r = md.save();
        QCOMPARE(r.controle, check);
        QCOMPARE(int(r.focus), focus);
        QCOMPARE(r.message, kMessages[check]);
        // A failed check shows exactly one error, with the same text as the result. A success
        // shows none.
        QCOMPARE(m_ui.errors(), check ? QStringList(kMessages[check]) : QStringList());
        // A failed save keeps the form in editing mode so the value can be corrected.
        QCOMPARE(md.isEditing(), check != 0);
        // A failure leaves the demo values ("F" and two empty fields). A success stores "T" and
        // both values.
        const QStringList expected =
            check ? QStringList{u"F"_s, QString(), QString()} : QStringList{u"T"_s, kId, kSecret};
        QCOMPARE(credentials(), expected);
        // The host's own columns are never touched.
        const db::Row after = stored();
        for (const QString &column : before.columns())
            if (!column.startsWith(u"CLIENT_"_s) && column != u"SP_CONNEXION_URSSAF"_s)
                QCOMPARE(after.value(column), before.value(column));
    }

    void switchingOffAndSavingEmptiesBothWithoutCheck()
    {
        // The switch is set on, with valid credentials, directly in the database before the form
        // opens.
        m_md->db().execute(
            u"UPDATE SERV_PERS SET SP_CONNEXION_URSSAF = 'T', CLIENT_ID = :I, CLIENT_SECRET = :S"_s,
            {{u"I"_s, kId}, {u"S"_s, kSecret}});
        TMdParametrage md(*m_md, m_ui);
        md.open();
        QVERIFY(md.connexion());
        md.setConnexion(false);
        QVERIFY(md.save().ok());
        // Nothing at all is shown: switching off skips every check and prompt.
        QCOMPARE(m_ui.shown, QList<test::Shown>());
        QCOMPARE(credentials(), (QStringList{u"F"_s, QString(), QString()}));

        // Saving again with nothing edited writes nothing and checks nothing.
        QVERIFY(md.save().ok());
    }

    void connectionTestOnUnsavedValues_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        // The switch is off, so the test is refused before any request is sent.
        QTest::newRow("switch off")
            << false << kId << kSecret << u"erreur"_s
            << u"Vous devez activer la connexion « Identifiants de connexion au service Urssaf pour l'API Tiers de prestation » et renseigner vos identifiants avant de tester votre connexion à l'API."_s
            << 0;
        // A secret of blanks counts as missing, so again no request reaches the sandbox.
        QTest::newRow("secret blank")
            << true << kId << u"   "_s << u"erreur"_s
            << u"Vous devez renseigner vos identifiants (client-id et client-secret) avant de tester votre connexion à l'API."_s
            << 0;
        // Only the last character changes, so the length stays 36. The sandbox answers 401 to the
        // one token request.
        QTest::newRow("refused")
            << true << kId << kSecret.left(35) + u'y' << u"erreur"_s
            << u"Identifiants URSSAF refusés : vérifiez le client-id et le client-secret dans le paramétrage. Détail : Erreur code : 401 Unauthorized"_s
            << 1;
        QTest::newRow("accepted") << true << kId << kSecret << u"info"_s
                                  << u"Connexion à l'API Tiers de prestation réussie."_s << 1;
    }

    void connectionTestOnUnsavedValues()
    {
        QFETCH(bool, on);
        QFETCH(QString, clientId);
        QFETCH(QString, clientSecret);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, requests);
        // Each row gets a new sandbox, so received() counts only that row's requests.
        sandbox::Sandbox urssaf(sandbox::SandboxOptions{kId, kSecret});
        urssaf.start();
        auto http = makeCurlHttpClient();

        TMdParametrage md(*m_md, m_ui);
        md.open();
        // The switch is turned on first so the fields can be edited. The "switch off" row then
        // turns it off, keeping the typed values.
        md.setConnexion(true);
        md.setClientId(clientId);
        md.setClientSecret(clientSecret);
        if (!on)
            md.setConnexion(false);
        // Returns true only when the outcome is shown as "info".
        QCOMPARE(md.testConnexion(*http, urssaf.baseUrl()), kind == u"info"_s);
        QCOMPARE(m_ui.shown, (QList<test::Shown>{{kind, message}}));
        QCOMPARE(int(urssaf.received().size()), requests);
        // Testing never saves: the stored values stay the demo's "F" and two empty fields.
        QCOMPARE(credentials(), (QStringList{u"F"_s, QString(), QString()}));
        QVERIFY(md.isEditing()); // the edits are still there to be saved
    }

    void missingSettingsRowIsExplained()
    {
        // With every row deleted, open() must throw an Error whose message names the empty
        // SERV_PERS.
        m_md->db().execute(u"DELETE FROM SERV_PERS"_s);
        TMdParametrage md(*m_md, m_ui);
        try {
            md.open();
            // Reached only if open() returns without throwing.
            QFAIL("an empty SERV_PERS must be refused");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(u"SERV_PERS vide"_s), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestParametrage)
#include "tst_Parametrage.moc"
