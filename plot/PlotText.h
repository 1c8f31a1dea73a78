#pragma once
// The plot's fonts: the system font at a size in pixels (a size given in
// points is used as that many pixels), and the one line height.

#include <QFont>

QFont systemFont(int pixelSize, bool bold = false);
int lineHeight(const QFont& font);
