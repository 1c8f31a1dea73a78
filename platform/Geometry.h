#pragma once
// Windows place their controls absolutely, in the coordinates of their
// content area (a main window's central widget, a dialog itself), whatever
// group box a control sits in. Edge locks follow the window's size.

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

// The content area that holds w: the central widget of a main window, or
// the top-level widget itself.
QWidget* contentRoot(QWidget* w);

// Offset of w's parent within the content area.
QPoint parentOffsetInContent(const QWidget* w);

QRect contentRect(const QWidget* w);
void placeInContent(QWidget* w, const QRect& rect);
inline void placeInContent(QWidget* w, int left, int top, int width, int height)
{
    placeInContent(w, QRect(left, top, width, height));
}
void setContentLeft(QWidget* w, int left);
void setContentTop(QWidget* w, int top);

// Moves w into newParent keeping its place in the content area and whether
// it is hidden (QWidget::setParent hides a widget).
void reparentKeepPlace(QWidget* w, QWidget* newParent);

// Edge locks. A control locked left and right stretches with the window;
// locked right only, it moves with the right edge; likewise top and bottom.
// Changes are applied as the difference from the last size, so a control
// that code moved in between keeps its new place.
class Anchors {
public:
    enum Lock { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit Anchors(QSize contentSize = QSize()) : m_size(contentSize) {}

    void lock(QWidget* w, int locks);
    void forget(QWidget* w);
    // Moves and resizes the locked controls for the new content size.
    void apply(QSize contentSize);
    QSize size() const { return m_size; }
    void setSize(QSize contentSize) { m_size = contentSize; }

private:
    struct Entry {
        QPointer<QWidget> widget;
        int locks;
    };
    QList<Entry> m_entries;
    QHash<QWidget*, int> m_locks;
    QSize m_size;
};
