#pragma once
// Fonts and text colours of the controls of the game window and the dialogs.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

// The size, in pixels, that the fixed layouts of the game window and the
// dialogs are drawn for.
constexpr int kLayoutTextSize = 12;

// The desktop's font family at a size in pixels, plain. Only the family comes
// from the desktop: text placed in fixed rectangles must not grow with it.
inline QFont systemFont(int pixelSize, bool bold = false)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}

// For a window that places its controls by coordinates: its controls inherit
// the desktop's family at the layout's size, whatever size the desktop asks.
// Given to the content area only, so the menu bar and the windows it opens
// keep the desktop's font.
inline void useLayoutFont(QWidget* content) { content->setFont(systemFont(kLayoutTextSize)); }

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
