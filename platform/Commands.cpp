/*
 * Routes menu commands by item name. CommandTarget keeps handlers under lower-cased names.
 * CommandRouter, a single shared object, records each registered QAction with its name and index.
 * When an action is triggered, dispatch offers the command to the focused control's target, then
 * the front window's target, then the application target, and stops at the first handler that
 * returns true. The enabling pass sets each item's enabled state and then lets each of those
 * levels enable its own items; an application-wide event filter runs this pass before shortcuts
 * are matched.
 */
#include "Commands.h"

#include "Errors.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {
// The menu bar in keyboard mode and an open menu take the focus while the
// user chooses; the command is still meant for the control they took it from.
bool isMenu(const QWidget* w) { return qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w); }
} // namespace

void CommandTarget::addMenuHandler(const QString& name, Handler handler)
{
    // Lower-casing the key makes lookups ignore case; adding a second handler under the same name
    // in any case replaces the first.
    m_handlers.insert(name.toLower(), std::move(handler));
}

bool CommandTarget::hasMenuHandler(const QString& name) const { return m_handlers.contains(name.toLower()); }

bool CommandTarget::runMenuHandler(const QString& name, int index)
{
    const auto it = m_handlers.constFind(name.toLower());
    // An empty std::function counts as no handler, so dispatch falls through to the next level.
    if (it == m_handlers.constEnd() || !*it)
        return false;
    // Copy: the handler may close the window that owns it.
    const Handler handler = *it;
    return handler(index);
}

CommandRouter& CommandRouter::instance()
{
    static CommandRouter router;
    // watchFocus is tried on every call because the router may be created before qApp exists;
    // m_watchingFocus makes it connect only once.
    router.watchFocus();
    return router;
}

void CommandRouter::watchFocus()
{
    if (m_watchingFocus || !qApp)
        return;
    m_watchingFocus = true;
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Only a move from a non-menu into a menu is recorded, so moving on into a submenu keeps
        // the original control.
        if (isMenu(now) && !isMenu(old))
            m_focusBeforeMenu = old;
    });
}

QWidget* CommandRouter::focusedControl() const
{
    QWidget* focus = QApplication::focusWidget();
    if (isMenu(focus))
        return m_focusBeforeMenu;
    return focus;
}

void CommandRouter::registerItem(const QString& name, QAction* action, bool autoEnable, int index)
{
    m_items.append({name, action, autoEnable, index});
    // Name and index are copied before dispatching, because a handler may unregister items and
    // change m_items while the loop runs; the loop returns right after.
    connect(action, &QAction::triggered, this, [this, action] {
        for (const Item& item : std::as_const(m_items))
            if (item.action == action) {
                const QString name = item.name;
                const int index = item.index;
                guardUnhandled([&] { dispatch(name, index); });
                return;
            }
    });
}

void CommandRouter::unregisterItem(QAction* action)
{
    // This also removes entries whose actions were already destroyed.
    m_items.removeIf([action](const Item& i) { return i.action == action || i.action.isNull(); });
}

QAction* CommandRouter::item(const QString& name, int index) const
{
    // Entries whose action was destroyed are skipped; the first match wins.
    for (const Item& i : m_items)
        if (i.action && i.index == index && i.name.compare(name, Qt::CaseInsensitive) == 0)
            return i.action;
    return nullptr;
}

QList<QAction*> CommandRouter::items(const QString& name) const
{
    QList<QAction*> list;
    for (const Item& i : m_items)
        if (i.action && i.name.compare(name, Qt::CaseInsensitive) == 0)
            list.append(i.action);
    return list;
}

QWidget* CommandRouter::frontWindow() const
{
    if (QWidget* active = QApplication::activeWindow()) {
        // A menu or box of ours may be active; its owner counts.
        QWidget* w = active;
        // Climbs through parents' windows until it reaches a registered window, so a dialog
        // parented to one counts as that window; if it finds none, the frontmost visible window is
        // used.
        while (w && !WindowRegistry::instance().windows().contains(w))
            w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (w)
            return w;
    }
    return WindowRegistry::instance().frontVisible();
}

CommandTarget* CommandRouter::focusTarget() const
{
    QWidget* focus = focusedControl();
    QWidget* front = frontWindow();
    // Focus in a window other than the front one is ignored.
    if (!focus || !front || focus->window() != front)
        return nullptr;
    return dynamic_cast<CommandTarget*>(focus);
}

CommandTarget* CommandRouter::windowTarget() const { return dynamic_cast<CommandTarget*>(frontWindow()); }

bool CommandRouter::handlerReachable(const QString& name) const
{
    for (CommandTarget* t : {focusTarget(), windowTarget(), m_app})
        if (t && t->hasMenuHandler(name))
            return true;
    return false;
}

bool CommandRouter::dispatch(const QString& name, int index)
{
    // Each level is looked up again: a handler may close the window.
    if (CommandTarget* t = focusTarget(); t && t->runMenuHandler(name, index))
        return true;
    if (CommandTarget* t = windowTarget(); t && t->runMenuHandler(name, index))
        return true;
    if (m_app && m_app->runMenuHandler(name, index))
        return true;
    return false;
}

void CommandRouter::enablingPass()
{
    // Guards against re-entry, for example when EnableMenuItems sends events that reach
    // eventFilter.
    if (m_inPass)
        return;
    m_inPass = true;
    m_items.removeIf([](const Item& i) { return i.action.isNull(); });
    const QList<Item> items = m_items;
    for (const Item& i : items)
        if (i.action)
            i.action->setEnabled(i.autoEnable && handlerReachable(i.name));
    guardUnhandled([&] {
        if (CommandTarget* t = focusTarget())
            t->EnableMenuItems();
        if (CommandTarget* t = windowTarget())
            t->EnableMenuItems();
        if (m_app)
            m_app->EnableMenuItems();
    });
    m_inPass = false;
}

void CommandRouter::installShortcutHook()
{
    if (qApp)
        qApp->installEventFilter(this);
}

bool CommandRouter::eventFilter(QObject* watched, QEvent* event)
{
    // ShortcutOverride arrives before Qt matches a key to a shortcut, so the enabled states are
    // current at matching time; the event is passed on, not consumed.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() && !m_inPass) {
        m_shortcutPass = true;
        enablingPass();
        m_shortcutPass = false;
    }
    return QObject::eventFilter(watched, event);
}
