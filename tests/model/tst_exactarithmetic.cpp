// The careful generations' products and quotients against the processor's
// own: the same bits for every operand, subnormal ones included.

#include "ExactArithmetic.h"

#include <QtTest>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace {

double units(uint64_t count) { return std::bit_cast<double>(count); } // count x 2^-1074

QString bits(double x)
{
    return QStringLiteral("%1 (%2)")
        .arg(x, 0, 'g', 17)
        .arg(std::bit_cast<quint64>(x), 16, 16, QLatin1Char('0'));
}

bool same(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (a != a && b != b);
}

// A double of the given sign, biased exponent and fraction.
double made(bool negative, uint64_t exponent, uint64_t fraction)
{
    return std::bit_cast<double>((uint64_t(negative) << 63) | (exponent << 52)
                                 | (fraction & exact::kFraction));
}

// Compares every way of forming x * y, x / y and (x * y) / z with the
// processor's plain operators; returns the first difference.
QString firstDifference(double x, double y, double z)
{
    const struct {
        const char* name;
        double got, plain;
    } cases[] = {
        {"product", exact::product(x, y), x * y},
        {"product, factors swapped", exact::product(y, x), y * x},
        {"quotient", exact::quotient(x, y), x / y},
        {"product over", exact::productOver(x, y, z), (x * y) / z},
    };
    for (const auto& c : cases)
        if (!same(c.got, c.plain))
            return QStringLiteral("%1 of %2, %3, %4: %5, the processor %6")
                .arg(QLatin1String(c.name), bits(x), bits(y), bits(z), bits(c.got), bits(c.plain));
    return QString();
}

} // namespace

class TestExactArithmetic : public QObject {
    Q_OBJECT

private slots:
    void edges_data();
    void edges();
    void randomOperands();
    void nearTies();
    void negligibleProducts();
};

void TestExactArithmetic::edges_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double smallestNormal = std::numeric_limits<double>::min();
    // Ties on the grid of 2^-1074 go to the even count.
    QTest::newRow("1.5 units to 2") << units(3) << 0.5 << 1.0;
    QTest::newRow("2.5 units to 2") << units(5) << 0.5 << 3.0;
    QTest::newRow("3.5 units to 4") << units(7) << 0.5 << 2.0;
    QTest::newRow("half a unit to 0") << units(1) << 0.5 << 0.25;
    QTest::newRow("just over half a unit to 1") << units(1) << 0.5000000000000001 << 1.0000000000000002;
    QTest::newRow("a quotient's tie") << units(30) << 10.0 << 12.0;
    // Across the smallest normal double, and out of the subnormal numbers.
    QTest::newRow("to the smallest normal") << units(uint64_t(1) << 51) << 2.0 << 0.5;
    QTest::newRow("just below the smallest normal")
        << smallestNormal << 0.9999999999999999 << 1.0000000000000002;
    QTest::newRow("the largest subnormal doubled") << units((uint64_t(1) << 52) - 1) << 2.0 << 4.0;
    QTest::newRow("subnormal times a large factor") << units(12345) << 1e300 << 1e-5;
    QTest::newRow("normal times normal, subnormal") << 1e-160 << 3e-150 << 7.0;
    QTest::newRow("normal over normal, subnormal") << 3e-300 << 1e-7 << 1e15;
    QTest::newRow("subnormal times subnormal") << units(99) << units(12345) << 1.0;
    QTest::newRow("below half the smallest") << 1e-200 << 1e-200 << 2.0;
    // Signs and zeros.
    QTest::newRow("negative share") << -units(7) << 10.4 << 12.0;
    QTest::newRow("negative fitness") << units(7) << -10.4 << 12.0;
    QTest::newRow("underflow to minus zero") << -units(1) << 0.25 << 3.0;
    QTest::newRow("zero") << 0.0 << -3.0 << 5.0;
    QTest::newRow("minus zero") << -0.0 << units(5) << -2.0;
    // What is not a number stays so, whatever the other operand.
    QTest::newRow("infinite factor") << units(5) << inf << 2.0;
    QTest::newRow("zero divisor") << units(5) << 2.0 << 0.0;
    QTest::newRow("not a number") << units(5) << nan << 2.0;
    QTest::newRow("infinite divisor") << units(5) << 2.0 << -inf;
}

void TestExactArithmetic::edges()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QCOMPARE(firstDifference(x, y, z), QString());
}

// Operands drawn around the subnormal numbers, the normal ones next to
// them and everything else, fractions full or short.
void TestExactArithmetic::randomOperands()
{
    std::mt19937_64 random(20261214);
    const auto draw = [&](uint64_t from, uint64_t to) {
        uint64_t fraction = random();
        if (random() % 4 == 0)
            fraction &= ~uint64_t(0) << (random() % 53); // a short fraction
        return made(random() & 1, from + random() % (to - from + 1), fraction);
    };
    for (int k = 0; k < 300000; ++k) {
        const double x = draw(0, 3), y = k % 3 == 0 ? draw(0, 2046) : draw(900, 1100);
        const double z = k % 5 == 0 ? draw(0, 2047) : draw(990, 1060);
        const QString difference = firstDifference(x, y, z);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
        const double a = draw(400, 640), b = draw(400, 640);
        const QString normal = firstDifference(a, b, z);
        if (!normal.isEmpty())
            QFAIL(qPrintable(normal));
    }
}

// Products and quotients whose units, rounded to double, lie at or next to
// a half: only the exact remainder tells which way they go.
void TestExactArithmetic::nearTies()
{
    std::mt19937_64 random(7);
    for (int k = 0; k < 200000; ++k) {
        const uint64_t count = 1 + random() % (uint64_t(1) << (1 + random() % 52));
        const double half = double(random() % 1000) + 0.5;
        const double factor = half / double(count), divisor = double(count) / half;
        const double nudged = std::nextafter(factor, random() & 1 ? 0.0 : 4.0);
        for (double y : {factor, nudged, divisor}) {
            const QString difference = firstDifference(units(count), y, y);
            if (!difference.isEmpty())
                QFAIL(qPrintable(difference));
        }
    }
}

// Where a product is called too small to change a sum, the sum stays.
void TestExactArithmetic::negligibleProducts()
{
    std::mt19937_64 random(11);
    int skipped = 0;
    for (int k = 0; k < 300000; ++k) {
        const uint64_t ey = 900 + random() % 200;
        const double x = made(random() & 1, random() % 4, random());
        const double y = made(random() & 1, ey, random());
        const double s = made(random() & 1, ey - 990 + random() % 60, random() % 3 ? random() : 0);
        if (!exact::negligibleProduct(s, x, y))
            continue;
        ++skipped;
        if (!same(s + x * y, s))
            QFAIL(qPrintable(
                QStringLiteral("%1 + %2 x %3 is %4").arg(bits(s), bits(x), bits(y), bits(s + x * y))));
    }
    QVERIFY(skipped > 1000);
}

QTEST_GUILESS_MAIN(TestExactArithmetic)
#include "tst_exactarithmetic.moc"
