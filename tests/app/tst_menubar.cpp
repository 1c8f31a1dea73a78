// The menu bar: its table, the enabling pass in each state, shortcuts that
// act on the current state, the Windows menu and the About window.

#include "AppTestSupport.h"
#include "MatrixEditStyled.h"
#include "PayoffGrid.h"
#include "TestMain.h"
#include "VariableField.h"
#include "WindowAbout.h"
#include "WindowMenuUtilities.h"
#include "WindowNotes.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>

namespace {
// A document window of the test's own, with a Save handler that counts.
class SaveCounter : public QMainWindow, public CommandTarget {
public:
    // Counts calls of the FileSave handler. shortcutActsOnCurrentState also adds 100 through an
    // EditUndo handler, so any value other than 1 there shows that Undo ran.
    int saves = 0;
    // Builds its own menu bar and registers a FileSave handler that returns true. It then adds
    // itself to the same WindowRegistry that makeFront raises windows in. WA_DeleteOnClose lets a
    // close free the window, with no explicit delete.
    SaveCounter()
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setCentralWidget(new QWidget);
        MenuItems::addMenus(menuBar());
        addMenuHandler(QStringLiteral("FileSave"), [this](int) {
            ++saves;
            return true;
        });
        WindowRegistry::instance().add(this);
    }
};

// Raises the window in the registry order first, then waits until it is exposed before activating
// it. processEvents delivers the activation before the caller asks for the front window or the
// focus. A failing QVERIFY returns only from this helper.
void makeFront(QWidget* w)
{
    WindowRegistry::instance().raise(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QCoreApplication::processEvents();
}

// A key as the keyboard sends it: to the open menu, else to the focus.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // While a menu is open, its popup takes the keys instead of the focused widget, so the popup
    // is tried first. The QVERIFY fails if neither a popup nor a focus widget exists.
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

// Yields null when nothing is open or the active popup is not a QMenu. Tests wrap it in
// QTRY_VERIFY to wait for a menu to open or close.
QMenu* openPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
} // namespace

// init and cleanup run around every test function and every data row, so each one gets a freshly
// started application and no windows or menu state carry over.
class TestMenuBar : public QObject, AppFixture<> {
    Q_OBJECT

private slots:
    void init() { startApp(); }
    void cleanup() { stopApp(); }

    // First, while the menu bar is as built: nothing recent yet.
    void openRecentAtLaunch()
    {
        fullPass();
        // Until a file has been recorded, the pass leaves Open Recent disabled, and its submenu
        // holds only the placeholder entry.
        QVERIFY(!MenuItems::item("FileOpenRecent")->isEnabled());
        QCOMPARE(menuTexts(openRecentMenu()), QStringList{QStringLiteral("No Recent Files")});
    }

    void menusInOrder_data()
    {
        // A row names a menu by its object name and lists every item text in order. The "-"
        // entries fall between item groups. "Open Recent >" differs from the item's own text,
        // which accessors checks as plain "Open Recent", by the mark of its submenu.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("File") << "MenuFile" << QStringList{"New",
                                                           "Open...",
                                                           "Open Recent >",
                                                           "Close Window",
                                                           "Save",
                                                           "Save As...",
                                                           "Save a Copy...",
                                                           "Revert",
                                                           "-",
                                                           "Export Results...",
                                                           "Export Plot...",
                                                           "-",
                                                           "Print...",
                                                           "-",
                                                           "Quit"};
        QTest::newRow("Edit") << "MenuEdit" << QStringList{"Can't Undo", "-",     "Cut",           "Copy",
                                                           "Paste",      "Clear", "Copy Plot",     "-",
                                                           "Select All", "-",     "Preferences..."};
        QTest::newRow("Matrix") << "MenuMatrix"
                                << QStringList{"Configure Game...", "-", QString::fromUtf8("Insert π"),
                                               "Insert e"};
        QTest::newRow("Help") << "MenuHelp" << QStringList{"About Kelvane..."};
    }
    void menusInOrder()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, texts);
        // The whole list is compared, so an added, dropped, renamed or reordered item fails the
        // row.
        QCOMPARE(menuTexts(MenuGame::instance().menu(menu)), texts);
    }

    void menuBarOfGameWindow()
    {
        WindowGame* w = app->NewWindow();
        QVERIFY(w);
        QStringList titles;
        for (QAction* a : w->menuBar()->actions())
            titles.append(a->text());
        QCOMPARE(titles, (QStringList{"File", "Edit", "Matrix", "Windows", "Help"}));
        // The Windows menu is shared. Show Notes and a separator fill positions 0 and 1, so window
        // entries start at index 2, which the windowsMenu tests rely on.
        QCOMPARE(sharedWindowsMenu()->actions().at(0)->text(), QStringLiteral("Show Notes"));
        QVERIFY(sharedWindowsMenu()->actions().at(1)->isSeparator());
    }

    // The window manager learns the largest size from the window itself:
    // the content area's largest plus the menu bar.
    void gameWindowLimitsIncludeTheMenuBar()
    {
        WindowGame* w = app->NewWindow();
        // Waiting for exposure gives the menu bar its laid-out height before it is measured.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const int bar = w->menuBar()->height();
        // Guards against a zero-height bar, which would let the offset comparisons below pass
        // trivially.
        QVERIFY(bar > 10);
        QCOMPARE(w->Content->y(), bar);
        // Both limits add the bar height to the content limits. With a 24-pixel bar, for example,
        // the window allows 800x624 up to 3000x2024.
        QCOMPARE(w->minimumSize(), QSize(800, 600 + bar));
        QCOMPARE(w->maximumSize(), QSize(3000, 2000 + bar));
        // The oversized request must be clamped to the maximum. QTRY is used because the window
        // system applies the new geometry asynchronously.
        w->resize(5000, 4000);
        QTRY_COMPARE(w->size(), QSize(3000, 2000 + bar));
        QTRY_COMPARE(w->Content->geometry(), QRect(0, bar, 3000, 2000));
    }

    void itemShortcutsAndRoles_data()
    {
        // Columns are the item's object name, its expected shortcut text and its menu role as an
        // int. An empty shortcut string builds an empty QKeySequence, so those rows check that the
        // item has no shortcut.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<int>("role");
        const int no = QAction::NoRole;
        QTest::newRow("New") << "FileNew"
                             << "Ctrl+N" << no;
        QTest::newRow("Open") << "FileOpen"
                              << "Ctrl+O" << no;
        QTest::newRow("Close Window") << "FileClose"
                                      << "Ctrl+W" << no;
        QTest::newRow("Save") << "FileSave"
                              << "Ctrl+S" << no;
        QTest::newRow("Save As") << "FileSaveAs"
                                 << "Ctrl+Shift+S" << no;
        QTest::newRow("Save a Copy") << "FileSaveCopy"
                                     << "" << no;
        QTest::newRow("Revert") << "FileRevert"
                                << "Ctrl+R" << no;
        QTest::newRow("Export Results") << "FileExportResults"
                                        << "Ctrl+E" << no;
        QTest::newRow("Export Plot") << "FileExportPlot"
                                     << "Ctrl+Shift+E" << no;
        QTest::newRow("Print") << "FilePrint"
                               << "Ctrl+P" << no;
        // Only Quit, Preferences and About carry a special role; every other row expects NoRole.
        QTest::newRow("Quit") << "FileQuit"
                              << "Ctrl+Q" << int(QAction::QuitRole);
        QTest::newRow("Undo") << "EditUndo"
                              << "Ctrl+Z" << no;
        QTest::newRow("Cut") << "EditCut"
                             << "Ctrl+X" << no;
        QTest::newRow("Copy") << "EditCopy"
                              << "Ctrl+C" << no;
        QTest::newRow("Paste") << "EditPaste"
                               << "Ctrl+V" << no;
        QTest::newRow("Clear") << "EditClear"
                               << "" << no;
        QTest::newRow("Copy Plot") << "EditCopyPlot"
                                   << "Ctrl+Shift+C" << no;
        QTest::newRow("Select All") << "EditSelectAll"
                                    << "Ctrl+A" << no;
        QTest::newRow("Preferences") << "Preferences"
                                     << "Ctrl+," << int(QAction::PreferencesRole);
        // A guessed role would move it to a system menu as Preferences.
        QTest::newRow("Configure Game") << "MatrixConfigureGame"
                                        << "Ctrl+G" << no;
        QTest::newRow("Insert pi") << "MatrixInsertPi"
                                   << "" << no;
        QTest::newRow("Insert e") << "MatrixInsertE"
                                  << "" << no;
        QTest::newRow("Show Notes") << "WindowShowNotes"
                                    << "Ctrl+T" << no;
        QTest::newRow("About") << "menuAbout"
                               << "" << int(QAction::AboutRole);
    }
    void itemShortcutsAndRoles()
    {
        QFETCH(QString, name);
        QFETCH(QString, shortcut);
        QFETCH(int, role);
        QAction* a = MenuGame::instance().item(name);
        QVERIFY(a);
        QCOMPARE(a->shortcut(), QKeySequence(shortcut));
        QCOMPARE(int(a->menuRole()), role);
        // Pointer equality shows that MenuGame and CommandRouter return the very same QAction for
        // a name.
        QCOMPARE(CommandRouter::instance().item(name), a);
    }

    void accessors()
    {
        QCOMPARE(MenuItems::item("FileSave")->text(), QStringLiteral("Save"));
        QCOMPARE(MenuItems::item("WindowsMenu")->text(), QStringLiteral("Windows"));
        QCOMPARE(MenuItems::item("FileOpenRecent")->text(), QStringLiteral("Open Recent"));
        // Lookups fail loudly: an unknown name, or a FileRecentItem index past the recorded
        // entries such as 99, throws NilObjectError instead of yielding null.
        QVERIFY_THROWS_EXCEPTION(NilObjectError, MenuItems::item(QStringLiteral("NoSuchItem")));
        QVERIFY_THROWS_EXCEPTION(NilObjectError, MenuItems::item("FileRecentItem", 99));
    }

    // -1: the state of the item is not this Part's to decide.
    void enablingPass_data()
    {
        QTest::addColumn<QString>("front");
        QTest::addColumn<QList<int>>("expected"); // New Close Save Print Configure Undo Prefs ShowNotes About
        // 1 means enabled and 0 disabled, in the order of the names list in enablingPass. With no
        // front window, only New and About stay enabled.
        QTest::newRow("no window") << "" << QList<int>{1, 0, 0, 0, 0, 0, 0, 0, 1};
        // With a game window in front, the document-dependent items Save, Print and Configure are
        // left unchecked as -1, while Undo and Preferences are still expected disabled.
        QTest::newRow("game window") << "game" << QList<int>{1, 1, -1, -1, -1, 0, 0, 1, 1};
        QTest::newRow("notes window") << "notes" << QList<int>{1, 1, 0, 0, 0, 0, 0, 1, 1};
        QTest::newRow("About window") << "about" << QList<int>{1, 1, 0, 0, 0, 0, 0, 1, 1};
    }
    void enablingPass()
    {
        QFETCH(QString, front);
        QFETCH(QList<int>, expected);
        QWidget* w = nullptr;
        // The no-window row leaves w null, so the front-window check below then expects null.
        if (front == "game")
            w = app->NewWindow();
        else if (front == "notes")
            w = new NotesStandIn;
        else if (front == "about")
            w = WindowAbout::instance();
        if (w)
            makeFront(w);
        // Checking the router's front window before the pass makes a failed activation show up
        // here rather than as a puzzling enabling result.
        QCOMPARE(CommandRouter::instance().frontWindow(), w);
        fullPass();
        const QStringList names{"FileNew",     "FileClose",           "FileSave",
                                "FilePrint",   "MatrixConfigureGame", "EditUndo",
                                "Preferences", "WindowShowNotes",     "menuAbout"};
        // Entries of -1 are skipped. QVERIFY2 puts the item's name in the failure message.
        for (int i = 0; i < names.size(); ++i)
            if (expected.at(i) >= 0)
                QVERIFY2(MenuGame::instance().item(names.at(i))->isEnabled() == bool(expected.at(i)),
                         qPrintable(names.at(i)));
    }

    void errorInPassReportedAfterIt()
    {
        // Without its Windows menu the pass fails; the box must not open
        // while a menu is about to show.
        MenuItems::setShared({}, MenuGame::instance().staticItems());
        // The pass runs with an empty menu list, which makes it fail.
        fullPass();
        // No message may appear during the pass itself.
        QVERIFY(ui->messages.isEmpty());
        // The menus are restored before events are processed, so that the passes that follow can
        // succeed.
        MenuItems::setShared(MenuGame::instance().menus(), MenuGame::instance().staticItems());
        QCoreApplication::processEvents();
        QCOMPARE(ui->messages.size(), 1);
        // section('\n', 2) keeps the message from its third line to the end, which holds the
        // failing routine and the error.
        QCOMPARE(ui->messages.constFirst().section('\n', 2),
                 QStringLiteral("App.EnableMenuItems: Nil object"));
        // A second pass, now with the menus restored, must add no second message: the report is
        // not repeated.
        fullPass();
        QCoreApplication::processEvents();
        QCOMPARE(ui->messages.size(), 1);
    }

    void shortcutActsOnCurrentState()
    {
        // The window registers itself on construction; cleanup frees it through WA_DeleteOnClose.
        auto* w = new SaveCounter;
        makeFront(w);
        // The item was left disabled by an earlier state; no menu opens.
        MenuItems::item("FileSave")->setEnabled(false);
        // Ctrl+S still reaches the FileSave handler once, although the item was disabled
        // beforehand.
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w->saves, 1);
        // Can't Undo stays disabled even when something would handle it.
        w->addMenuHandler(QStringLiteral("EditUndo"), [w](int) {
            w->saves += 100;
            return true;
        });
        // The handler would have added 100. saves staying at 1 shows the EditUndo shortcut was not
        // delivered, and the item remains disabled.
        QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->saves, 1);
        QVERIFY(!MenuItems::item("EditUndo")->isEnabled());
    }

    void aboutWindowShortcuts()
    {
        WindowAbout* about = WindowAbout::instance();
        makeFront(about);
        // No menu bar there, yet the application's commands reach it.
        QTest::keyClick(about, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(WindowRegistry::instance().count(), 2);
        auto* game = qobject_cast<WindowGame*>(WindowRegistry::instance().at(0));
        QVERIFY(game);
        QCOMPARE(cleanTitle(game), QStringLiteral("Untitled"));
        // The new window took the front, so About is raised again before Ctrl+W is sent to it.
        makeFront(about);
        // The QPointer goes null once About is destroyed. Sending DeferredDelete events runs any
        // pending deleteLater first.
        QPointer<WindowAbout> guard(about);
        QTest::keyClick(about, Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        // Closing About raises no question, unlike a document window that might ask about saving.
        QVERIFY(ui->questions.isEmpty());
    }

    // Opening a menu takes the keyboard focus (the menu bar in keyboard
    // mode, or the menu itself); the items still serve the control that had
    // it, and choosing one acts on that control.
    void keyboardMenusServeTheFocusedControl_data()
    {
        // Columns: which control holds the focus, how the menu is opened, the menu's index in the
        // bar, the items that must be enabled while the menu is open, and the item finally chosen.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("menu"); // 0 File, 1 Edit, 2 Matrix
        QTest::addColumn<QStringList>("served");
        QTest::addColumn<QString>("chosen");
        const QStringList cellEdit{"EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};
        const QStringList cellMatrix{"MatrixInsertPi", "MatrixInsertE"};
        const QStringList fieldEdit{"EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};
        // For the notes text only Paste and Select All are required to be enabled; the other Edit
        // items are not checked there.
        const QStringList notesEdit{"EditPaste", "EditSelectAll"};
        // Every row uses menu index 1 or 2, so the third way, which first opens the menu at index
        // menu - 1, never reaches below File.
        for (const char* way :
             {"Alt and arrows", "arrows in a mouse-opened menu", "Right from the menu before"}) {
            const QString w = QString::fromLatin1(way);
            QTest::addRow("cell, Matrix, %s", way) << "cell" << w << 2 << cellMatrix << "MatrixInsertPi";
            QTest::addRow("cell, Edit, %s", way) << "cell" << w << 1 << cellEdit << "EditSelectAll";
            QTest::addRow("field, Edit, %s", way) << "field" << w << 1 << fieldEdit << "EditCopy";
            QTest::addRow("notes, Edit, %s", way) << "notes" << w << 1 << notesEdit << "EditSelectAll";
        }
    }
    void keyboardMenusServeTheFocusedControl()
    {
        QFETCH(QString, control);
        QFETCH(QString, way);
        QFETCH(int, menu);
        QFETCH(QStringList, served);
        QFETCH(QString, chosen);
        // A known, non-empty clipboard text lets the field row's final check, which expects "1",
        // tell a real Copy from leftover text.
        QApplication::clipboard()->setText(QStringLiteral("7"));
        WindowGame* game = app->NewWindow();
        QVERIFY(game);
        QMainWindow* window = game;
        QWidget* focus = nullptr;
        // The cell is looked up for every control, because the Insert π check at the end reads it.
        MatrixEditStyled* cell = game->grid()->MatrixEdit1(0, 0);
        if (control == QLatin1String("cell")) {
            makeFront(game);
            // Select All in the cell is expected to select exactly this "2".
            cell->SetFormula(QStringLiteral("2"));
            cell->setFocus(Qt::MouseFocusReason);
            focus = cell;
        } else if (control == QLatin1String("field")) {
            makeFront(game);
            game->VarBaseline->setFocus(Qt::MouseFocusReason);
            // Selects the first character, which Copy later places on the clipboard.
            game->VarBaseline->setSelection(0, 1);
            focus = game->VarBaseline;
        } else {
            // The notes branch opens the notes window and switches window, so the menu bar used
            // below is the notes window's own.
            QVERIFY(game->WindowShowNotes());
            WindowNotes* notes = game->MyNotesWindow;
            QVERIFY(notes);
            notes->TextNotes->setPlainText(QStringLiteral("plain notes"));
            makeFront(notes);
            notes->TextNotes->setFocus(Qt::MouseFocusReason);
            window = notes;
            focus = notes->TextNotes;
        }
        // Waits until the chosen control really holds the focus before any menu is opened.
        QTRY_COMPARE(QApplication::focusWidget(), focus);

        QMenuBar* bar = window->menuBar();
        const QList<QAction*> titles = bar->actions();
        auto clickTitle = [&](int index) {
            // Clicks the centre of the title's geometry in the bar, which opens that menu as a
            // mouse user would.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(titles.at(index)).center());
        };
        if (way == QLatin1String("Alt and arrows")) {
            // Pressing and releasing Alt enters the bar's keyboard mode on File. Each Right then
            // moves one title along, and Down opens the selected menu.
            QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt, Qt::NoModifier);
            for (int i = 0; i < menu; ++i)
                pressKey(Qt::Key_Right);
            pressKey(Qt::Key_Down);
        } else if (way == QLatin1String("arrows in a mouse-opened menu")) {
            clickTitle(menu);
        } else {
            // Opens the menu to the left by mouse, waits for it, and lets Right move across to the
            // target menu.
            clickTitle(menu - 1);
            QTRY_VERIFY(openPopup());
            pressKey(Qt::Key_Right);
        }
        QTRY_VERIFY(openPopup());
        QMenu* popup = openPopup();
        // Confirms that the popup that ended up open belongs to the intended title.
        QCOMPARE(popup->menuAction(), titles.at(menu));
        // Moves down until the chosen item is active. The cap of 20 presses stops the loop if the
        // item is never reached; the QCOMPARE below then fails.
        for (int i = 0; i < 20 && !(popup->activeAction() && popup->activeAction()->objectName() == chosen);
             ++i)
            pressKey(Qt::Key_Down);
        // The menu now holds the keyboard focus, yet the served items must still be enabled for
        // the control that had it.
        for (const QString& name : served)
            QVERIFY2(CommandRouter::instance().item(name)->isEnabled(), qPrintable(name));
        QVERIFY(popup->activeAction());
        QCOMPARE(popup->activeAction()->objectName(), chosen);
        // Return activates the chosen item, and the menu must then close.
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!openPopup());

        // Insert π must put π into the cell's value. Select All must select the cell's "2" or the
        // whole notes text, and Copy must put the field's first character on the clipboard.
        if (chosen == QLatin1String("MatrixInsertPi")) {
            QVERIFY(cell->Value.contains(QString::fromUtf8("π")));
        } else if (control == QLatin1String("cell")) {
            QCOMPARE(cell->textCursor().selectedText(), QStringLiteral("2"));
        } else if (control == QLatin1String("field")) {
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1"));
        } else {
            QCOMPARE(static_cast<QPlainTextEdit*>(focus)->textCursor().selectedText(),
                     QStringLiteral("plain notes"));
        }
        // After the command, the focus must be back on the control that had it before the menu
        // opened.
        QTRY_COMPARE(QApplication::focusWidget(), focus);
    }

    void windowsMenu_data()
    {
        QTest::addColumn<QStringList>("windows"); // back to front; "hidden:", "notes", "about"
        QTest::addColumn<QStringList>("entries"); // after the separator; "*" marks the checked one
        // "None" appears whenever no window qualifies, whether there are no windows, only notes,
        // or only a hidden game.
        QTest::newRow("no window") << QStringList{} << QStringList{"None"};
        QTest::newRow("only notes") << QStringList{"notes"} << QStringList{"None"};
        QTest::newRow("only a hidden game") << QStringList{"hidden:Game"} << QStringList{"None"};
        QTest::newRow("sorted, front checked")
            << QStringList{"Alpha", "Beta"} << QStringList{"Alpha", "*Beta"};
        // Sorting ignores case, and the window created last, which is in front, carries the check.
        QTest::newRow("case ignored")
            << QStringList{"beta", "Alpha", "gamma"} << QStringList{"Alpha", "beta", "*gamma"};
        QTest::newRow("points kept") << QStringList{"Game 1.2 final"} << QStringList{"*Game 1.2 final"};
        // The "&" is doubled so the QAction shows it literally instead of treating it as a
        // mnemonic marker.
        QTest::newRow("ampersand literal") << QStringList{"Tom & Jerry"} << QStringList{"*Tom && Jerry"};
        QTest::newRow("About listed")
            << QStringList{"Zeta", "about"} << QStringList{"*About Kelvane", "Zeta"};
        // With notes in front, the front-most listed window, Beta, is the checked one.
        QTest::newRow("front listed window checked") << QStringList{"Beta", "notes"} << QStringList{"*Beta"};
        // Equal titles are both kept, with exactly one of them checked.
        QTest::newRow("equal titles") << QStringList{"Same", "Same"} << QStringList{"*Same", "Same"};
    }
    void windowsMenu()
    {
        QFETCH(QStringList, windows);
        QFETCH(QStringList, entries);
        // Windows are made in list order, so the last one made ends up in front.
        for (const QString& window : windows) {
            if (window == "notes") {
                auto* notes = new NotesStandIn;
                WindowRegistry::instance().raise(notes);
            } else if (window == "about") {
                WindowAbout::instance();
            } else if (window.startsWith("hidden:")) {
                WindowGame* w = WindowGame::create();
                // mid(7) strips the seven-character "hidden:" prefix from the title.
                setCleanTitle(w, window.mid(7));
            } else {
                WindowGame* w = app->NewWindow();
                setCleanTitle(w, window);
            }
        }
        fullPass();
        const QList<QAction*> actions = sharedWindowsMenu()->actions();
        QStringList shown;
        // Starting at index 2 skips Show Notes and the separator. The "None" placeholder must be
        // disabled and every real entry enabled.
        for (int i = 2; i < actions.size(); ++i) {
            QAction* a = actions.at(i);
            shown.append((a->isChecked() ? "*" : "") + a->text());
            QCOMPARE(a->isEnabled(), a->text() != "None");
        }
        QCOMPARE(shown, entries);
    }

    void windowsMenuItemBringsWindowToFront()
    {
        WindowGame* alpha = app->NewWindow();
        setCleanTitle(alpha, "Alpha");
        WindowGame* beta = app->NewWindow();
        setCleanTitle(beta, "Beta");
        QCOMPARE(WindowRegistry::instance().at(0), beta);
        fullPass();
        // Entries are sorted, so Alpha comes before Beta at index 2 even though Beta is in front.
        QAction* entry = sharedWindowsMenu()->actions().at(2);
        QCOMPARE(entry->text(), QStringLiteral("Alpha"));
        // Triggering the entry raises Alpha to index 0 of the registry at once; the check mark
        // moves only at the next pass.
        entry->trigger();
        QCOMPARE(WindowRegistry::instance().at(0), alpha);
        // Rebuilt at the next pass: now Alpha is the checked one.
        fullPass();
        QVERIFY(sharedWindowsMenu()->actions().at(2)->isChecked());
        QVERIFY(!sharedWindowsMenu()->actions().at(3)->isChecked());
    }

    void prefixAndSuffix_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        // Splits at the last occurrence of the separator, so "a.b.c" gives "a.b" and "c".
        QTest::newRow("last point") << "a.b.c"
                                    << "."
                                    << "a.b"
                                    << "c";
        // Without a separator, the prefix is the whole string and the suffix is empty.
        QTest::newRow("no separator") << "abc"
                                      << "."
                                      << "abc"
                                      << "";
        QTest::newRow("separator at end") << "x."
                                          << "."
                                          << "x"
                                          << "";
        // "a.b" ends with ".b", yet the two-character separator is treated as absent, so the
        // result matches the no-separator case.
        QTest::newRow("long separator never matches") << "a.b"
                                                      << ".b"
                                                      << "a.b"
                                                      << "";
        // The lowercase "a" matches the "A" in "xAy".
        QTest::newRow("letter separator ignores case") << "xAy"
                                                       << "a"
                                                       << "x"
                                                       << "y";
        QTest::newRow("empty") << ""
                               << "."
                               << ""
                               << "";
    }
    void prefixAndSuffix()
    {
        QFETCH(QString, s);
        QFETCH(QString, sep);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QCOMPARE(GUString::getPrefix(s, sep), prefix);
        QCOMPARE(GUString::getSuffix(s, sep), suffix);
    }

    void aboutWindow()
    {
        // MenuAbout reports success by returning true. existing() then yields the window it
        // opened.
        QVERIFY(app->MenuAbout());
        WindowAbout* first = WindowAbout::existing();
        QVERIFY(first);
        QCOMPARE(cleanTitle(first), QStringLiteral("About Kelvane"));
        QCOMPARE(first->size(), QSize(360, 306));
        QVERIFY(first->isVisible());
        // A new game window takes the front, ahead of About.
        WindowGame* game = app->NewWindow();
        QCOMPARE(WindowRegistry::instance().at(0), game);
        // Asked again: the same window, brought to the front.
        QVERIFY(app->MenuAbout());
        // Asking again reuses the same About window instead of opening a second one.
        QCOMPARE(WindowAbout::existing(), first);
        QCOMPARE(WindowRegistry::instance().at(0), first);
        // Closing asks nothing; the next About makes a new window.
        QPointer<WindowAbout> guard(first);
        // Closing leaves a deferred deletion, which sendPostedEvents runs so the guard can be
        // checked.
        QVERIFY(first->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QVERIFY(ui->questions.isEmpty());
        // The next request builds a fresh About window and reports no message.
        QVERIFY(app->MenuAbout());
        QVERIFY(WindowAbout::existing());
        QVERIFY(ui->messages.isEmpty());
    }

    void aboutWindowShowsPictureAndText()
    {
        WindowAbout* about = WindowAbout::instance();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // Both images are converted to RGB32 so that their pixels compare in one format.
        const QImage picture = AboutPicture().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.size(), QSize(360, 240));
        const QImage shown = about->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Four sample points inside the 360x240 picture must match the grabbed window pixel for
        // pixel.
        for (const QPoint p : {QPoint(5, 5), QPoint(130, 49), QPoint(40, 205), QPoint(300, 120)})
            QCOMPARE(shown.pixel(p), picture.pixel(p));
        QCOMPARE(about->StaticText1->text().split('\n').size(), 3);
        QCOMPARE(about->StaticText1->text().section('\n', 0, 0), QStringLiteral("Version 2.2b"));
        // The label starts at y 249, just below the 240-pixel picture. It ends at 298, inside the
        // 306-pixel window height.
        QCOMPARE(about->StaticText1->geometry(), QRect(20, 249, 320, 49));
        // The text is drawn below the picture, in black.
        const QImage text = about->StaticText1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        bool dark = false;
        // Searches the label's image until it finds a pixel with gray below 60, which shows the
        // text was drawn dark.
        for (int y = 0; y < text.height() && !dark; ++y)
            for (int x = 0; x < text.width() && !dark; ++x)
                dark = qGray(text.pixel(x, y)) < 60;
        QVERIFY(dark);
    }
};

KELVANE_TEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
