#include "PrintPlot.h"

#include "Globals.h"
#include "Numbers.h"
#include "PlotDrawing.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor kBlack(0x00, 0x00, 0x00);
const QColor kWhite(0xFF, 0xFF, 0xFF);

QSize contextSize(const QPainter& g)
{
    const QPaintDevice* device = checkedPtr(g.device());
    return QSize(device->width(), device->height());
}

QColor paletteColor(const Array<int32_t>& colorNums, int strategy, bool inColor)
{
    const int32_t number = colorNums.at(strategy);
    return inColor ? Globals::ColorArray(number) : Globals::GrayArray(number);
}

// Rows 0..points must exist, with a column per strategy.
void requireRows(const Array2D<double>& table, int points, int strategies)
{
    if (points < 0 || table.rows() <= points || table.columns() < strategies)
        throw OutOfBoundsError();
}

// Stacked columns of one panel: bands start at top and stop at limit.
void areaPanel(QPainter& g, const Array2D<double>& table, const Array<int32_t>& colorNums, int n, int points,
               int margin, int w, int top, int bandHeight, int limit, bool inColor)
{
    std::vector<QColor> colors;
    for (int s = 0; s < n; ++s)
        colors.push_back(paletteColor(colorNums, s, inColor));
    for (int p = 0; p <= points; ++p) {
        const int x = margin + 2 * p;
        // The second column would fall on the frame for the last point.
        const int width = 2 * p + 1 < w ? 2 : 1;
        for (const BandSpan& band : stackBands(table.rowData(p), n, top, bandHeight, limit))
            plotpx::vBand(g, x, band.y0, band.y1, colors[size_t(band.strategy)], width);
    }
}

// y of a curve point: int(base - f * height + margin), formed in that order.
int curvePointY(double f, int base, int height, int margin) { return toInt32(base - f * height + margin); }

// The stroke of a pen 2 wide and 1 high whose top-left corner runs from
// (x0, y0) to (x1, y1), x1 > x0: the hull of the pen's rectangle at both
// ends. Both shapes run clockwise, so overlapping strokes fill as one.
QPolygonF penStroke(double x0, double y0, double x1, double y1)
{
    constexpr double pw = 2;
    constexpr double ph = 1;
    if (y1 >= y0)
        return QPolygonF(
            {{x0, y0}, {x0 + pw, y0}, {x1 + pw, y1}, {x1 + pw, y1 + ph}, {x1, y1 + ph}, {x0, y0 + ph}});
    return QPolygonF(
        {{x0, y0}, {x1, y1}, {x1 + pw, y1}, {x1 + pw, y1 + ph}, {x0 + pw, y0 + ph}, {x0, y0 + ph}});
}

// Curves of one panel; every point but the first is limited to limit. A
// value that is not finite breaks the curve instead of drawing to nowhere.
void curvePanel(QPainter& g, const Array2D<double>& table, const Array<int32_t>& colorNums, int n, int points,
                int margin, int base, int height, int limit, bool inColor)
{
    for (int s = 0; s < n; ++s) {
        // A rectangular pen, 2 wide and 1 high, covers columns x..x+1 and
        // row y at each point; a round pen of any width would draw the
        // curve thinner and paler. One path per curve, so its joints are
        // not painted twice.
        QPainterPath stroke;
        stroke.setFillRule(Qt::WindingFill);
        const double f0 = table.at(0, s);
        std::optional<int> previous;
        if (std::isfinite(f0))
            previous = curvePointY(f0, base, height, margin);
        for (int p = 1; p <= points; ++p) {
            const double f = table.at(p, s);
            std::optional<int> y;
            if (std::isfinite(f))
                y = std::min(curvePointY(f, base, height, margin), limit);
            if (previous && y)
                stroke.addPolygon(penStroke(margin + 2 * (p - 1), *previous, margin + 2 * p, *y));
            previous = y;
        }
        g.fillPath(stroke, paletteColor(colorNums, s, inColor));
    }
}

void drawStar(QPainter& g, const GameCore& game, int points, int margin, bool inColor, int starY)
{
    const MutationObject& mutation = game.Mutation;
    const double genPerPoint = game.GenPerPoint;
    if (!mutation.Use || !(toInt64(2.0 * mutation.Gen / genPerPoint) < 2LL * points))
        return;
    // The star's own size; the context's font and colour come back after it.
    const QFont saved = g.font();
    const QPen pen = g.pen();
    QFont font = saved;
    font.setPixelSize(24);
    g.setFont(font);
    if (!game.PlotAreas)
        g.setPen(kBlack);
    else
        g.setPen(inColor ? QColor(0xFF, 0xFF, 0x00) : kWhite);
    Globals::DrawStringC(g, QStringLiteral("*"), toInt32(margin + 1 + 2.0 * mutation.Gen / genPerPoint),
                         starY, false);
    g.setFont(saved);
    g.setPen(pen);
}

void setPixelAligned(QPainter& g, bool aligned) { g.setRenderHint(QPainter::Antialiasing, !aligned); }

} // namespace

void PrintPlotAxes(QPainter& g, const GameCore& game, int margin)
{
    const QSize size = contextSize(g);
    const int W = size.width();
    const int H = size.height();
    const int m = margin;
    setPixelAligned(g, true);
    g.setPen(QPen(kBlack, 1));
    for (int i = 0; i <= 10; ++i) {
        const int k = i % 2 == 0 ? 0 : 2;
        const int x = m + 50 * i;
        plotpx::vLine(g, x, k, m - 1, kBlack);
        plotpx::vLine(g, x, H - m, H - 1 - k, kBlack);
        const auto yTick = [&](int y) {
            plotpx::hLine(g, k, m - 1, y, kBlack);
            plotpx::hLine(g, W - m, W - 1 - k, y, kBlack);
        };
        if (game.RoleCount == 1) {
            yTick(m + 20 * i);
        } else {
            yTick(m + 10 * i);
            yTick(m + 100 + 10 * i);
        }
    }
    plotpx::outlineRect(g, m - 1, m - 1, W - 2 * m + 2, H - 2 * m + 2, kBlack);
}

void PrintPlotSymm(QPainter& g, const GameCore& game, int points, int margin, bool inColor)
{
    const QSize size = contextSize(g);
    const int m = margin;
    const int w = size.width() - 2 * m;
    const int h = size.height() - 2 * m;
    const int n = game.StrategyCount;
    requireRows(game.Frequency1, points, n);

    plotpx::fill(g, m, m, w, h, kWhite);
    if (game.PlotAreas) {
        setPixelAligned(g, true);
        areaPanel(g, game.Frequency1, game.StrategyColorNum1, n, points, m, w, m, h, h + m - 1, inColor);
    } else {
        setPixelAligned(g, false);
        curvePanel(g, game.Frequency1, game.StrategyColorNum1, n, points, m, h, h, h + m - 1, inColor);
    }
    PrintPlotAxes(g, game, m);
    drawStar(g, game, points, m, inColor, m + h + 2);
}

void PrintPlotAsymm(QPainter& g, const GameCore& game, int points, int margin, bool inColor)
{
    const QSize size = contextSize(g);
    const int m = margin;
    const int w = size.width() - 2 * m;
    const int h = size.height() - 2 * m;
    const int hh = toInt32(h / 2.0);
    const int n = game.StrategyCount;
    requireRows(game.Frequency1, points, n);
    requireRows(game.Frequency2, points, n);

    plotpx::fill(g, m, m, w, h, kWhite);
    if (game.PlotAreas) {
        setPixelAligned(g, true);
        areaPanel(g, game.Frequency1, game.StrategyColorNum1, n, points, m, w, m, hh, hh + m - 1, inColor);
        areaPanel(g, game.Frequency2, game.StrategyColorNum2, n, points, m, w, hh + m, hh, h + m - 1,
                  inColor);
    } else {
        setPixelAligned(g, false);
        curvePanel(g, game.Frequency1, game.StrategyColorNum1, n, points, m, hh, hh, hh + m - 1, inColor);
        curvePanel(g, game.Frequency2, game.StrategyColorNum2, n, points, m, h, hh, h + m - 1, inColor);
    }
    setPixelAligned(g, true);
    plotpx::hLine(g, m, m + w + 2, toInt32(m + h / 2.0), kBlack);
    PrintPlotAxes(g, game, m);
    const bool upper = game.Mutation.Role == 0 && game.RoleCount == 2;
    drawStar(g, game, points, m, inColor, upper ? toInt32(m + h / 2.0 + 2) : m + h + 2);
}
