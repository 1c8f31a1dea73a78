/*
 * Looks up the shared menu bar's actions by name through the command router, and keeps the
 * top-level menus and actions that every window's menu bar or shortcut list reuses. The shared
 * lists hold guarded pointers, so menus or actions destroyed since are skipped rather than used.
 */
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
    return checkedPtr(CommandRouter::instance().item(name, index));
}

// Each use defines an accessor named after the item, looking up index 0 of the item with that same
// name.
#define KELVANE_MENU_ITEM(name) \
    QAction* name() { return item(QStringLiteral(#name)); }
KELVANE_MENU_ITEM(menuAbout)
KELVANE_MENU_ITEM(FileNew)
KELVANE_MENU_ITEM(FileOpen)
KELVANE_MENU_ITEM(FileQuit)
KELVANE_MENU_ITEM(FileOpenRecent)
KELVANE_MENU_ITEM(WindowShowNotes)
KELVANE_MENU_ITEM(FileClose)
KELVANE_MENU_ITEM(FileSave)
KELVANE_MENU_ITEM(FileSaveAs)
KELVANE_MENU_ITEM(FileSaveCopy)
KELVANE_MENU_ITEM(FileRevert)
KELVANE_MENU_ITEM(FileExportResults)
KELVANE_MENU_ITEM(FileExportPlot)
KELVANE_MENU_ITEM(FilePrint)
KELVANE_MENU_ITEM(EditUndo)
KELVANE_MENU_ITEM(EditCopyPlot)
KELVANE_MENU_ITEM(MatrixConfigureGame)
KELVANE_MENU_ITEM(MatrixInsertPi)
KELVANE_MENU_ITEM(MatrixInsertE)
KELVANE_MENU_ITEM(EditSelectAll)
#undef KELVANE_MENU_ITEM

// A top-level menu takes no part in the enabling pass, so it is found
// among the shared menus rather than through the router.
QAction* WindowsMenu()
{
    // Matched by object name, so the menu must carry the name WindowsMenu; with none found,
    // NilObjectError is thrown as for a missing item.
    for (const QPointer<QMenu>& m : std::as_const(sharedMenus))
        if (m && m->objectName() == QLatin1String("WindowsMenu"))
            return m->menuAction();
    throw NilObjectError();
}

QAction* FileRecentItem(int index)
{
    return item(QStringLiteral("FileRecentItem"), index);
}

void setShared(const QList<QMenu*>& menus, const QList<QAction*>& actions)
{
    // Each call replaces both lists rather than adding to them.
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
