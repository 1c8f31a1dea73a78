#pragma once
// Small games for the plot tests: the tables are filled by hand, so the
// pictures depend on nothing but the drawing.

#include "GameCore.h"
#include "GamePlotCanvas.h"
#include "PlotDrawing.h"

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <memory>

inline const QColor kRed(0xFF, 0x00, 0x00);
inline const QColor kBlue(0x00, 0x00, 0xFF);
inline const QColor kGreen(0x00, 0x66, 0x33);

// Every row of table holds row.
inline void fillRows(Array2D<double>& table, int rows, const std::vector<double>& row)
{
    table.resize(rows, int(row.size()));
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < int(row.size()); ++s)
            table.at(r, s) = row[size_t(s)];
}

// The default game (two strategies at 0.5, red and blue, 251 rows) or a
// two-role game of the same kind.
inline void makeGame(GameCore& game, int roles = 1)
{
    game.RoleCount = roles;
    game.StrategyCount = 2;
    game.StrategyColor1.resize(6);
    game.StrategyColor2.resize(6);
    game.StrategyColor1.at(0) = kRed;
    game.StrategyColor1.at(1) = kBlue;
    game.StrategyColor1.at(2) = kGreen;
    game.StrategyColor2.at(0) = kRed;
    game.StrategyColor2.at(1) = kBlue;
    game.StrategyColor2.at(2) = kGreen;
    game.RoleName.at(0) = QStringLiteral("Row");
    game.RoleName.at(1) = QStringLiteral("Column");
    fillRows(game.Frequency1, 251, {0.5, 0.5});
    fillRows(game.Frequency2, 251, {0.5, 0.5});
}

inline PlotData plotDataOf(const GameCore& game, bool areas = true)
{
    PlotData d;
    d.frequency1 = &game.Frequency1;
    d.frequency2 = &game.Frequency2;
    d.roleName = &game.RoleName;
    d.color1 = &game.StrategyColor1;
    d.color2 = &game.StrategyColor2;
    d.roleCount = game.RoleCount;
    d.strategyCount = game.StrategyCount;
    d.genPerPoint = 2;
    d.areas = areas;
    return d;
}

// The whole plot of a 582 × 244 control drawn on a picture filled with
// background first.
inline QImage renderPlot(const PlotData& d, bool active, QColor background = Qt::white, QPoint* tip = nullptr,
                         QSize size = QSize(582, 244))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter g(&image);
    const QPoint t = drawPlotParts(g, d, CalculateSizes(size.width(), size.height()), active);
    if (tip)
        *tip = t;
    return image;
}

inline QString hexOf(QRgb c) { return QString::asprintf("%06X", c & 0xFFFFFF); }

// Whether any pixel of the rectangle has colour c.
inline bool containsColor(const QImage& image, const QRect& area, QRgb c)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                return true;
    return false;
}

// The bounding box of the pixels of the rectangle darker than mid grey.
inline QRect inkBox(const QImage& image, const QRect& area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Where a test writes the pictures it renders, for a person to look at.
inline void savePicture(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("KELVANE_PICTURES");
    if (!dir.isEmpty())
        image.save(dir + u'/' + name + QStringLiteral(".png"));
}
