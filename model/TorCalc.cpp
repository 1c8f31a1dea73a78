/*
 * Evaluates one payoff formula to a double. FixMath rewrites the user's text into the reader's
 * syntax, adding implicit products, spelling out function names and π and é, and doubling
 * upper-case letters. DimStatements declares every named variable of the bound arrays with its
 * current value, read afresh at each call. Calculate joins the two into a script for ScriptReader,
 * which parses and evaluates in one recursive pass. A failure anywhere is thrown as FormulaError
 * and caught in Calculate, which then sets Err and the message and returns the previous m_result
 * unchanged.
 */
#include "TorCalc.h"

#include "Errors.h"
#include "Numbers.h"
#include "Text.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

namespace {

// Deeper nesting than any hand-written formula; beyond it the recursive
// reader would only risk the real stack. Too deep is a failing formula like
// any other, so one such cell cannot stop the others from being evaluated.
constexpr int kMaxDepth = 200;

// One evaluation failure: the error number and its message.
struct FormulaError {
    // The TorCalc error code that Calculate copies into Err.
    int32_t number;
    QString message;
};

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Parses the texts that numberToText writes, and nothing else.
bool readPlainNumber(const QString& text, double& value)
{
    // Only the exact texts of kNaNText, kInfText and kMinusInfText are accepted for the special
    // values.
    if (text == QLatin1String(kNaNText)) {
        value = std::nan("");
        return true;
    }
    if (text == QLatin1String(kInfText) || text == QLatin1String(kMinusInfText)) {
        value = text.startsWith(u'-') ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    const std::string s = text.toStdString();
    const char* begin = s.data();
    const char* end = begin + s.size();
    // An empty value is rejected, as is a leading "+", so only the forms numberToText writes get
    // through.
    if (begin == end || *begin == '+')
        return false;
    const auto result = std::from_chars(begin, end, value);
    // The whole text must be consumed, so "1.5x" is rejected rather than read as 1.5.
    return result.ec == std::errc() && result.ptr == end;
}

// The script of one evaluation: declarations, then one print statement.
// Reads and evaluates in one pass with a recursive descent:
//   expression := term { ("+" | "-") term }
//   term       := factor { ("*" | "/") factor }
//   factor     := ("-" | "+") factor | power
//   power      := primary { "^" exponent }      (left to right)
//   exponent   := ("-" | "+") exponent | primary
//   primary    := number | name | function "(" arguments ")" | "(" expression ")"
class ScriptReader {
public:
    // m_text is a reference, so the script must outlive the reader; Calculate keeps it in a local
    // for the whole run.
    ScriptReader(const QString& script) : m_text(script) {}

    double run()
    {
        // Declarations, each ending with a carriage return.
        while (m_text.mid(m_pos, 4) == QLatin1String("dim ")) {
            // Declarations end with a carriage return, the QChar(13) that DimStatements appends.
            const int lineEnd = int(m_text.indexOf(u'\r', m_pos));
            if (lineEnd < 0)
                fail(TorCalc::ErrSyntax, QStringLiteral("Declaration without end"));
            declare(m_text.mid(m_pos + 4, lineEnd - m_pos - 4));
            m_pos = lineEnd + 1;
        }
        if (m_text.mid(m_pos, 6) != QLatin1String("print "))
            fail(TorCalc::ErrSyntax, QStringLiteral("Print statement expected"));
        m_pos += 6;
        // The print expression must take up the rest of the script; a leftover ")" gets its own
        // parenthesis error.
        const double value = expression();
        if (m_pos < m_text.size()) {
            if (m_text.at(m_pos) == u')')
                fail(TorCalc::ErrParenthesis, QStringLiteral("Unbalanced parenthesis: \")\" without \"(\""));
            fail(TorCalc::ErrSyntax, QStringLiteral("Unexpected \"%1\"").arg(m_text.at(m_pos)));
        }
        return value;
    }

private:
    [[noreturn]] void fail(int32_t number, const QString& message) { throw FormulaError{number, message}; }

    void declare(const QString& line)
    {
        // The separator is " = " with both spaces, exactly as DimStatements writes it.
        const int eq = int(line.indexOf(QLatin1String(" = ")));
        const QString name = eq < 0 ? QString() : line.left(eq);
        double value = 0;
        if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isAsciiLetter)
            || !readPlainNumber(line.mid(eq + 3), value))
            fail(TorCalc::ErrSyntax, QStringLiteral("Malformed declaration \"%1\"").arg(line));
        // A name declared twice fails the whole script, so duplicate names in the bound Variable
        // array make every formula fail.
        for (const auto& [known, unused] : m_names)
            if (known == name)
                fail(TorCalc::ErrSyntax, QStringLiteral("Name declared twice: %1").arg(name));
        m_names.push_back({name, value});
    }

    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }
    bool atEnd() const { return m_pos >= m_text.size(); }

    void enter()
    {
        // Depth grows with each expression and each leading sign, so "((((1))))" and "----1" both
        // count toward kMaxDepth.
        if (++m_depth > kMaxDepth)
            fail(TorCalc::ErrTooDeep, QStringLiteral("Nested deeper than %1 levels").arg(kMaxDepth));
    }

    double expression()
    {
        enter();
        double value = term();
        // The loop makes the operators left-associative: "8-2-1" gives (8-2)-1 = 5.
        while (peek() == u'+' || peek() == u'-') {
            const QChar op = m_text.at(m_pos++);
            const double right = term();
            value = op == u'+' ? value + right : value - right;
        }
        --m_depth;
        return value;
    }

    double term()
    {
        double value = factor();
        while (peek() == u'*' || peek() == u'/') {
            const QChar op = m_text.at(m_pos++);
            const double right = factor();
            // Division by zero is not an error; it yields an infinity or NaN as the double
            // arithmetic gives.
            value = op == u'*' ? value * right : value / right;
        }
        return value;
    }

    // A leading sign applies to a whole power, so "-2^2" reads as -(2^2) = -4.
    double factor() { return signedOperand(&ScriptReader::power); }

    double power()
    {
        double value = primary();
        while (peek() == u'^') {
            ++m_pos;
            // Exponents chain left to right, "2^3^2" = 8^2 = 64. An exponent may carry its own
            // sign, so "2^-1" = 0.5. It is a single primary, so "2^2*3" = 12.
            value = std::pow(value, exponent());
        }
        return value;
    }

    double exponent() { return signedOperand(&ScriptReader::primary); }

    // Leading signs, each a level of nesting, then the operand.
    double signedOperand(double (ScriptReader::*operand)())
    {
        if (peek() != u'-' && peek() != u'+')
            return (this->*operand)();
        const QChar sign = m_text.at(m_pos++);
        enter();
        const double value = signedOperand(operand);
        --m_depth;
        return sign == u'-' ? -value : value;
    }

    double primary()
    {
        if (atEnd())
            fail(TorCalc::ErrMissingOperand, QStringLiteral("Operand expected at the end"));
        const QChar c = peek();
        // A leading "." starts a number, so ".5" is read here.
        if (isDigit(c) || c == u'.')
            return number();
        if (isAsciiLetter(c))
            return nameOrCall();
        if (c == u'(') {
            ++m_pos;
            const double value = expression();
            closeParenthesis();
            return value;
        }
        // An operator or comma where an operand belongs is reported as a missing operand rather
        // than as a syntax error.
        if (QStringLiteral("+-*/^,)").contains(c))
            fail(TorCalc::ErrMissingOperand, QStringLiteral("Operand expected before \"%1\"").arg(c));
        fail(TorCalc::ErrSyntax, QStringLiteral("Unexpected \"%1\"").arg(c));
    }

    void closeParenthesis()
    {
        if (peek() != u')')
            fail(TorCalc::ErrParenthesis, QStringLiteral("Unbalanced parenthesis: \")\" expected"));
        ++m_pos;
    }

    // Digits with at most one decimal point; "5." and ".5" are numbers.
    double number()
    {
        const int start = m_pos;
        int digits = 0;
        bool point = false;
        while (!atEnd() && (isDigit(peek()) || peek() == u'.')) {
            if (peek() == u'.') {
                // On a second point, the rest of the digits and points is swallowed, so the
                // message shows the whole token, for example "1.2.3".
                if (point) {
                    while (!atEnd() && (isDigit(peek()) || peek() == u'.'))
                        ++m_pos;
                    fail(TorCalc::ErrMalformedNumber,
                         QStringLiteral("Malformed number \"%1\"").arg(m_text.mid(start, m_pos - start)));
                }
                point = true;
            } else {
                ++digits;
            }
            ++m_pos;
        }
        if (digits == 0)
            fail(TorCalc::ErrMalformedNumber, QStringLiteral("Malformed number \".\""));
        std::string s = m_text.mid(start, m_pos - start).toStdString();
        // The text is normalized to digits on both sides of the point before conversion: "5."
        // becomes "5", ".5" becomes "0.5".
        if (s.back() == '.')
            s.pop_back();
        if (s.front() == '.')
            s.insert(s.begin(), '0');
        double value = 0;
        std::from_chars(s.data(), s.data() + s.size(), value);
        return value;
    }

    double nameOrCall()
    {
        const int start = m_pos;
        // Names are runs of ASCII letters only; a digit ends the name.
        while (!atEnd() && isAsciiLetter(peek()))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        // A name without "(" is a declared variable; with "(" it must be one of the listed
        // functions.
        if (peek() != u'(') {
            for (const auto& [known, value] : m_names)
                if (known == name)
                    return value;
            fail(TorCalc::ErrUnknownName, QStringLiteral("Unknown name \"%1\"").arg(name));
        }
        // "log" is the natural logarithm, std::log; FixMath writes "ln(" as "log(".
        static const QStringList functions{
            QStringLiteral("log"), QStringLiteral("exp"), QStringLiteral("acos"), QStringLiteral("min"),
            QStringLiteral("max"), QStringLiteral("fct"), QStringLiteral("gnd")};
        if (!functions.contains(name))
            fail(TorCalc::ErrUnknownName, QStringLiteral("Unknown function \"%1\"").arg(name));
        ++m_pos;
        // gnd takes no arguments and must be written "gnd()".
        if (name == u"gnd") {
            closeParenthesis();
            return TorCalc::gnd();
        }
        // Arguments are read before they are checked, so a missing operand is
        // reported as such.
        double arguments[2] = {0, 0};
        int count = 0;
        double extreme = 0;
        for (;;) {
            const double value = expression();
            if (count < 2)
                arguments[count] = value;
            // min and max take any count of two or more, for example "max(1,5,3)" = 5; the other
            // functions keep only their first two arguments.
            if (count == 0)
                extreme = value;
            else if (name == u"min")
                extreme = value < extreme ? value : extreme;
            else if (name == u"max")
                extreme = value > extreme ? value : extreme;
            ++count;
            if (peek() != u',')
                break;
            ++m_pos;
        }
        closeParenthesis();
        const bool several = name == u"min" || name == u"max";
        // log, exp, acos and fct need exactly one argument, min and max at least two.
        if (several ? count < 2 : count != 1)
            fail(TorCalc::ErrArguments, QStringLiteral("Wrong number of arguments for \"%1\"").arg(name));
        if (several)
            return extreme;
        if (name == u"log")
            return std::log(arguments[0]);
        if (name == u"exp")
            return std::exp(arguments[0]);
        if (name == u"acos")
            return std::acos(arguments[0]);
        // fct is the only function left here; its argument goes through toInt32 first.
        return TorCalc::fct(toInt32(arguments[0]));
    }

    const QString& m_text;
    int m_pos = 0;
    int m_depth = 0;
    std::vector<std::pair<QString, double>> m_names;
};

// Membership under the program's text rule, which ignores case.
bool inSet(QChar c, const QString& set) { return set.contains(c, Qt::CaseInsensitive); }

// Inserts "*" after position k wherever `after` holds at k and `before`
// does not hold at k + 1. The inserted "*" is examined next, so it is never
// doubled.
void insertProducts(QString& s, const QString& after, const QString& notBefore)
{
    // s.size() is read again on each pass, since every insertion lengthens the string.
    for (int k = 0; k + 1 < s.size(); ++k)
        if (inSet(s.at(k), after) && !inSet(s.at(k + 1), notBefore))
            s.insert(k + 1, u'*');
}

} // namespace

TorCalc::TorCalc() : m_variable(&m_ownVariable), m_variableVal(&m_ownVariableVal) {}

void TorCalc::bind(const Array<QString>& variable, const Array<double>& variableVal)
{
    m_variable = &variable;
    m_variableVal = &variableVal;
}

QString TorCalc::FixMath(const QString& formula)
{
    return guardedValue(QStringLiteral("TorCalc.FixMath"), QString(), [&] {
        // An empty formula evaluates to 0.
        if (formula.isEmpty())
            return QStringLiteral("0");
        QString s = formula;
        // Markers keep the letters of function names out of the insertion passes.
        static const char* const protect[][2] = {
            {"ln(", "$"}, {"min(", "@"}, {"max(", "%"}, {"fct(", "!"}, {"{", "("},
            {"[", "("},   {"}", ")"},    {"]", ")"},    {" ", ""},
        };
        // Brackets and braces become parentheses and spaces vanish, so "2 [x]" becomes "2(x)"
        // before products are inserted.
        for (const auto& [from, to] : protect)
            s.replace(QLatin1String(from), QLatin1String(to), Qt::CaseInsensitive);

        // π and é count as letters. Example "x(y)": the letter pass turns it into "x*(y)"; "2x"
        // gets its "*" from the digit pass, giving "2*x".
        insertProducts(s, QStringLiteral("abcdefghijklmnopqrstuvwxyz)\u03C0\u00E9"),
                       QStringLiteral("+-*/^),"));
        insertProducts(s, QStringLiteral("0123456789"), QStringLiteral("0123456789+-*/^).,"));
        insertProducts(s, QStringLiteral("."), QStringLiteral("0123456789+-*/^),"));

        static const char* const restore[][2] = {
            {"$", "log("}, {"@", "min("}, {"%", "max("}, {"#", "gnd()"}, {"!", "fct("},
        };
        // A "#" anywhere in the formula is read as "gnd()".
        for (const auto& [from, to] : restore)
            s.replace(QLatin1String(from), QLatin1String(to), Qt::CaseInsensitive);

        // Upper-case variables live under doubled names, so "A" and "a" stay
        // apart in any reader.
        static const QRegularExpression upper(QStringLiteral("([A-Z])"));
        // A single upper-case variable "A" becomes "AA", the name under which DimStatements
        // declares it.
        s.replace(upper, QStringLiteral("\\1\\1"));

        // π becomes 2*acos(0) and é becomes exp(1), each in parentheses so that the surrounding
        // operators still apply.
        s.replace(QStringLiteral("\u03C0"), QStringLiteral("(2*acos(0))"));
        s.replace(QStringLiteral("\u00E9"), QStringLiteral("exp(1)"));
        return s;
    });
}

QString TorCalc::DimStatements() const
{
    QString text;
    const Array<QString>& names = *m_variable;
    for (int k = 0; k < names.size(); ++k) {
        const QString& name = names.at(k);
        if (name.isEmpty())
            continue;
        // A name equal to its own upper-case form is declared doubled, so "A" is declared as "AA"
        // while "a" keeps its name.
        const QString declared = name.compare(name.toUpper(), Qt::CaseSensitive) == 0 ? name + name : name;
        // numberToText writes the value in the form readPlainNumber accepts when the script is
        // read back.
        text += QStringLiteral("dim ") + declared + QStringLiteral(" = ") + numberToText(m_variableVal->at(k))
            + QChar(13);
    }
    return text;
}

double TorCalc::Calculate(const QString& formula)
{
    const QString script = DimStatements() + QStringLiteral("print ") + FixMath(formula);
    try {
        const double value = ScriptReader(script).run();
        // The printed text read back; for finite values the shortest
        // round-trip form loses nothing. Non-finite values are kept as they are.
        m_result = std::isfinite(value) ? textToNumber(numberToText(value)) : value;
        Err = 0;
    } catch (const FormulaError& error) {
        Err = error.number;
        m_errorMessage = error.message;
    }
    return m_result;
}

double TorCalc::fct(int32_t n)
{
    // Only 0 to 18 give a factorial: 18! = 6402373705728000 stays below 2^53, so every product on
    // the way is exact in a double; anything else gives 0.
    if (n < 0 || n > 18)
        return 0.0;
    double f = 1.0;
    for (int32_t k = n; k >= 2; --k)
        f = f * k;
    return f;
}

double TorCalc::gnd()
{
    std::random_device seed;
    // A fresh device seeds each call, two draws making the 64-bit seed, so successive gnd() values
    // share no generator state.
    std::mt19937_64 generator((uint64_t(seed()) << 32) ^ seed());
    std::normal_distribution<double> normal(0.0, 1.0);
    return normal(generator);
}
