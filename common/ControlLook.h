#pragma once
// Fonts and text colours of the controls of the game window and the dialogs.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

// Sizes given in points are used as that many pixels.
inline void setPixelSize(QWidget* w, int pixelSize, bool bold = false)
{
    QFont f = w->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    w->setFont(f);
}

inline void setTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}
