#pragma once
// The plot's fonts: the system font at a size in pixels (a size given in
// points is used as that many pixels), and the one line height.

#include <QFont>

class QPainter;

QFont systemFont(int pixelSize, bool bold = false);
int lineHeight(const QFont& font);
// The painter's own font made bold or plain, as the printout switches it.
void setBold(QPainter& g, bool bold);
