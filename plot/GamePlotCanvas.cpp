/*
 * Draws the game plot. It gathers its settings and the array pointers into a PlotData and hands
 * them, with the geometry, to the drawing functions. The array pointers start at the canvas's own
 * members until ShareArrays points them at the window's. Each paint recomputes the geometry and
 * stores the mutation marker's tip, which pointerAt uses for hit tests. Mouse input becomes
 * signals: a right press inside the plot asks for a menu, a left press followed by enough movement
 * drags the picture out, and hovering in an active window reports the generation under the
 * pointer.
 */
#include "GamePlotCanvas.h"

#include "Errors.h"
#include "Numbers.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

// The pointers start at the canvas's own arrays, so reads before ShareArrays find them rather than
// nothing. The own role-name array has two entries, so SetRoleName(1) and SetRoleName(2) work
// before sharing.
GamePlotCanvas::GamePlotCanvas(QWidget* parent)
    : QWidget(parent)
    , Frequency1(&m_ownFrequency1)
    , Frequency2(&m_ownFrequency2)
    , RoleName(&m_ownRoleName)
    , StrategyColor1(&m_ownColor1)
    , StrategyColor2(&m_ownColor2)
{
    // Asks for the live modifier state rather than the state of the last event.
    controlKeyDown = [] { return bool(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier); };
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // The contextual click is handled on the press; no context-menu event.
    setContextMenuPolicy(Qt::PreventContextMenu);
    m_geometry = CalculateSizes(width(), height());
}

GamePlotCanvas::~GamePlotCanvas() = default;

void GamePlotCanvas::Open() { emit Opened(); }

void GamePlotCanvas::ShareArrays(Array2D<double>& frequency1, Array2D<double>& frequency2,
                                 Array<QString>& roleName, Array<QColor>& strategyColor1,
                                 Array<QColor>& strategyColor2)
{
    // Only the addresses are kept, so the passed arrays must outlive every later paint, drag or
    // setter call.
    Frequency1 = &frequency1;
    Frequency2 = &frequency2;
    RoleName = &roleName;
    StrategyColor1 = &strategyColor1;
    StrategyColor2 = &strategyColor2;
}

void GamePlotCanvas::SetGameType(int roleCount, int strategyCount)
{
    RoleCount = roleCount;
    StrategyCount = strategyCount;
}

void GamePlotCanvas::SetPlotType(bool areas) { DisplayAreas = areas; }

void GamePlotCanvas::SetRoleName(int role, const QString& name)
{
    // Checked: a role other than 1 or 2 throws OutOfBoundsError to the caller.
    checkedPtr(RoleName)->at(role - 1) = name;
}

void GamePlotCanvas::SetGenPerPoint(int genPerPoint) { GenPerPoint = genPerPoint; }

void GamePlotCanvas::SetMutation(int gen, int role)
{
    // Any negative generation clears both fields; a role is stored only together with a
    // generation.
    if (gen < 0) {
        MutationGen = -1;
        MutationRole = -1;
    } else {
        MutationGen = gen;
        MutationRole = role;
    }
}

int GamePlotCanvas::Resize()
{
    // The current tick modes are carried over. The result is one point per two pixels of plot
    // width, so a width of 600 gives 300.
    m_geometry = CalculateSizes(width(), height(), m_geometry.TickModeX, m_geometry.TickModeY);
    return toInt32(m_geometry.PlotWidth / 2.0);
}

PlotData GamePlotCanvas::plotData() const
{
    PlotData d;
    d.frequency1 = Frequency1;
    d.frequency2 = Frequency2;
    d.roleName = RoleName;
    d.color1 = StrategyColor1;
    d.color2 = StrategyColor2;
    d.roleCount = RoleCount;
    d.strategyCount = StrategyCount;
    d.genPerPoint = GenPerPoint;
    d.areas = DisplayAreas;
    d.mutationGen = MutationGen;
    d.mutationRole = MutationRole;
    // The Control key only matters to the areas style.
    d.controlKey = DisplayAreas && controlKeyDown && controlKeyDown();
    return d;
}

void GamePlotCanvas::DrawWholePlot(QPainter& g, bool active)
{
    // Recomputed on every paint, so a size change since the last Resize() is honoured.
    m_geometry = CalculateSizes(width(), height(), m_geometry.TickModeX, m_geometry.TickModeY);
    const QPoint tip = drawPlotParts(g, plotData(), m_geometry, active);
    // Stored for pointerAt, which tests the pointer against the marker at this tip.
    MutationX = tip.x();
    MutationY = tip.y();
}

QImage GamePlotCanvas::ReturnPicture()
{
    PlotData d = plotData();
    // The exported picture never takes the Control-key variant, whatever the keyboard holds.
    d.controlKey = false;
    QPoint tip;
    // Uses the geometry of the last paint, not the current size.
    QImage picture = renderPlotPicture(width(), height(), d, m_geometry, &tip);
    MutationX = tip.x();
    MutationY = tip.y();
    return picture;
}

QMimeData* GamePlotCanvas::makeDragMimeData()
{
    auto* data = new QMimeData;
    data->setImageData(ReturnPicture());
    return data;
}

GamePlotCanvas::PointerInfo GamePlotCanvas::pointerAt(int x, int y) const
{
    const PlotGeometry& geo = m_geometry;
    PointerInfo info;
    // Outside the rectangle, gen and point stay -1 and overMutation stays false.
    if (x < geo.PlotLeft || x > geo.PlotRight || y < geo.PlotTop || y > geo.PlotBottom)
        return info;
    const qint64 dx = qint64(x) - geo.PlotLeft;
    // 64-bit arithmetic keeps a large GenPerPoint from overflowing. With dx 10 and GenPerPoint 2,
    // gen is 10 and point is 5.
    info.gen = toInt32(double(dx * GenPerPoint) / 2);
    info.point = toInt32(dx / 2.0);
    // In 64 bits: the tip of a marker far out may sit near the int limits.
    const qint64 mx = MutationX;
    const qint64 my = MutationY;
    // The marker is hit within 9 pixels either side of the tip and up to 21 above it. For a tip at
    // (100, 50), x runs from 91 to 109 and y from 29 to 49.
    info.overMutation = mx - 10 < x && x < mx + 10 && my - 22 < y && y < my;
    return info;
}

void GamePlotCanvas::paintEvent(QPaintEvent*)
{
    PaintScope scope;
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    // The plot is drawn in active or inactive colours according to the window's state.
    guardUnhandled([&] { DrawWholePlot(g, isActiveWindow()); });
}

void GamePlotCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        const PointerInfo info = pointerAt(pos.x(), pos.y());
        if (info.gen >= 0)
            guardUnhandled([&] { emit MouseMenuClick(info.gen); });
        // Ignored so the press still reaches the parent widget.
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Kept both for the drag threshold and as the drag's hot spot.
        m_pressPos = pos;
        event->accept();
        return;
    }
    event->ignore();
}

void GamePlotCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        // The drag begins once the pointer has moved the drag distance, so a
        // plain click stays a click.
        if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressed = false;
            startDrag();
        }
        return;
    }
    // Hover reports come only while the window is active.
    if (!isActiveWindow())
        return;
    const PointerInfo info = pointerAt(pos.x(), pos.y());
    guardUnhandled([&] { emit MouseOverPlot(info.gen, info.point, info.overMutation); });
}

void GamePlotCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // A release clears the pending drag, so a click without movement never drags.
    m_pressed = false;
    event->accept();
}

void GamePlotCanvas::leaveEvent(QEvent*)
{
    // The values -1, -1 and false tell listeners that the pointer is over no generation.
    guardUnhandled([&] { emit MouseOverPlot(-1, -1, false); });
}

bool GamePlotCanvas::event(QEvent* event)
{
    // A child hears of its window's activation through these two events;
    // the plot's colours depend on it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

void GamePlotCanvas::startDrag()
{
    guardUnhandled([&] {
        // The picture has the widget's size, so the press position as hot spot keeps it under the
        // pointer where it was grabbed. exec() runs until the drop and offers a copy only.
        auto* drag = new QDrag(this);
        QMimeData* data = makeDragMimeData();
        drag->setMimeData(data);
        drag->setPixmap(QPixmap::fromImage(qvariant_cast<QImage>(data->imageData())));
        drag->setHotSpot(m_pressPos);
        drag->exec(Qt::CopyAction);
    });
}
