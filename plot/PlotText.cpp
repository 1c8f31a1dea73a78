#include "PlotText.h"

#include <QFontMetrics>
#include <QGuiApplication>

QFont systemFont(int pixelSize, bool bold)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}

int lineHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}
