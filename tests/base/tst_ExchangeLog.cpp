// Exchange log files: their names, their header blocks and the lines appended to them.
#include "base/Error.h"
#include "base/ExchangeLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;

namespace {

// Returns the file's bytes, or an empty array when the file cannot be opened, so a missing file
// compares as empty content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestExchangeLog : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("name");
        // The seconds are not zero-padded: 3 s gives "0907 3" with a blank and 45 s gives
        // "143045", while the date and the hours and minutes keep their leading zeros.
        QTest::newRow("second below 10")
            << QString(logprefix::Inscription) << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))
            << u"log_inscription_client-20240305-0907 3.log"_s;
        QTest::newRow("second 0") << QString(logprefix::EnvoiDemandes)
                                  << QDateTime(QDate(2024, 12, 31), QTime(14, 30, 0))
                                  << u"log_Envoi_demandes-20241231-1430 0.log"_s;
        QTest::newRow("two-digit second")
            << QString(logprefix::SearchDemandes) << QDateTime(QDate(2024, 3, 5), QTime(14, 30, 45))
            << u"log_search_demandes-20240305-143045.log"_s;
    }

    void fileNames()
    {
        QFETCH(QString, prefix);
        QFETCH(QDateTime, at);
        QFETCH(QString, name);
        QCOMPARE(exchangeLogFileName(prefix, at), name);
    }

    void exchangesOfOneSecondShareTheFile()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(u"partage/journaux"_s); // missing: created on demand
        const QDateTime start(QDate(2024, 3, 5), QTime(14, 30, 5, 100));
        // Two logs opened 800 ms apart, both within second 14:30:05, must share one file, and each
        // writes its own header block into it.
        const ExchangeLog first(folder, logprefix::Inscription, start);
        first.writeHeader(start, logtitle::Inscription);
        first.writeLine(u"\"ERR_CONTACT\""_s);
        // An empty line adds only CR LF, which shows as the blank line between the two blocks
        // compared below.
        first.writeLine(QString());

        const ExchangeLog second(folder, logprefix::Inscription, start.addMSecs(800));
        QCOMPARE(second.path(), first.path());
        QVERIFY(first.path().endsWith(u"-1430 5.log"_s));
        second.writeHeader(start.addMSecs(800), logtitle::Inscription);
        second.writeLine(u"Numéro facture : FA-12"_s);

        // A header is a line of 75 dashes, the date and title line, and another 75 dashes, each
        // ended by CR LF.
        const QByteArray dashes(75, '-');
        const QByteArray header = dashes +
                                  "\r\n05/03/2024 14:30:05 DEBUT DU TRAITEMENT D'INSCRIPTION DU CLIENTS\r\n" +
                                  dashes + "\r\n";
        QCOMPARE(readAll(first.path()),
                 header + "\"ERR_CONTACT\"\r\n\r\n" + header + "Numéro facture : FA-12\r\n");

        // One second later the file name changes, so a new file is used.
        const ExchangeLog nextSecond(folder, logprefix::Inscription, start.addSecs(1));
        QVERIFY(nextSecond.path() != first.path());
    }

    void multiLineBodyAndSecrets()
    {
        QTemporaryDir tmp;
        ExchangeLog log(tmp.path(), logprefix::SearchDemandes, QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
        log.hideSecret(u"tok-123"_s);
        // A body that already holds CR LF is written unchanged, with one more CR LF at its end.
        log.writeLine(u"{\r\n \"a\": 1\r\n}"_s);
        // The hidden secret is replaced by eight asterisks, although tok-123 has seven characters.
        log.writeLine(u"Authorization: Bearer tok-123"_s);
        QCOMPARE(readAll(log.path()),
                 QByteArray("{\r\n \"a\": 1\r\n}\r\nAuthorization: Bearer ********\r\n"));
    }

    void unwritableFolderEndsTheAction()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.filePath(u"fichier"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A folder that is in fact a file can be neither created nor written into.
        QVERIFY_THROWS_EXCEPTION(Error, ExchangeLog(blocker.fileName() + u"/sous"_s, logprefix::ErreursSP,
                                                    QDateTime::currentDateTime()));
        // Appending a single line through a path that runs under the same file throws Error as
        // well.
        QVERIFY_THROWS_EXCEPTION(Error, LogLineArticle(blocker.fileName() + u"/x.log"_s, u"ligne"_s));
    }
};

QTEST_GUILESS_MAIN(TestExchangeLog)
#include "tst_ExchangeLog.moc"
