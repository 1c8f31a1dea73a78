#pragma once
// The shared menu bar's items by name, for windows that must not know the
// application object. A missing item throws NilObjectError, so the calling
// handler reports it under its own label.

#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace MenuItems {

// An item of the menu bar, an element of an item array by index, or a
// top-level menu's own action ("WindowsMenu").
QAction* item(const QString& name, int index = 0);

// The menu bar's top-level menus, shared by every window's QMenuBar, and
// its items, for a window without a menu bar whose shortcuts must work.
void setShared(const QList<QMenu*>& menus, const QList<QAction*>& actions);
void addMenus(QMenuBar* bar);
QList<QAction*> sharedActions();

} // namespace MenuItems
