#pragma once
// The plot's fonts: the system font at a size in pixels (systemFont, shared
// with the controls; a size given in points is used as that many pixels),
// and the one line height.

#include "ControlLook.h"

#include <QFont>

class QPainter;

int lineHeight(const QFont& font);
// The painter's own font made bold or plain, as the printout switches it.
void setBold(QPainter& g, bool bold);
