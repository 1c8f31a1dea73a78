// The side panels (initial proportions, variables, conditions) and the
// results panel (plot settings, pointer read-out, mutation menu).

#include "WindowGame.h"

#include "ControlLook.h"
#include "Controls.h"
#include "GamePlotCanvas.h"
#include "Globals.h"
#include "Numbers.h"
#include "Text.h"
#include "UiServices.h"
#include "VariableArrows.h"
#include "VariableField.h"
#include "WindowConfigure.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <cmath>
#include <memory>

// ---- Open handlers: link each field with its arrows -------------------------

void WindowGame::PropValue_Open(int index)
{
    PropValue.at(size_t(index))->myArrows = PropArrows.at(size_t(index));
}

void WindowGame::PropArrows_Open(int index)
{
    PropArrows.at(size_t(index))->myField = PropValue.at(size_t(index));
}

void WindowGame::VarValue_Open(int index)
{
    VarValue.at(size_t(index))->myArrows = VarValArrows.at(size_t(index));
}

void WindowGame::VarValArrows_Open(int index)
{
    VarValArrows.at(size_t(index))->myField = VarValue.at(size_t(index));
}

void WindowGame::VarRelatedness_Open()
{
    VarRelatedness->myArrows = VarRelatednessArrows;
    VarRelatedness->SetValue(Relatedness, true);
}

void WindowGame::VarRelatednessArrows_Open() { VarRelatednessArrows->myField = VarRelatedness; }

void WindowGame::VarBaseline_Open()
{
    VarBaseline->myArrows = VarBaselineArrows;
    VarBaseline->SetValue(Baseline, true);
}

void WindowGame::VarBaselineArrows_Open() { VarBaselineArrows->myField = VarBaseline; }

void WindowGame::FreqLimitEdit_Open()
{
    FreqLimitEdit->myArrows = FreqLimitArrows;
    FreqLimitEdit->SetValue(MinFrequency, true);
}

void WindowGame::FreqLimitArrows_Open() { FreqLimitArrows->myField = FreqLimitEdit; }

// ---- Proportions -------------------------------------------------------------

void WindowGame::ProportionsPlace()
{
    // The group widths follow the content width. With two roles, the two groups split the width
    // beyond 800 equally. For W = 1000, h = 100: each group is 396 wide, the second starts at 426,
    // and its labels sit at 435, 534 and 633. At W = 800 both groups are 296 wide. With one role,
    // the single group spans W - 196 and its six slots stand 100 apart from 27.
    const int W = Content->width();
    if (RoleCount == 2) {
        GroupProp[1]->show();
        const int h = toInt32((W - 800) / 2.0);
        QRect g0 = contentRect(GroupProp[0]);
        g0.setWidth(296 + h);
        placeInContent(GroupProp[0], g0);
        QRect g1 = contentRect(GroupProp[1]);
        g1.setWidth(296 + h);
        g1.moveLeft(326 + h);
        placeInContent(GroupProp[1], g1);
        for (int i = 0; i < 3; ++i) {
            setContentLeft(PropLabel[size_t(3 + i)], 335 + h + 99 * i);
            setContentLeft(PropValue[size_t(3 + i)], 346 + h + 99 * i);
            setContentLeft(PropArrows[size_t(3 + i)], 392 + h + 99 * i);
        }
    } else {
        GroupProp[1]->hide();
        QRect g0 = contentRect(GroupProp[0]);
        g0.setWidth(W - 196);
        placeInContent(GroupProp[0], g0);
        for (int i = 0; i < 6; ++i) {
            setContentLeft(PropLabel[size_t(i)], 27 + 100 * i);
            setContentLeft(PropValue[size_t(i)], 38 + 100 * i);
            setContentLeft(PropArrows[size_t(i)], 84 + 100 * i);
        }
    }
}

void WindowGame::ProportionLabelsUpdate()
{
    // Slots are fixed by role. With two roles, slots 0-2 hold the first role and 3-5 the second;
    // with one role, slots 0-5 hold it. Slots at or beyond StrategyCount are hidden and reset:
    // disabled, value 0, palette colour and a numbered caption. Every slot is then moved into its
    // role's group, keeping its place.
    const int n = StrategyCount;
    auto fill = [&](int s, int r, int i) {
        NameLabel* label = PropLabel.at(size_t(s));
        label->setEnabled(true);
        label->setText(MakeStrategyLabel(r, i, false));
        // The colour comes from the first or second role's colour numbers, chosen by r.
        label->setNameColor(Globals::ColorArray(r == 0 ? StrategyColorNum1(i) : StrategyColorNum2(i)));
        PropValue.at(size_t(s))->setEnabled(true);
        PropValue.at(size_t(s))->SetValue(r == 0 ? Proportions1(i) : Proportions2(i), true);
        PropArrows.at(size_t(s))->setEnabled(true);
    };
    auto clear = [&](int s, int j) {
        NameLabel* label = PropLabel.at(size_t(s));
        label->setEnabled(false);
        label->setText(Globals::MakeStr(QStringLiteral("Strategy %1"), {QString::number(j + 1)}));
        label->usePaletteColor();
        PropValue.at(size_t(s))->setEnabled(false);
        PropValue.at(size_t(s))->SetValue(0, true);
        PropArrows.at(size_t(s))->setEnabled(false);
    };
    auto setSlotVisible = [&](int s, bool visible) {
        PropLabel.at(size_t(s))->setVisible(visible);
        PropValue.at(size_t(s))->setVisible(visible);
        PropArrows.at(size_t(s))->setVisible(visible);
    };
    auto setSlotParent = [&](int s, QWidget* parent) {
        reparentKeepPlace(PropLabel.at(size_t(s)), parent);
        reparentKeepPlace(PropValue.at(size_t(s)), parent);
        reparentKeepPlace(PropArrows.at(size_t(s)), parent);
    };
    if (RoleCount == 2) {
        GroupProp[1]->show();
        for (int i = 0; i < 3; ++i) {
            if (i < n) {
                fill(i, 0, i);
                // Strategy i of the second role goes to slot i + 3. So with three strategies,
                // slots 0 and 3 hold strategy 1 of each role.
                fill(i + 3, 1, i);
                setSlotVisible(i, true);
                setSlotVisible(i + 3, true);
            } else {
                clear(i, i);
                clear(i + 3, i);
                setSlotVisible(i, false);
                setSlotVisible(i + 3, false);
            }
            setSlotParent(i, GroupProp[0]);
            setSlotParent(i + 3, GroupProp[1]);
        }
    } else {
        GroupProp[1]->hide();
        for (int i = 0; i < 6; ++i) {
            if (i < n) {
                fill(i, 0, i);
                setSlotVisible(i, true);
            } else {
                clear(i, i);
                setSlotVisible(i, false);
            }
            setSlotParent(i, GroupProp[0]);
        }
    }
}

void WindowGame::ProportionHelpTagsUpdate()
{
    // Each tooltip shows a strategy's share of the sum of its role's first StrategyCount weights.
    // Weights 1 and 3 give shares 0.25 and 0.75. All-zero weights give 0/0, which is not finite,
    // so a dash is shown instead.
    const int n = StrategyCount;
    auto tags = [&](const Array<double>& weights, int firstSlot) {
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += weights(i);
        for (int i = 0; i < n; ++i) {
            const double share = weights(i) / sum;
            // All weights 0: no share to show.
            const QString tag = std::isfinite(share) ? formatPattern(share, QStringLiteral("0.0%"))
                                                     : QStringLiteral("\u2014");
            PropValue.at(size_t(firstSlot + i))->setToolTip(tag);
        }
    };
    tags(Proportions1, 0);
    // Slots 3 and up carry the second role, so they get tags only when there is more than one
    // role.
    if (RoleCount > 1)
        tags(Proportions2, 3);
}

void WindowGame::SetProportionGroupCaption(int index, const QString& caption)
{
    GroupProp.at(size_t(index))->setTitle(escapeMnemonics(caption));
}

void WindowGame::DisplayRoleNames()
{
    // The group captions are set for any role count. The plot's role names, numbered from 1, are
    // set only when there are two roles.
    SetProportionGroupCaptions();
    if (RoleCount < 2)
        return;
    GamePlot->SetRoleName(1, MakeRoleLabel(0));
    GamePlot->SetRoleName(2, MakeRoleLabel(1));
}

// ---- Variables ------------------------------------------------------------------

void WindowGame::DisplayVariables()
{
    // The row counter advances only for defined variables, so visible rows pack upward, 59 apart.
    // Take variables 0 and 2 defined and 1 empty: variable 2 takes row 1, with its label at 97 and
    // its field at 119.
    int row = 0;
    for (int k = 0; k < 6; ++k) {
        const size_t s = size_t(k);
        if (Variable(k).isEmpty()) {
            // A variable removed from the game leaves no row behind.
            VarLabel[s]->hide();
            VarLetterLabel[s]->hide();
            VarValue[s]->hide();
            VarValArrows[s]->hide();
            continue;
        }
        setContentTop(VarLabel[s], 38 + 59 * row);
        setContentTop(VarLetterLabel[s], 60 + 59 * row);
        setContentTop(VarValue[s], 60 + 59 * row);
        setContentTop(VarValArrows[s], 60 + 59 * row);
        ++row;
        VarLetterLabel[s]->setText(Variable(k) + QStringLiteral(" ="));
        VarValue[s]->SetValue(VariableVal(k), true);
        VarLabel[s]->setText(VariableDef(k));
        VarLabel[s]->show();
        VarLetterLabel[s]->show();
        VarValue[s]->show();
        VarValArrows[s]->show();
    }
}

// Every control is refilled from the stored values. Each check box and radio button is set under a
// signal blocker, and then its action is called directly. This way the action runs once, with the
// new state, whether or not the state changed; setting an unchanged state would emit no signal.
void WindowGame::ShowAllValues()
{
    // Restores SuppressUpdate however the refill ends.
    const QScopedValueRollback suppress(SuppressUpdate, true);
    for (int k = 0; k < 6; ++k)
        VarValue[size_t(k)]->SetValue(VariableVal(k), true);
    VarBaseline->SetValue(Baseline, true);
    {
        const QSignalBlocker block(CheckRelated);
        CheckRelated->setChecked(Related);
    }
    // The relatedness field and its arrows are enabled or disabled here, and Related is taken from
    // the box just set.
    CheckRelated_Action();
    VarRelatedness->SetValue(Relatedness, true);
    {
        const QSignalBlocker block(CheckLimitFreq);
        CheckLimitFreq->setChecked(MinFrequencyUsed);
    }
    CheckLimitFreq_Action();
    FreqLimitEdit->SetValue(MinFrequency, true);
    {
        const QSignalBlocker block0(DispTypeRad[0]);
        const QSignalBlocker block1(DispTypeRad[1]);
        DispTypeRad[0]->setChecked(PlotAreas);
        DispTypeRad[1]->setChecked(!PlotAreas);
    }
    // The action reads PlotAreas back from the first radio button and passes it to the plot.
    DispTypeRad_Action();
    // A value outside the table selects the first row and takes its value,
    // so the record, the pop-up and the plot agree.
    const auto found = std::find(GenerationsTable.begin(), GenerationsTable.end(), GenPerPoint);
    const int row = found == GenerationsTable.end() ? 0 : int(found - GenerationsTable.begin());
    {
        const QSignalBlocker block(DispGenerations);
        DispGenerations->setCurrentIndex(row);
    }
    // The change handler reads the row back. So an unknown GenPerPoint is replaced by the table's
    // first value.
    DispGenerations_Change();
}

// ---- Edit handlers ----------------------------------------------------------------

void WindowGame::PropValue_ValueChange(int index, double value)
{
    // Slots below StrategyCount belong to the first role. With two roles, slots 3 to 3 + n - 1
    // belong to the second. For n = 3 with two roles, index 3 writes Proportions2(0). For one role
    // with n = 6, index 4 writes Proportions1(4). Any other index stores nothing, but the tags,
    // the plot and the dirty flag are still updated.
    const int n = StrategyCount;
    if (index < n)
        Proportions1(index) = value;
    else if (RoleCount == 2 && index - 3 >= 0 && index - 3 < n)
        Proportions2(index - 3) = value;
    // A share depends on every weight of its role, so all tags are recomputed, not just the edited
    // one.
    ProportionHelpTagsUpdate();
    PlotUpdate(QString(), 0);
    SetDirtyFlag(true);
}

void WindowGame::VarValue_ValueChange(int index, double value) { UpdateVariableValue(index, value); }

void WindowGame::CheckRelated_Action()
{
    // The field and its arrows follow the box. Related keeps the box's state for the record.
    VarRelatedness->setEnabled(CheckRelated->isChecked());
    VarRelatednessArrows->setEnabled(CheckRelated->isChecked());
    Related = CheckRelated->isChecked();
    SetDirtyFlag(true);
    PlotUpdate(QString(), 0);
}

void WindowGame::VarRelatedness_ValueChange(double value)
{
    Relatedness = value;
    PlotUpdate(QStringLiteral("*"), 0);
    SetDirtyFlag(true);
}

void WindowGame::VarBaseline_ValueChange(double value)
{
    Baseline = value;
    PlotUpdate(QStringLiteral("*"), 0);
    SetDirtyFlag(true);
}

void WindowGame::CheckLimitFreq_Action()
{
    // The limit flag is stored first; the edit field and its arrows are enabled to match it.
    MinFrequencyUsed = CheckLimitFreq->isChecked();
    FreqLimitEdit->setEnabled(MinFrequencyUsed);
    FreqLimitArrows->setEnabled(MinFrequencyUsed);
    SetDirtyFlag(true);
    PlotUpdate(QString(), 0);
}

void WindowGame::FreqLimitEdit_ValueChange(double value)
{
    MinFrequency = value;
    SetDirtyFlag(true);
    PlotUpdate(QString(), 0);
}

void WindowGame::BtnConfigure_Action() { AskConfigure(); }

// The dialog is filled from the current game. Only when it ends with a result is everything read
// back. Then the game type is rebuilt, every panel is refreshed, and the record is marked dirty. A
// cancelled dialog leaves the game unchanged.
void WindowGame::AskConfigure()
{
    guarded(QStringLiteral("WindowGame.ShowConfigureDlog"), [&] {
        // Closed however this ends, also after an error.
        const std::unique_ptr<WindowConfigure> dlog = WindowConfigure::create(this);
        dlog->ShowGameType(RoleCount, StrategyCount);
        dlog->ShowRoleNames(RoleName, 1);
        dlog->ShowStrategyColors(StrategyColorNum1, StrategyColorNum2);
        dlog->ShowStrategyNames(StrategyName1, StrategyName2);
        dlog->ShowVariableLetters(Variable, 5);
        // After the letters, which can empty definition fields.
        dlog->ShowVariableDefinitions(VariableDef, 5);
        UiServices::instance().execDialog(*dlog);
        if (dlog->result) {
            // All settings are read back before SetGameType. That call then gets the counts the
            // dialog returned, and UpdateAll sees the new names, colours and variables.
            dlog->GetGameType(RoleCount, StrategyCount);
            dlog->GetRoleNames(RoleName, 1);
            dlog->GetStrategyColors(StrategyColorNum1, StrategyColorNum2);
            dlog->GetStrategyNames(StrategyName1, StrategyName2);
            dlog->GetVariableLetters(Variable, 5);
            dlog->GetVariableDefinitions(VariableDef, 5);
            SetGameType(RoleCount, StrategyCount, true);
            UpdateAll();
            SetDirtyFlag(true);
        }
        dlog->close();
    });
}

// ---- Results panel ------------------------------------------------------------------

void WindowGame::GamePlot_Open()
{
    GamePlot->ShareArrays(Frequency1, Frequency2, RoleName, StrategyColor1, StrategyColor2);
}

void WindowGame::DispGenerations_Change()
{
    // The index is clamped into the table. A current index of -1 (no selection) becomes row 0, and
    // an index past the end becomes the last row.
    const int row = std::clamp(DispGenerations->currentIndex(), 0, int(GenerationsTable.size()) - 1);
    const int v = GenerationsTable[size_t(row)];
    GamePlot->SetGenPerPoint(v);
    // GenPerPoint is stored only after the plot has taken it. This keeps the record equal to the
    // value plotted.
    GenPerPoint = v;
    PlotUpdate(QString(), 0);
}

void WindowGame::DispTypeRad_Action()
{
    // Qt unchecks "Area" before it checks "Curve": read the state, not the sender.
    PlotAreas = DispTypeRad[0]->isChecked();
    GamePlot->SetPlotType(PlotAreas);
    PlotUpdate(QString(), 0);
}

void WindowGame::GamePlot_MouseOverPlot(int gen, int point, bool overMutation)
{
    // The read-out is refreshed before the plot is repainted, so the repaint matches the point
    // under the pointer.
    PlotReportUpdate(gen, point, overMutation);
    GamePlot->update();
}

void WindowGame::GamePlot_MouseMenuClick(int gen)
{
    // The menu is rebuilt on each click for the clicked generation. Separators are added as they
    // come in the item list.
    const QList<MutationMenuItem> items = MutationMenuBuild(gen);
    MutationMenu->clear();
    for (const MutationMenuItem& item : items) {
        if (item.separator) {
            MutationMenu->addSeparator();
            continue;
        }
        QAction* action = MutationMenu->addAction(escapeMnemonics(item.text));
        // Each item carries its own command: names may repeat or hold "&".
        action->setData(item.command);
    }
    // An item list without entries leaves the menu empty, and then no menu is shown.
    if (MutationMenu->isEmpty())
        return;
    // popupMenu yields no action when the menu is dismissed. Otherwise the chosen item's stored
    // command is passed on.
    if (QAction* chosen = UiServices::instance().popupMenu(*MutationMenu, QCursor::pos()))
        MutationMenu_Action(chosen->data().toString());
}

void WindowGame::MutationMenu_Action(const QString& command)
{
    // An item without a command changes nothing: the handler would take it
    // for a reset.
    if (command.isEmpty())
        return;
    MutationHandle(command);
}
