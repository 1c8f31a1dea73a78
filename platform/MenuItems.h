#pragma once
// The shared menu bar's items by name, for windows that must not know the
// application object. An accessor throws NilObjectError when its item is
// missing, so the calling handler reports it under its own label.

#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace MenuItems {

QAction* item(const QString& name, int index = 0);

QAction* menuAbout();
QAction* FileNew();
QAction* FileOpen();
QAction* FileQuit();
QAction* FileRecentItem(int index);
QAction* FileOpenRecent();
QAction* WindowsMenu();
QAction* WindowShowNotes();
QAction* FileClose();
QAction* FileSave();
QAction* FileSaveAs();
QAction* FileSaveCopy();
QAction* FileRevert();
QAction* FileExportResults();
QAction* FileExportPlot();
QAction* FilePrint();
QAction* EditUndo();
QAction* EditCopyPlot();
QAction* MatrixConfigureGame();
QAction* MatrixInsertPi();
QAction* MatrixInsertE();
QAction* EditSelectAll();

// The menu bar's top-level menus, shared by every window's QMenuBar, and
// its items, for a window without a menu bar whose shortcuts must work.
void setShared(const QList<QMenu*>& menus, const QList<QAction*>& actions);
void addMenus(QMenuBar* bar);
QList<QAction*> sharedActions();

} // namespace MenuItems
