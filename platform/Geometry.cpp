/*
 * Converts positions between a widget's parent and its content area, the central widget of a main
 * window or the top-level widget itself, so controls can be placed in one coordinate system
 * whatever group box holds them. Anchors keeps the locked controls and, on each resize, shifts or
 * stretches them by the change in content size since the last call.
 */
#include "Geometry.h"

#include <QMainWindow>

#include <algorithm>

QWidget* contentRoot(QWidget* w)
{
    QWidget* current = w;
    // Stops at the first window; a null w returns null.
    while (current && !current->isWindow()) {
        QWidget* parent = current->parentWidget();
        if (qobject_cast<QMainWindow*>(parent)
            && static_cast<QMainWindow*>(parent)->centralWidget() == current)
            return current;
        current = parent;
    }
    return current;
}

QPoint parentOffsetInContent(const QWidget* w)
{
    QWidget* parent = w->parentWidget();
    if (!parent)
        return QPoint();
    QWidget* root = contentRoot(parent);
    // A parent that is itself the content area adds no offset.
    if (!root || root == parent)
        return QPoint();
    return parent->mapTo(root, QPoint(0, 0));
}

QRect contentRect(const QWidget* w) { return w->geometry().translated(parentOffsetInContent(w)); }

void placeInContent(QWidget* w, const QRect& rect)
{
    w->setGeometry(rect.translated(-parentOffsetInContent(w)));
}

void setContentLeft(QWidget* w, int left) { w->move(left - parentOffsetInContent(w).x(), w->y()); }

void setContentTop(QWidget* w, int top) { w->move(w->x(), top - parentOffsetInContent(w).y()); }

void reparentKeepPlace(QWidget* w, QWidget* newParent)
{
    if (w->parentWidget() == newParent)
        return;
    const QRect rect = contentRect(w);
    // Read before setParent, which hides the widget; the rect is taken in the old parent's
    // coordinates and placed in the new one's, so the control keeps its place in the content area.
    const bool hidden = w->isHidden();
    w->setParent(newParent);
    placeInContent(w, rect);
    w->setHidden(hidden);
}

void Anchors::lock(QWidget* w, int locks)
{
    // m_locks answers whether the widget is known; m_entries keeps the order of first locking, and
    // locking the same widget again only updates its flags.
    if (!m_locks.contains(w))
        m_entries.append({w, locks});
    else
        for (Entry& e : m_entries)
            if (e.widget == w)
                e.locks = locks;
    m_locks.insert(w, locks);
}

void Anchors::forget(QWidget* w)
{
    m_locks.remove(w);
    m_entries.removeIf([w](const Entry& e) { return e.widget.isNull() || e.widget == w; });
}

void Anchors::apply(QSize contentSize)
{
    const int dx = contentSize.width() - m_size.width();
    const int dy = contentSize.height() - m_size.height();
    m_size = contentSize;
    if (dx == 0 && dy == 0)
        return;
    m_entries.removeIf([](const Entry& e) { return e.widget.isNull(); });
    // Locks are relative to the content area, also for a control inside a
    // group box that itself moves: compute every target first, then place
    // parents before their children.
    QList<QPair<int, QPair<QWidget*, QRect>>> targets;
    for (const Entry& e : m_entries) {
        QRect r = contentRect(e.widget);
        // Example: a control at left 100 locked Right only moves to 120 when the width grows by
        // 20; locked Left and Right, its width grows by 20 instead.
        if (e.locks & Right) {
            if (e.locks & Left)
                r.setWidth(r.width() + dx);
            else
                r.translate(dx, 0);
        }
        if (e.locks & Bottom) {
            if (e.locks & Top)
                r.setHeight(r.height() + dy);
            else
                r.translate(0, dy);
        }
        int depth = 0;
        for (QWidget* p = e.widget->parentWidget(); p; p = p->parentWidget())
            ++depth;
        targets.append({depth, {e.widget.data(), r}});
    }
    // Stable by depth, so parents, having fewer ancestors, are placed first; a child's placement
    // reads its parent's new offset.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& t : targets)
        placeInContent(t.second.first, t.second.second);
}
