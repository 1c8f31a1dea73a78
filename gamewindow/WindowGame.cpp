#include "WindowGame.h"

#include "BPrefs.h"
#include "ControlLook.h"
#include "Controls.h"
#include "DocumentCommands.h"
#include "Errors.h"
#include "GamePlotCanvas.h"
#include "Globals.h"
#include "PayoffGrid.h"
#include "PlotPicture.h"
#include "PlotReadout.h"
#include "PrintGame.h"
#include "RecentDocuments.h"
#include "ResultsExport.h"
#include "Text.h"
#include "VariableArrows.h"
#include "VariableField.h"
#include "WindowNotes.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

constexpr int L = Anchors::Left;
constexpr int T = Anchors::Top;
constexpr int R = Anchors::Right;
constexpr int B = Anchors::Bottom;

// Each new window opens a little below and right of the previous one.
QPoint nextStaggeredPlace()
{
    static int count = 0;
    const int step = 22 * (count++ % 12);
    return QPoint(40 + step, 40 + step);
}

// The notes item names what it does next.
void nameNotesItem(bool notesShown)
{
    if (QAction* item = CommandRouter::instance().item(QStringLiteral("WindowShowNotes")))
        item->setText(notesShown ? QStringLiteral("Hide Notes") : QStringLiteral("Show Notes"));
}

} // namespace

// The content area: clicking on its background takes the focus from every
// control (click focus), and its resizes drive the edge locks.
class WindowGameContent : public QWidget {
public:
    explicit WindowGameContent(WindowGame* window) : QWidget(window), m_window(window)
    {
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        m_window->contentResized(size());
    }

private:
    WindowGame* m_window;
};

const std::array<int, 7> WindowGame::GenerationsTable{1, 2, 4, 10, 20, 40, 100};

WindowGame* WindowGame::create()
{
    auto* window = new WindowGame();
    // Second phase: no virtual call may run inside the constructor.
    window->OpenControls();
    window->Event_Open();
    return window;
}

WindowGame::WindowGame()
{
    Layout();
    CreateControls();
    ConnectControls();
    AddMenuHandlers();
    WindowRegistry::instance().add(this);
}

WindowGame::~WindowGame()
{
    // The notes window belongs to this game and cannot outlive it.
    if (MyNotesWindow)
        delete MyNotesWindow.data();
}

void WindowGame::Layout()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Content = new WindowGameContent(this);
    Content->setObjectName(QStringLiteral("Content"));
    // Before any control exists: they all inherit it.
    useLayoutLook(Content);
    Content->setMinimumSize(DesignWidth, DesignHeight);
    Content->setMaximumSize(MaxWidth, MaxHeight);
    setCentralWidget(Content);
    // The window's own limits follow its content area and menu bar. The
    // main-window layout knows no maximum of its own, so that one is set
    // here whenever the layout changes.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    fitMaximumSize();
    Content->setGeometry(0, 0, DesignWidth, DesignHeight);
    resize(DesignWidth, DesignHeight);
    move(nextStaggeredPlace());
    setCleanTitle(this, QStringLiteral("Kelvane"));
}

void WindowGame::CreateControls()
{
    // The order of creation is the stacking and focus order, which is why
    // the proportion slots' controls come at several places in it.
    CreateMatrixGroup();
    CreateResultsGroup();
    CreateProportionGroups();
    CreateVariablesGroup();
    for (int k = 2; k <= 5; ++k) {
        propLabel(k, Content);
        propArrows(k, Content);
    }
    CreateConfigureButton();
    CreateConditionsGroup();
    propField(4, Content);
    propField(5, Content);
    // The evaluator PayoffCalculator is part of the game itself.
}

void WindowGame::place(QWidget* w, int left, int top, int width, int height, int locks)
{
    placeInContent(w, left, top, width, height);
    if (locks)
        m_anchors.lock(w, locks);
}

GroupBoxAdj* WindowGame::makeGroup(QWidget* parent, const QString& caption, int left, int top, int width,
                                   int height, int locks)
{
    auto* g = new GroupBoxAdj(escapeMnemonics(caption), parent);
    place(g, left, top, width, height, locks);
    m_openHooks.push_back([g] { g->opened(); });
    return g;
}

template <class Label>
Label* WindowGame::makeLabel(QWidget* parent, int left, int top, int width, int height, int locks,
                             Qt::Alignment align)
{
    auto* label = new Label(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align | Qt::AlignVCenter);
    place(label, left, top, width, height, locks);
    return label;
}

VariableField* WindowGame::makeField(QWidget* parent, int left, int top, int width, int height, int locks)
{
    auto* field = new VariableField(parent);
    field->setAlignment(Qt::AlignRight);
    place(field, left, top, width, height, locks);
    m_openHooks.push_back([field] { field->opened(); });
    return field;
}

VariableArrows* WindowGame::makeArrows(QWidget* parent, int left, int top, int locks)
{
    auto* arrows = new VariableArrows(parent);
    arrows->setFocusPolicy(Qt::NoFocus);
    place(arrows, left, top, 13, 23, locks);
    m_openHooks.push_back([arrows] { arrows->opened(); });
    return arrows;
}

void WindowGame::propField(int k, QWidget* parent)
{
    static constexpr int lefts[] = {37, 136, 235, 345, 445, 544};
    VariableField* f = makeField(parent, lefts[k], 365, 42, 22, L | B);
    f->value = 100;
    f->incrVal = 0;
    f->minVal = 0;
    f->maxVal = 0;
    f->noMax = true;
    f->hide();
    PropValue[size_t(k)] = f;
}

void WindowGame::propArrows(int k, QWidget* parent)
{
    static constexpr int lefts[] = {84, 183, 282, 392, 492, 591};
    PropArrows[size_t(k)] = makeArrows(parent, lefts[k], 365, L | B);
    PropArrows[size_t(k)]->setVisible(k <= 2);
}

void WindowGame::propLabel(int k, QWidget* parent)
{
    static constexpr int lefts[] = {27, 126, 225, 335, 434, 533};
    PropLabel[size_t(k)] = makeLabel<NameLabel>(parent, lefts[k], 344, 80, 20, L | B, Qt::AlignHCenter);
    PropLabel[size_t(k)]->setVisible(k <= 2);
}

void WindowGame::CreateMatrixGroup()
{
    // Payoff matrix group and the role captions of the grid.
    GroupMatrixDef = makeGroup(Content, QStringLiteral("Payoff Matrix"), 18, 408, 604, 172, L | R | B);
    // The grid makes its role captions now, in their place in the stacking.
    m_grid = new PayoffGrid(*this, GroupMatrixDef, this);
    RoleHead = m_grid->RoleHead;
    MutationMenu = new QMenu(this);
}

void WindowGame::CreateResultsGroup()
{
    GroupResults = makeGroup(Content, QStringLiteral("Results"), 18, 12, 604, 302, L | T | R | B);
    DispGenerations = new PopMenuAdj(GroupResults);
    DispGenerations->addItems({QStringLiteral("50 gen."), QStringLiteral("100 gen."),
                               QStringLiteral("200 gen."), QStringLiteral("500 gen."),
                               QStringLiteral("1000 gen."), QStringLiteral("2000 gen."),
                               QStringLiteral("5000 gen.")});
    DispGenerations->setCurrentIndex(0);
    place(DispGenerations, 30, 285, 100, 20, L | B);
    m_openHooks.push_back([this] { DispGenerations->opened(); });
    DispTypeRad[0] = new RadioButtonAdj(QStringLiteral("Area"), GroupResults);
    place(DispTypeRad[0], 140, 286, 48, 20, L | B);
    DispTypeRad[0]->setChecked(true);
    m_openHooks.push_back([this] { DispTypeRad[0]->opened(); });
    DispTypeRad[1] = new RadioButtonAdj(QStringLiteral("Curve"), GroupResults);
    place(DispTypeRad[1], 194, 286, 57, 20, L | B);
    m_openHooks.push_back([this] { DispTypeRad[1]->opened(); });
    GamePlot = new GamePlotCanvas(GroupResults);
    GamePlot->setFocusPolicy(Qt::NoFocus);
    place(GamePlot, 32, 35, 582, 244, L | T | R | B);
    GamePlot->SetGameType(1, 2);
    m_openHooks.push_back([this] { GamePlot->Open(); });
    PlotReport = new PlotReadoutLabel(GroupResults);
    setPixelSize(PlotReport, 12);
    place(PlotReport, 326, 289, 278, 16, R | B);
    PlotReport->hide();
}

void WindowGame::CreateProportionGroups()
{
    // Initial proportions; the design parents differ from slot to slot.
    GroupProp[0] = makeGroup(Content, QString(), 18, 325, 296, 72, L | R | B);
    propLabel(0, GroupProp[0]);
    propField(0, GroupProp[0]);
    propArrows(0, GroupProp[0]);
    propField(1, GroupProp[0]);
    propField(2, GroupProp[0]);
    propArrows(1, GroupProp[0]);
    propLabel(1, GroupProp[0]);
    GroupProp[1] = makeGroup(Content, QString(), 326, 325, 296, 72, L | B);
    propField(3, GroupProp[1]);
}

void WindowGame::CreateVariablesGroup()
{
    GroupVariableValues = makeGroup(Content, QStringLiteral("Variables"), 634, 12, 148, 385, T | R | B);
    for (int k = 0; k < 6; ++k) {
        VarLetterLabel[size_t(k)] =
            makeLabel(GroupVariableValues, 655, 55 + 50 * k, 39, 22, T | R, Qt::AlignRight);
        VarLetterLabel[size_t(k)]->hide();
        VariableField* f = makeField(GroupVariableValues, 698, 55 + 50 * k, 54, 22, T | R);
        f->noMax = true;
        f->hide();
        VarValue[size_t(k)] = f;
        VarValArrows[size_t(k)] = makeArrows(GroupVariableValues, 757, 55 + 50 * k, T | R);
        VarValArrows[size_t(k)]->hide();
    }
    for (int k : {0, 5, 4, 3, 2, 1}) {
        QLabel* label =
            makeLabel(GroupVariableValues, 642, k == 0 ? 35 : 37 + 50 * k, 132, 20, T | R, Qt::AlignHCenter);
        label->hide();
        VarLabel[size_t(k)] = label;
    }
}

void WindowGame::CreateConfigureButton()
{
    BtnConfigure = new QPushButton(QStringLiteral("Configure Game..."), Content);
    BtnConfigure->setAutoDefault(false);
    BtnConfigure->setDefault(false);
    place(BtnConfigure, 635, 544, 146, 34, R | B);
}

void WindowGame::CreateConditionsGroup()
{
    GroupConditionVariables = makeGroup(Content, QStringLiteral("Conditions"), 634, 408, 148, 124, R | B);
    CheckRelated = new CheckBoxAdj(QStringLiteral("related"), GroupConditionVariables);
    place(CheckRelated, 643, 433, 64, 22, R | B);
    m_openHooks.push_back([this] { CheckRelated->opened(); });
    VarRelatedness = makeField(GroupConditionVariables, 709, 433, 44, 22, R | B);
    VarRelatedness->incrVal = 0.125;
    VarRelatedness->maxVal = 1;
    VarRelatedness->displayPattern = QStringLiteral("0.000");
    VarRelatedness->setEnabled(false);
    VarRelatednessArrows = makeArrows(GroupConditionVariables, 757, 433, R | B);
    VarRelatednessArrows->setEnabled(false);
    VarBaselineLabel = new StaticLabelAdj(QStringLiteral("baseline"), GroupConditionVariables);
    VarBaselineLabel->setTextFormat(Qt::PlainText);
    VarBaselineLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(VarBaselineLabel, 641, 467, 64, 22, R | B);
    m_openHooks.push_back([this] { VarBaselineLabel->opened(); });
    VarBaseline = makeField(GroupConditionVariables, 709, 467, 44, 22, R | B);
    VarBaseline->value = 100;
    VarBaseline->noMax = true;
    VarBaselineArrows = makeArrows(GroupConditionVariables, 757, 467, R | B);
    CheckLimitFreq = new CheckBoxAdj(QStringLiteral("limit"), GroupConditionVariables);
    place(CheckLimitFreq, 643, 503, 48, 20, R | B);
    m_openHooks.push_back([this] { CheckLimitFreq->opened(); });
    FreqLimitEdit = makeField(GroupConditionVariables, 694, 502, 59, 22, R | B);
    FreqLimitEdit->value = 0.000001;
    FreqLimitEdit->incrVal = 10;
    FreqLimitEdit->minVal = 0.000001;
    FreqLimitEdit->maxVal = 0.1;
    FreqLimitEdit->mult = true;
    FreqLimitEdit->displayPattern = QStringLiteral(".######");
    FreqLimitEdit->setAlignment(Qt::AlignLeft);
    FreqLimitEdit->setEnabled(false);
    FreqLimitArrows = makeArrows(GroupConditionVariables, 757, 502, R | B);
    FreqLimitArrows->setEnabled(false);
}

void WindowGame::ConnectControls()
{
    // Connected only now: a change while building must not reach a handler
    // whose controls do not exist yet.
    connect(GamePlot, &GamePlotCanvas::Opened, this, [this] { GamePlot_Open(); });
    connect(GamePlot, &GamePlotCanvas::MouseOverPlot, this, [this](int gen, int point, bool over) {
        guardUnhandled([&] { GamePlot_MouseOverPlot(gen, point, over); });
    });
    connect(GamePlot, &GamePlotCanvas::MouseMenuClick, this,
            [this](int gen) { guardUnhandled([&] { GamePlot_MouseMenuClick(gen); }); });
    connect(DispGenerations, &QComboBox::currentIndexChanged, this,
            [this] { guardUnhandled([&] { DispGenerations_Change(); }); });
    // A button's action: being checked (by the user or by code), and also a
    // click on the button already checked, which Qt reports by clicked alone.
    for (int i = 0; i < 2; ++i) {
        RadioButtonAdj* button = DispTypeRad[size_t(i)];
        connect(button, &QAbstractButton::pressed, this, [this] { m_dispTypeToggled = false; });
        connect(button, &QAbstractButton::toggled, this, [this](bool on) {
            if (!on)
                return;
            m_dispTypeToggled = true;
            guardUnhandled([&] { DispTypeRad_Action(); });
        });
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (!std::exchange(m_dispTypeToggled, false))
                guardUnhandled([&] { DispTypeRad_Action(); });
        });
    }
    for (int i = 0; i < 6; ++i) {
        connect(PropValue[size_t(i)], &VariableField::Open, this, [this, i] { PropValue_Open(i); });
        connect(PropArrows[size_t(i)], &VariableArrows::Open, this, [this, i] { PropArrows_Open(i); });
        connect(VarValue[size_t(i)], &VariableField::Open, this, [this, i] { VarValue_Open(i); });
        connect(VarValArrows[size_t(i)], &VariableArrows::Open, this, [this, i] { VarValArrows_Open(i); });
        connect(PropValue[size_t(i)], &VariableField::ValueChange, this,
                [this, i](double v) { guardUnhandled([&] { PropValue_ValueChange(i, v); }); });
        connect(VarValue[size_t(i)], &VariableField::ValueChange, this,
                [this, i](double v) { guardUnhandled([&] { VarValue_ValueChange(i, v); }); });
    }
    connect(VarRelatedness, &VariableField::Open, this, [this] { VarRelatedness_Open(); });
    connect(VarRelatednessArrows, &VariableArrows::Open, this, [this] { VarRelatednessArrows_Open(); });
    connect(VarBaseline, &VariableField::Open, this, [this] { VarBaseline_Open(); });
    connect(VarBaselineArrows, &VariableArrows::Open, this, [this] { VarBaselineArrows_Open(); });
    connect(FreqLimitEdit, &VariableField::Open, this, [this] { FreqLimitEdit_Open(); });
    connect(FreqLimitArrows, &VariableArrows::Open, this, [this] { FreqLimitArrows_Open(); });
    connect(VarRelatedness, &VariableField::ValueChange, this,
            [this](double v) { guardUnhandled([&] { VarRelatedness_ValueChange(v); }); });
    connect(VarBaseline, &VariableField::ValueChange, this,
            [this](double v) { guardUnhandled([&] { VarBaseline_ValueChange(v); }); });
    connect(FreqLimitEdit, &VariableField::ValueChange, this,
            [this](double v) { guardUnhandled([&] { FreqLimitEdit_ValueChange(v); }); });
    connect(CheckRelated, &QAbstractButton::toggled, this,
            [this] { guardUnhandled([&] { CheckRelated_Action(); }); });
    connect(CheckLimitFreq, &QAbstractButton::toggled, this,
            [this] { guardUnhandled([&] { CheckLimitFreq_Action(); }); });
    connect(BtnConfigure, &QPushButton::clicked, this,
            [this] { guardUnhandled([&] { BtnConfigure_Action(); }); });
}

void WindowGame::OpenControls()
{
    // The controls' Open events, in creation order, before the window's.
    guarded(QStringLiteral("WindowGame.Open"), [&] {
        for (const auto& open : m_openHooks)
            open();
    });
    m_openHooks.clear();
}

// ---- Window events -----------------------------------------------------------

void WindowGame::Event_Open()
{
    guarded(QStringLiteral("WindowGame.Open"), [&] {
        // Qt resizes live; every resize step recomputes (WindowResize).
        PlotPoints = (Content->width() - 300) / 2;
        PayoffCalculator.bind(Variable, VariableVal);
        MutationMenuInfo.clear();
        Mutation = MutationObject();
        SetDefaults();
        ShowAllValues();
        SuppressUpdate = false;
        UpdateAll();
    });
}

void WindowGame::contentResized(QSize size)
{
    // Qt also reports sizes that did not change (the first show); a resize
    // step that changes nothing must not recompute the last row again.
    if (size == m_anchors.size())
        return;
    m_anchors.apply(size);
    // A failure is reported after the resize, once for a whole live resize.
    PaintScope deferReports;
    guardUnhandled([&] { WindowResize(); });
}

void WindowGame::WindowResize()
{
    if (m_inResize) {
        m_resizePending = true;
        return;
    }
    const QScopedValueRollback scope(m_inResize, true);
    do {
        m_resizePending = false;
        const int64_t oldPoints = PlotPoints;
        PlotPoints = GamePlot->Resize();
        ProportionsPlace();
        const int64_t shared = std::min(oldPoints, int64_t(PlotPoints)) * int64_t(GenPerPoint);
        PlotUpdate(QString(), int32_t(std::clamp<int64_t>(shared, 0, INT32_MAX)));
        MatrixInterfaceArrange();
    } while (m_resizePending);
}

void WindowGame::fitMaximumSize()
{
    // What the layout adds to the content area's minimum (the menu bar) it
    // adds to the maximum too.
    const int bar = std::max(0, layout()->totalMinimumSize().height() - Content->minimumHeight());
    setMaximumSize(Content->maximumWidth(), Content->maximumHeight() + bar);
}

bool WindowGame::event(QEvent* e)
{
    if (e->type() == QEvent::LayoutRequest) {
        // The layout has just taken its new minimum (a menu bar added).
        const bool result = QMainWindow::event(e);
        fitMaximumSize();
        return result;
    }
    if (e->type() == QEvent::WindowActivate) {
        // Activation ends any edit in progress: no control keeps the focus.
        const bool result = QMainWindow::event(e);
        guardUnhandled([&] { ClearFocus(); });
        return result;
    }
    return QMainWindow::event(e);
}

void WindowGame::closeEvent(QCloseEvent* e)
{
    // While the save question is waiting or open, every further request is
    // ignored: the pending answer decides.
    if (m_askingToClose) {
        e->ignore();
        return;
    }
    if (!IsClosing && Dirty) {
        // A close that was not asked about first (the close box, the window
        // system): ask after this event, when no close is in progress. Asked
        // inside it, a second request from the window system during the
        // question would be taken as part of this close and destroy the
        // window behind the question.
        e->ignore();
        m_askingToClose = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_askingToClose = false;
                requestClose();
            },
            Qt::QueuedConnection);
        return;
    }
    if (!m_closed) {
        m_closed = true;
        guardUnhandled([&] { Event_Close(); });
    }
    e->accept();
}

bool WindowGame::requestClose()
{
    if (m_askingToClose)
        return false;
    const auto decided = qScopeGuard([this] { emit closeDecided(); });
    const bool keepOpen =
        guardedValue(QStringLiteral("WindowGame.CancelClose"), false, [&] { return Event_CancelClose(); });
    if (keepOpen)
        return false;
    // Confirmed, or failed to ask (which does not cancel the close): Qt
    // closes the window only now, and the close goes through.
    IsClosing = true;
    if (close())
        return true;
    IsClosing = false; // still open: the next close asks again
    return false;
}

bool WindowGame::Event_CancelClose()
{
    if (IsClosing || !Dirty)
        return false;
    bool keepOpen;
    {
        const QScopedValueRollback asking(m_askingToClose, true);
        keepOpen = AskSaveChanges();
    }
    if (keepOpen)
        return true;
    IsClosing = true;
    return false;
}

bool WindowGame::AskSaveChanges() { return ::AskSaveChanges(documentWindow()); }

DocumentWindow WindowGame::documentWindow()
{
    DocumentWindow doc{*this, this, {}, {}};
    doc.retitleNotes = [this](const QString& notesTitle) {
        if (MyNotesWindow)
            setCleanTitle(MyNotesWindow, notesTitle);
    };
    doc.replaceNotes = [this] {
        if (!MyNotesWindow)
            return;
        // The reverted notes come in a new window, where the old one was open.
        const bool wasVisible = MyNotesWindow->isVisible();
        WindowNotes* old = MyNotesWindow;
        MyNotesWindow = nullptr;
        old->ParentClosing = true;
        old->close();
        delete old;
        if (wasVisible)
            WindowOpenNotes();
    };
    return doc;
}

void WindowGame::Event_Close()
{
    if (MyNotesWindow) {
        MyNotesWindow->ParentClosing = true;
        MyNotesWindow->close();
    }
    nameNotesItem(false);
    if (!GameFile.isEmpty()) {
        RecentDocuments::instance().insertFront(GameFile);
        BPrefs::Value(GameFile, BPrefs::SerializeWindow(this));
    }
}

void WindowGame::AddMenuHandlers()
{
    // No EditUndo: nothing can be undone, so "Can't Undo" stays disabled.
    addMenuHandler(QStringLiteral("FileClose"), [this](int) { return FileClose(); });
    addMenuHandler(QStringLiteral("FileSave"), [this](int) { return FileSaveByMenu(documentWindow()); });
    addMenuHandler(QStringLiteral("FileSaveAs"), [this](int) { return FileSaveAsByMenu(documentWindow()); });
    addMenuHandler(QStringLiteral("FileSaveCopy"),
                   [this](int) { return FileSaveCopyByMenu(documentWindow()); });
    addMenuHandler(QStringLiteral("FileRevert"), [this](int) { return FileRevertByMenu(documentWindow()); });
    addMenuHandler(QStringLiteral("FileExportPlot"),
                   [this](int) { return ::FileExportPlot(this, *GamePlot); });
    addMenuHandler(QStringLiteral("FileExportResults"),
                   [this](int) { return FileExportResultsByMenu(*this, cleanTitle(this), this); });
    addMenuHandler(QStringLiteral("WindowShowNotes"), [this](int) { return WindowShowNotes(); });
    addMenuHandler(QStringLiteral("EditCopyPlot"), [this](int) { return ::EditCopyPlot(*GamePlot); });
    addMenuHandler(QStringLiteral("FilePrint"), [this](int) {
        PrintGame();
        return true;
    });
    addMenuHandler(QStringLiteral("MatrixConfigureGame"), [this](int) {
        AskConfigure();
        return true;
    });
}

void WindowGame::EnableMenuItems()
{
    guarded(QStringLiteral("WindowGame.EnableMenuItems"), [&] {
        const CommandRouter& router = CommandRouter::instance();
        auto enable = [&](const char* name, bool on) {
            if (QAction* item = router.item(QLatin1String(name)))
                item->setEnabled(on && hasMenuHandler(QLatin1String(name)));
        };
        enable("FileSave", Dirty || GameFile.isEmpty());
        enable("FileRevert", Dirty && !GameFile.isEmpty());
        for (const char* name : {"FileSaveAs", "FileSaveCopy", "FileClose", "FileExportPlot",
                                 "FileExportResults", "FilePrint", "EditCopyPlot", "MatrixConfigureGame"})
            enable(name, true);
        nameNotesItem(MyNotesWindow && MyNotesWindow->isVisible());
    });
}

bool WindowGame::FileClose()
{
    requestClose();
    return true;
}

void WindowGame::PrintGame() { ::PrintGame(this, *this); }

bool WindowGame::WindowShowNotes()
{
    if (MyNotesWindow && MyNotesWindow->isVisible())
        MyNotesWindow->hide();
    else
        WindowOpenNotes();
    // Named here too: while the notes are in front, this window's enabling
    // does not run.
    nameNotesItem(MyNotesWindow && MyNotesWindow->isVisible());
    return true;
}

void WindowGame::WindowOpenNotes()
{
    guarded(QStringLiteral("WindowGame.WindowOpenNotes"), [&] {
        if (MyNotesWindow) {
            // Where and as it was hidden.
            WindowRegistry::instance().raise(MyNotesWindow);
            return;
        }
        MyNotesWindow = new WindowNotes;
        MyNotesWindow->ShowNotes(this);
        setCleanTitle(MyNotesWindow, WindowNotes::TitleFor(cleanTitle(this)));
        // Content areas: the notes' 24 pixels right of and below the game's.
        layout()->activate();
        MyNotesWindow->layout()->activate();
        const QPoint gameContent = geometry().topLeft() + Content->mapTo(this, QPoint(0, 0));
        const QPoint notesOffset = MyNotesWindow->TextNotes->mapTo(MyNotesWindow, QPoint(0, 0));
        MyNotesWindow->setGeometry(
            QRect(gameContent + QPoint(24, 24) - notesOffset, MyNotesWindow->geometry().size()));
        WindowRegistry::instance().raise(MyNotesWindow);
    });
}

// ---- GameCore hooks ------------------------------------------------------------

void WindowGame::PlotUpdate(const QString& reason, int32_t startGen)
{
    if (SuppressUpdate)
        return;
    if (m_inPlotUpdate) {
        // Merged into one later run: the widest reason, the earliest start.
        if (!m_plotUpdatePending) {
            m_pendingReason = reason;
            m_pendingStartGen = startGen;
        } else {
            if (m_pendingReason != reason)
                m_pendingReason = (m_pendingReason.isEmpty() ? reason
                                       : reason.isEmpty()    ? m_pendingReason
                                                             : QStringLiteral("*"));
            m_pendingStartGen = std::min(m_pendingStartGen, startGen);
        }
        m_plotUpdatePending = true;
        return;
    }
    const QScopedValueRollback scope(m_inPlotUpdate, true);
    QString runReason = reason;
    int32_t runStart = startGen;
    for (;;) {
        try {
            GameCore::PlotUpdate(runReason, runStart);
        } catch (...) {
            m_plotUpdatePending = false;
            throw;
        }
        if (!m_plotUpdatePending)
            break;
        m_plotUpdatePending = false;
        runReason = m_pendingReason;
        runStart = m_pendingStartGen;
    }
}

void WindowGame::ClearFocus() { Content->setFocus(Qt::OtherFocusReason); }

void WindowGame::PlotSetGameType(int32_t roles, int32_t strategies)
{
    GamePlot->SetGameType(roles, strategies);
}

void WindowGame::PlotSetMutation(int32_t gen, int32_t role) { GamePlot->SetMutation(gen, role); }

void WindowGame::PlotRepaint() { GamePlot->update(); }

void WindowGame::ShowModifiedMark(bool modified) { setWindowModified(modified); }

// ---- Payoff grid ------------------------------------------------------------------

void WindowGame::MatrixInterfaceCreate() { m_grid->MatrixInterfaceCreate(); }

void WindowGame::MatrixInterfaceArrange() { m_grid->MatrixInterfaceArrange(); }

void WindowGame::MatrixInterfaceConfigure() { m_grid->MatrixInterfaceConfigure(); }

void WindowGame::MatrixInterfaceUpdatePayoff() { m_grid->MatrixInterfaceUpdatePayoff(); }

void WindowGame::PlotReportUpdate(int gen, int point, bool overMutation)
{
    ::PlotReportUpdate(*PlotReport, *GamePlot, gen, point, overMutation, *this);
}
