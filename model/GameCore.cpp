/*
 * Holds a game's payoff matrices, initial proportions, mutation and plot settings, and turns them
 * into the frequency tables the plot draws. A recalculation runs PlotUpdate, then
 * CalculateMatrices to re-evaluate the payoff formulas, then CalculateSymmetric or
 * CalculateAsymmetric to pick the start values and split the run at a mutation, then the
 * Calculate...Generations methods, which fill the tables through the dynamics functions.
 * SuppressUpdate is shared state: while it is set, PlotUpdate and SetDirtyFlag do nothing, so
 * batches of interface changes cause no repeated recalculation. The mutation menu builds
 * "action/generation/strategy/role" commands, and MutationHandle parses them.
 */
#include "GameCore.h"

#include "Dynamics.h"
#include "Globals.h"
#include "Numbers.h"
#include "Text.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <algorithm>
#include <vector>

namespace {

QString number(int32_t value) { return QString::number(value); }

// What the generations need of the game.
dynamics::Game dynamicsOf(const GameCore& core)
{
    dynamics::Game game;
    game.n = core.StrategyCount;
    game.payoffs1 = &core.MatrixValue1;
    game.payoffs2 = &core.MatrixValue2;
    game.baseline = core.Baseline;
    // The dynamics read a relatedness of 0 as switched off, so a stored value is passed only while
    // Related is set.
    game.relatedness = core.Related ? core.Relatedness : 0.0;
    game.limit = core.MinFrequencyUsed;
    game.minFrequency = core.MinFrequency;
    game.genPerPoint = core.GenPerPoint;
    return game;
}

} // namespace

GameCore::GameCore()
{
    StrategyColor1.fill(QColor(Qt::black));
    StrategyColor2.fill(QColor(Qt::black));
    PayoffCalculator.bind(Variable, VariableVal);
}

GameCore::~GameCore() = default;

// ---- Setting up a game ------------------------------------------------------

void GameCore::SetGameType(int32_t roles, int32_t strategies, bool force)
{
    // Restores SuppressUpdate to its value on entry, not to false, so a caller that had already
    // set it, or a throw inside guarded, leaves it as it was.
    const QScopedValueRollback restore(SuppressUpdate);
    guarded(QStringLiteral("SetGameType"), [&] {
        SuppressUpdate = true;
        // force rebuilds the matrices and the interface even when both counts are unchanged.
        if (force || roles != RoleCount || strategies != StrategyCount) {
            RoleCount = roles;
            StrategyCount = strategies;
            const int n = StrategyCount;
            MatrixText1.resize(n, n);
            MatrixText2.resize(n, n);
            MatrixValue1.resize(n, n);
            MatrixValue2.resize(n, n);
            PlotSetGameType(RoleCount, StrategyCount);
            MatrixInterfaceCreate();
            MatrixInterfaceArrange();
            ProportionsPlace();
            ProportionLabelsUpdate();
        }
        SetProportionGroupCaptions();
        // All six colour slots are refreshed, whatever the current strategy count.
        for (int i = 0; i <= 5; ++i) {
            StrategyColor1(i) = Globals::ColorArray(StrategyColorNum1(i));
            StrategyColor2(i) = Globals::ColorArray(StrategyColorNum2(i));
        }
        // Any change of game type drops the mutation; Gen and Role of -1 tell the plot there is
        // none to mark.
        Mutation.Use = false;
        Mutation.Gen = -1;
        Mutation.Role = -1;
        PlotSetMutation(Mutation.Gen, Mutation.Role);
    });
}

void GameCore::SetDefaults()
{
    guarded(QStringLiteral("SetDefaults"), [&] {
        // With these, LastGeneration gives 250 x 2 = 500 generations.
        PlotPoints = 250;
        GenPerPoint = 2;
        PlotAreas = true;
        MinFrequency = 0.000001;
        Baseline = 100.0;
        for (int i = 0; i <= 5; ++i) {
            Proportions1(i) = 100.0;
            Proportions2(i) = 100.0;
        }
        for (int i = 0; i <= 5; ++i)
            VariableVal(i) = 1.0;
        StrategyColorNum1.assign({0, 1, 2, 3, 5, 6});
        StrategyColorNum2.assign({5, 6, 7, 4, 8, 9});
        // With force false, the game is rebuilt only if it is not already one role with two
        // strategies.
        SetGameType(1, 2, false);
    });
}

void GameCore::UpdateVariableValue(int32_t index, double value)
{
    VariableVal(index) = value;
    SetDirtyFlag(true);
    // The variable's name is the reason, so only payoff cells whose formula contains it are
    // re-evaluated before the run restarts at generation 0.
    PlotUpdate(Variable(index), 0);
    MatrixInterfaceUpdatePayoff();
}

void GameCore::UpdateAll()
{
    // Ends with the flag clear even when a step throws: a flag left set
    // would silently stop every later recalculation and changed mark.
    const auto clear = qScopeGuard([this] { SuppressUpdate = false; });
    // Recalculates with every payoff cell before the display steps, which then run suppressed so
    // their change events trigger nothing.
    PlotUpdate(QStringLiteral("*"), 0);
    SuppressUpdate = true;
    DisplayVariables();
    DisplayRoleNames();
    MatrixInterfaceConfigure();
    ProportionHelpTagsUpdate();
    ProportionLabelsUpdate();
    ClearFocus();
    // Cleared before the final PlotUpdate, which would return at once while the flag is set.
    SuppressUpdate = false;
    PlotUpdate(QStringLiteral("*"), 0);
}

void GameCore::DisplayRoleNames()
{
    SetProportionGroupCaptions();
    // Only two-role games have role names; empty ones are filled with the default "Role 1" and
    // "Role 2" through MakeRoleLabel.
    if (RoleCount < 2)
        return;
    for (int r = 0; r <= 1; ++r)
        RoleName(r) = MakeRoleLabel(r);
}

// ---- Payoffs and dynamics -----------------------------------------------------

void GameCore::CalculateMatrices(const QString& reason)
{
    guarded(QStringLiteral("CalculateMatrices"), [&] {
        // "*" re-evaluates every cell; any other reason only the cells whose text contains it. An
        // empty reason evaluates none.
        const bool all = reason == QLatin1String("*");
        const auto evaluate = [&](const Array2D<QString>& text, Array2D<double>& value) {
            const int n = StrategyCount;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (all || (!reason.isEmpty() && textContains(text(i, j), reason)))
                        value(i, j) = PayoffCalculator.Calculate(text(i, j));
        };
        evaluate(MatrixText1, MatrixValue1);
        if (RoleCount > 1)
            evaluate(MatrixText2, MatrixValue2);
    });
}

// For example, 250 points of 2 generations give generation 500.
int32_t GameCore::LastGeneration() const { return toInt32(double(PlotPoints) * double(GenPerPoint)); }

// For example, generation 500 with 2 generations per point is row 250, the last of the PlotPoints
// + 1 rows.
int32_t GameCore::RowOfGeneration(int32_t g) const { return toInt32(double(g) / double(GenPerPoint)); }

void GameCore::CalculateSymmetric(int32_t startGen)
{
    guarded(QStringLiteral("CalculateSymmetric"), [&] {
        const int n = StrategyCount;
        const int32_t end = LastGeneration();
        Array<double> p;
        // Generation 0 starts from the normalized initial proportions; a later start reads its row
        // of Frequency1, so that row must come from an earlier run.
        if (startGen < 1) {
            p = Globals::Normalize(Proportions1, n - 1);
        } else {
            p.resize(n);
            const int32_t row = RowOfGeneration(startGen);
            for (int i = 0; i < n; ++i)
                p(i) = Frequency1(row, i);
        }
        // A mutation outside startGen to end is ignored; otherwise the run goes in two legs that
        // meet at Mutation.Gen.
        if (!Mutation.Use || end < Mutation.Gen || Mutation.Gen < startGen) {
            CalculateSymmetricGenerations(p, startGen, end);
            return;
        }
        CalculateSymmetricGenerations(p, startGen, Mutation.Gen);
        const int32_t row = RowOfGeneration(Mutation.Gen);
        for (int i = 0; i < n; ++i)
            p(i) = Frequency1(row, i);
        // An introduced strategy starts at no less than twice the minimum frequency. With
        // MinFrequency 0.000001 that is max(0.01, 0.000002) = 0.01. A removed one starts at 0, and
        // the rest are then renormalized.
        p(Mutation.Strategy) = 0 < Mutation.NewFreq ? std::max(0.01, 2 * MinFrequency) : 0.0;
        p = Globals::Normalize(p, n - 1);
        // The second leg starts at Mutation.Gen again, so that row is rewritten with the mutated
        // frequencies.
        CalculateSymmetricGenerations(p, Mutation.Gen, end);
    });
}

void GameCore::CalculateAsymmetric(int32_t startGen)
{
    guarded(QStringLiteral("CalculateAsymmetric"), [&] {
        const int n = StrategyCount;
        const int32_t end = LastGeneration();
        Array<double> p1;
        Array<double> p2;
        const auto fromRow = [&](int32_t g) {
            p1.resize(n);
            p2.resize(n);
            const int32_t row = RowOfGeneration(g);
            for (int i = 0; i < n; ++i) {
                p1(i) = Frequency1(row, i);
                p2(i) = Frequency2(row, i);
            }
        };
        if (startGen < 1) {
            p1 = Globals::Normalize(Proportions1, n - 1);
            p2 = Globals::Normalize(Proportions2, n - 1);
        } else {
            fromRow(startGen);
        }
        if (!Mutation.Use || end < Mutation.Gen || Mutation.Gen < startGen) {
            CalculateAsymmetricGenerations(p1, p2, startGen, end);
            return;
        }
        CalculateAsymmetricGenerations(p1, p2, startGen, Mutation.Gen);
        // Only the mutated role's strategy changes, but both roles are renormalized before the
        // second leg.
        const double mutant = 0 < Mutation.NewFreq ? 0.01 : 0.0;
        fromRow(Mutation.Gen);
        if (Mutation.Role == 0)
            p1(Mutation.Strategy) = mutant;
        else
            p2(Mutation.Strategy) = mutant;
        p1 = Globals::Normalize(p1, n - 1);
        p2 = Globals::Normalize(p2, n - 1);
        CalculateAsymmetricGenerations(p1, p2, Mutation.Gen, end);
    });
}

void GameCore::CalculateSymmetricGenerations(Array<double>& init, int32_t startGen, int32_t endGen)
{
    guarded(QStringLiteral("CalculateSymmetricGenerations"), [&] {
        const int n = StrategyCount;
        // PlotPoints + 1 rows hold generation 0 and then every GenPerPoint-th generation up to
        // LastGeneration.
        Frequency1.resize(PlotPoints + 1, n);
        std::vector<double> p(size_t(std::max(n, 0)));
        if (MinFrequencyUsed)
            CalculateGranulation(init, MinFrequency);
        const int32_t startRow = RowOfGeneration(startGen);
        for (int i = 0; i < n; ++i) {
            Frequency1(startRow, i) = init(i);
            p[size_t(i)] = init(i);
        }
        if (MinFrequencyUsed)
            dynamics::granulate(p.data(), n, MinFrequency);
        // The dynamics advance p in place from startGen + 1 to endGen and store every
        // genPerPoint-th generation as its row.
        dynamics::symmetricGenerations(dynamicsOf(*this), p.data(), startGen, endGen, Frequency1);
    });
}

void GameCore::CalculateAsymmetricGenerations(Array<double>& init1, Array<double>& init2, int32_t startGen,
                                              int32_t endGen)
{
    guarded(QStringLiteral("CalculateAsymmetricGenerations"), [&] {
        const int n = StrategyCount;
        Frequency1.resize(PlotPoints + 1, n);
        Frequency2.resize(PlotPoints + 1, n);
        const size_t size = size_t(std::max(n, 0));
        std::vector<double> p1(size), p2(size);
        // The start row holds the values exactly as passed; the dynamics then fill the later rows
        // of both tables.
        const int32_t startRow = RowOfGeneration(startGen);
        for (int i = 0; i < n; ++i) {
            p1[size_t(i)] = init1(i);
            p2[size_t(i)] = init2(i);
            Frequency1(startRow, i) = p1[size_t(i)];
            Frequency2(startRow, i) = p2[size_t(i)];
        }
        dynamics::asymmetricGenerations(dynamicsOf(*this), p1.data(), p2.data(), startGen, endGen, Frequency1,
                                        Frequency2);
    });
}

void GameCore::CalculateGranulation(Array<double>& v, double unit)
{
    // Passes the array's contiguous storage, so the granulation changes v itself.
    dynamics::granulate(v.values().data(), v.size(), unit);
}

// ---- Mutation -----------------------------------------------------------------

QList<MutationMenuItem> GameCore::MutationMenuBuild(int32_t gen)
{
    QList<MutationMenuItem> items;
    guarded(QStringLiteral("MutationMenuBuild"), [&] {
        // The generation is made even and at least 2: for example, 7 becomes 6 and 1 becomes 2.
        const int32_t g = std::max(2, gen - gen % 2);
        const int32_t k = RowOfGeneration(g);
        MutationMenuInfo.clear();
        const auto add = [&](const QString& text, const QString& command) {
            items.append({text, command, false});
            MutationMenuInfo.insert(text, command);
        };
        // With a mutation set, Reset is always offered. Other entries follow only if the mutation
        // lies after this generation, behind a separator entry.
        if (Mutation.Use) {
            add(QStringLiteral("Reset"), QStringLiteral("reset/0/0/0"));
            if (Mutation.Gen <= g)
                return;
            items.append({QString(), QString(), true});
        }
        const int n = StrategyCount;
        // Each role's strategies are checked at row k. A strategy with a frequency between 0.0001
        // and 0.001 is offered both ways. A command reads, for example, "add/6/1/0" for strategy 1
        // of the first role at generation 6.
        const auto offer = [&](const char* textTemplate, const char* action, auto wanted) {
            for (int r = 0; r < RoleCount; ++r)
                for (int s = 0; s < n; ++s) {
                    const double f = r == 0 ? Frequency1(k, s) : Frequency2(k, s);
                    if (wanted(f))
                        add(Globals::MakeStr(QLatin1String(textTemplate), {MakeStrategyLabel(r, s, true)}),
                            QLatin1String(action) + number(g) + u'/' + number(s) + u'/' + number(r));
                }
        };
        offer("Introduce %1", "add/", [](double f) { return f < 0.001; });
        offer("Remove %1", "kill/", [](double f) { return f > 0.0001; });
    });
    return items;
}

void GameCore::MutationHandle(const QString& command)
{
    guarded(QStringLiteral("MutationHandle"), [&] {
        const QStringList fields = command.split(u'/');
        // Missing fields are read as empty strings, so a short command fails no index.
        const auto field = [&](int k) { return k < fields.size() ? fields.at(k) : QString(); };
        const QString action = field(0);
        Mutation.Gen = toInt32(textToNumber(field(1)));
        Mutation.Strategy = toInt32(textToNumber(field(2)));
        Mutation.Role = toInt32(textToNumber(field(3)));

        QString label = MakeStrategyLabel(Mutation.Role, Mutation.Strategy, true);
        label = label.left(1).toUpper() + label.mid(1);

        if (textEquals(action, QStringLiteral("add"))) {
            Mutation.Info = Globals::MakeStr(QStringLiteral("%1 introduced at generation %2"),
                                             {label, number(Mutation.Gen)});
            Mutation.Use = true;
            // Only 0 < NewFreq is read later; CalculateSymmetric and CalculateAsymmetric set the
            // mutant's actual starting frequency.
            Mutation.NewFreq = 0.001;
        } else if (textEquals(action, QStringLiteral("kill"))) {
            Mutation.Info = Globals::MakeStr(QStringLiteral("%1 removed at generation %2"),
                                             {label, number(Mutation.Gen)});
            Mutation.Use = true;
            Mutation.NewFreq = 0.0;
        } else {
            // "reset", and anything that is no known action.
            Mutation.Use = false;
            Mutation.Gen = -1;
        }
        PlotSetMutation(Mutation.Gen, Mutation.Role);
        // An empty reason skips the payoff matrices and reruns the dynamics from generation 0.
        PlotUpdate(QString(), 0);
        SetDirtyFlag(true);
    });
}

// ---- Recalculation and the changed mark -----------------------------------------

void GameCore::PlotUpdate(const QString& reason, int32_t startGen)
{
    // While the flag is set, nothing is recalculated or repainted.
    if (SuppressUpdate)
        return;
    if (!reason.isEmpty())
        CalculateMatrices(reason);
    if (RoleCount < 2)
        CalculateSymmetric(startGen);
    else
        CalculateAsymmetric(startGen);
    PlotRepaint();
}

bool GameCore::FrequenciesShort() const
{
    const auto isShort = [&](const Array2D<double>& t) {
        // For example, after PlotPoints rises from 250 to 300 without a new run, 251 rows fall
        // short of 301.
        return t.columns() < StrategyCount || t.rows() < PlotPoints + 1;
    };
    // The second table is checked only in two-role games.
    return isShort(Frequency1) || (RoleCount == 2 && isShort(Frequency2));
}

void GameCore::RecalculateFrequencies()
{
    // Each step reports its own failure; the caller goes on with what stands.
    CalculateMatrices(QStringLiteral("*"));
    if (RoleCount < 2)
        CalculateSymmetric(0);
    else
        CalculateAsymmetric(0);
}

void GameCore::SetDirtyFlag(bool flag)
{
    guarded(QStringLiteral("SetDirtyFlag"), [&] {
        // While suppressed, neither Dirty nor the shown mark changes.
        if (SuppressUpdate)
            return;
        // A read-only file keeps the mark too, so closing still asks: its Save
        // becomes Save As.
        Dirty = flag;
        ShowModifiedMark(flag);
    });
}

bool GameCore::GameFileWriteable() const
{
    // A game with no file yet, or whose file no longer exists, counts as writeable.
    if (GameFile.isEmpty())
        return true;
    const QFileInfo info(GameFile);
    return !info.exists() || info.isWritable();
}

// ---- Labels -------------------------------------------------------------------

QString GameCore::MakeStrategyLabel(int32_t role, int32_t strategy, bool withRole) const
{
    // Any role other than 0 reads the second role's names.
    QString label = role < 1 ? StrategyName1(strategy) : StrategyName2(strategy);
    if (label.isEmpty())
        label = Globals::MakeStr(QStringLiteral("Strategy %1"), {number(strategy + 1)});
    // The role is added only in two-role games.
    if (withRole && RoleCount >= 2)
        label += u' ' + MakeRoleLabel(role);
    return label;
}

QString GameCore::MakeRoleLabel(int32_t role) const
{
    // An empty name, or a game with no roles, falls back to "Role r + 1".
    if (RoleCount < 1 || RoleName(role).isEmpty())
        return Globals::MakeStr(QStringLiteral("Role %1"), {number(role + 1)});
    return RoleName(role);
}

void GameCore::SetProportionGroupCaptions()
{
    // A one-role game has a single proportion group, with no role in its caption.
    if (RoleCount < 2) {
        SetProportionGroupCaption(0, QStringLiteral("Initial Proportions"));
        return;
    }
    for (int r = 0; r <= 1; ++r)
        SetProportionGroupCaption(
            r, Globals::MakeStr(QStringLiteral("Initial Proportions (%1)"), {MakeRoleLabel(r)}));
}
