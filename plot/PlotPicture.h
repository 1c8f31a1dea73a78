#pragma once
// The plot as a picture out of the program: a PNG file and the clipboard.

#include <QImage>
#include <QString>

class QWidget;
class GamePlotCanvas;

// The save dialog's suggestion: the clean title with ".png"; path
// separators in the title cannot point into another folder.
QString suggestedPlotFileName(const QString& cleanTitle);

// Writes the picture as PNG through QSaveFile, so an old file stays whole
// until the new one is complete. An empty text on success, else the reason.
QString writePngFile(const QImage& picture, const QString& path);

// Export Plot: asks for a file (cancel writes nothing) and writes the plot
// there; a failed write is reported. Always true: the command is handled.
bool FileExportPlot(QWidget* window, GamePlotCanvas& plot);
// Copy Plot: only the picture goes to the clipboard. Always true.
bool EditCopyPlot(GamePlotCanvas& plot);
