#pragma once
// A headless game that records its window hooks, and the small helpers that
// the tests of every area share: the window's opening of the default game,
// hand-set payoffs, the last line of a report, and COMPARE_NEAR.

#include "GameCore.h"
#include "UiServices.h"

#include <QStringList>
#include <QtTest>
#include <cmath>

// Logs every hook call in order, with the SuppressUpdate flag it saw, and
// keeps what the plot was last told.
class RecordingGame : public GameCore {
public:
    QStringList calls;
    QStringList captions{QString(), QString()};
    int32_t plotRoles = -2, plotStrategies = -2, plotMutationGen = -2, plotMutationRole = -2;
    std::function<void()> onDisplayVariables;

    void log(const QString& name)
    {
        calls << (SuppressUpdate ? name + QStringLiteral("(suppressed)") : name);
    }
    int count(const QString& name) const
    {
        return int(calls.filter(QRegularExpression(QStringLiteral("^") + name)).size());
    }
    // Where the first or the last call of the hook stands in the log; -1 if none.
    int firstIndexOf(const QString& name) const
    {
        for (int i = 0; i < calls.size(); ++i)
            if (calls[i].startsWith(name))
                return i;
        return -1;
    }
    int lastIndexOf(const QString& name) const
    {
        for (int i = int(calls.size()) - 1; i >= 0; --i)
            if (calls[i].startsWith(name))
                return i;
        return -1;
    }

    void MatrixInterfaceCreate() override { log(QStringLiteral("MatrixInterfaceCreate")); }
    void MatrixInterfaceArrange() override { log(QStringLiteral("MatrixInterfaceArrange")); }
    void MatrixInterfaceConfigure() override { log(QStringLiteral("MatrixInterfaceConfigure")); }
    void MatrixInterfaceUpdatePayoff() override { log(QStringLiteral("MatrixInterfaceUpdatePayoff")); }
    void ProportionsPlace() override { log(QStringLiteral("ProportionsPlace")); }
    void ProportionLabelsUpdate() override { log(QStringLiteral("ProportionLabelsUpdate")); }
    void ProportionHelpTagsUpdate() override { log(QStringLiteral("ProportionHelpTagsUpdate")); }
    void DisplayVariables() override
    {
        log(QStringLiteral("DisplayVariables"));
        if (onDisplayVariables)
            onDisplayVariables();
    }
    void ShowAllValues() override { log(QStringLiteral("ShowAllValues")); }
    void DisplayRoleNames() override
    {
        log(QStringLiteral("DisplayRoleNames"));
        GameCore::DisplayRoleNames();
    }
    void SetProportionGroupCaption(int index, const QString& caption) override { captions[index] = caption; }
    void ClearFocus() override { log(QStringLiteral("ClearFocus")); }
    void PlotSetGameType(int32_t roles, int32_t strategies) override
    {
        plotRoles = roles;
        plotStrategies = strategies;
        log(QStringLiteral("PlotSetGameType"));
    }
    void PlotSetMutation(int32_t gen, int32_t role) override
    {
        plotMutationGen = gen;
        plotMutationRole = role;
        log(QStringLiteral("PlotSetMutation"));
    }
    void PlotRepaint() override { log(QStringLiteral("PlotRepaint")); }
    void ShowModifiedMark(bool modified) override
    {
        log(modified ? QStringLiteral("ShowModifiedMark(true)") : QStringLiteral("ShowModifiedMark(false)"));
    }
    void SetDirtyFlag(bool flag) override
    {
        log(QStringLiteral("SetDirtyFlag"));
        GameCore::SetDirtyFlag(flag);
    }
};

// The window's opening: defaults, then the full refresh.
inline void openDefaultGame(GameCore& game)
{
    game.SetDefaults();
    game.SuppressUpdate = false;
    game.UpdateAll();
}

// A game with tables of its own, computed by hand-set payoffs; no formulas.
inline void setPayoffs(Array2D<double>& table, std::initializer_list<std::initializer_list<double>> rows)
{
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double v : row)
            table(i, j++) = v;
        ++i;
    }
}

// The same from a table's data column: n x n values, row after row.
inline void setPayoffs(Array2D<double>& table, const QList<double>& values)
{
    const int n = int(std::lround(std::sqrt(double(values.size()))));
    for (int k = 0; k < int(values.size()); ++k)
        table(k / n, k % n) = values.at(k);
}

inline QString lastReportLine(const ScriptedUiServices& ui)
{
    return ui.messages.isEmpty() ? QString() : ui.messages.last().split(u'\n').last();
}

// Close enough for values that went through a few divisions.
inline bool near(double a, double b, double tolerance = 1e-14) { return std::fabs(a - b) <= tolerance; }

#define COMPARE_NEAR(actual, expected)                                                                       \
    do {                                                                                                     \
        const double a_ = (actual), e_ = (expected);                                                         \
        if (!near(a_, e_))                                                                                   \
            QFAIL(qPrintable(QStringLiteral("%1 is %2, expected %3")                                         \
                                 .arg(#actual)                                                               \
                                 .arg(a_, 0, 'g', 17)                                                        \
                                 .arg(e_, 0, 'g', 17)));                                                     \
    } while (0)
