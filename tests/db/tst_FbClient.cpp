// The Firebird client is opened at run time: the places tried and their order, the first file that
// opens with both entry points wins (another library of the same name is passed over), and none at
// all gives the French message that says what to install. Under Wine, with the default Firebird
// instance set in the registry (VELORA_TEST_FBCLIENT_INSTANCE names its folder), the instance's
// client is the one the program takes.
#include "db/Database.h"
#include "db/FbClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velora::db;
using namespace Qt::StringLiterals;

class TestFbClient : public QObject
{
    Q_OBJECT

    QString fake() const { return qEnvironmentVariable("VELORA_TEST_FAKE_FBCLIENT"); }
#if defined(Q_OS_WIN)
    const QString libraryName = u"fbclient.dll"_s;
    const QString notAClient = u"kernel32.dll"_s;
#else
    const QString libraryName = u"libfbclient.so.2"_s;
    const QString notAClient = u"libc.so.6"_s;
#endif

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(fake()), qPrintable(fake()));
    }
    void cleanup()
    {
        qunsetenv("VELORA_SAP_FBCLIENT");
    }

    void candidatesInOrder()
    {
        QTemporaryDir dir;
        qputenv("VELORA_SAP_FBCLIENT", dir.path().toUtf8());
        QStringList list = fbClientCandidates();
        // A folder named by the variable holds the library under its usual name; a file is taken as is.
        QCOMPARE(list.first(), QDir(dir.path()).filePath(libraryName));
        QCOMPARE(list.last(), libraryName);
        qputenv("VELORA_SAP_FBCLIENT", fake().toUtf8());
        QCOMPARE(fbClientCandidates().first(), fake());
        qunsetenv("VELORA_SAP_FBCLIENT");
        list = fbClientCandidates();
        QCOMPARE(list.last(), libraryName);
#if defined(Q_OS_WIN)
        QCOMPARE(list.at(list.size() - 2),
                 QDir(QCoreApplication::applicationDirPath()).filePath(libraryName));
#else
        QCOMPARE(list, QStringList{libraryName});
#endif
    }

    void firstThatOpensWins()
    {
        QTemporaryDir dir;
        const auto api = openFbClient({dir.filePath(u"absent"_s), notAClient, fake()});
        QVERIFY(api);
        QCOMPARE(api->path, fake());
        QCOMPARE(api->sqlcode(nullptr), -999);
        QVERIFY(!openFbClient({dir.filePath(u"absent"_s), notAClient}));
    }

    void missingClientMessage()
    {
        QVERIFY(fbClientMissingMessage().startsWith(u"Le client Firebird ("_s + libraryName +
                                                    u") est introuvable : "_s));
        QVERIFY(fbClientMissingMessage().contains(u"VELORA_SAP_FBCLIENT"_s));
    }

    void registryInstanceBeforeProgramFolder()
    {
        const QString instance = qEnvironmentVariable("VELORA_TEST_FBCLIENT_INSTANCE");
        if (instance.isEmpty())
            QSKIP("needs Windows and a default Firebird instance in the registry (the Wine tests set one)");
        const QString expected = QDir(instance).filePath(libraryName);
        const QStringList list = fbClientCandidates();
        QCOMPARE(list.first(), expected);
        QVERIFY(list.indexOf(QDir(QCoreApplication::applicationDirPath()).filePath(libraryName)) > 0);
        // The process-wide client is the instance's one, found before the program's folder.
        QString error;
        QVERIFY2(fbClientAvailable(&error), qPrintable(error));
        QCOMPARE(QDir::cleanPath(fbClient().path), QDir::cleanPath(expected));
        QCOMPARE(fbClient().sqlcode(nullptr), -999);
    }
};

QTEST_GUILESS_MAIN(TestFbClient)
#include "tst_FbClient.moc"
