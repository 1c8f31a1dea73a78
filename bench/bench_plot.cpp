// One paint of the plot, which follows every pointer movement over it: the
// design-size control with six strategies, and the largest window with two
// roles of three strategies, in both styles; plus the picture for a copy.

#include "GameCore.h"
#include "GamePlotCanvas.h"
#include "PlotDrawing.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// The plot data points into this game's core tables, so a Game must not be copied or moved once
// setUp has run.
struct Game {
    GameCore core;
    PlotData data;
    PlotGeometry geometry;
    QSize size;
};

void fill(Array2D<double>& table, int rows, int strategies)
{
    // Each row is a plotted point and each column a strategy, and every row sums to 1; for
    // example, row 0 with six strategies gives 1/6 each.
    table.resize(rows, strategies);
    for (int r = 0; r < rows; ++r) {
        double sum = 0;
        for (int s = 0; s < strategies; ++s)
            sum += 1 + std::sin(r * 0.01 * (s + 1));
        for (int s = 0; s < strategies; ++s)
            table.at(r, s) = (1 + std::sin(r * 0.01 * (s + 1))) / sum;
    }
}

void setUp(Game& g, QSize size, int roles, int strategies, bool areas)
{
    g.size = size;
    g.geometry = CalculateSizes(size.width(), size.height());
    // One row for every two pixels of plot width, plus one; a PlotWidth of 500 gives 251 rows.
    const int rows = g.geometry.PlotWidth / 2 + 1;
    fill(g.core.Frequency1, rows, strategies);
    fill(g.core.Frequency2, rows, strategies);
    // All six colour slots of both roles are set, whatever the strategy count; role two's hues sit
    // 30 degrees past role one's.
    for (int s = 0; s < 6; ++s) {
        g.core.StrategyColor1.at(s) = QColor::fromHsv(s * 60, 255, 200);
        g.core.StrategyColor2.at(s) = QColor::fromHsv(s * 60 + 30, 255, 200);
    }
    g.data.frequency1 = &g.core.Frequency1;
    g.data.frequency2 = &g.core.Frequency2;
    g.data.roleName = &g.core.RoleName;
    g.data.color1 = &g.core.StrategyColor1;
    g.data.color2 = &g.core.StrategyColor2;
    g.data.roleCount = roles;
    g.data.strategyCount = strategies;
    g.data.genPerPoint = 100;
    g.data.areas = areas;
    g.data.mutationGen = 3000;
    g.data.mutationRole = 0;
}

void BM_PaintPlot(benchmark::State& state)
{
    // range(0) picks the window size and range(1) the style; the four Args rows cover every pair.
    const bool large = state.range(0) != 0;
    const bool areas = state.range(1) != 0;
    Game g;
    if (large)
        setUp(g, QSize(2782, 1644), 2, 3, areas);
    else
        setUp(g, QSize(582, 244), 1, 6, areas);
    // A widget's backing store is a premultiplied ARGB picture.
    QImage target(g.size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The fill and the painter are inside the loop, so each iteration times a fresh paint onto
        // a white picture, and the painter ends with the iteration.
        target.fill(Qt::white);
        QPainter p(&target);
        benchmark::DoNotOptimize(drawPlotParts(p, g.data, g.geometry, true));
    }
}
BENCHMARK(BM_PaintPlot)
    ->ArgNames({"large", "areas"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

void BM_ReturnPicture(benchmark::State& state)
{
    Game g;
    setUp(g, QSize(582, 244), 1, 6, true);
    // Times the whole picture for a copy at design size, in the areas style.
    for (auto _ : state)
        benchmark::DoNotOptimize(renderPlotPicture(582, 244, g.data, g.geometry));
}
BENCHMARK(BM_ReturnPicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // When no platform is set, the run uses offscreen and needs no display; a platform given in
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication must exist before any font or painting work.
    QApplication app(argc, argv);
    // Fixes the application font to 12-pixel DejaVu Sans, so the plot's text is laid out with the
    // same font wherever it runs.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
