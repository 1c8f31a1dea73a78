/*
 * Builds the program's shared menu bar from one static table and keeps it as a lazily made
 * singleton. The constructor walks the table in order, making a QMenu for each Menu entry and
 * attaching every other entry to the menu, or the Open Recent submenu, whose name it gives. Each
 * action is registered with CommandRouter, and the menus and static items are handed to MenuItems.
 * The Open Recent entries are swapped out as a set: clearRecentItems removes them all, and
 * addRecentItem then appends new ones with indexes counting up from 0. Opening any menu first runs
 * the router's enabling pass.
 */
#include "MenuGame.h"

#include "Commands.h"
#include "MenuItems.h"
#include "WindowRegistry.h"

#include <QMenu>

// All recent entries share one object name, so the router and MenuItems find every element under
// "FileRecentItem". The index says which element this is.
FileRecentItem::FileRecentItem(const QString& text, const QString& file, int index, QObject* parent)
    : QAction(text, parent), m_file(file), m_index(index)
{
    setObjectName(QStringLiteral("FileRecentItem"));
    // NoRole stops Qt from moving an entry into a system menu because of what its file name says.
    setMenuRole(QAction::NoRole);
}

WindowsMenuItem::WindowsMenuItem(const QString& text, int wn, QWidget* window, QObject* parent)
    : QAction(text, parent), m_wn(wn), m_window(window)
{
    setMenuRole(QAction::NoRole);
    setEnabled(false);
    // A click goes to Action, which raises the remembered window when m_window is set.
    connect(this, &QAction::triggered, this, [this] { Action(); });
}

bool WindowsMenuItem::Action()
{
    if (m_window)
        WindowRegistry::instance().raise(m_window);
    return false;
}

// Order matters here. An item finds its parent only among the menus made by earlier rows, and the
// ArrayElement row needs the Submenu row above it. Each row gives the parent menu, name, text,
// shortcut, autoEnable and kind.
const std::vector<MenuGame::Entry>& MenuGame::table()
{
    using K = Kind;
    // This static is built once, on the first call.
    static const std::vector<Entry> entries = {
        {"MenuFile", "MenuFile", "File", "", false, K::Menu},
        {"MenuFile", "FileNew", "New", "Ctrl+N", true, K::Item},
        {"MenuFile", "FileOpen", "Open...", "Ctrl+O", true, K::Item},
        {"MenuFile", "FileOpenRecent", "Open Recent", "", false, K::Submenu},
        {"FileOpenRecent", "FileRecentItem", "No Recent Files", "", false, K::ArrayElement},
        {"MenuFile", "FileClose", "Close Window", "Ctrl+W", true, K::Item},
        {"MenuFile", "FileSave", "Save", "Ctrl+S", true, K::Item},
        {"MenuFile", "FileSaveAs", "Save As...", "Ctrl+Shift+S", true, K::Item},
        {"MenuFile", "FileSaveCopy", "Save a Copy...", "", false, K::Item},
        {"MenuFile", "FileRevert", "Revert", "Ctrl+R", true, K::Item},
        {"MenuFile", "UntitledMenu5", "-", "", false, K::Separator},
        {"MenuFile", "FileExportResults", "Export Results...", "Ctrl+E", true, K::Item},
        {"MenuFile", "FileExportPlot", "Export Plot...", "Ctrl+Shift+E", true, K::Item},
        {"MenuFile", "UntitledMenu4", "-", "", false, K::Separator},
        {"MenuFile", "FilePrint", "Print...", "Ctrl+P", true, K::Item},
        {"MenuFile", "UntitledMenu3", "-", "", false, K::Separator},
        {"MenuFile", "FileQuit", "Quit", "Ctrl+Q", true, K::Quit},
        {"MenuEdit", "MenuEdit", "Edit", "", false, K::Menu},
        {"MenuEdit", "EditUndo", "Can't Undo", "Ctrl+Z", false, K::Item},
        {"MenuEdit", "UntitledMenu2", "-", "", false, K::Separator},
        {"MenuEdit", "EditCut", "Cut", "Ctrl+X", true, K::Item},
        {"MenuEdit", "EditCopy", "Copy", "Ctrl+C", true, K::Item},
        {"MenuEdit", "EditPaste", "Paste", "Ctrl+V", true, K::Item},
        {"MenuEdit", "EditClear", "Clear", "", true, K::Item},
        {"MenuEdit", "EditCopyPlot", "Copy Plot", "Ctrl+Shift+C", false, K::Item},
        {"MenuEdit", "UntitledMenu1", "-", "", false, K::Separator},
        {"MenuEdit", "EditSelectAll", "Select All", "Ctrl+A", true, K::Item},
        {"MenuEdit", "UntitledSeparator", "-", "", false, K::Separator},
        {"MenuEdit", "Preferences", "Preferences...", "Ctrl+,", false, K::Preferences},
        {"MenuMatrix", "MenuMatrix", "Matrix", "", false, K::Menu},
        {"MenuMatrix", "MatrixConfigureGame", "Configure Game...", "Ctrl+G", true, K::Item},
        {"MenuMatrix", "UntitledSeparator0", "-", "", false, K::Separator},
        {"MenuMatrix", "MatrixInsertPi", "Insert π", "", true, K::Item},
        {"MenuMatrix", "MatrixInsertE", "Insert e", "", true, K::Item},
        {"WindowsMenu", "WindowsMenu", "Windows", "", false, K::Menu},
        {"WindowsMenu", "WindowShowNotes", "Show Notes", "Ctrl+T", true, K::Item},
        {"WindowsMenu", "UntitledSeparator1", "-", "", false, K::Separator},
        {"MenuHelp", "MenuHelp", "Help", "", false, K::Menu},
        {"MenuHelp", "menuAbout", "About Kelvane...", "", true, K::About},
    };
    return entries;
}

namespace {
MenuGame* theMenuGame = nullptr;
}

MenuGame& MenuGame::instance()
{
    // The first call builds the bar. After release, the next call builds a new one.
    if (!theMenuGame)
        theMenuGame = new MenuGame;
    return *theMenuGame;
}

void MenuGame::release()
{
    delete theMenuGame;
    theMenuGame = nullptr;
}

MenuGame::MenuGame()
{
    CommandRouter& router = CommandRouter::instance();
    for (const Entry& e : table()) {
        const QString name = QString::fromUtf8(e.name);
        const QString text = QString::fromUtf8(e.text);
        if (e.kind == Kind::Menu) {
            auto* m = new QMenu(text);
            m->setObjectName(name);
            m->menuAction()->setMenuRole(QAction::NoRole);
            // The enabling pass runs before every menu shows, so the items
            // reflect the state of this moment.
            connect(m, &QMenu::aboutToShow, this, [] { CommandRouter::instance().enablingPass(); });
            m_menus.append(m);
            continue;
        }
        // Top-level menus are searched first. A row whose menu names the Open Recent submenu, such
        // as the FileRecentItem row under "FileOpenRecent", gets that submenu instead.
        QMenu* parent = menu(QString::fromUtf8(e.menu));
        if (!parent && m_openRecent && m_openRecent->objectName() == QLatin1String(e.menu))
            parent = m_openRecent;
        if (e.kind == Kind::Separator) {
            parent->addSeparator()->setObjectName(name);
            continue;
        }
        QAction* action = nullptr;
        if (e.kind == Kind::Submenu) {
            m_openRecent = new QMenu(text);
            m_openRecent->setObjectName(name);
            action = m_openRecent->menuAction();
            parent->addMenu(m_openRecent);
        } else if (e.kind == Kind::ArrayElement) {
            // This is the "No Recent Files" placeholder, with an empty file and index 0. It goes
            // into m_recentItems so that the first clearRecentItems removes it.
            auto* element = new FileRecentItem(text, QString(), 0, this);
            m_recentItems.append(element);
            action = element;
            parent->addAction(action);
        } else {
            action = new QAction(text, this);
            parent->addAction(action);
        }
        action->setObjectName(name);
        // An empty shortcut string gives an empty QKeySequence, so the entry has no shortcut.
        action->setShortcut(QKeySequence(QString::fromLatin1(e.shortcut)));
        // Only the three platform items may move to a system menu; Qt's
        // guess would take "Configure Game..." for Preferences.
        switch (e.kind) {
        case Kind::Quit:
            action->setMenuRole(QAction::QuitRole);
            break;
        case Kind::Preferences:
            action->setMenuRole(QAction::PreferencesRole);
            break;
        case Kind::About:
            action->setMenuRole(QAction::AboutRole);
            break;
        default:
            action->setMenuRole(QAction::NoRole);
            break;
        }
        router.registerItem(name, action, e.autoEnable, 0);
        // Recent entries stay out of m_items, so item() and staticItems() return only the fixed
        // actions.
        if (e.kind != Kind::ArrayElement)
            m_items.append(action);
    }
    // MenuItems reads the menus through these lists from now on.
    MenuItems::setShared(m_menus, m_items);
}

MenuGame::~MenuGame()
{
    // The shared lists are emptied before any action is deleted, so MenuItems never holds a freed
    // pointer.
    MenuItems::setShared({}, {});
    clearRecentItems();
    for (QAction* a : std::as_const(m_items)) {
        CommandRouter::instance().unregisterItem(a);
        if (a->parent() == this) // the submenu owns its own action
            delete a;
    }
    m_items.clear();
    // The submenu is not in m_menus and was made without a parent, so it is deleted here on its
    // own.
    delete m_openRecent;
    qDeleteAll(m_menus);
}

QList<QMenu*> MenuGame::menus() const { return m_menus; }

QMenu* MenuGame::menu(const QString& name) const
{
    for (QMenu* m : m_menus)
        if (m->objectName() == name)
            return m;
    return nullptr;
}

QAction* MenuGame::item(const QString& name) const
{
    // Names match without regard to case. Only static items are searched, so recent entries are
    // never found here.
    for (QAction* a : m_items)
        if (a->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

QList<QAction*> MenuGame::staticItems() const { return m_items; }

void MenuGame::clearRecentItems()
{
    // QPointer skips entries that were already deleted. Each live entry leaves the router before
    // it is freed.
    for (const QPointer<QAction>& a : std::as_const(m_recentItems))
        if (a) {
            CommandRouter::instance().unregisterItem(a);
            if (m_openRecent)
                m_openRecent->removeAction(a);
            delete a.data();
        }
    m_recentItems.clear();
    if (m_openRecent)
        m_openRecent->clear();
}

FileRecentItem* MenuGame::addRecentItem(const QString& text, const QString& file)
{
    // The index is the count so far. After clearRecentItems the first entry gets 0 and the next
    // gets 1, matching the order App::BuildRecentMenu adds them. The Open Recent submenu must
    // already exist.
    const int index = int(m_recentItems.size());
    auto* element = new FileRecentItem(text, file, index, this);
    m_openRecent->addAction(element);
    m_recentItems.append(element);
    // Created during the pass, so it starts enabled and the reset of this
    // pass does not touch it.
    CommandRouter::instance().registerItem(QStringLiteral("FileRecentItem"), element, false, index);
    return element;
}
