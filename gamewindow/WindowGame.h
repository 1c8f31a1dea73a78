#pragma once
// The document window of one game. It holds the game (GameCore), lays out its
// controls absolutely in its content area, turns every edit into a change of
// the game followed by a recalculation, and answers the menu commands that
// belong to a game.

#include "Commands.h"
#include "GameCore.h"
#include "Geometry.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <vector>

class CheckBoxAdj;
class GamePlotCanvas;
class GroupBoxAdj;
class NameLabel;
class PopMenuAdj;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;
class RadioButtonAdj;
class StaticLabelAdj;
class VariableArrows;
class VariableField;
class PayoffGrid;
struct DocumentWindow;
class PlotReadoutLabel;
class WindowNotes;

class WindowGame : public QMainWindow, public GameCore, public CommandTarget {
    Q_OBJECT
public:
    // Design size of the content area and its limits.
    static constexpr int DesignWidth = 800;
    static constexpr int DesignHeight = 600;
    static constexpr int MaxWidth = 3000;
    static constexpr int MaxHeight = 2000;

    // Builds the window in two phases: the controls, then their Open hooks in
    // creation order and the window's Open. The window stays hidden; it
    // deletes itself when closed.
    static WindowGame* create();
    ~WindowGame() override;

    // The content area: every control rectangle is given in its coordinates.
    QWidget* Content = nullptr;

    // ---- Controls, under their design names -----------------------------
    GroupBoxAdj* GroupMatrixDef = nullptr;
    std::array<QLabel*, 2> RoleHead{};
    QMenu* MutationMenu = nullptr;
    GroupBoxAdj* GroupResults = nullptr;
    PopMenuAdj* DispGenerations = nullptr;
    std::array<RadioButtonAdj*, 2> DispTypeRad{};
    GamePlotCanvas* GamePlot = nullptr;
    PlotReadoutLabel* PlotReport = nullptr;
    std::array<GroupBoxAdj*, 2> GroupProp{};
    std::array<NameLabel*, 6> PropLabel{};
    std::array<VariableField*, 6> PropValue{};
    std::array<VariableArrows*, 6> PropArrows{};
    GroupBoxAdj* GroupVariableValues = nullptr;
    std::array<QLabel*, 6> VarLetterLabel{};
    std::array<VariableField*, 6> VarValue{};
    std::array<VariableArrows*, 6> VarValArrows{};
    std::array<QLabel*, 6> VarLabel{};
    QPushButton* BtnConfigure = nullptr;
    GroupBoxAdj* GroupConditionVariables = nullptr;
    CheckBoxAdj* CheckRelated = nullptr;
    VariableField* VarRelatedness = nullptr;
    VariableArrows* VarRelatednessArrows = nullptr;
    StaticLabelAdj* VarBaselineLabel = nullptr;
    VariableField* VarBaseline = nullptr;
    VariableArrows* VarBaselineArrows = nullptr;
    CheckBoxAdj* CheckLimitFreq = nullptr;
    VariableField* FreqLimitEdit = nullptr;
    VariableArrows* FreqLimitArrows = nullptr;

    // Where a control is locked to the content area's edges.
    Anchors& anchors() { return m_anchors; }

    // The window's notes window, created on first use.
    QPointer<WindowNotes> MyNotesWindow;
    // Shows the notes window, creating it on first use.
    void WindowOpenNotes();
    // The Configure Game command: the dialog, filled from the game and, after
    // OK, read back into it.
    void AskConfigure();

    // ---- Window events ----------------------------------------------------
    void Event_Open();
    bool Event_CancelClose();
    void Event_Close();
    // Every close of the window by the program (Close Window, Quit) comes
    // here: the save question first, and Qt is asked to close only once the
    // answer allows it. True when the window closed.
    bool requestClose();
    // A close waits for the save question's answer (asked, or about to be).
    bool isAskingToClose() const { return m_askingToClose; }
    void WindowResize();
    void EnableMenuItems() override; // the enabling event
    void AddMenuHandlers();

    // ---- Menu commands ------------------------------------------------------
    bool FileClose();
    bool WindowShowNotes();
    // Prints the game on one page.
    void PrintGame();

    // The save-changes question: true keeps the window open.
    bool AskSaveChanges();
    // What the document commands need of this window.
    DocumentWindow documentWindow();

    // ---- Results panel --------------------------------------------------------
    void GamePlot_Open();
    void DispGenerations_Change();
    void DispTypeRad_Action();
    void GamePlot_MouseOverPlot(int gen, int point, bool overMutation);
    void GamePlot_MouseMenuClick(int gen);
    // The chosen item, by the command it carries.
    void MutationMenu_Action(const QString& command);
    // Fills the one-line read-out under the plot.
    void PlotReportUpdate(int gen, int point, bool overMutation);
    // Generations per point of each row of the generations pop-up.
    static const std::array<int, 7> GenerationsTable;

    // ---- Side panels ----------------------------------------------------------
    void PropValue_Open(int index);
    void PropArrows_Open(int index);
    void VarValue_Open(int index);
    void VarValArrows_Open(int index);
    void VarRelatedness_Open();
    void VarRelatednessArrows_Open();
    void VarBaseline_Open();
    void VarBaselineArrows_Open();
    void FreqLimitEdit_Open();
    void FreqLimitArrows_Open();
    void PropValue_ValueChange(int index, double value);
    void VarValue_ValueChange(int index, double value);
    void CheckRelated_Action();
    void VarRelatedness_ValueChange(double value);
    void VarBaseline_ValueChange(double value);
    void CheckLimitFreq_Action();
    void FreqLimitEdit_ValueChange(double value);
    void BtnConfigure_Action();

    // ---- GameCore hooks -------------------------------------------------------
    void PlotUpdate(const QString& reason, int32_t startGen) override;
    void MatrixInterfaceCreate() override;
    void MatrixInterfaceArrange() override;
    void MatrixInterfaceConfigure() override;
    void MatrixInterfaceUpdatePayoff() override;
    void ProportionsPlace() override;
    void ProportionLabelsUpdate() override;
    void ProportionHelpTagsUpdate() override;
    void DisplayVariables() override;
    void DisplayRoleNames() override;
    void ShowAllValues() override;
    void SetProportionGroupCaption(int index, const QString& caption) override;
    void ClearFocus() override;
    void PlotSetGameType(int32_t roles, int32_t strategies) override;
    void PlotSetMutation(int32_t gen, int32_t role) override;
    void PlotRepaint() override;
    void ShowModifiedMark(bool modified) override;

    // The payoff grid (cells, heads, value labels) inside GroupMatrixDef.
    PayoffGrid* grid() const { return m_grid; }

signals:
    // A close asked for through requestClose has been decided: the window
    // has closed, or stays open.
    void closeDecided();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    WindowGame();
    void Layout();
    // The largest window: the content area's largest plus the menu bar.
    void fitMaximumSize();
    void CreateControls();
    // One creator per control group.
    void CreateMatrixGroup();
    void CreateResultsGroup();
    void CreateProportionGroups();
    void CreateVariablesGroup();
    void CreateConfigureButton();
    void CreateConditionsGroup();
    // What the creators make their controls with: each control is placed in
    // the content area, locked to the edges given and, where it has one, its
    // Open hook queued.
    void place(QWidget* w, int left, int top, int width, int height, int locks);
    GroupBoxAdj* makeGroup(QWidget* parent, const QString& caption, int left, int top, int width, int height,
                           int locks);
    template <class Label = QLabel>
    Label* makeLabel(QWidget* parent, int left, int top, int width, int height, int locks,
                     Qt::Alignment align);
    VariableField* makeField(QWidget* parent, int left, int top, int width, int height, int locks);
    VariableArrows* makeArrows(QWidget* parent, int left, int top, int locks);
    // The label, field and arrows of proportion slot k.
    void propLabel(int k, QWidget* parent);
    void propField(int k, QWidget* parent);
    void propArrows(int k, QWidget* parent);
    void ConnectControls();
    void OpenControls();
    void contentResized(QSize size);

    Anchors m_anchors{QSize(DesignWidth, DesignHeight)};
    std::vector<std::function<void()>> m_openHooks; // controls' Open, in creation order
    PayoffGrid* m_grid = nullptr;
    bool m_askingToClose = false;
    bool m_closed = false;
    // A recalculation asked for during another runs once afterwards: a box
    // shown by a failing one must not start the next from its event loop.
    bool m_inPlotUpdate = false;
    // The plot-type click being handled has checked its button already.
    bool m_dispTypeToggled = false;
    bool m_plotUpdatePending = false;
    QString m_pendingReason;
    int32_t m_pendingStartGen = 0;
    bool m_inResize = false;
    bool m_resizePending = false;

    friend class WindowGameContent;
};
