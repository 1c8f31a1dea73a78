#pragma once
// The one-page printout of a game: heading, plot with axes and legend, the
// mutation, the payoff matrices, variables and parameters, initial
// proportions and notes, always in grey.
//
// The page is drawn in units of 1/72 inch: the printer's painter is scaled
// from its resolution to 72 units per inch, and fonts take their size in
// those units (QFont::setPixelSize), so a 9-unit font prints at 9 points.
// The origin is the top-left corner of the printable area.

#include "GameCore.h"

#include <QDateTime>
#include <QString>

class QPainter;
class QPrinter;
class QWidget;

struct PrintPageMetrics {
    double leftOffset = 0; // the paper's left edge relative to the printable area
    double topOffset = 0;  // the paper's top edge relative to the printable area
    double paperWidth = 612;
    int height = 792; // height of the printable area
};

// The metrics of a printer's page, in points.
PrintPageMetrics printPageMetrics(const QPrinter& printer);

// The heading's date: the document's modification date, or now for a game
// without a file (or whose file is gone), as a short date.
QString PrintDateText(const GameCore& game, const QDateTime& now);

// Draws the page top to bottom; whatever does not fit is cut off. Throws
// when the game's tables are smaller than its type says.
void PrintPage(QPainter& g, const GameCore& game, const PrintPageMetrics& page, const QString& title,
               const QString& date);

// The Print command of a game window: asks for a printer, recomputes short
// tables, prints one page. A cancelled dialog prints nothing; a failure is
// reported under "PrintGame" and the print run is abandoned.
void PrintGame(QWidget* window, GameCore& game);
