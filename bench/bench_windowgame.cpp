// Latency of one keystroke in a payoff cell of the six-strategy game: from
// the key event through the evaluation, the recalculation of every plotted
// generation and the changed mark, to the window repainted as the program
// repaints it: what the keystroke changed, in the next pass of the event loop
// (offscreen).

#include "Application.h"
#include "Controls.h"
#include "GamePlotCanvas.h"
#include "MatrixEditStyled.h"
#include "PayoffGrid.h"
#include "UiServices.h"
#include "WindowGame.h"

#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// Counts the paints of a widget, so that a benchmark knows that what it
// timed was drawn.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

WindowGame* sixStrategyGame(int genPerPoint = 2)
{
    WindowGame* w = WindowGame::create();
    w->RoleCount = 1;
    w->StrategyCount = 6;
    w->SetGameType(1, 6, true);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            w->MatrixText1(i, j) = QStringLiteral("%1+max(%2,1)/2").arg(i + j).arg(j);
    w->UpdateAll();
    // Through the pop-up, as the user chooses it.
    const auto& table = WindowGame::GenerationsTable;
    w->DispGenerations->setCurrentIndex(
        int(std::find(table.begin(), table.end(), genPerPoint) - table.begin()));
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("the game window was not exposed; keystroke times leave out the paint");
    return w;
}

void BM_KeystrokeInPayoffCell(benchmark::State& state)
{
    WindowGame* w = sixStrategyGame(int(state.range(0)));
    if (w->GenPerPoint != state.range(0))
        state.SkipWithError("generations per point not applied");
    MatrixEditStyled* cell = w->grid()->MatrixEdit1(2, 3);
    cell->setFocus();
    QCoreApplication::processEvents();
    PaintCounter plotPaints(w->GamePlot);
    bool type = true;
    for (auto _ : state) {
        // Typing and erasing in turn keeps the formula the same length.
        if (type)
            QTest::keyClick(cell, Qt::Key_7);
        else
            QTest::keyClick(cell, Qt::Key_Backspace);
        type = !type;
        QCoreApplication::processEvents();
    }
    if (plotPaints.paints < state.iterations())
        state.SkipWithError("the plot was not repainted after every keystroke");
    w->IsClosing = true;
    delete w;
}
// The argument is the number of generations per plotted point.
BENCHMARK(BM_KeystrokeInPayoffCell)->Arg(2)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ResizeStep(benchmark::State& state)
{
    WindowGame* w = sixStrategyGame();
    bool wide = true;
    for (auto _ : state) {
        w->resize(wide ? 1200 : 1000, 700);
        QCoreApplication::processEvents();
        w->repaint();
        wide = !wide;
    }
    w->IsClosing = true;
    delete w;
}
BENCHMARK(BM_ResizeStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KelvaneApplication app(argc, argv);
    KelvaneApplication::useFixedLook();
    ScriptedUiServices ui;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
