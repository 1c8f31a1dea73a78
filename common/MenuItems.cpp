#include "MenuItems.h"

#include "Commands.h"
#include "Errors.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {
QList<QPointer<QMenu>> sharedMenus;
QList<QPointer<QAction>> sharedItems;
} // namespace

namespace MenuItems {

QAction* item(const QString& name, int index)
{
    if (QAction* action = CommandRouter::instance().item(name, index))
        return action;
    // A top-level menu takes no part in the enabling pass, so it is found
    // among the shared menus rather than through the router.
    if (index == 0)
        for (const QPointer<QMenu>& m : std::as_const(sharedMenus))
            if (m && m->objectName() == name)
                return m->menuAction();
    throw NilObjectError();
}

void setShared(const QList<QMenu*>& menus, const QList<QAction*>& actions)
{
    sharedMenus.clear();
    for (QMenu* m : menus)
        sharedMenus.append(m);
    sharedItems.clear();
    for (QAction* a : actions)
        sharedItems.append(a);
}

void addMenus(QMenuBar* bar)
{
    for (const QPointer<QMenu>& m : std::as_const(sharedMenus))
        if (m)
            bar->addMenu(m);
}

QList<QAction*> sharedActions()
{
    QList<QAction*> list;
    for (const QPointer<QAction>& a : std::as_const(sharedItems))
        if (a)
            list.append(a);
    return list;
}

} // namespace MenuItems
