#pragma once
// The one-line read-out under the plot: the generation under the pointer and
// every strategy's frequency there, each in its strategy's colour, or the
// mutation's description over the marker. Built as plain (text, colour,
// size) runs and painted by a small widget, so no name is ever read as markup.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class GameCore;

struct ReadoutRun {
    QString text;
    QColor color;
    int size = 12; // pixels
    bool operator==(const ReadoutRun&) const = default;
};

// The runs for the pointer at gen and point; nothing when the line is to be
// hidden (outside the plot, or no row to read).
std::optional<QList<ReadoutRun>> buildReadoutRuns(int gen, int point, bool overMutation,
                                                  const GameCore& game);

// The whole text of the runs.
QString readoutText(const QList<ReadoutRun>& runs);
// The width the line takes: every "<" and ">" measured as a "0", plus 4.
int readoutWidth(const QList<ReadoutRun>& runs, const QFont& font);

// Paints its runs right-aligned on one shared baseline, black on white.
class PlotReadoutLabel : public QWidget {
    Q_OBJECT
public:
    explicit PlotReadoutLabel(QWidget* parent = nullptr);
    void setRuns(const QList<ReadoutRun>& runs);
    const QList<ReadoutRun>& runs() const { return m_runs; }
    QString text() const { return readoutText(m_runs); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ReadoutRun> m_runs;
};

// Fills, sizes, places, shows or hides the read-out for the pointer at gen
// and point. The read-out and the plot are siblings: its right edge ends 10
// pixels inside the plot's. Hiding keeps its text and place.
void PlotReportUpdate(PlotReadoutLabel& report, const QWidget& plot, int gen, int point, bool overMutation,
                      const GameCore& game);
