/*
 * Tests the string and rounding helpers: padding with a fill character, removal of double quotes,
 * decimal rounding with and without a message port, the integer step arrondi_CorrectionRound, and
 * the required-field check. Rounding and field checks run against a ScriptedPort, which records
 * the errors and messages they would show. The rounding overload without a port throws Error where
 * the other shows the overflow message.
 */
#include "base/Error.h"
#include "base/UStdCom1.h"
#include "support/ScriptedPort.h"

#include <QTest>

#include <limits>

using namespace velora;
using namespace Qt::StringLiterals;

class TestStdCom1 : public QObject
{
    Q_OBJECT

private slots:
    void strFillCar_data();
    void strFillCar();
    void supprimerCotesChaine();
    void arrondi_data();
    void arrondi();
    void arrondiTooLarge();
    void correctionRound_data();
    void correctionRound();
    void champObligatoire_data();
    void champObligatoire();
};

void TestStdCom1::strFillCar_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("len");
    QTest::addColumn<QString>("car");
    QTest::addColumn<QString>("expected");
    // The value is trimmed first and then padded on the left up to len; a value that is already
    // longer stays whole.
    QTest::newRow("trimmed then padded") << u" 7 "_s << 3 << u"0"_s << u"007"_s;
    QTest::newRow("longer unchanged") << u"1234"_s << 3 << u"0"_s << u"1234"_s;
    QTest::newRow("longer still trimmed") << u" 1234 "_s << 3 << u"0"_s << u"1234"_s;
    QTest::newRow("empty") << QString() << 2 << u"0"_s << u"00"_s;
    QTest::newRow("blanks only") << u"   "_s << 2 << u"0"_s << u"00"_s;
    QTest::newRow("other character") << u"5"_s << 3 << u"*"_s << u"**5"_s;
    // A zero length pads nothing.
    QTest::newRow("zero length") << u"12"_s << 0 << u"0"_s << u"12"_s;
}

void TestStdCom1::strFillCar()
{
    QFETCH(QString, value);
    QFETCH(int, len);
    QFETCH(QString, car);
    QFETCH(QString, expected);
    QCOMPARE(StrFillCar(value, len, car), expected);
    // StrFill is checked only on the rows padded with "0", and it must give the same result.
    if (car == u"0")
        QCOMPARE(StrFill(value, len), expected);
}

void TestStdCom1::supprimerCotesChaine()
{
    // Every double quote is removed, doubled ones included.
    QCOMPARE(SupprimerCotesChaine(u"\"Dupont\" dit \"\"Jo\"\""_s), u"Dupont dit Jo"_s);
    QCOMPARE(SupprimerCotesChaine(QString()), QString());
}

void TestStdCom1::arrondi_data()
{
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("expected");
    // The result must be the double nearest to the decimal value, not merely close to it.
    QTest::newRow("2.675 rounds as written") << 2 << 2.675 << 2.68;
    QTest::newRow("2.674") << 2 << 2.674 << 2.67;
    QTest::newRow("-2.345 away from zero") << 2 << -2.345 << -2.35;
    QTest::newRow("5.0004 below the digit") << 2 << 5.0004 << 5.0;
    // The carry reaches the integer part: 2.9996 gives 3.0.
    QTest::newRow("2.9996 carries") << 2 << 2.9996 << 3.0;
    QTest::newRow("-2.9996 carries") << 2 << -2.9996 << -3.0;
    QTest::newRow("2.999 carries through text") << 2 << 2.999 << 3.0;
    QTest::newRow("0.005") << 2 << 0.005 << 0.01;
    QTest::newRow("-0.005") << 2 << -0.005 << -0.01;
    QTest::newRow("0.0049") << 2 << 0.0049 << 0.0;
    QTest::newRow("1.005") << 2 << 1.005 << 1.01;
    QTest::newRow("-1.005") << 2 << -1.005 << -1.01;
    QTest::newRow("integer unchanged") << 2 << 3.0 << 3.0;
    QTest::newRow("negative integer") << 2 << -1250.0 << -1250.0;
    QTest::newRow("zero") << 2 << 0.0 << 0.0;
    QTest::newRow("precision 0 half") << 0 << 2.5 << 3.0;
    QTest::newRow("precision 0 negative half") << 0 << -2.5 << -3.0;
    QTest::newRow("precision 3 unit price") << 3 << 1.2345 << 1.235;
    QTest::newRow("already rounded") << 2 << 19.99 << 19.99;
    QTest::newRow("large amount") << 2 << 123456789.125 << 123456789.13;
    QTest::newRow("carry into the integer") << 2 << 9999999999.995 << 10000000000.0;
    // With 16 significant digits, only 15 are kept, so the .5 is dropped and the value does not
    // round up.
    QTest::newRow("16 digits keep 15") << 2 << 1000000000000000.5 << 1000000000000000.0;
}

void TestStdCom1::arrondi()
{
    QFETCH(int, precision);
    QFETCH(double, r);
    QFETCH(double, expected);
    test::ScriptedPort ui;
    const double got = velora::arrondi(ui, precision, r);
    // Exact equality instead of QCOMPARE's fuzzy double comparison; on failure, 17 significant
    // digits are printed so that a one-ulp difference is visible.
    QVERIFY2(got == expected, qPrintable(QString::number(got, 'g', 17)));
    // The overload without a port must give the same result.
    QCOMPARE(velora::arrondi(precision, r), got);
    // No message is shown for any of these values.
    QVERIFY(ui.shown.isEmpty());
}

void TestStdCom1::arrondiTooLarge()
{
    // 10^19 × 0.95 no longer fits the integer the rounding goes through.
    test::ScriptedPort ui;
    // With a port, the value comes back unrounded and the overflow is reported as an error.
    QCOMPARE(velora::arrondi(ui, 19, 0.95), 0.95);
    QCOMPARE(ui.errors(), QStringList{u"Opération impossible, nombre trop grand"_s});
    QVERIFY_THROWS_EXCEPTION(Error, velora::arrondi(19, 0.95));
    // 1e19 is beyond the qint64 range, so the integer step gives no value.
    QCOMPARE(arrondi_CorrectionRound(1e19L), std::nullopt);
    // tryArrondi refuses infinity and NaN.
    QVERIFY(!tryArrondi(2, std::numeric_limits<double>::infinity()));
    QVERIFY(!tryArrondi(2, std::numeric_limits<double>::quiet_NaN()));
}

void TestStdCom1::correctionRound_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("zero") << 0.0 << qint64(0);
    QTest::newRow("half up") << 2.5 << qint64(3);
    QTest::newRow("negative half") << -2.5 << qint64(-3);
    QTest::newRow("below half") << -2.4 << qint64(-2);
    // 0.49999999999999994 reads 0.5 with 15 digits: the point of the normalisation.
    QTest::newRow("binary just below half") << 0.49999999999999994 << qint64(1);
    // The double product of 100 and 0.675 must round to 68.
    QTest::newRow("67.5 from 100 x 0.675") << 100 * 0.675 << qint64(68);
    QTest::newRow("large") << 1e15 << qint64(1000000000000000);
}

void TestStdCom1::correctionRound()
{
    QFETCH(double, x);
    QFETCH(qint64, expected);
    QCOMPARE(arrondi_CorrectionRound(x), std::optional<qint64>(expected));
}

void TestStdCom1::champObligatoire_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty") << QString() << true << QString();
    // Blanks alone count as missing, and the text is emptied in place.
    QTest::newRow("blanks emptied") << u"   "_s << true << QString();
    // A filled field keeps its surrounding blanks.
    QTest::newRow("filled left alone") << u" Dupont "_s << false << u" Dupont "_s;
}

void TestStdCom1::champObligatoire()
{
    QFETCH(QString, text);
    QFETCH(bool, missing);
    QFETCH(QString, after);
    test::ScriptedPort ui;
    QCOMPARE(ErreurChampAlphaNonRenseigne(ui, u"Nom"_s, text), missing);
    QCOMPARE(text, after);
    // The error names the field, in bold tags, inside quotes.
    QCOMPARE(ui.errors(),
             missing ? QStringList{u"Le champ \"<B>Nom</B>\" est obligatoire"_s} : QStringList());
}

QTEST_APPLESS_MAIN(TestStdCom1)
#include "tst_StdCom1.moc"
