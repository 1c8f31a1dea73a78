// Menu commands by name: the dispatch order, passing on, item arrays, the
// enabling pass and shortcuts that see the current state.

#include "Commands.h"
#include "Errors.h"
#include "TestMain.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QLineEdit>
#include <memory>

namespace {

// Shared log of handler runs, one "who index" entry per call; init clears it so each test compares
// only its own calls.
QStringList calls;

// Registers a handler that logs who ran it and returns the given answer.
void handle(CommandTarget& target, const QString& who, const QString& name, bool answer)
{
    // who and answer are captured by value because the handler outlives this function; answer
    // becomes the handler's result, true meaning handled and false meaning pass on.
    target.addMenuHandler(name, [who, answer](int index) {
        calls << QStringLiteral("%1 %2").arg(who).arg(index);
        return answer;
    });
}

// A line edit that is also a command target, so it can be the focused control that dispatch asks
// first.
class Field : public QLineEdit, public CommandTarget {
public:
    using QLineEdit::QLineEdit;
};

// A window target with a Field inside it, registered with WindowRegistry at construction so the
// router can find it as the front window.
class Window : public QWidget, public CommandTarget {
public:
    explicit Window(const QString& title)
    {
        setWindowTitle(title);
        field = new Field(this);
        field->setGeometry(10, 10, 100, 22);
        resize(200, 100);
        WindowRegistry::instance().add(this);
    }
    // Called during the enabling pass; the tests expect EditClear to be on only while enableClear
    // is set, so a later pass with the flag cleared turns it off again.
    void EnableMenuItems() override
    {
        if (enableClear)
            CommandRouter::instance().item("EditClear")->setEnabled(true);
    }
    Field* field;
    bool enableClear = false;
};

class AppTarget : public CommandTarget {};

// Raises through the registry and waits until the window is active; dispatch depends on which
// window is in front, so callers verify the result.
bool activate(QWidget* w)
{
    WindowRegistry::instance().raise(w);
    return QTest::qWaitForWindowActive(w);
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dispatchOrder_data();
    void dispatchOrder();
    void onlyTheFrontWindowsFocusIsAsked();
    void itemArraysPassTheirIndex();
    void enablingPass();
    void shortcutSeesCurrentState();
    void errorInAHandlerIsReported();

private:
    // Application-level target, last in dispatch order; init replaces it with a fresh AppTarget
    // and sets it on the router again before each test.
    AppTarget app;
    // Owns the actions registered with the router; cleanup unregisters each one before the vector
    // destroys it.
    std::vector<std::unique_ptr<QAction>> actions;
    // Actions registered under the same name with different indices form an item array; autoEnable
    // decides whether the enabling pass switches the item by handler reachability.
    QAction* addItem(const QString& name, bool autoEnable, int index = 0)
    {
        actions.push_back(std::make_unique<QAction>(name));
        CommandRouter::instance().registerItem(name, actions.back().get(), autoEnable, index);
        return actions.back().get();
    }
};

void TestCommands::init()
{
    calls.clear();
    app = AppTarget();
    CommandRouter::instance().setApplicationTarget(&app);
}

void TestCommands::cleanup()
{
    for (auto& a : actions)
        CommandRouter::instance().unregisterItem(a.get());
    actions.clear();
    CommandRouter::instance().setApplicationTarget(nullptr);
}

void TestCommands::dispatchOrder_data()
{
    // Each level: -1 no handler, 0 returns false, 1 returns true.
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("application");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<bool>("handled");
    // Dispatch stops at the first handler that returns true and passes on after false; in
    // "everybody passes" all three run, but the result is still false.
    QTest::newRow("focused control first") << 1 << 1 << 1 << QStringList{"focus 0"} << true;
    QTest::newRow("false passes to the window") << 0 << 1 << 1 << QStringList{"focus 0", "window 0"} << true;
    QTest::newRow("then the application")
        << 0 << 0 << 1 << QStringList{"focus 0", "window 0", "app 0"} << true;
    QTest::newRow("window without focus handler") << -1 << 1 << 1 << QStringList{"window 0"} << true;
    QTest::newRow("application only") << -1 << -1 << 1 << QStringList{"app 0"} << true;
    QTest::newRow("nobody") << -1 << -1 << -1 << QStringList{} << false;
    QTest::newRow("everybody passes") << 0 << 0 << 0 << QStringList{"focus 0", "window 0", "app 0"} << false;
}

void TestCommands::dispatchOrder()
{
    QFETCH(int, focus);
    QFETCH(int, window);
    QFETCH(int, application);
    QFETCH(QStringList, expectedCalls);
    QFETCH(bool, handled);
    Window w("Game");
    if (focus >= 0)
        handle(*w.field, "focus", "EditCopy", focus);
    if (window >= 0)
        handle(w, "window", "EditCopy", window);
    if (application >= 0)
        handle(app, "app", "EditCopy", application);
    // The window is activated first and then its field is focused, so the field is the focused
    // control in the front window.
    QVERIFY(activate(&w));
    w.field->setFocus();
    QCOMPARE(CommandRouter::instance().dispatch("editcopy"), handled); // names ignore case
    QCOMPARE(calls, expectedCalls);
    // Reachability only asks whether any level has a handler, not what it answers; "everybody
    // passes" is reachable even though dispatch returns false.
    QCOMPARE(CommandRouter::instance().handlerReachable("EditCopy"),
             focus >= 0 || window >= 0 || application >= 0);
}

void TestCommands::onlyTheFrontWindowsFocusIsAsked()
{
    Window back("Back");
    Window front("Front");
    handle(*back.field, "back focus", "EditCopy", true);
    handle(back, "back", "EditCopy", true);
    handle(front, "front", "EditCopy", true);
    QVERIFY(activate(&back));
    // Front is activated last, so it is in front; the back window's field and window handlers
    // never run, and front has no field handler, so the window handler alone answers.
    QVERIFY(activate(&front));
    QCOMPARE(CommandRouter::instance().frontWindow(), &front);
    QVERIFY(CommandRouter::instance().dispatch("EditCopy"));
    QCOMPARE(calls, QStringList{"front 0"});
}

void TestCommands::itemArraysPassTheirIndex()
{
    handle(app, "app", "FileRecentItem", true);
    addItem("FileRecentItem", true, 0);
    QAction* second = addItem("FileRecentItem", true, 1);
    // Items are looked up by name and index; index 2 was never registered, so it gives nullptr.
    QCOMPARE(CommandRouter::instance().item("FileRecentItem", 1), second);
    QCOMPARE(CommandRouter::instance().items("filerecentitem").size(), 2);
    QCOMPARE(CommandRouter::instance().item("FileRecentItem", 2), nullptr);
    // Triggering an item in an array dispatches with that item's index, so the application handler
    // logs 1.
    second->trigger();
    QCOMPARE(calls, QStringList{"app 1"});
}

void TestCommands::enablingPass()
{
    Window w("Game");
    handle(w, "window", "EditCopy", true);
    QAction* copy = addItem("EditCopy", true);
    QAction* save = addItem("FileSave", true);
    QAction* undo = addItem("EditUndo", false);
    QAction* clear = addItem("EditClear", false);
    // Each item starts in the opposite state from the one expected, so every result below comes
    // from the pass.
    save->setEnabled(true);
    undo->setEnabled(true);
    copy->setEnabled(false);
    w.enableClear = true;
    QVERIFY(activate(&w));
    CommandRouter::instance().enablingPass();
    QVERIFY(copy->isEnabled());  // a handler is reachable
    QVERIFY(!save->isEnabled()); // none is
    QVERIFY(!undo->isEnabled()); // not auto-enabled: off unless code enables it
    QVERIFY(clear->isEnabled()); // enabled by the window's enabling event
    w.enableClear = false;
    // With the flag cleared, a second pass turns EditClear off, so its state from the previous
    // pass is not kept.
    CommandRouter::instance().enablingPass();
    QVERIFY(!clear->isEnabled());
}

void TestCommands::shortcutSeesCurrentState()
{
    Window w("Game");
    QAction* clear = addItem("EditClear", false);
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // The action is added to the window, so its shortcut fires while the window is active.
    w.addAction(clear);
    handle(w, "window", "EditClear", true);
    // EditClear starts disabled, but the window would enable it, so the hook's pass must enable it
    // before the key is matched for the handler to run.
    clear->setEnabled(false);
    w.enableClear = true;
    CommandRouter::instance().installShortcutHook();
    QVERIFY(activate(&w));
    w.field->setFocus();
    QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(calls, QStringList{"window 0"});
    // Disabled by the pass before the key is matched: nothing runs.
    w.enableClear = false;
    // Enabled by hand but no longer enabled by the window: the pass switches it off again, and the
    // call log stays unchanged.
    clear->setEnabled(true);
    QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(calls, QStringList{"window 0"});
}

void TestCommands::errorInAHandlerIsReported()
{
    // Records message texts in ui.messages, so reports can be compared as strings.
    ScriptedUiServices ui;
    app.addMenuHandler("FileNew", [](int) -> bool { throw OutOfBoundsError(); });
    QAction* item = addItem("FileNew", true);
    // The exception leaves the handler but not trigger; it is reported once under the
    // application's unhandled label.
    item->trigger();
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages[0].endsWith("\nApp UnhandledException: Out of bounds"));
}

KELVANE_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
