// The shared functions that work on widgets: the numeric fields' key
// filter in a real window, window titles and untitled names, and the thin
// control subclasses.

#include "Controls.h"
#include "GlobalsWidgets.h"
#include "TestMain.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <memory>

using namespace Globals;

namespace {

// A field that filters its keys as the numeric fields do.
class PosFloatField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // A true result from the filter means it took the key, either refusing it or moving the focus
    // away, so only a false result lets the line edit insert or edit as usual.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!ValidPosFloat(this, text(), *event))
            QLineEdit::keyPressEvent(event);
    }
};

// A shown and activated main window with one filtered field, so key clicks have a focused widget
// to reach and the focus has a place to go when the field gives it up.
struct FieldWindow {
    QMainWindow window;
    PosFloatField* field;
    FieldWindow()
    {
        auto* central = new QWidget;
        // Click focus on the central widget lets it take the focus when Return or Enter clears it
        // from the field, which returnAndEnterTakeTheFocus checks.
        central->setFocusPolicy(Qt::ClickFocus);
        window.setCentralWidget(central);
        // The field is a Qt child of the central widget, which the window owns, so the raw pointer
        // stays valid for as long as the FieldWindow lives.
        field = new PosFloatField(central);
        field->setGeometry(10, 10, 80, 22);
        window.resize(200, 100);
        window.show();
        window.activateWindow();
    }
};

// The caller's unique_ptr owns the widget; registering it is what lets WindowExists and
// NewUntitledName see its title, even though it is never shown.
std::unique_ptr<QWidget> titledWindow(const QString& title)
{
    auto window = std::make_unique<QWidget>();
    setCleanTitle(window.get(), title);
    WindowRegistry::instance().add(window.get());
    return window;
}

} // namespace

class TestCommonWidgets : public QObject {
    Q_OBJECT
private slots:
    void typingIntoAField_data();
    void typingIntoAField();
    void returnAndEnterTakeTheFocus_data();
    void returnAndEnterTakeTheFocus();
    void keyFilterErrorLetsTheKeyPass();
    void windowTitles();
    void newUntitledName_data();
    void newUntitledName();
    void openRaisedOnce();
};

void TestCommonWidgets::typingIntoAField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // After Shift, Left, Backspace and End, which the field handles.
    QTest::addColumn<QString>("edited");
    // Typing "12.5" keeps it all; Left then puts the cursor before "5" and Backspace deletes the
    // point, giving "125".
    QTest::newRow("digits and one point") << "12.5"
                                          << "12.5"
                                          << "125";
    // The second point is refused, so "1.23" remains; Backspace after Left then deletes the "2",
    // giving "1.3".
    QTest::newRow("second point refused") << "1.2.3"
                                          << "1.23"
                                          << "1.3";
    // Only the digits "1" and "2" get through; Backspace after Left then removes the "1", leaving
    // "2".
    QTest::newRow("minus, letters and blanks refused") << "-1 a2"
                                                       << "12"
                                                       << "2";
}

void TestCommonWidgets::typingIntoAField()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(QString, edited);
    ScriptedUiServices ui;
    FieldWindow w;
    // Keys are sent only after the window is active, because clicks sent before then could reach
    // no focused widget.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field->setFocus();
    QTest::keyClicks(w.field, typed);
    QCOMPARE(w.field->text(), expected);
    // Shift alone is a key the filter lets pass, and it must leave the text unchanged.
    QTest::keyClick(w.field, Qt::Key_Shift);
    QTest::keyClick(w.field, Qt::Key_Left);
    QTest::keyClick(w.field, Qt::Key_Backspace);
    QTest::keyClick(w.field, Qt::Key_End);
    QCOMPARE(w.field->text(), edited);
    // None of these keys is Return or Enter, so the field keeps the focus, and no key makes the
    // filter show a message.
    QVERIFY(w.field->hasFocus());
    QVERIFY(ui.messages.isEmpty());
}

void TestCommonWidgets::returnAndEnterTakeTheFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestCommonWidgets::returnAndEnterTakeTheFocus()
{
    QFETCH(int, key);
    FieldWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.field->setFocus();
    QVERIFY(w.field->hasFocus());
    // The event is built by hand and given straight to ValidPosFloat so that its return value can
    // be checked; the "\r" text matches what a real Return key carries.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"));
    QVERIFY(ValidPosFloat(w.field, w.field->text(), press));
    QVERIFY(!w.field->hasFocus());
    QCOMPARE(QApplication::focusWidget(), w.window.centralWidget());
}

void TestCommonWidgets::keyFilterErrorLetsTheKeyPass()
{
    ScriptedUiServices ui;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // With no field, the filter reports an internal error under the label "General.ValidPosFloat"
    // and returns false, so the key is not swallowed.
    QVERIFY(!ValidPosFloat(nullptr, "1", press));
    QCOMPARE(ui.messages.size(), 1);
    // Only the end is compared, because the message starts with the fixed internal-error lines
    // that tst_globals checks.
    QVERIFY(ui.messages[0].endsWith("\nGeneral.ValidPosFloat: Nil object"));
}

void TestCommonWidgets::windowTitles()
{
    auto game = titledWindow("Game");
    auto hidden = titledWindow("Notes for Game");
    // With the modified flag set, GetWindowTitle still returns the plain "Game", with no modified
    // marker added.
    game->setWindowModified(true);
    QCOMPARE(GetWindowTitle(game.get()), "Game");
    QVERIFY(WindowExists("Game"));
    QVERIFY(WindowExists("GAME"));           // titles compare ignoring case
    QVERIFY(WindowExists("Notes for Game")); // hidden windows count
    QVERIFY(!WindowExists("Gam"));
    QVERIFY_THROWS_EXCEPTION(NilObjectError, GetWindowTitle(nullptr));
}

void TestCommonWidgets::newUntitledName_data()
{
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("expected");
    // "Untitled" and "Untitled 2" are taken, so 1 is the lowest free number.
    QTest::newRow("no window") << QStringList{} << "Untitled";
    QTest::newRow("lowest free number") << QStringList{"Untitled", "Untitled 2"} << "Untitled 1";
    // Lower-case "untitled" still blocks the plain name, and "Untitled 1" is taken, so the next
    // name is "Untitled 2".
    QTest::newRow("next number") << QStringList{"untitled", "Untitled 1"} << "Untitled 2";
    QTest::newRow("numbers alone do not block the plain name") << QStringList{"Untitled 1"} << "Untitled";
}

void TestCommonWidgets::newUntitledName()
{
    QFETCH(QStringList, open);
    QFETCH(QString, expected);
    // The windows are kept alive to the end of the test so they stay registered while
    // NewUntitledName runs.
    std::vector<std::unique_ptr<QWidget>> windows;
    for (const QString& title : open)
        windows.push_back(titledWindow(title));
    QCOMPARE(NewUntitledName(), expected);
}

void TestCommonWidgets::openRaisedOnce()
{
    PopMenuAdj popup;
    int opens = 0;
    connect(&popup, &PopMenuAdj::Open, this, [&] { ++opens; });
    // The second call to opened() must not raise Open again, so the count stays at 1.
    popup.opened();
    popup.opened();
    QCOMPARE(opens, 1);

    // Without a handler a control opens like its base control.
    GroupBoxAdj group(QStringLiteral("Results"));
    group.opened();
    QVERIFY(group.isOpened());
    QCOMPARE(group.title(), "Results");
}

KELVANE_TEST_MAIN(TestCommonWidgets)
#include "tst_commonwidgets.moc"
