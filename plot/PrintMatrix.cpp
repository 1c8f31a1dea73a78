/*
 * Draws one payoff matrix as a grid of (n+1)×(n+1) frames with the corner skipped. Row 0 holds the
 * other role's strategy labels, column 0 this role's labels, and each body cell its formula with
 * the computed payoff in 6-unit type. Column width and left edge come from StrategyCount and
 * centreX, rows are 18 units apart, and the returned bottom y lets the caller stack the next
 * section.
 */
#include "PrintMatrix.h"

#include "Globals.h"
#include "Numbers.h"
#include "PlotDrawing.h"
#include "PlotText.h"

#include <QFontMetrics>
#include <QPainter>

int32_t PrintMatrix(QPainter& g, const GameCore& game, const QString& roleLabel, int32_t role,
                    int32_t otherRole, int32_t centreX, int32_t top)
{
    const Array2D<QString>& text = role == 1 ? game.MatrixText1 : game.MatrixText2;
    const Array2D<double>& value = role == 1 ? game.MatrixValue1 : game.MatrixValue2;
    const int n = game.StrategyCount;
    // Caps columns at 120 units and otherwise shares 504 units (7 inches) among n+1 columns: n=3
    // gives 126, capped to 120; n=5 gives 84.
    const int32_t C = toInt32(std::min(120.0, 504.0 / (n + 1)));
    // Centres the grid: with n=3 and C=120 the grid is 480 wide, so X = centreX - 240.
    const int32_t X = toInt32(centreX - C * (n + 1) / 2.0);
    setBold(g, false);
    const int32_t LH = QFontMetrics(g.font(), g.device()).height() + 1;
    const QColor black(0x00, 0x00, 0x00);
    g.setPen(black);

    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            if (i == 0 && j == 0)
                continue;
            // Neighbouring frames share their border lines.
            plotpx::outlineRect(g, X + C * i, top + 18 * j, C + 1, 19, QColor(0xAA, 0xAA, 0xAA));
            // Text baselines sit LH+2 below a row's top edge, where LH is the device font height
            // plus one.
            const int32_t baseline = top + 18 * j + LH + 2;
            const int32_t middle = toInt32(X + C * i + C / 2.0);
            if (i == 0) {
                Globals::DrawStringR(g, game.MakeStrategyLabel(role - 1, j - 1, false), X + C - 6, baseline);
            } else if (j == 0) {
                Globals::DrawStringC(g, game.MakeStrategyLabel(otherRole - 1, i - 1, false), middle,
                                     top + LH + 2, false);
            } else {
                // The loop index i walks columns and j walks rows, so the table is read as (row
                // j-1, column i-1); an empty formula prints as 0.
                const QString& formula = text.at(j - 1, i - 1);
                if (formula.isEmpty())
                    Globals::DrawStringC(g, QStringLiteral("0"), middle, baseline, false);
                else
                    Globals::DrawStringC(g, formula, middle, baseline, true);
                // The small font is swapped in only for the payoff, which is right-aligned 1 unit
                // inside the cell's right edge and sits above the formula's baseline. The saved
                // font is restored so later cells use the normal size.
                const QFont font = g.font();
                QFont small = font;
                small.setPixelSize(6);
                g.setFont(small);
                Globals::DrawStringR(g, Globals::FormatVal(value.at(j - 1, i - 1)), X + C * (i + 1) - 1,
                                     top + 18 * j + LH - 3);
                g.setFont(font);
            }
        }
    }
    if (!roleLabel.isEmpty()) {
        setBold(g, true);
        // Centres the label on the body rows, which start at top+18 and span 18n units.
        Globals::DrawStringU(g, roleLabel, X - LH, toInt32((top + 18) + 18.0 * n / 2), 4);
        setBold(g, false);
    }
    // For n=3 and top=100 this returns 172.
    return top + 18 * (n + 1);
}
