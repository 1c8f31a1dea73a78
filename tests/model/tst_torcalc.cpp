// The payoff formula language: the rewriting, the values, the errors.

#include "TorCalc.h"
#include "UiServices.h"

#include <QtTest>
#include <cmath>
#include <numbers>

namespace {

// "a=2 B=0.5": slots in order.
void setVariables(Array<QString>& names, Array<double>& values, const QString& assignments)
{
    // Six slots are made and emptied first, so every test starts with blank names and zero values
    // whatever it assigns. Assignments then fill slots from 0 in order: "a=2 B=0.5" puts a and B
    // in slots 0 and 1, and slots 2 to 5 stay blank.
    names.resize(6);
    values.resize(6);
    names.fill(QString());
    values.fill(0.0);
    int k = 0;
    for (const QString& item : assignments.split(u' ', Qt::SkipEmptyParts)) {
        const auto parts = item.split(u'=');
        names(k) = parts.at(0);
        values(k) = parts.at(1).toDouble();
        ++k;
    }
}

} // namespace

// Tests the formula evaluator on its own: how formulas are rewritten, the values they give, the
// error codes and stale results, the declaration text, the bound arrays, random draws and the
// depth limit.
class TestTorCalc : public QObject {
    Q_OBJECT

private slots:
    void fixMath_data();
    void fixMath();
    void calculate_data();
    void calculate();
    void errors_data();
    void errors();
    void staleResultBeforeAnySuccess();
    void dimStatements();
    void sharedArrays();
    void randomNumbers();
    void nestingLimit();
};

// Each row pairs a formula with the exact text FixMath must give. A "*" goes between operands that
// touch, brackets and braces become parentheses, "#" becomes gnd(), a capital letter is doubled
// ("A" to "AA"), and blanks vanish, so "2 3" becomes "23".
void TestTorCalc::fixMath_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expression");
    const char* rows[][2] = {
        {"", "0"},
        {"2a", "2*a"},
        {"ab", "a*b"},
        {"a2", "a*2"},
        {"a(b+c)", "a*(b+c)"},
        {"(a+b)(c-d)", "(a+b)*(c-d)"},
        {"[a+b]{c-1}", "(a+b)*(c-1)"},
        {"3.5x", "3.5*x"},
        {"2.a", "2.*a"},
        {"a^2b", "a^2*b"},
        {"1/2a", "1/2*a"},
        {"2ln(a)", "2*log(a)"},
        {"min(a,b)", "min(a,b)"},
        {"max(2a,b)", "max(2*a,b)"},
        {"3fct(2)", "3*fct(2)"},
        {"#", "gnd()"},
        {"2#", "2*gnd()"},
        {"a#", "a*gnd()"},
        {"A", "AA"},
        {"2A", "2*AA"},
        {"aA", "a*AA"},
        {"Ab", "AA*b"},
        {"\u03C0", "(2*acos(0))"},
        {"2\u03C0", "2*(2*acos(0))"},
        {"\u03C0a", "(2*acos(0))*a"},
        {"\u00E9", "exp(1)"},
        {"2 3", "23"},
        // Characters, not tokens: a name counts only with "(" right after it.
        {"min[a,b]", "m*i*n*(a,b)"},
        {"ln (a)", "l*n*(a)"},
        {"LN(a)", "log(a)"},
        {"Max(a,b)", "max(a,b)"},
    };
    // The formula is also the row's tag, so the empty formula is tagged "empty".
    for (const auto& [formula, expression] : rows)
        QTest::newRow(formula[0] ? formula : "empty")
            << QString::fromUtf8(formula) << QString::fromUtf8(expression);
}

// No names are bound here, so only the rewriting is checked, never whether the names exist.
void TestTorCalc::fixMath()
{
    QFETCH(QString, formula);
    QFETCH(QString, expression);
    TorCalc calc;
    QCOMPARE(calc.FixMath(formula), expression);
}

// Each row gives space-separated assignments, a formula and its value. Operators of equal rank
// group left: "1/2a" with a=4 is (1/2)*4 = 2, "2^3^2" is (2^3)^2 = 64, and "-2^2" applies the sign
// after the power, giving -4.
void TestTorCalc::calculate_data()
{
    QTest::addColumn<QString>("variables");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("value");

    const double pi = std::numbers::pi;
    QTest::newRow("empty") << ""
                           << "" << 0.0;
    QTest::newRow("juxtaposed letters") << "a=2 b=3"
                                        << "ab" << 6.0;
    QTest::newRow("number before group") << "a=2 b=3"
                                         << "2(a+b)" << 10.0;
    QTest::newRow("brackets and braces") << "a=2 b=3"
                                         << "[a]{b}" << 6.0;
    QTest::newRow("left to right") << "a=4"
                                   << "1/2a" << 2.0;
    QTest::newRow("upper-case variable") << "b=3 B=0.5"
                                         << "4B" << 2.0;
    QTest::newRow("lower case stays apart") << "b=3 B=0.5"
                                            << "4b" << 12.0;
    // 18! is below 2^53, so its value compares exactly. From 19 up, and for negative input, the
    // expected value is 0, and fct(3.9) is taken as fct(3) = 6.
    QTest::newRow("fct 18") << ""
                            << "fct(18)" << 6402373705728000.0;
    QTest::newRow("fct 19") << ""
                            << "fct(19)" << 0.0;
    QTest::newRow("fct -1") << ""
                            << "fct(-1)" << 0.0;
    QTest::newRow("fct 0") << ""
                           << "fct(0)" << 1.0;
    QTest::newRow("fct truncates") << ""
                                   << "fct(3.9)" << 6.0;
    QTest::newRow("ln of e") << ""
                             << "ln(\u00E9)" << 1.0;
    QTest::newRow("two pi") << ""
                            << "2\u03C0" << 2 * pi;
    QTest::newRow("blank between digits") << ""
                                          << "2 3" << 23.0;
    QTest::newRow("precedence") << ""
                                << "2+3*4^2" << 50.0;
    QTest::newRow("subtraction groups left") << "a=5 b=3 c=1"
                                             << "a-b+c" << 3.0;
    QTest::newRow("division groups left") << ""
                                          << "8/2/2" << 2.0;
    QTest::newRow("power groups left") << ""
                                       << "2^3^2" << 64.0;
    QTest::newRow("sign before power") << ""
                                       << "-2^2" << -4.0;
    QTest::newRow("sign after operator") << "a=3"
                                         << "2*-a" << -6.0;
    QTest::newRow("signed exponent") << ""
                                     << "2^-1" << 0.5;
    QTest::newRow("min of three") << "a=2"
                                  << "min(3,a,5)" << 2.0;
    QTest::newRow("max nested") << "a=2 b=7"
                                << "max(2a,b)" << 7.0;
    QTest::newRow("trailing point") << ""
                                    << "5." << 5.0;
    QTest::newRow("leading point") << ""
                                   << ".5" << 0.5;
    // The sum must equal the C++ sum of the same literals, so ".1" and ".2" must parse to the
    // nearest doubles.
    QTest::newRow("round trip exact") << ""
                                      << ".1+.2" << (0.1 + 0.2);
    QTest::newRow("subnormal variable") << "a=1e-310"
                                        << "a" << 1e-310;
    // The infinities from ln(0) and 1/0 come back as values with Err 0, not as errors.
    QTest::newRow("log of zero") << ""
                                 << "ln(0)" << -HUGE_VAL;
    QTest::newRow("division by zero") << ""
                                      << "1/0" << HUGE_VAL;
}

// Every row must also leave Err at 0, so a right value with an error flag still fails.
void TestTorCalc::calculate()
{
    QFETCH(QString, variables);
    QFETCH(QString, formula);
    QFETCH(double, value);
    Array<QString> names;
    Array<double> values;
    setVariables(names, values, variables);
    TorCalc calc;
    calc.bind(names, values);
    QCOMPARE(calc.Calculate(formula), value);
    QCOMPARE(calc.Err, 0);
}

// Error codes are stored as int for the data column. "min[a,b]" fails as an unknown name because
// FixMath turns it into m*i*n*(a,b), and only a is bound. In "1\rdim x = 5", a second statement
// after "\r" is rejected.
void TestTorCalc::errors_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("err");
    QTest::newRow("undeclared letter") << "x" << int(TorCalc::ErrUnknownName);
    QTest::newRow("name before bracket") << "min[a,b]" << int(TorCalc::ErrUnknownName);
    QTest::newRow("missing close") << "(a+1" << int(TorCalc::ErrParenthesis);
    QTest::newRow("extra close") << "a+1)" << int(TorCalc::ErrParenthesis);
    QTest::newRow("operator at end") << "a+" << int(TorCalc::ErrMissingOperand);
    QTest::newRow("lone operator") << "*" << int(TorCalc::ErrMissingOperand);
    QTest::newRow("two points") << "1.2.3" << int(TorCalc::ErrMalformedNumber);
    QTest::newRow("lone point") << "." << int(TorCalc::ErrMalformedNumber);
    QTest::newRow("min of one") << "min(a)" << int(TorCalc::ErrArguments);
    QTest::newRow("comma outside a call") << "a,1" << int(TorCalc::ErrSyntax);
    QTest::newRow("nothing joins after #") << "#a" << int(TorCalc::ErrSyntax);
    QTest::newRow("foreign character") << "a\u00A7" << int(TorCalc::ErrSyntax);
    QTest::newRow("no second statement") << "1\rdim x = 5" << int(TorCalc::ErrSyntax);
}

// A failing formula reports its error and returns the last success of the
// same evaluator, whichever formula that was.
void TestTorCalc::errors()
{
    QFETCH(QString, formula);
    QFETCH(int, err);
    Array<QString> names;
    Array<double> values;
    setVariables(names, values, "a=2");
    TorCalc calc;
    calc.bind(names, values);
    // The first call sets the last success to 14, so the failing call's return can be told apart
    // from 0.
    QCOMPARE(calc.Calculate("7a"), 14.0);
    QCOMPARE(calc.Calculate(formula), 14.0);
    QCOMPARE(calc.Err, err);
    QVERIFY(!calc.ErrorMessage().isEmpty());
    // A later success clears Err back to 0.
    QCOMPARE(calc.Calculate("a"), 2.0);
    QCOMPARE(calc.Err, 0);
}

// With no earlier success on this evaluator, a failing formula returns 0.
void TestTorCalc::staleResultBeforeAnySuccess()
{
    TorCalc calc;
    QCOMPARE(calc.Calculate("x"), 0.0);
    QVERIFY(calc.Err != 0);
}

// Blank names are skipped, and the capital "A" is declared as "AA", as FixMath writes it. Each
// statement ends in "\r", and the values print as 2.5, 1e-310 and -3.
void TestTorCalc::dimStatements()
{
    Array<QString> names{"a", "", "A", "z"};
    Array<double> values{2.5, 9.0, 1e-310, -3.0};
    TorCalc calc;
    calc.bind(names, values);
    QCOMPARE(calc.DimStatements(), QStringLiteral("dim a = 2.5\rdim AA = 1e-310\rdim z = -3\r"));
    TorCalc empty;
    QCOMPARE(empty.DimStatements(), QString());

    // A not-a-number value is declared with its fixed text and stays one.
    values(0) = std::nan("");
    // The value is changed after bind and is still read, and a NaN result sets no error.
    QVERIFY(std::isnan(calc.Calculate("a")));
    QCOMPARE(calc.Err, 0);
}

// The evaluator reads the game's arrays themselves, not copies.
void TestTorCalc::sharedArrays()
{
    // Six default entries give blank names, so "q" starts out unknown.
    Array<QString> names(6);
    Array<double> values(6);
    TorCalc calc;
    calc.bind(names, values);
    calc.Calculate("q");
    QVERIFY(calc.Err != 0);
    // Names and values written after bind are seen by the next Calculate. This is how edits to the
    // game's arrays reach the evaluator.
    names(3) = "q";
    values(3) = 4.0;
    QCOMPARE(calc.Calculate("q"), 4.0);
    values(3) = 6.0;
    QCOMPARE(calc.Calculate("q"), 6.0);
}

void TestTorCalc::randomNumbers()
{
    TorCalc calc;
    // "#" draws from gnd(). Five more tries must give at least one different value.
    const double first = calc.Calculate("#");
    QCOMPARE(calc.Err, 0);
    bool differs = false;
    for (int i = 0; i < 5 && !differs; ++i)
        differs = calc.Calculate("#") != first;
    QVERIFY(differs);

    // Standard normal: a loose check that catches a wrong scale or a
    // generator that repeats.
    const int draws = 4000;
    double sum = 0, squares = 0;
    for (int i = 0; i < draws; ++i) {
        const double x = TorCalc::gnd();
        sum += x;
        squares += x * x;
    }
    const double mean = sum / draws;
    QVERIFY(std::fabs(mean) < 0.1);
    QVERIFY(std::fabs(squares / draws - mean * mean - 1.0) < 0.15);
}

void TestTorCalc::nestingLimit()
{
    TorCalc calc;
    // nested(d) puts d pairs of parentheses around 1, for example nested(2) = "((1))".
    const auto nested = [](int depth) { return QString(depth, u'(') + "1" + QString(depth, u')'); };
    QCOMPARE(calc.Calculate(nested(100)), 1.0);
    // 199 levels inside "7+" still evaluate, to 8, while 200 levels fail below, so the limit lies
    // between the two.
    QCOMPARE(calc.Calculate("7+" + nested(199)), 8.0);
    QCOMPARE(calc.Err, 0);
    // Too deep fails like any formula: its own number, the last success back.
    for (const QString& deep : {nested(200), nested(300), nested(5000), QString(5000, u'-') + "1"}) {
        // 5000 leading minus signs also hit ErrTooDeep, so unary signs count toward the depth like
        // parentheses do.
        QCOMPARE(calc.Calculate(deep), 8.0);
        QCOMPARE(calc.Err, int32_t(TorCalc::ErrTooDeep));
    }
}

// Q_OBJECT in a .cpp needs the moc output included here. The GUI-less main runs the tests without
// a window system.
QTEST_GUILESS_MAIN(TestTorCalc)
#include "tst_torcalc.moc"
