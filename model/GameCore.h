#pragma once
// The state of one game and the operations that compute it, without any
// widget. The game window derives from GameCore and overrides the hooks,
// which default to doing nothing, so the whole model runs headless in tests
// and benchmarks.

#include "Array.h"
#include "FileIdentity.h"
#include "MutationObject.h"
#include "TorCalc.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>

// One item of the mutation menu, in menu order.
struct MutationMenuItem {
    QString text;    // empty for a separator
    QString command; // "add/120/1/0"; empty for a separator
    bool separator = false;
};

class GameCore {
public:
    GameCore();
    virtual ~GameCore();
    GameCore(const GameCore&) = delete;
    GameCore& operator=(const GameCore&) = delete;

    // ---- The game state record, in declaration order -----------------------
    // Arrays marked "shared" are held by the plot or the evaluator: they are
    // changed in place, never replaced.
    Array<int32_t> StrategyColorNum1{0, 0, 0, 0, 0, 0};
    int32_t RoleCount = 0;
    int32_t StrategyCount = 0;
    Array<QString> StrategyName1 = Array<QString>(6);
    Array2D<double> MatrixValue1;
    Array2D<double> MatrixValue2;
    Array<QString> RoleName = Array<QString>(2);  // shared with the plot
    Array<QString> Variable = Array<QString>(6);  // shared with the evaluator
    Array<double> VariableVal = Array<double>(6); // shared with the evaluator
    bool Related = false;
    double Relatedness = 0.0;
    double Baseline = 0.0;
    bool PlotAreas = false;
    Array<double> Proportions1 = Array<double>(6);
    Array<QString> VariableDef = Array<QString>(6);
    bool Dirty = false;
    bool SuppressUpdate = true;
    Array2D<double> Frequency1{2, 2}; // shared with the plot
    Array2D<double> Frequency2{2, 2}; // shared with the plot
    Array<int32_t> StrategyColorNum2{0, 0, 0, 0, 0, 0};
    Array<QString> StrategyName2 = Array<QString>(6);
    Array<double> Proportions2 = Array<double>(6);
    QString GameFile; // absolute path; empty = never saved
    // The file that GameFile led to when the game last read or wrote it:
    // Save writes over nothing else.
    FileIdentity GameFileIdentity;
    double MinFrequency = 0.0;
    bool MinFrequencyUsed = false;
    QString GameNotes;
    // Item text -> command, a record of the last menu built; the menu's
    // items carry their own commands.
    QMap<QString, QString> MutationMenuInfo;
    MutationObject Mutation;
    bool IsClosing = false;
    int32_t PlotPoints = 250; // index of the last stored row
    int32_t GenPerPoint = 1;
    Array2D<QString> MatrixText1;
    Array2D<QString> MatrixText2;
    Array<QColor> StrategyColor1 = Array<QColor>(6); // shared with the plot
    Array<QColor> StrategyColor2 = Array<QColor>(6); // shared with the plot
    // The payoff grid's controls and the notes window belong to the window.

    // The window's evaluator; bound to Variable and VariableVal.
    TorCalc PayoffCalculator;

    // ---- Setting up a game --------------------------------------------------
    void SetGameType(int32_t roles, int32_t strategies, bool force);
    virtual void SetDefaults();
    void UpdateVariableValue(int32_t index, double value);
    void UpdateAll();

    // ---- Payoffs and dynamics -----------------------------------------------
    // "*" evaluates every formula, other text those that contain it.
    void CalculateMatrices(const QString& reason);
    void CalculateSymmetric(int32_t startGen);
    void CalculateAsymmetric(int32_t startGen);
    void CalculateSymmetricGenerations(Array<double>& init, int32_t startGen, int32_t endGen);
    void CalculateAsymmetricGenerations(Array<double>& init1, Array<double>& init2, int32_t startGen,
                                        int32_t endGen);
    static void CalculateGranulation(Array<double>& v, double unit);
    // The last generation of every run: PlotPoints x GenPerPoint.
    int32_t LastGeneration() const;
    // The row of generation g: g / GenPerPoint, truncated toward zero.
    int32_t RowOfGeneration(int32_t g) const;

    // ---- Mutation -----------------------------------------------------------
    // Fills MutationMenuInfo and returns the menu's items for generation gen.
    QList<MutationMenuItem> MutationMenuBuild(int32_t gen);
    void MutationHandle(const QString& command);

    // ---- Recalculation and the changed mark ---------------------------------
    virtual void PlotUpdate(const QString& reason, int32_t startGen);
    virtual void SetDirtyFlag(bool flag);
    // Whether a frequency table holds fewer rows or columns than the game
    // needs; printing and exporting then compute the tables first.
    bool FrequenciesShort() const;
    // Every formula and every generation computed again, as for PlotUpdate
    // but with no repaint.
    void RecalculateFrequencies();
    // Whether Save can write to GameFile: none yet, or a missing file, count
    // as writable.
    bool GameFileWriteable() const;

    // ---- Labels -------------------------------------------------------------
    QString MakeStrategyLabel(int32_t role, int32_t strategy, bool withRole) const;
    QString MakeRoleLabel(int32_t role) const;
    // "Initial Proportions" for each proportion group, with its role's label
    // in a two-role game, through SetProportionGroupCaption.
    void SetProportionGroupCaptions();

    // ---- Window hooks: no-ops here, overridden by the game window ------------
    // Payoff grid.
    virtual void MatrixInterfaceCreate() {}
    virtual void MatrixInterfaceArrange() {}
    virtual void MatrixInterfaceConfigure() {}
    virtual void MatrixInterfaceUpdatePayoff() {}
    // Side panels.
    virtual void ProportionsPlace() {}
    virtual void ProportionLabelsUpdate() {}
    virtual void ProportionHelpTagsUpdate() {}
    virtual void DisplayVariables() {}
    // Writes the shown role labels into an empty RoleName in a two-role game
    // (the window does the same through the plot) and sets the captions.
    virtual void DisplayRoleNames();
    virtual void ShowAllValues() {}
    // Caption of proportion group index (0 or 1).
    virtual void SetProportionGroupCaption(int index, const QString& caption)
    {
        Q_UNUSED(index);
        Q_UNUSED(caption);
    }
    // Takes the keyboard focus away from every control of the window.
    virtual void ClearFocus() {}
    // Plot.
    virtual void PlotSetGameType(int32_t roles, int32_t strategies)
    {
        Q_UNUSED(roles);
        Q_UNUSED(strategies);
    }
    virtual void PlotSetMutation(int32_t gen, int32_t role)
    {
        Q_UNUSED(gen);
        Q_UNUSED(role);
    }
    // Repaint later, without erasing the background.
    virtual void PlotRepaint() {}
    // Document: shows or clears the window's unsaved-changes mark.
    virtual void ShowModifiedMark(bool modified) { Q_UNUSED(modified); }
};
