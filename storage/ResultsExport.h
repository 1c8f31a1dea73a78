#pragma once
// File > Export Results: the computed frequencies of a game as tab-separated
// text, a header row and one row per plotted point. The text is built whole
// in memory and written through writeWholeFile, so a failed write leaves no
// half file behind.

#include <QByteArray>
#include <QString>

class GameCore;
class QWidget;

// "Generation", then per role and strategy a tab and the strategy's label;
// then per point a line break, the generation, and a tab and each frequency.
// No line break after the last row. Reads rows 0 to PlotPoints and the first
// StrategyCount columns; a table smaller than that throws OutOfBoundsError.
QString ResultsText(const GameCore& game);

// The name the save dialog proposes: the window's title, or the game file's
// name without ".kvg", followed by ".txt".
QString ProposedResultsName(const QString& windowTitle, const QString& gameFile);

// The whole command: tables shorter than the game are computed again first,
// with one beep. True when the file was written; false when the dialog was
// cancelled or the write failed (reported, with any older file left whole).
bool FileExportResultsByMenu(GameCore& game, const QString& windowTitle, QWidget* parent);
