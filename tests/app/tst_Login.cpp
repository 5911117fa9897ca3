// Login attempts against the stored digest.
#include "app/LEA.h"
#include "app/Login.h"
#include "support/ScriptedPort.h"

#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

// Registers LoginResult with the meta-type system so that QList<LoginResult> can be a QTest data
// column and be read back with QFETCH.
Q_DECLARE_METATYPE(LoginResult)

namespace {
// The exact text the port must receive once per wrong attempt; a count of wrong attempts turns
// into that many copies of it.
const QString kWrong = u"<B>Le mot de passe</B> saisi est incorrect."_s;
}

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void attempts_data()
    {
        QTest::addColumn<QString>("pwd");       // stored digest
        QTest::addColumn<QStringList>("typed"); // passwords typed in turn
        QTest::addColumn<QList<LoginResult>>("results");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("terminated");

        // The stored digest comes from the same HashStr and HashToString the login uses, so these
        // rows test the comparison and the attempt count, not pinned digest values.
        const QString stored = HashToString(HashStr(u"Clé-Secrète"_s));
        using R = LoginResult;
        QTest::newRow("right at once")
            << stored << QStringList{u"Clé-Secrète"_s} << QList<R>{R::Accepted} << 0 << false;
        QTest::newRow("two wrong then right") << stored << QStringList{u"a"_s, u""_s, u"Clé-Secrète"_s}
                                              << QList<R>{R::Retry, R::Retry, R::Accepted} << 2 << false;
        QTest::newRow("three wrong") << stored << QStringList{u"a"_s, u"b"_s, u"c"_s}
                                     << QList<R>{R::Retry, R::Retry, R::Terminate} << 3 << true;
        QTest::newRow("letter case") << stored << QStringList{u"clé-secrète"_s} << QList<R>{R::Retry} << 1
                                     << false;
        // HashToString yields upper-case hexadecimal, so a lower-cased stored digest never equals
        // the typed password's digest: the comparison is case-sensitive.
        QTest::newRow("digest in lower case")
            << stored.toLower() << QStringList{u"Clé-Secrète"_s} << QList<R>{R::Retry} << 1 << false;
        // With no stored digest even an empty typed password is refused, and the third refusal
        // still ends the session.
        QTest::newRow("empty PWD never matches") << QString() << QStringList{u""_s, u" "_s, u"x"_s}
                                                 << QList<R>{R::Retry, R::Retry, R::Terminate} << 3 << true;
    }

    void attempts()
    {
        QFETCH(QString, pwd);
        QFETCH(QStringList, typed);
        QFETCH(QList<LoginResult>, results);
        QFETCH(int, errors);
        QFETCH(bool, terminated);

        test::ScriptedPort port;
        int reads = 0;
        int shakes = 0;
        // The reader counts its calls and returns the row's digest; the check after the loop needs
        // exactly one call per connexion.
        LoginAE login(port, [&] {
            ++reads;
            return pwd;
        });
        login.setOnWrongPassword([&] {
            // The field shakes before the message appears.
            QCOMPARE(port.errors().size(), shakes);
            ++shakes;
        });
        QCOMPARE(login.Nb_Essai(), 1);
        for (int i = 0; i < typed.size(); ++i)
            QCOMPARE(login.connexion(typed[i]), results[i]);
        QCOMPARE(reads, typed.size()); // PWD is read again at every attempt
        QCOMPARE(port.errors(), QStringList(errors, kWrong));
        QCOMPARE(shakes, errors);
        QCOMPARE(port.terminationRequested, terminated);
        QCOMPARE(port.infos(), QStringList());
    }

    void pwdChangedMeanwhileIsTakenAtOnce()
    {
        test::ScriptedPort port;
        QString pwd = HashToString(HashStr(u"ancien"_s));
        // The reader captures pwd by reference, so the digest changed between the two attempts is
        // seen by the second one without a new LoginAE.
        LoginAE login(port, [&] { return pwd; });
        QCOMPARE(login.connexion(u"nouveau"_s), LoginResult::Retry);
        pwd = HashToString(HashStr(u"nouveau"_s));
        QCOMPARE(login.connexion(u"nouveau"_s), LoginResult::Accepted);
    }

    void closingTerminatesSilently()
    {
        test::ScriptedPort port;
        LoginAE login(port, [] { return QString(); });
        QCOMPARE(login.connexion(u"x"_s), LoginResult::Retry);
        // Closing after one wrong attempt gives Terminate and asks for termination, yet shows
        // nothing more: the port holds only the wrong-password message.
        QCOMPARE(login.fermer(), LoginResult::Terminate);
        QVERIFY(port.terminationRequested);
        QCOMPARE(port.shown.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "tst_Login.moc"
