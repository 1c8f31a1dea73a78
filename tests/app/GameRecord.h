/*
 * Turns a game state record into labelled text lines, one per field, so that two states compare
 * with QCOMPARE and a mismatch names the field it is in. Each field's value follows its name:
 * numbers in full precision, strings quoted, colours as their names, and arrays joined with
 * commas. A two-dimensional array also carries its size, with its rows separated by semicolons.
 * The record function puts every field through num or one of the two join overloads, in a fixed
 * order, so equal states always give equal lists.
 */
#pragma once
// Every field of a game state record as text, one line each, so that two
// states compare field by field and a difference names its field.

#include "GameCore.h"

#include <QColor>
#include <QStringList>
#include <type_traits>

namespace GameRecordText {

// Seventeen significant digits keep every bit of a double, so 33.3 prints as 33.299999999999997.
// Two values then print alike only when they are the same double.
inline QString num(double v) { return QString::number(v, 'g', 17); }

template <typename T>
inline QString join(const Array<T>& a)
{
    QStringList parts;
    for (const T& v : a.values()) {
        // if constexpr picks the format from the element type at compile time, so only the chosen
        // branch has to compile for T. Quotes keep an empty string visible as "".
        if constexpr (std::is_same_v<T, QString>)
            parts << '"' + v + '"';
        else if constexpr (std::is_same_v<T, QColor>)
            parts << v.name();
        else if constexpr (std::is_floating_point_v<T>)
            parts << num(v);
        else
            parts << QString::number(v);
    }
    return parts.join(u',');
}

template <typename T>
inline QString join(const Array2D<T>& a)
{
    QStringList rows;
    for (int r = 0; r < a.rows(); ++r) {
        QStringList parts;
        for (int c = 0; c < a.columns(); ++c) {
            // Any element that is not a string goes through num, so it is printed as a double.
            if constexpr (std::is_same_v<T, QString>)
                parts << '"' + a(r, c) + '"';
            else
                parts << num(a(r, c));
        }
        rows << parts.join(u',');
    }
    // Example: a 2×3 array prints as "2x3 a,b,c;d,e,f". A difference in size then shows even where
    // the cells that both arrays hold are equal.
    return QStringLiteral("%1x%2 ").arg(a.rows()).arg(a.columns()) + rows.join(u';');
}

} // namespace GameRecordText

// Every field of the game state record, one line each. The mutation menu's
// items are left out: they belong to the last menu shown, not to the game.
inline QStringList record(const GameCore& g)
{
    using namespace GameRecordText;
    const MutationObject& m = g.Mutation;
    // The mutation's six fields share one line, with Info last and NewFreq printed through num.
    return {
        "StrategyColorNum1 " + join(g.StrategyColorNum1),
        "RoleCount " + QString::number(g.RoleCount),
        "StrategyCount " + QString::number(g.StrategyCount),
        "StrategyName1 " + join(g.StrategyName1),
        "MatrixValue1 " + join(g.MatrixValue1),
        "MatrixValue2 " + join(g.MatrixValue2),
        "RoleName " + join(g.RoleName),
        "Variable " + join(g.Variable),
        "VariableVal " + join(g.VariableVal),
        "Related " + QString::number(g.Related),
        "Relatedness " + num(g.Relatedness),
        "Baseline " + num(g.Baseline),
        "PlotAreas " + QString::number(g.PlotAreas),
        "Proportions1 " + join(g.Proportions1),
        "VariableDef " + join(g.VariableDef),
        "Dirty " + QString::number(g.Dirty),
        "SuppressUpdate " + QString::number(g.SuppressUpdate),
        "Frequency1 " + join(g.Frequency1),
        "Frequency2 " + join(g.Frequency2),
        "StrategyColorNum2 " + join(g.StrategyColorNum2),
        "StrategyName2 " + join(g.StrategyName2),
        "Proportions2 " + join(g.Proportions2),
        "GameFile " + g.GameFile,
        "MinFrequency " + num(g.MinFrequency),
        "MinFrequencyUsed " + QString::number(g.MinFrequencyUsed),
        "GameNotes " + g.GameNotes,
        QStringLiteral("Mutation %1 %2 %3 %4 %5 %6")
            .arg(m.Use)
            .arg(m.Gen)
            .arg(m.Strategy)
            .arg(m.Role)
            .arg(num(m.NewFreq), m.Info),
        "IsClosing " + QString::number(g.IsClosing),
        "PlotPoints " + QString::number(g.PlotPoints),
        "GenPerPoint " + QString::number(g.GenPerPoint),
        "MatrixText1 " + join(g.MatrixText1),
        "MatrixText2 " + join(g.MatrixText2),
        "StrategyColor1 " + join(g.StrategyColor1),
        "StrategyColor2 " + join(g.StrategyColor2),
    };
}
