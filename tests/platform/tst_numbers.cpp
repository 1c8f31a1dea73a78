// The number rules: the double-to-integer rule, the pattern formatter, the
// plain number texts and the text reader, also under a comma-decimal locale.

#include "Numbers.h"

#include <QLocale>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <limits>

namespace {
// Quiet NaN and positive infinity used as inputs; -Inf is written as the negation of Inf.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
} // namespace

// QtTest runs each private slot as a test; a slot named X_data fills a table whose rows X reads
// through QFETCH, so X runs once per row and a failure shows the row's name.
class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void toInt32_data();
    void toInt32();
    void toInt64Limits();
    void formatPattern_data();
    void formatPattern();
    void numberToText_data();
    void numberToText();
    void numberToPlainText_data();
    void numberToPlainText();
    void textToNumber_data();
    void textToNumber();
    void roundTrip();
    void commaDecimalLocale();
};

// The rows fix the conversion. The fraction is dropped toward zero, so 2.9 gives 2 and -2.9 gives
// -2. NaN gives 0, and anything past the int range, infinities included, sticks at the nearest
// limit instead of wrapping.
void TestNumbers::toInt32_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("truncates up") << 2.9 << 2;
    QTest::newRow("truncates toward zero") << -2.9 << -2;
    // 30.999999 stays 30, because the value is cut and not rounded, even this close to the next
    // integer.
    QTest::newRow("row 30 under truncation") << 30.999999 << 30;
    QTest::newRow("negative zero") << -0.0 << 0;
    QTest::newRow("NaN") << NaN << 0;
    QTest::newRow("max") << 2147483647.0 << std::numeric_limits<int>::max();
    QTest::newRow("min") << -2147483648.0 << std::numeric_limits<int>::min();
    QTest::newRow("above range") << 1e10 << std::numeric_limits<int>::max();
    QTest::newRow("below range") << -1e10 << std::numeric_limits<int>::min();
    QTest::newRow("+inf") << Inf << std::numeric_limits<int>::max();
    QTest::newRow("-inf") << -Inf << std::numeric_limits<int>::min();
    // 2147483646.5 is inside the range, so it is truncated to 2147483646 rather than clamped to
    // the maximum.
    QTest::newRow("just below max") << 2147483646.5 << 2147483646;
}

void TestNumbers::toInt32()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    // The global-scope qualifier reaches the library function, which the slot of the same name
    // would otherwise hide.
    QCOMPARE(::toInt32(value), expected);
}

// The 64-bit conversion keeps the same rules at its own limits. -5e9 - 0.5 lies outside the int
// range but inside int64, so it truncates toward zero to -5000000000.
void TestNumbers::toInt64Limits()
{
    QCOMPARE(toInt64(NaN), 0);
    QCOMPARE(toInt64(1e300), std::numeric_limits<int64_t>::max());
    QCOMPARE(toInt64(-1e300), std::numeric_limits<int64_t>::min());
    QCOMPARE(toInt64(-5e9 - 0.5), int64_t(-5000000000));
}

// In these patterns '#' is an optional digit, '0' a required one, ',' groups thousands, '%'
// multiplies by 100 and a backslash makes the next character literal. Rounding goes half away from
// zero on the stored binary value.
void TestNumbers::formatPattern_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // With only optional digits, a zero prints nothing at all rather than "0".
    QTest::newRow("#### of 0 is empty") << 0.0 << "####"
                                        << "";
    QTest::newRow("####") << 42.4 << "####"
                          << "42";
    QTest::newRow("thousands") << 1234567.0 << "###,###"
                               << "1,234,567";
    QTest::newRow("thousands, short") << 999.0 << "###,###"
                                      << "999";
    QTest::newRow("percent") << 0.1234 << "0.0%"
                             << "12.3%";
    // Each backslash quotes one character, so the space and both parentheses come out literally
    // around 0.5 × 100 = 50.0.
    QTest::newRow("quoted literals") << 0.5 << "\\ \\(###.0%\\)"
                                     << " (50.0%)";
    QTest::newRow("optional decimals") << 0.1 << "0.########"
                                       << "0.1";
    QTest::newRow("optional decimals, whole") << 3.0 << "0.########"
                                              << "3";
    QTest::newRow("optional decimals, many") << 1.0 / 3 << "0.########"
                                             << "0.33333333";
    QTest::newRow("no integer digit") << 0.5 << ".######"
                                      << ".5";
    QTest::newRow("no integer digit, zero") << 0.0 << ".######"
                                            << "";
    QTest::newRow("required decimals") << 2.0 << "0.000"
                                       << "2.000";
    QTest::newRow("tie away from zero") << 0.5 << "0"
                                        << "1";
    QTest::newRow("tie 2.5") << 2.5 << "0"
                             << "3";
    QTest::newRow("negative tie") << -2.5 << "0"
                                  << "-3";
    // 0.15 is stored as slightly less than 0.15, so it is below the tie and rounds down to 0.1.
    QTest::newRow("binary value below the tie") << 0.15 << "0.0"
                                                << "0.1"; // 0.1499999...
    // -0.0001 rounds to zero at three decimals but still prints its minus.
    QTest::newRow("negative rounding to zero keeps the sign") << -0.0001 << "-0.000"
                                                              << "-0.000";
    // A minus in the pattern is written only for negative values, and a negative value gets one
    // even when the pattern has none.
    QTest::newRow("minus only for negatives") << 1.5 << "-0.0"
                                              << "1.5";
    QTest::newRow("negative without minus in pattern") << -1.5 << "0.0"
                                                       << "-1.5";
    QTest::newRow("negative thousands") << -1234.0 << "-###,###"
                                        << "-1,234";
    QTest::newRow("point is always a point") << 1.25 << "0.00"
                                             << "1.25";
}

void TestNumbers::formatPattern()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(::formatPattern(value, pattern), expected);
}

// Plain text of a number gives the shortest digits that read back to the same double. It uses an
// exponent from 1e15 up and for tiny values, and writes NAN and INF in uppercase; negative zero
// prints as "0".
void TestNumbers::numberToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 20000.0 << "20000";
    QTest::newRow("whole, no exponent") << 100000.0 << "100000";
    QTest::newRow("negative whole") << -7.0 << "-7";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("fraction") << 0.1 << "0.1";
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("at 1e15 the shortest form") << 1e15 << "1e+15";
    QTest::newRow("just below 1e15") << 999999999999999.0 << "999999999999999";
    QTest::newRow("tiny") << 1e-7 << "1e-07";
    QTest::newRow("NaN") << NaN << "NAN";
    QTest::newRow("+inf") << Inf << "INF";
    QTest::newRow("-inf") << -Inf << "-INF";
}

void TestNumbers::numberToText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(::numberToText(value), expected);
}

// Unlike numberToText, this form never uses an exponent and drops binary noise, so 0.1 + 0.2 reads
// "0.3" here but "0.30000000000000004" there.
void TestNumbers::numberToPlainText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("whole") << 100000.0 << "100000";
    QTest::newRow("fraction") << 0.25 << "0.25";
    QTest::newRow("binary noise goes") << 0.1 + 0.2 << "0.3";
    QTest::newRow("tiny, no exponent") << 1e-7 << "0.0000001";
    QTest::newRow("huge, no exponent") << 1e20 << "100000000000000000000";
    QTest::newRow("negative") << -2.5 << "-2.5";
}

void TestNumbers::numberToPlainText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(::numberToPlainText(value), expected);
}

// The reader skips leading blanks, takes the longest numeric prefix and ignores the rest. Text
// without digits gives 0, overflow gives ±max and not infinity, underflow gives 0, and "NAN" is
// not read as NaN.
void TestNumbers::textToNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << "42" << 42.0;
    QTest::newRow("leading blanks") << "  \t1.5" << 1.5;
    QTest::newRow("numeric prefix") << "12abc" << 12.0;
    QTest::newRow("no digits") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("sign") << "-3.25" << -3.25;
    QTest::newRow("plus sign") << "+3" << 3.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("exponent with sign") << "2.5E-2x" << 0.025;
    // "7e" has no exponent digits, so reading stops before the "e".
    QTest::newRow("incomplete exponent ignored") << "7e" << 7.0;
    QTest::newRow("comma ends the number") << "1,5" << 1.0;
    QTest::newRow("overflow") << "1e999" << std::numeric_limits<double>::max();
    QTest::newRow("negative overflow") << "-1e999" << -std::numeric_limits<double>::max();
    QTest::newRow("underflow") << "1e-999" << 0.0;
    // 400 nines exceed the double range just as "1e999" does, so the number of digits alone also
    // saturates at the maximum.
    QTest::newRow("many digits overflow")
        << QString(400, QLatin1Char('9')) << std::numeric_limits<double>::max();
    // Leading zeros do not save the value: 1e-4 × 1e-400 still underflows to 0.
    QTest::newRow("leading zeros then small exponent") << "0000.0001e-400" << 0.0;
    QTest::newRow("NaN text is not a number") << "NAN" << 0.0;
}

void TestNumbers::textToNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(::textToNumber(text), expected);
}

// numberToText followed by textToNumber must give back the exact double, including the subnormal
// 5e-324 and a value near 1e-300.
void TestNumbers::roundTrip()
{
    for (double v : {0.1, 1.0 / 3, -2.5e-300, 6.02214076e23, 123456.789, 5e-324})
        QCOMPARE(::textToNumber(::numberToText(v)), v);
}

// A comma-decimal user locale changes nothing.
void TestNumbers::commaDecimalLocale()
{
    // The current name is copied into a QByteArray because the string setlocale returns may be
    // overwritten by the next setlocale call.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null when the locale is not installed; in that case only Qt's default
    // locale is switched.
    const bool cLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (!cLocale)
        qInfo("de_DE.UTF-8 is not installed; only Qt's default locale is German");
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The guard restores both locales on every exit, including the early return a failing QCOMPARE
    // makes, so later tests run under the old locales.
    const auto restore = qScopeGuard([&] {
        std::setlocale(LC_ALL, previous.constData());
        QLocale::setDefault(previousDefault);
    });
    if (cLocale) {
        char buffer[16];
        // Checks that the C library really formats with a comma before the checks below are
        // trusted.
        std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
        QCOMPARE(QByteArray(buffer), QByteArray("1,5")); // the locale really is active
    }
    // Under the German locale the formatter still groups with ',' and writes '.' as the point.
    QCOMPARE(::formatPattern(1234.5, "###,###.00"), "1,234.50");
    QCOMPARE(::numberToText(0.25), "0.25");
    QCOMPARE(::numberToPlainText(1e-7), "0.0000001");
    QCOMPARE(::textToNumber("2.5"), 2.5);
    // A comma still ends the number, so "2,5" reads as 2.
    QCOMPARE(::textToNumber("2,5"), 2.0);
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
