#pragma once
// Menu commands go by item name: to the focused control, then the front
// window, then the application; a handler that returns false passes the
// command on. Before a menu shows, and before a shortcut is matched, the
// enabling pass sets every item from the current state.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QWidget;

class CommandTarget {
public:
    using Handler = std::function<bool(int index)>;

    virtual ~CommandTarget() = default;

    // Names are matched without regard to case.
    void addMenuHandler(const QString& name, Handler handler);
    bool hasMenuHandler(const QString& name) const;
    // Runs the handler registered under name; false when there is none or
    // it passed the command on.
    bool runMenuHandler(const QString& name, int index = 0);

    // The enabling event: enable the items this target looks after.
    virtual void EnableMenuItems() {}

private:
    QHash<QString, Handler> m_handlers;
};

class CommandRouter : public QObject {
    Q_OBJECT
public:
    static CommandRouter& instance();

    void setApplicationTarget(CommandTarget* target) { m_app = target; }
    CommandTarget* applicationTarget() const { return m_app; }

    // Items of the menu bar by name; elements of an item array by index.
    // Auto-enabled items are enabled when a handler is reachable; the
    // others are disabled at the start of every pass and enabled by code.
    void registerItem(const QString& name, QAction* action, bool autoEnable, int index = 0);
    void unregisterItem(QAction* action);
    QAction* item(const QString& name, int index = 0) const; // nullptr when missing
    QList<QAction*> items(const QString& name) const;

    // The focused control's target (when it is in the front window), the
    // front window's target and the application's.
    CommandTarget* focusTarget() const;
    // The control with the keyboard focus; while a menu has taken the focus,
    // the control that had it before.
    QWidget* focusedControl() const;
    CommandTarget* windowTarget() const;
    QWidget* frontWindow() const;

    bool handlerReachable(const QString& name) const;
    bool dispatch(const QString& name, int index = 0);
    void enablingPass();
    // True while the pass runs for a shortcut rather than a menu: targets
    // may skip work that only a shown menu needs.
    bool inShortcutPass() const { return m_shortcutPass; }

    // Runs the enabling pass before every shortcut is matched.
    void installShortcutHook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchFocus();

    struct Item {
        QString name;
        QPointer<QAction> action;
        bool autoEnable;
        int index;
    };
    QList<Item> m_items;
    CommandTarget* m_app = nullptr;
    bool m_inPass = false;
    bool m_shortcutPass = false;
    bool m_watchingFocus = false;
    QPointer<QWidget> m_focusBeforeMenu;
};
