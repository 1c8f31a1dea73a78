#pragma once
// The plot's drawing, shared by the screen, the PNG file, the clipboard and
// the drag: a painter, the active flag, the game's tables and a geometry
// record. Drawing never throws and never opens a box; rows, columns and
// colours that do not exist are simply not drawn.

#include "Array.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <optional>
#include <vector>

class QImage;
class QPainter;

// The plot rectangle and its ticks, computed from the control's size.
struct PlotGeometry {
    int TickModeX = 50; // > 0: spacing in pixels; <= 0: minus the interval count
    int TickModeY = -10;
    int PlotLeft = 0;
    int PlotRight = 0;
    int PlotTop = 0;
    int PlotBottom = 0;
    int PlotWidth = 500;
    int PlotHeight = 200;
    int NumTicksX = 0;
    int NumTicksY = 0;
    int TickSpacingX = 0;
    int TickSpacingY = 0;

    bool operator==(const PlotGeometry&) const = default;
};

// Geometry for a control of width w and height h. A control smaller than its
// margins gets an empty rectangle, never a negative one.
PlotGeometry CalculateSizes(int w, int h, int tickModeX = 50, int tickModeY = -10);

// What the drawing reads of the game.
struct PlotData {
    const Array2D<double>* frequency1 = nullptr;
    const Array2D<double>* frequency2 = nullptr;
    const Array<QString>* roleName = nullptr;
    const Array<QColor>* color1 = nullptr;
    const Array<QColor>* color2 = nullptr;
    int roleCount = 1;
    int strategyCount = 2;
    int genPerPoint = 2;
    bool areas = true;
    int mutationGen = -1;
    int mutationRole = -1;
    bool controlKey = false; // the Control key is down: gap-free areas and checkerboard
};

// Pixel primitives in the drawing's own convention.
namespace plotpx {
// Rectangle covering x..x+w-1, y..y+h-1.
void fill(QPainter& g, int x, int y, int w, int h, const QColor& c);
// Column of pixels x..x+width-1 from y0 to y1, both included.
void vBand(QPainter& g, int x, int y0, int y1, const QColor& c, int width = 1);
// Row of pixels y from x0 to x1, both included.
void hLine(QPainter& g, int x0, int x1, int y, const QColor& c);
// Column of pixels x from y0 to y1, both included.
void vLine(QPainter& g, int x, int y0, int y1, const QColor& c);
// Border pixels of the rectangle covering x..x+w-1, y..y+h-1.
void outlineRect(QPainter& g, int x, int y, int w, int h, const QColor& c);
} // namespace plotpx

// The band of one strategy in an area column: pixels y0..y1.
struct BandSpan {
    int strategy;
    int y0;
    int y1;
    bool operator==(const BandSpan&) const = default;
};
// The stacked bands of one column, top band (highest strategy) first.
// Frequencies below 0.00005, and those that are not finite, draw no band.
std::vector<BandSpan> stackBands(const double* freqs, int count, int top, int h, int limit);
// The y of a curve point, or nothing for a value that is not finite.
std::optional<int> curveY(double f, int top, int h, int limit);

// Drawing steps, in the order the whole plot draws them.
bool DrawPlotAreas(QPainter& g, const PlotData& d, const Array2D<double>* table, const Array<QColor>* colors,
                   int left, int top, int w, int h, bool active);
bool DrawPlotCurves(QPainter& g, const PlotData& d, const Array2D<double>* table, const Array<QColor>* colors,
                    int left, int top, int w, int h, bool active);
void DrawCrashWarning(QPainter& g, const PlotGeometry& geo, bool active);
void DrawPlot(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active);
void DrawAxes(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active);
void DrawAxisLabels(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active);
// Returns the marker's tip, or (-1, -1) when none is drawn.
QPoint DrawMutation(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active);

// Panels, axes, labels and marker with a given geometry; the marker's tip.
QPoint drawPlotParts(QPainter& g, const PlotData& d, const PlotGeometry& geo, bool active);

// A white picture of the given size with the plot drawn in active colours.
QImage renderPlotPicture(int w, int h, const PlotData& d, const PlotGeometry& geo,
                         QPoint* markerTip = nullptr);
