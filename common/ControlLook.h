#pragma once
// Fonts, style and text colours of the controls of the game window and the
// dialogs.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

class QStyle;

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

// The style whose frames and margins the fixed layouts are drawn for:
// Fusion, made once and owned by the application.
QStyle* layoutStyle();

// For a window that places its controls by coordinates: its controls take
// the desktop's family at the layout's size, whatever size the desktop asks,
// and the layout's style, whatever style the desktop sets; so do controls
// made later and a pop-up's drop-down list. Given to the content area only:
// the menu bar, menus and the windows opened from it keep the desktop's font
// and style, and every control keeps the desktop's palette.
void useLayoutLook(QWidget* content);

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
