#include "PlotText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

QFont systemFont(int pixelSize, bool bold)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}

int lineHeight(const QFont& font) { return QFontMetrics(font).height(); }

void setBold(QPainter& g, bool bold)
{
    QFont font = g.font();
    font.setBold(bold);
    g.setFont(font);
}
