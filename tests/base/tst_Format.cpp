/*
 * Tests the number and date formatting helpers. formatNumber_data lists format strings, each with
 * a value and its expected French text. formatNumber checks each row through velora::formatNumber
 * and, on the amount rows, through formatMontant too. formatDate checks the day/month/year text
 * and the dates that give an empty string.
 */
#include "base/UFormat.h"

#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

class TestFormat : public QObject
{
    Q_OBJECT

private slots:
    void formatNumber_data();
    void formatNumber();
    void formatDate();
};

void TestFormat::formatNumber_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Amount format: blank-grouped thousands, comma decimals, two decimals, and "-" for any value
    // that is zero after rounding, so ±0.004 also shows "-".
    const QString montant = FormatMontant.toString();
    QTest::newRow("amount") << montant << 1234.5 << u"1 234,50"_s;
    QTest::newRow("amount, no leading blank") << montant << 12.5 << u"12,50"_s;
    QTest::newRow("amount below one") << montant << 0.5 << u"0,50"_s;
    QTest::newRow("amount, millions") << montant << 1234567.891 << u"1 234 567,89"_s;
    QTest::newRow("amount, negative") << montant << -1234.5 << u"-1 234,50"_s;
    QTest::newRow("amount, zero") << montant << 0.0 << u"-"_s;
    QTest::newRow("amount rounding to zero") << montant << 0.004 << u"-"_s;
    QTest::newRow("negative rounding to zero") << montant << -0.004 << u"-"_s;
    // The double nearest 2.675 lies just below it, yet the result must be 2,68, so the rounding
    // follows the decimal value and not the stored binary one.
    QTest::newRow("amount rounds as written") << montant << 2.675 << u"2,68"_s;
    QTest::newRow("negative rounds away from zero") << montant << -2.675 << u"-2,68"_s;
    // Grouping is applied after rounding, so the carry from 999999.995 gives the extra group of 1
    // 000 000,00.
    QTest::newRow("rounding adds a group") << montant << 999999.995 << u"1 000 000,00"_s;
    QTest::newRow("large amount") << montant << 1e12 << u"1 000 000 000 000,00"_s;
    QTest::newRow("zero as 0.00") << FormatMontantZero.toString() << 0.0 << u"0,00"_s;
    QTest::newRow("euros") << FormatMontantEuro.toString() << 1234.5 << u"1 234,50 €"_s;
    QTest::newRow("euros, negative") << FormatMontantEuro.toString() << -3.0 << u"-3,00 €"_s;
    QTest::newRow("euros, zero") << FormatMontantEuro.toString() << 0.0 << u"- €"_s;
    // 12.5 prints as 12,50 %: the value is not multiplied by 100.
    QTest::newRow("percent is not scaled") << FormatPourcentage.toString() << 12.5 << u"12,50 %"_s;
    QTest::newRow("percent, zero") << FormatPourcentage.toString() << 0.0 << u"- %"_s;
    QTest::newRow("count") << FormatEntier.toString() << 1234567.0 << u"1 234 567"_s;
    QTest::newRow("count, zero") << FormatEntier.toString() << 0.0 << u"-"_s;
    // Halves go away from zero: -2.5 gives -3.
    QTest::newRow("count, half") << FormatEntier.toString() << -2.5 << u"-3"_s;
    QTest::newRow("glued percent, no grouping") << u"##0.00%;-##0.00%;-"_s << 1234.0 << u"1234,00%"_s;
    QTest::newRow("glued euro, negative") << u"##0.00€;-##0.00€;-"_s << -7.1 << u"-7,10€"_s;
    QTest::newRow("one section, negative") << u"0.00"_s << -1.5 << u"-1,50"_s;
    QTest::newRow("leading zeros") << u"000"_s << 7.0 << u"007"_s;
    // With optional digits only, 0.5 loses its integer zero and prints as ",5".
    QTest::newRow("optional digits") << u"#.##"_s << 0.5 << u",5"_s;
    QTest::newRow("optional decimals dropped") << u"0.##"_s << 3.0 << u"3"_s;
    QTest::newRow("own negative section") << u"0.00;(0.00)"_s << -1.0 << u"(1,00)"_s;
    // Text in single quotes is copied unchanged, so its ";" starts no section; 2.25 with one
    // decimal gives 2,3.
    QTest::newRow("quoted text") << u"0.0' h;m'"_s << 2.25 << u"2,3 h;m"_s;
    QTest::newRow("no format") << QString() << -1.25 << u"-1,25"_s;
}

void TestFormat::formatNumber()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QTEST(velora::formatNumber(value, format), "expected");
    // formatMontant is checked only on rows whose format equals FormatMontant, and it must agree
    // with formatNumber there.
    if (format == FormatMontant)
        QTEST(formatMontant(value), "expected");
}

void TestFormat::formatDate()
{
    QCOMPARE(velora::formatDate(QDate(2023, 3, 2)), u"02/03/2023"_s);
    QCOMPARE(velora::formatDate(QDate()), QString());
    // 30/12/1899 gives an empty string, as an invalid date does.
    QCOMPARE(velora::formatDate(QDate(1899, 12, 30)), QString());
}

QTEST_APPLESS_MAIN(TestFormat)
#include "tst_Format.moc"
