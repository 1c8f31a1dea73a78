#pragma once
// The payoff formula evaluator. A formula is rewritten into a plain
// expression (FixMath) and read by a strict parser of our own: formulas come
// from documents and the clipboard, so nothing in them can call out of the
// evaluator. Only declared variables, a fixed set of functions and double
// arithmetic exist.

#include "Array.h"

#include <QString>
#include <cstdint>

class TorCalc {
public:
    // Starts with empty arrays of its own until bound to a game's arrays.
    TorCalc();
    TorCalc(const TorCalc&) = delete;
    TorCalc& operator=(const TorCalc&) = delete;

    // Shares the game's arrays: later changes reach the evaluator unchanged.
    void bind(const Array<QString>& variable, const Array<double>& variableVal);

    // Evaluates one formula; afterwards Err is 0 on success. A failing formula
    // returns the value of the last success of this evaluator.
    double Calculate(const QString& formula);
    QString FixMath(const QString& formula);
    // "dim a = 1\r" lines of the named variables, upper-case names doubled.
    QString DimStatements() const;

    static double fct(int32_t n);
    static double gnd();

    int32_t Err = 0;

    const Array<QString>& Variable() const { return *m_variable; }
    const Array<double>& VariableVal() const { return *m_variableVal; }
    double Result() const { return m_result; }
    const QString& ErrorMessage() const { return m_errorMessage; }

    // Error numbers of the evaluator.
    enum ErrorNumber : int32_t {
        ErrSyntax = 1,
        ErrUnknownName = 2,
        ErrParenthesis = 3,
        ErrMissingOperand = 4,
        ErrMalformedNumber = 5,
        ErrArguments = 6,
        ErrTooDeep = 7,
    };

private:
    double m_result = 0.0;
    QString m_errorMessage;
    Array<QString> m_ownVariable;
    Array<double> m_ownVariableVal;
    const Array<QString>* m_variable;
    const Array<double>* m_variableVal;
};
