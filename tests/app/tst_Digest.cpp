// The LEA digest of the application password.
#include "app/LEA.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <bit>

using namespace velora;
using namespace Qt::StringLiterals;

class TestDigest : public QObject
{
    Q_OBJECT

private slots:
    void blockBoundaries()
    {
        // Lengths around the 64-byte block and the padding byte; each must give its own digest,
        // every time the same, in 32 upper-case hexadecimal characters.
        const QRegularExpression format(u"^[0-9A-F]{32}$"_s);
        QSet<QString> seen;
        for (int len : {0, 1, 55, 56, 63, 64, 65, 127, 128, 129}) {
            const QByteArray input(len, 'a');
            const QString d = HashToString(HashStr(input));
            QVERIFY2(format.match(d).hasMatch(), qPrintable(d));
            QCOMPARE(HashToString(HashStr(input)), d);
            QVERIFY2(!seen.contains(d), qPrintable(u"collision at length %1"_s.arg(len)));
            seen.insert(d);
        }
        // No length is appended: a message ending in the padding byte itself differs from its
        // prefix only by what follows, so both must still differ.
        QVERIFY(HashStr(QByteArray(63, 'a')) != HashStr(QByteArray(63, 'a') + char(0x80)));
    }

    void pinnedValues()
    {
        // Passwords stored by earlier runs must keep matching: any change of the algorithm or of
        // its constants shows here.
        QCOMPARE(HashToString(HashStr(QByteArray())), u"5391860DFAFCAD57F246266D0DD45F69"_s);
        QCOMPARE(HashToString(HashStr(u"MotDePasse"_s)), u"99A9AD466E253174CF78620DABD3A9B8"_s);
    }

    void everyBitMatters()
    {
        const LeaState a = HashStr(QByteArray("secret"));
        const LeaState b = HashStr(QByteArray("secreu"));
        int differing = 0;
        for (int i = 0; i < 4; ++i)
            differing += std::popcount(a[i] ^ b[i]);
        // About half of the 128 output bits should flip for a one-bit change.
        QVERIFY2(differing > 40 && differing < 88, qPrintable(QString::number(differing)));
        // The last byte of a full block reaches the output too.
        QByteArray x(64, 'z'), y(64, 'z');
        y[63] = 'y';
        QVERIFY(HashStr(x)[0] != HashStr(y)[0] || HashStr(x)[1] != HashStr(y)[1]);
    }

    void textGoesThroughWindows1252()
    {
        // "é" is one byte 0xE9 and "€" the byte 0x80 in Windows-1252 (not UTF-8, not Latin-1).
        QCOMPARE(HashStr(u"café"_s), HashStr(QByteArray("caf\xE9")));
        QCOMPARE(HashStr(u"5€"_s), HashStr(QByteArray("5\x80")));
        QVERIFY(HashStr(u"café"_s) != HashStr(QByteArray("caf\xC3\xA9")));
        QVERIFY(HashToString(HashStr(u"Secret"_s)) != HashToString(HashStr(u"secret"_s)));
    }

    void constantsAreTheDocumentedOnes()
    {
        // Square roots of 2 and 53; cube roots of 2, 311 (SHA-256's last round constant), 547 and
        // 1619 (the 256th prime), the last two worked out separately.
        QCOMPARE(lea::initialState()[0], 0x6a09e667u);
        QCOMPARE(lea::initialState()[15], 0x47b5481du);
        QCOMPARE(lea::table()[0], 0x428a2f98u);
        QCOMPARE(lea::table()[63], 0xc67178f2u);
        QCOMPARE(lea::table()[100], 0x2da45582u);
        QCOMPARE(lea::table()[255], 0xbdffe42bu);
    }
};

QTEST_GUILESS_MAIN(TestDigest)
#include "tst_Digest.moc"
