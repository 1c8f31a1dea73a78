/*
 * Font helpers: the height of one line in a font, and switching the painter's current font between
 * bold and plain.
 */
#include "PlotText.h"

#include <QFontMetrics>
#include <QPainter>

int lineHeight(const QFont& font) { return QFontMetrics(font).height(); }

void setBold(QPainter& g, bool bold)
{
    QFont font = g.font();
    font.setBold(bold);
    g.setFont(font);
}
