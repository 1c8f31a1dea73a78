/*
 * Draws the frequency plot onto any QPainter. CalculateSizes turns a control size into a plot
 * rectangle with tick counts, and drawPlotParts runs DrawPlot, DrawAxes, DrawAxisLabels and
 * DrawMutation in that order on that one geometry. DrawPlot draws one panel, or two half-height
 * panels when there are two roles. Each panel is either stacked area columns or 2-pixel curves,
 * one table row every two pixels, and a crash warning follows when a panel's checked row sums
 * below one half. The plotpx helpers paint whole pixels with fillRect, and renderPlotPicture gives
 * the same drawing as a white RGB32 image.
 */
#include "PlotDrawing.h"

#include "Globals.h"
#include "Numbers.h"
#include "PlotText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kAreaInactive(0xEE, 0xEE, 0xEE);
const QColor kCurveInactive(0xF7, 0xF7, 0xF7);
const QColor kCrashBox(0xEE, 0xEE, 0xEE);
const QColor kMarkerFill(0xFF, 0xFF, 0x00);
const char* const kCrashLine1 = "The population crashed.";
const char* const kCrashLine2 = "Try increasing the baseline fitness.";

// Strategies that can be drawn: those of the game that the table and the
// colour array both hold.
int drawableStrategies(const PlotData& d, const Array2D<double>* table, const Array<QColor>* colors)
{
    if (!table || !colors)
        return 0;
    // Clamped at zero so a negative strategy count draws nothing; e.g. 3 strategies, a table of 2
    // columns and 4 colours give 2.
    return std::max(0, std::min({d.strategyCount, table->columns(), colors->size()}));
}

// The sum of a row over the drawable strategies is below one half. A row
// that does not exist is no crash; neither is a sum that is not a number.
bool rowCrashed(const Array2D<double>& table, int row, int count)
{
    if (row < 0 || row >= table.rows() || count <= 0)
        return false;
    const double* r = table.rowData(row);
    double sum = 0;
    for (int s = 0; s < count; ++s)
        sum = sum + r[s];
    // A NaN sum compares false here, so it is no crash; e.g. a row of 0.2 and 0.25 sums to 0.45
    // and counts as crashed.
    return sum < 0.5;
}

// The flag is the reverse of Qt's Antialiasing hint: true switches antialiasing off for the pixel
// fills, false switches it on for curves and text.
void setAliased(QPainter& g, bool aliased) { g.setRenderHint(QPainter::Antialiasing, !aliased); }

} // namespace

// The margins are 45 left, 5 top, 37 right and 37 bottom; e.g. a 582 by 242 control gives a 500 by
// 200 rectangle at (45, 5) before the trim to whole intervals.
PlotGeometry CalculateSizes(int w, int h, int tickModeX, int tickModeY)
{
    PlotGeometry geo;
    geo.TickModeX = tickModeX;
    geo.TickModeY = tickModeY;
    geo.PlotLeft = 45;
    geo.PlotTop = 5;
    geo.PlotWidth = std::max(0, w - 82);
    geo.PlotHeight = std::max(0, h - 42);

    // A positive mode is the spacing; otherwise minus the interval count,
    // and the extent is trimmed to a whole number of intervals.
    auto axis = [](int mode, int& extent, int& count, int& spacing) {
        if (mode > 0) {
            spacing = mode;
            // With a fixed spacing the extent is kept and the last interval may be partial; e.g.
            // spacing 50 over 500 pixels gives 10 ticks.
            count = toInt32(double(extent) / spacing);
        } else {
            // Mode 0 gives one interval over the whole extent; e.g. mode -10 over 200 pixels gives
            // 10 intervals of 20 and keeps 200.
            count = mode < 0 ? -mode : 1;
            spacing = toInt32(double(extent) / count);
            extent = spacing * count;
        }
    };
    axis(tickModeX, geo.PlotWidth, geo.NumTicksX, geo.TickSpacingX);
    axis(tickModeY, geo.PlotHeight, geo.NumTicksY, geo.TickSpacingY);
    // Set after the trim, so right and bottom match the extent actually used.
    geo.PlotRight = geo.PlotLeft + geo.PlotWidth;
    geo.PlotBottom = geo.PlotTop + geo.PlotHeight;
    return geo;
}

namespace plotpx {

void fill(QPainter& g, int x, int y, int w, int h, const QColor& c)
{
    // A zero or negative size draws nothing, so callers may pass an unchecked difference.
    if (w > 0 && h > 0)
        g.fillRect(QRect(x, y, w, h), c);
}

void vBand(QPainter& g, int x, int y0, int y1, const QColor& c, int width)
{
    // Both ends are inclusive, so y0 equal to y1 still draws one row of pixels.
    if (y1 < y0)
        std::swap(y0, y1);
    fill(g, x, y0, width, y1 - y0 + 1, c);
}

void hLine(QPainter& g, int x0, int x1, int y, const QColor& c)
{
    if (x1 < x0)
        std::swap(x0, x1);
    fill(g, x0, y, x1 - x0 + 1, 1, c);
}

void vLine(QPainter& g, int x, int y0, int y1, const QColor& c) { vBand(g, x, y0, y1, c, 1); }

void outlineRect(QPainter& g, int x, int y, int w, int h, const QColor& c)
{
    // For a 1 by 1 rectangle all four lines fall on the same pixel.
    if (w <= 0 || h <= 0)
        return;
    hLine(g, x, x + w - 1, y, c);
    hLine(g, x, x + w - 1, y + h - 1, c);
    vLine(g, x, y, y + h - 1, c);
    vLine(g, x + w - 1, y, y + h - 1, c);
}

} // namespace plotpx

// Stacks downward from top, highest strategy first, each band starting where the previous one
// ended. E.g. top 5, h 200, frequencies 0.25 and 0.75: strategy 1 spans 5..155, strategy 0 spans
// 155..205, and the lower band repaints the shared pixel.
std::vector<BandSpan> stackBands(const double* freqs, int count, int top, int h, int limit)
{
    std::vector<BandSpan> bands;
    int y = top;
    for (int s = count - 1; s >= 0; --s) {
        const double f = freqs[s];
        // A value that is not finite is treated like a vanishing one.
        if (!std::isfinite(f) || f < 0.00005)
            continue;
        // Rounding up errs toward overlap rather than a gap; the cap at limit keeps the last band
        // inside the panel.
        const int e = std::min(toInt32(y + std::ceil(f * h)), limit);
        bands.push_back({s, y, e});
        y = e;
    }
    return bands;
}

// Frequency 1 maps to top and 0 to top + h; e.g. top 5, h 200, f 0.25 gives 155. Only values past
// limit are capped, not those above top.
std::optional<int> curveY(double f, int top, int h, int limit)
{
    if (!std::isfinite(f))
        return std::nullopt;
    return std::min(toInt32(h - h * f + top), limit);
}

// Fills the panel, then draws table row i as a column of stacked bands at x = left + 2i. Returns
// whether the last row crashed, and false when nothing can be drawn.
bool DrawPlotAreas(QPainter& g, const PlotData& d, const Array2D<double>* table, const Array<QColor>* colors,
                   int left, int top, int w, int h, bool active)
{
    setAliased(g, true);
    plotpx::fill(g, left, top, w, h, active ? kWhite : kAreaInactive);
    const int count = drawableStrategies(d, table, colors);
    if (count == 0)
        return false;
    // A 2-pixel band fills the gap column between neighbouring rows.
    const int penWidth = d.controlKey ? 2 : 1;
    std::vector<QColor> muted;
    for (int s = 0; s < count; ++s)
        muted.push_back(Globals::MuteColor(colors->at(s), active));

    for (int i = table->rows() - 1; i >= 0; --i) {
        const int x = left + 2 * i;
        for (const BandSpan& band : stackBands(table->rowData(i), count, top, h, top + h))
            plotpx::vBand(g, x, band.y0, band.y1, muted[size_t(band.strategy)], penWidth);
    }

    // White points on alternate pixels, shifted by one on each row, lay a checkerboard over the
    // areas; the reserve is about half of the (w + 1)(h + 1) grid points.
    if (d.controlKey) {
        QPolygon points;
        points.reserve((w + 1) * (h + 1) / 2 + 1);
        for (int b = 0; b <= h; ++b)
            for (int a = b % 2; a <= w; a += 2)
                points.append(QPoint(left + a, top + b));
        g.setPen(QPen(kWhite, 1));
        g.drawPoints(points);
    }
    return rowCrashed(*table, table->rows() - 1, count);
}

// Draws one 2-pixel curve per strategy, point k at x = left + 2k. The crash check reads the row at
// the panel's right edge, w / 2 - 1 (e.g. 249 for w 500), which gives no crash when the table is
// shorter.
bool DrawPlotCurves(QPainter& g, const PlotData& d, const Array2D<double>* table, const Array<QColor>* colors,
                    int left, int top, int w, int h, bool active)
{
    setAliased(g, true);
    plotpx::fill(g, left, top, w, h, active ? kWhite : kCurveInactive);
    const int count = drawableStrategies(d, table, colors);
    if (count == 0 || table->rows() == 0)
        return false;
    // Antialiasing goes back on for the curves after the background fill.
    setAliased(g, false);
    g.setBrush(Qt::NoBrush);
    const int n = table->rows() - 1;
    for (int s = 0; s < count; ++s) {
        // Qt centres a 2-pixel pen on the line; the curve's pen grows right
        // and down, hence the half-pen offset.
        g.setPen(
            QPen(Globals::MuteColor(colors->at(s), active), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // Each segment on its own, as the curve is defined; a point that is
        // not finite breaks the curve.
        QList<QLineF> segments;
        segments.reserve(n);
        const double f0 = table->at(0, s);
        // Row 0 only starts the curve; each later row adds a segment when both it and the point
        // before it are finite.
        std::optional<int> previous;
        if (std::isfinite(f0))
            previous = toInt32(top + h - h * f0);
        for (int k = 1; k <= n; ++k) {
            const std::optional<int> y = curveY(table->rowData(k)[s], top, h, top + h);
            if (previous && y)
                segments.append(QLineF(left + 2 * (k - 1) + 1, *previous + 1, left + 2 * k + 1, *y + 1));
            previous = y;
        }
        g.drawLines(segments);
    }
    return rowCrashed(*table, toInt32(w / 2.0 - 1), count);
}

// The box is sized from the second line's width and one line's height and sits behind both lines,
// 6 pixels wider on each side than that line. The text starts 40 pixels right of and below the
// plot's top-left corner.
void DrawCrashWarning(QPainter& g, const PlotGeometry& geo, bool active)
{
    setAliased(g, false);
    const QFont plain = systemFont(12);
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetricsF fm(plain);
    const QString line2 = QString::fromLatin1(kCrashLine2);
    // The very wide wrapping rectangle keeps the text on one line, so this is a single line's
    // height.
    const int h = toInt32(fm.boundingRect(QRectF(0, 0, 9999, 100000), Qt::TextWordWrap, line2).height());
    const int w = toInt32(fm.horizontalAdvance(line2));

    g.setPen(Qt::NoPen);
    g.setBrush(Globals::MuteColor(kCrashBox, active));
    g.drawRoundedRect(QRectF(geo.PlotLeft + 34, geo.PlotTop + 40 - h, w + 12, 2 * h + 8), 3, 3);
    g.setBrush(Qt::NoBrush);

    g.setPen(Globals::MuteColor(kBlack, active));
    g.setFont(bold);
    g.drawText(QPointF(geo.PlotLeft + 40, geo.PlotTop + 40), QString::fromLatin1(kCrashLine1));
    g.setFont(plain);
    g.drawText(QPointF(geo.PlotLeft + 40, geo.PlotTop + 41 + lineHeight(plain)), line2);
}

void DrawPlot(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active)
{
    auto panel = [&](const Array2D<double>* table, const Array<QColor>* colors, int top, int h) {
        return d.areas ? DrawPlotAreas(g, d, table, colors, geo.PlotLeft, top, geo.PlotWidth, h, active)
                       : DrawPlotCurves(g, d, table, colors, geo.PlotLeft, top, geo.PlotWidth, h, active);
    };
    bool crashed = false;
    if (d.roleCount < 2) {
        crashed = panel(d.frequency1, d.color1, geo.PlotTop, geo.PlotHeight);
    } else {
        // E.g. PlotTop 5 and PlotHeight 200 give two panels of 100, the lower starting at 105 for
        // areas and 106 for curves.
        const int h2 = toInt32(geo.PlotHeight / 2.0);
        crashed = panel(d.frequency1, d.color1, geo.PlotTop, h2);
        // After a crash of the upper panel the lower half is left as it was.
        if (!crashed) {
            const double lowerTop = geo.PlotTop + geo.PlotHeight / 2.0 + (d.areas ? 0 : 1);
            crashed = panel(d.frequency2, d.color2, toInt32(lowerTop), h2);
        }
    }
    if (crashed)
        DrawCrashWarning(g, geo, active);
}

// Ticks alternate between 5 pixels (even) and 3 pixels (odd) outside each edge. With two roles a
// middle line with short centred ticks divides the panels, and the y ticks come at half spacing,
// so each panel gets NumTicksY intervals.
void DrawAxes(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active)
{
    setAliased(g, true);
    const QColor c = Globals::MuteColor(kBlack, active);
    const int roles = d.roleCount < 2 ? 1 : 2;

    for (int i = 0; i <= geo.NumTicksX; ++i) {
        const int p = i % 2;
        const int x = geo.PlotLeft + i * geo.TickSpacingX;
        plotpx::vLine(g, x, geo.PlotTop - 5 + 2 * p, geo.PlotTop - 1, c);
        plotpx::vLine(g, x, geo.PlotTop + geo.PlotHeight + 1, geo.PlotBottom + 5 - 2 * p, c);
    }
    if (roles == 2) {
        const double m = geo.PlotTop + geo.PlotHeight / 2.0;
        for (int i = 1; i <= geo.NumTicksX; ++i) {
            const int x = geo.PlotLeft + i * geo.TickSpacingX;
            // A middle tick within two pixels of the right edge is skipped.
            if (geo.PlotRight - x < 2)
                continue;
            const double len = 5 - 2 * (i % 2);
            plotpx::vLine(g, x, toInt32(m - len / 2 + 1), toInt32(m + len / 2), c);
        }
        plotpx::hLine(g, geo.PlotLeft, geo.PlotRight, toInt32(m), c);
    }
    for (int i = 0; i <= geo.NumTicksY * roles; ++i) {
        const int p = i % 2;
        const int y = toInt32(geo.PlotTop + i * geo.TickSpacingY / double(roles));
        plotpx::hLine(g, geo.PlotLeft - 5 + 2 * p, geo.PlotLeft - 1, y, c);
        plotpx::hLine(g, geo.PlotLeft + geo.PlotWidth + 1, geo.PlotRight + 5 - 2 * p, y, c);
    }
    // The curves' 2-pixel pen reaches one pixel lower.
    plotpx::outlineRect(g, geo.PlotLeft - 1, geo.PlotTop - 1, geo.PlotWidth + 3,
                        geo.PlotHeight + (d.areas ? 2 : 3), c);
}

// Y labels read 1 - i / 5 and go on every second y tick; with the default ten intervals i runs
// 0..5, from 1.0 to 0.0. For two roles the lower panel starts at i = 1, so the middle holds only
// the upper panel's 0.0.
void DrawAxisLabels(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active)
{
    setAliased(g, false);
    const QColor c = Globals::MuteColor(kBlack, active);
    const QFont titleFont = systemFont(12);
    const QFont labelFont = systemFont(11);
    g.setPen(c);
    g.setBrush(Qt::NoBrush);
    // th is measured at the context's size, 12 at this point.
    const double th = lineHeight(titleFont) + 1;

    auto title = [&](const QString& text, double x, double y) {
        g.save();
        g.setFont(titleFont);
        g.translate(x, y);
        g.rotate(-90);
        g.drawText(QPointF(-QFontMetricsF(titleFont).horizontalAdvance(text) / 2, 0), text);
        g.restore();
    };
    if (d.roleCount < 2) {
        title(QStringLiteral("Proportion"), geo.PlotLeft - 32,
              toInt32(geo.PlotTop + geo.PlotHeight / 2.0 - 2));
    } else {
        auto name = [&](int i) {
            // A missing name list, or an index past its end, gives an empty title.
            return d.roleName && i < d.roleName->size() ? d.roleName->at(i) : QString();
        };
        title(name(0), geo.PlotLeft - 32, toInt32(geo.PlotTop + geo.PlotHeight / 4.0 - 2));
        title(name(1), geo.PlotLeft - 32, toInt32(geo.PlotTop + 3.0 * geo.PlotHeight / 4 - 2));
    }

    g.setFont(labelFont);
    auto yLabel = [&](int i, double y) {
        const QString text = formatPattern(1 - i / 5.0, QStringLiteral("0.0"));
        Globals::DrawStringR(g, text, 38, toInt32(y));
        g.drawText(QPointF(geo.PlotRight + 7, toInt32(y)), text);
    };
    const double halfTicksY = geo.NumTicksY / 2.0;
    if (d.roleCount < 2) {
        for (int i = 0; i <= halfTicksY; ++i)
            yLabel(i, geo.PlotTop + 2 * i * geo.TickSpacingY + th / 2 - 4);
    } else {
        for (int i = 0; i <= halfTicksY; ++i)
            yLabel(i, geo.PlotTop + i * geo.TickSpacingY + th / 2 - 4);
        for (int i = 1; i <= halfTicksY; ++i)
            yLabel(i, geo.PlotTop + i * geo.TickSpacingY + th / 2 - 4 + geo.PlotHeight / 2.0);
    }

    // A generation count from a document may exceed 32 bits.
    for (int i = 0; i <= geo.NumTicksX / 2.0; ++i) {
        // X labels also go on every second tick, and each row takes two pixels; e.g. i 2,
        // genPerPoint 2, spacing 50 reads 200 at PlotLeft + 200.
        const qint64 gen = qint64(i) * d.genPerPoint * geo.TickSpacingX;
        Globals::DrawStringC(g, QString::number(gen), geo.PlotLeft + 2 * i * geo.TickSpacingX,
                             toInt32(geo.PlotBottom + th), false);
    }

    g.setFont(titleFont);
    Globals::DrawStringC(g, QStringLiteral("Generation"), toInt32(geo.PlotLeft + geo.PlotWidth / 2.0 + 2),
                         toInt32(geo.PlotBottom + 2 * th + 3), false);
}

// Places the marker at the mutation's generation, two pixels per point, on the plot's bottom or,
// for role 0 of two, on the middle line; e.g. generation 100 with genPerPoint 2 lands 100 pixels
// right of PlotLeft.
QPoint DrawMutation(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active)
{
    if (d.mutationGen < 0 || d.mutationRole < 0 || d.genPerPoint <= 0)
        return QPoint(-1, -1);
    // 2 × gen in 64 bits: a generation read from a document may be huge.
    const int x = toInt32(geo.PlotLeft + double(2 * qint64(d.mutationGen)) / d.genPerPoint);
    const int y = (d.roleCount < 2 || d.mutationRole > 0) ? geo.PlotBottom
                                                          : toInt32(geo.PlotBottom - geo.PlotHeight / 2.0);

    // A tip far beyond the picture shows nothing; do not hand Qt huge numbers.
    const QPaintDevice* device = g.device();
    if (device && (x - 6 > device->width() || y - 20 > device->height()))
        return QPoint(x, y);

    // Offsets from the tip reach 20 pixels up and 6 to either side, the same reach the bounds
    // check above uses.
    static const QPointF shape[] = {{0, 0}, {-6, -12}, {0, -12}, {0, -20}, {6, -8}, {0, -8}};
    QPolygonF polygon;
    for (const QPointF& p : shape)
        polygon.append(p + QPointF(x, y));
    setAliased(g, false);
    g.setPen(QPen(Globals::MuteColor(kBlack, active), 1));
    g.setBrush(Globals::MuteColor(kMarkerFill, active));
    g.drawPolygon(polygon);
    g.setBrush(Qt::NoBrush);
    return QPoint(x, y);
}

QPoint drawPlotParts(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active)
{
    // Each step paints over the ones before, so the marker ends on top.
    DrawPlot(g, d, geo, active);
    DrawAxes(g, d, geo, active);
    DrawAxisLabels(g, d, geo, active);
    return DrawMutation(g, d, geo, active);
}

QImage renderPlotPicture(int w, int h, const PlotData& d, const PlotGeometry& geo, QPoint* markerTip)
{
    // Each side is at least 1 so the image is never null; the geometry is used as given and is not
    // fitted to w and h.
    QImage image(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter g(&image);
    const QPoint tip = drawPlotParts(g, d, geo, true);
    if (markerTip)
        *markerTip = tip;
    return image;
}
