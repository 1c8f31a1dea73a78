#pragma once
// The menu bar: every menu and item is created once, by name, from one
// table. The menus are shared by the windows' menu bars; the items are
// registered with the command router, which dispatches them by name and
// enables them before a menu shows and before a shortcut is matched.

#include <QAction>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QMenu;

// An element of the Open Recent submenu; its tag is the document's path.
class FileRecentItem : public QAction {
    Q_OBJECT
public:
    FileRecentItem(const QString& text, const QString& file, int index, QObject* parent);
    QString file() const { return m_file; }
    int index() const { return m_index; }

private:
    QString m_file;
    int m_index;
};

// A window entry of the Windows menu. Its position in the window list is
// kept as designed; the window itself is kept too, so an entry chosen after
// the list changed still brings the window that it names to the front.
class WindowsMenuItem : public QAction {
    Q_OBJECT
public:
    WindowsMenuItem(const QString& text, int wn, QWidget* window, QObject* parent);
    int wn() const { return m_wn; }
    QWidget* window() const { return m_window; }
    // Brings the window to the front; the command is not marked handled.
    bool Action();

private:
    int m_wn;
    QPointer<QWidget> m_window;
};

class MenuGame : public QObject {
    Q_OBJECT
public:
    enum class Kind { Menu, Item, Separator, Submenu, ArrayElement, Quit, Preferences, About };
    struct Entry {
        const char* menu;
        const char* name;
        const char* text;
        const char* shortcut; // "Ctrl" stands for the main menu modifier
        bool autoEnable;
        Kind kind;
    };
    static const std::vector<Entry>& table();

    // The one menu bar, created on first use.
    static MenuGame& instance();
    // Frees it at the end of the program (menus must go before the GUI).
    static void release();

    QList<QMenu*> menus() const;
    QMenu* menu(const QString& name) const;
    QMenu* openRecentMenu() const { return m_openRecent; }
    QAction* item(const QString& name) const; // static items; nullptr when missing
    QList<QAction*> staticItems() const;

    // The Open Recent elements built in the current list.
    void clearRecentItems();
    FileRecentItem* addRecentItem(const QString& text, const QString& file);

private:
    MenuGame();
    ~MenuGame() override;

    QList<QMenu*> m_menus;
    QMenu* m_openRecent = nullptr;
    QList<QAction*> m_items;
    QList<QPointer<QAction>> m_recentItems;
};
