#pragma once
// The plot as a picture out of the program: a PNG file and the clipboard.

#include "FileIdentity.h"

#include <QImage>
#include <QString>

class QWidget;
class GamePlotCanvas;

// The save dialog's suggestion: the clean title with ".png"; path
// separators in the title cannot point into another folder.
QString suggestedPlotFileName(const QString& cleanTitle);

// Encodes the picture as PNG and writes it through writeWholeFile, so an old
// file stays whole until the new one is complete. FileError on any failure;
// the identity of the file written.
FileIdentity writePngFile(const QImage& picture, const QString& path);

// Export Plot: asks for a file (cancel writes nothing) and writes the plot
// there; a failed write is reported as any file error is. Always true: the
// command is handled.
bool FileExportPlot(QWidget* window, GamePlotCanvas& plot);
// Copy Plot: only the picture goes to the clipboard. Always true.
bool EditCopyPlot(GamePlotCanvas& plot);
