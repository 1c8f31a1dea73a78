#pragma once
// The plot of the game window: strategy frequencies as stacked areas or
// curves, one panel per role. The control owns no game data: the window hands
// it its own frequency tables, role names and strategy colours once (Open),
// and the control reads those same objects from then on.

#include "PlotDrawing.h"

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

class QMimeData;

class GamePlotCanvas : public QWidget {
    Q_OBJECT
public:
    explicit GamePlotCanvas(QWidget* parent = nullptr);
    ~GamePlotCanvas() override;

    // Raises Opened; the window's handler shares its arrays then.
    void Open();
    // The window's own arrays: the same objects, never copies.
    void ShareArrays(Array2D<double>& frequency1, Array2D<double>& frequency2, Array<QString>& roleName,
                     Array<QColor>& strategyColor1, Array<QColor>& strategyColor2);

    // Setters; none repaints.
    void SetGameType(int roleCount, int strategyCount);
    void SetPlotType(bool areas);
    void SetRoleName(int role, const QString& name); // role counted from 1
    void SetGenPerPoint(int genPerPoint);
    void SetMutation(int gen, int role);
    // Recomputes the geometry from the current size; the number of points.
    int Resize();
    // The plot in active colours, with the geometry of the last paint.
    QImage ReturnPicture();
    // What a drag of the plot carries: the picture only.
    QMimeData* makeDragMimeData();

    // The shared arrays (the control's own empty ones until shared).
    Array2D<double>* Frequency1;
    Array2D<double>* Frequency2;
    Array<QString>* RoleName;
    Array<QColor>* StrategyColor1;
    Array<QColor>* StrategyColor2;

    int RoleCount = 1;
    int StrategyCount = 2;

    // Read access for the window and tests.
    const PlotGeometry& geometry() const { return m_geometry; }
    int genPerPoint() const { return GenPerPoint; }
    bool displayAreas() const { return DisplayAreas; }
    int mutationGen() const { return MutationGen; }
    int mutationRole() const { return MutationRole; }
    int mutationX() const { return MutationX; }
    int mutationY() const { return MutationY; }
    // Whether the Control key is down; tests replace it.
    std::function<bool()> controlKeyDown;

    // The generation and point under x, and whether (x, y) is over the marker;
    // gen and point are -1 outside the plot rectangle.
    struct PointerInfo {
        int gen = -1;
        int point = -1;
        bool overMutation = false;
    };
    PointerInfo pointerAt(int x, int y) const;

signals:
    void Opened();
    void MouseOverPlot(int gen, int point, bool overMutation);
    void MouseMenuClick(int gen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    PlotData plotData() const;
    void DrawWholePlot(QPainter& g, bool active);
    void startDrag();

    int GenPerPoint = 2;
    bool DisplayAreas = true;
    int MutationGen = -1;
    int MutationRole = -1;
    int MutationX = -1;
    int MutationY = -1;
    PlotGeometry m_geometry;

    Array2D<double> m_ownFrequency1;
    Array2D<double> m_ownFrequency2;
    Array<QString> m_ownRoleName{QString(), QString()};
    Array<QColor> m_ownColor1;
    Array<QColor> m_ownColor2;

    bool m_pressed = false;
    QPoint m_pressPos;
};
