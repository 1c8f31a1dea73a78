#pragma once
// The payoff grid inside the group "Payoff Matrix": one square grid of
// formula cells per role, with strategy heads, role captions, a small value
// label at the right end of every cell and a pale red tint on a cell whose
// formula fails. It is built at run time for the game type, placed again at
// every resize and refilled from the game state. The game window's methods
// of the same names forward here.

#include "Array.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class GameCore;
class MatrixEditStyled;
class NameLabel;
class QLabel;
class QWidget;

class PayoffGrid : public QObject {
    Q_OBJECT
public:
    // Width of text in the cells' font at a pixel size. The default measures
    // with the group's font; tests may give one that needs no fonts.
    using Measurer = std::function<double(const QString& text, int pixelSize)>;

    // group is the window's GroupMatrixDef. The two role captions (RoleHead
    // 1, then 0) are created here, hidden, so construct the grid where the
    // window's creation order puts them.
    PayoffGrid(GameCore& game, QWidget* group, QObject* parent = nullptr);
    ~PayoffGrid() override;

    void setMeasurer(Measurer measurer);

    // Removes the run-time controls and builds new ones for RoleCount and
    // StrategyCount; the formula and value tables are already resized.
    void MatrixInterfaceCreate();
    // Sizes and places every grid control inside the group.
    void MatrixInterfaceArrange();
    // Captions, heads, cells, value labels and help tags from the state.
    void MatrixInterfaceConfigure();
    void MatrixInterfaceFillText();
    void MatrixInterfaceUpdatePayoff();
    void MatrixInterfaceHelpTags();

    // A cell's ValueChange: stores and evaluates the formula, shows the
    // value, tints the cell, then recalculates and marks the game changed.
    void MatrixEdit_ValueChange(MatrixEditStyled* cell, int role, int row, int column, const QString& text);

    // The run-time controls, held as the game state's UI arrays. The grid-2
    // arrays have the grid's shape in a symmetric game too, and stay empty.
    Array2D<MatrixEditStyled*> MatrixEdit1;
    Array2D<MatrixEditStyled*> MatrixEdit2;
    Array2D<QLabel*> MatrixDisplay1;
    Array2D<QLabel*> MatrixDisplay2;
    Array<NameLabel*> MatrixStrategyHeadRow1;
    Array<NameLabel*> MatrixStrategyHeadRow2;
    Array<NameLabel*> MatrixStrategyHeadCol1;
    Array<NameLabel*> MatrixStrategyHeadCol2;
    std::array<QLabel*, 2> RoleHead{};

    // The quantities of the last arrangement, in pixels (group coordinates).
    struct Metrics {
        int labelWidth = 0;
        int cellWidth = 0;
        int rowHeight = 0;
        int fontSize = 12;
        int originX = 0;
        int originY = 0;
    };
    const Metrics& metrics() const { return m_metrics; }

    QWidget* group() const { return m_group; }

    static const QColor& failTint(); // FFDDDD

private:
    void clearRunTimeElements();
    NameLabel* newRowHead();
    NameLabel* newColumnHead();
    MatrixEditStyled* newMatrixEdit();
    QLabel* newPayoffDisplay();
    int labelColumnWidth(int pixelSize) const;
    Metrics fittedMetrics() const;
    void placeMatrices(const Metrics& m);
    void placeRoleHeads(const Metrics& m);
    void setHelpTag(MatrixEditStyled* cell, const QString& rowLabel, const QString& columnLabel);

    GameCore& m_game;
    QWidget* m_group;
    Measurer m_measure;
    Metrics m_metrics;
};
