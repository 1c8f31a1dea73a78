#pragma once
// Fonts, style and text colours of the controls of the game window and the
// dialogs, and the label that shows a strategy's name.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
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
// and style, and every control keeps the desktop's palette, except the
// fixed colours of the text fields (setFieldColors).
void useLayoutLook(QWidget* content);

// Sizes given in points are used as that many pixels.
inline void setPixelSize(QWidget* w, int pixelSize, bool bold = false)
{
    QFont f = w->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    w->setFont(f);
}

// A label's own text colour, kept under every palette.
inline void setTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

// A strategy's name, drawn in its colour. The colours are chosen for the
// light look, where names stand on a group's light grey. Under a palette
// whose ground is darker (a dark one, or a deeper grey) each name stands on
// whichever ground its colour reads better on: that same grey (the dark
// colours), or the palette's own (the light ones, white among them). A name
// too long for its place ends in "…" instead of being cut at a border.
class NameLabel : public QLabel {
    Q_OBJECT
public:
    explicit NameLabel(QWidget* parent = nullptr);

    // The name in its own colour, kept under every palette.
    void setNameColor(const QColor& color);
    // In the palette's text colour, on the palette's ground, like any label.
    void usePaletteColor();

    // What is drawn: the name, or as much of it as fits followed by "…".
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool onLightLookGround() const;

    bool m_ownColor = false;
};

// A text field's ground is fixed (white, or pale red for a failing payoff),
// so its text is fixed with it: black, whatever the desktop's palette; a dark
// palette's light text would vanish on white. The caret inverts the ground,
// so it is fixed with it. The selection keeps the desktop's highlight and its
// text, a pair of their own; a disabled field keeps the desktop's disabled
// look, as it has in the light look.
inline void setFieldColors(QWidget* field, const QColor& ground = Qt::white)
{
    QPalette p = field->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, ground);
        p.setColor(group, QPalette::Text, Qt::black);
    }
    field->setPalette(p);
}
