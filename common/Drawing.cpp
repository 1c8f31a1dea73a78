#include "Globals.h"

#include "Numbers.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Globals {

double TextWidth(const QPainter& g, const QString& text)
{
    return QFontMetricsF(g.font(), g.device()).horizontalAdvance(text);
}

namespace {

void setItalic(QPainter& g, bool italic)
{
    QFont font = g.font();
    font.setItalic(italic);
    g.setFont(font);
}

QFont scaledFont(QFont font, double scale)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, toInt32(font.pixelSize() * scale)));
    else
        font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

} // namespace

void DrawStringR(QPainter& g, const QString& s, int32_t x, int32_t y)
{
    g.drawText(toInt32(x - TextWidth(g, s)), y, s);
}

void DrawStringC(QPainter& g, const QString& s, int32_t x, int32_t y, bool italicE)
{
    // Centred on the width with upright "é", not on what is drawn.
    int32_t left = toInt32(x - TextWidth(g, s) / 2);
    static const QChar euler(0x00E9);
    if (!italicE || !s.contains(euler)) {
        g.drawText(left, y, s);
        return;
    }
    const QStringList parts = s.split(euler);
    for (int i = 0; i < parts.size(); ++i) {
        g.drawText(left, y, parts.at(i));
        left = toInt32(left + TextWidth(g, parts.at(i)));
        if (i == parts.size() - 1)
            break;
        setItalic(g, true);
        g.drawText(left, y, QStringLiteral("e"));
        left = toInt32(left + TextWidth(g, QStringLiteral("e")));
        setItalic(g, false);
    }
}

void DrawStringU(QPainter& g, const QString& s, int32_t x, int32_t y, double scale)
{
    // Placed as if the text were rendered at scale into an upright picture
    // h wide and w high, then drawn back reduced into a rectangle whose
    // right edge is x and whose middle is y. Drawing through the rotated
    // painter instead keeps printed text sharp.
    const QFont big = scaledFont(g.font(), scale);
    const QFontMetricsF bigMetrics(big, g.device());
    const double bigWidth = bigMetrics.horizontalAdvance(s);
    const int32_t w = toInt32(bigWidth + 4);
    const int32_t h = QFontMetrics(big, g.device()).height();
    if (w <= 0 || h <= 0)
        return;
    const int32_t left = toInt32(x - h / scale);
    const int32_t top = toInt32(y - w / (scale * 2));
    const int32_t width = toInt32(h / scale);
    const int32_t height = toInt32(w / scale);
    const double sx = double(width) / h;
    const double sy = double(height) / w;
    const int32_t baseline = scale == 1 ? h - 2 : h - 10;
    const int32_t middle = toInt32(w / 2.0);

    g.save();
    g.translate(left + baseline * sx, top + middle * sy);
    g.rotate(-90);
    // After the quarter turn the text runs along the picture's height.
    g.scale(sy, sx);
    g.setFont(big);
    g.setPen(Qt::black);
    g.drawText(QPointF(-bigWidth / 2, 0), s);
    g.restore();
}

QColor MuteColor(const QColor& c, bool active)
{
    if (active)
        return c;
    if (c.rgb() == qRgb(0, 0, 0))
        return QColor(0x66, 0x66, 0x66);
    const auto mute = [](int v) { return toInt32(v + (188 - v) * 0.5); };
    return QColor(mute(c.red()), mute(c.green()), mute(c.blue()));
}

QColor DarkenColor(const QColor& c, double amount)
{
    const auto darken = [amount](int v) { return std::clamp(toInt32(v * (1 - amount)), 0, 255); };
    return QColor(darken(c.red()), darken(c.green()), darken(c.blue()));
}

} // namespace Globals
