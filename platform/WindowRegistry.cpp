/*
 * Keeps one list of the program's windows, frontmost first. Each window is watched through
 * QPointer, an event filter and its destroyed signal. Adding, removing, destroying or reordering a
 * window emits changed. Activation and raise() move a window to the front. The title helpers store
 * the unmarked title in a widget property beside the shown one.
 */
#include "WindowRegistry.h"

#include <QEvent>

WindowRegistry& WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::add(QWidget* window)
{
    // Ignoring duplicates keeps each window listed once, with one filter and one connection.
    if (!window || m_windows.contains(window))
        return;
    m_windows.prepend(window);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this](QObject* o) {
        // Null entries are dropped as well, so windows already gone do not linger.
        m_windows.removeIf([o](const QPointer<QWidget>& w) { return w.isNull() || w.data() == o; });
        emit changed();
    });
    emit changed();
}

void WindowRegistry::remove(QWidget* window)
{
    if (!window)
        return;
    window->removeEventFilter(this);
    // Stops the destroyed handler from emitting changed later for a window no longer listed.
    disconnect(window, &QObject::destroyed, this, nullptr);
    m_windows.removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w.data() == window; });
    emit changed();
}

void WindowRegistry::bringToFront(QWidget* window)
{
    const auto i = m_windows.indexOf(window);
    // indexOf gives -1 for an unknown window and 0 for the frontmost; changed is emitted only on a
    // real move.
    if (i <= 0)
        return;
    m_windows.move(i, 0);
    emit changed();
}

void WindowRegistry::raise(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
    bringToFront(window);
}

QWidget* WindowRegistry::at(int index) const
{
    if (index < 0 || index >= m_windows.size())
        return nullptr;
    return m_windows.at(index).data();
}

QList<QWidget*> WindowRegistry::windows() const
{
    QList<QWidget*> list;
    // Entries whose window is gone are skipped, so this list may be shorter than count().
    for (const QPointer<QWidget>& w : m_windows)
        if (w)
            list.append(w.data());
    return list;
}

QWidget* WindowRegistry::frontVisible() const
{
    for (const QPointer<QWidget>& w : m_windows)
        if (w && w->isVisible())
            return w.data();
    return nullptr;
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    // Only widgets passed to add() get this filter, so watched is a widget here. The base call
    // returns false, so the event still reaches the window.
    if (event->type() == QEvent::WindowActivate)
        bringToFront(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void setCleanTitle(QWidget* window, const QString& title)
{
    // Kept raw, so cleanTitle returns it without the escaping or the marker. For example, "A[*]B"
    // is shown through "A[*][*]B[*]".
    window->setProperty("kelvaneCleanTitle", title);
    // A literal "[*]" in a name must not be taken for the placeholder;
    // Qt shows "[*][*]" as one literal "[*]".
    QString shown = title;
    shown.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    window->setWindowTitle(shown + QLatin1String("[*]"));
}

QString cleanTitle(const QWidget* window)
{
    const QVariant title = window->property("kelvaneCleanTitle");
    // A window never given a clean title falls back to its shown title, placeholder included.
    return title.isValid() ? title.toString() : window->windowTitle();
}
