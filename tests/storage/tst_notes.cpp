// The notes window with a real game window: shown and hidden by the menu
// item, edits copied into the game and marked, hidden rather than closed by
// the user, closed with its game, retitled by Save As and replaced by Revert.

#include "Application.h"
#include "Commands.h"
#include "GameDocument.h"
#include "MenuItems.h"
#include "ShownGameWindow.h"
#include "TestMain.h"
#include "UiServices.h"
#include "WindowGame.h"
#include "WindowNotes.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

namespace {

void activate(QWidget* w)
{
    WindowRegistry::instance().raise(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// A window's content area on the screen.
QPoint contentTopLeft(QWidget* content) { return content->mapToGlobal(QPoint(0, 0)); }

QString showNotesText() { return CommandRouter::instance().item(QStringLiteral("WindowShowNotes"))->text(); }

} // namespace

class TestNotes : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedUiServices> m_ui;
    QList<QAction*> m_actions;
    QMenu m_menu{QStringLiteral("File")};

    void dispatch(const char* name) { QVERIFY(CommandRouter::instance().dispatch(QLatin1String(name))); }

    // A shown, active game titled "Game" whose notes are notes, unchanged.
    void openGame(ShownGameWindow& game, const QString& notes)
    {
        setCleanTitle(game.window, QStringLiteral("Game"));
        game->GameNotes = notes;
        game->SetDirtyFlag(false);
        activate(game.window);
    }

private slots:
    void initTestCase()
    {
        m_ui = std::make_unique<ScriptedUiServices>();
        for (const char* name : {"WindowShowNotes", "FileClose", "FileSaveAs", "FileRevert"}) {
            auto* action = new QAction(QLatin1String(name), this);
            CommandRouter::instance().registerItem(QLatin1String(name), action, true);
            m_actions.append(action);
            m_menu.addAction(action);
        }
        // The notes window carries the shared menu bar above its text.
        MenuItems::setShared({&m_menu}, m_actions);
    }

    void init()
    {
        m_ui->messages.clear();
        m_ui->answers.clear();
        m_ui->saveNames.clear();
    }

    void cleanup() { QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join("\n"))); }

    // Show, hide from the notes window, show again where the user left it,
    // hide from the game window; the item names what it does next.
    void shownAndHiddenByMenuItem()
    {
        ShownGameWindow game;
        openGame(game, QStringLiteral("Some notes"));
        game->move(100, 80);
        const QPoint gameContent = contentTopLeft(game->Content);

        m_actions.at(0)->trigger(); // as the menu item or Cmd+T does
        QPointer<WindowNotes> notes = game->MyNotesWindow;
        QVERIFY(notes);
        QVERIFY(notes->isVisible());
        QTRY_VERIFY(notes->isActiveWindow());
        QCOMPARE(cleanTitle(notes), QStringLiteral("Notes for Game"));
        QVERIFY(!notes->isWindowModified());
        QCOMPARE(notes->TextNotes->toPlainText(), QStringLiteral("Some notes"));
        QCOMPARE(contentTopLeft(notes->TextNotes), gameContent + QPoint(24, 24));
        QCOMPARE(notes->TextNotes->size(), QSize(600, 400));
        QCOMPARE(notes->menuBar()->actions(), QList<QAction*>{m_menu.menuAction()});
        QVERIFY(notes->menuBar()->height() > 0);
        notes->resize(10, 10);
        QCOMPARE(notes->TextNotes->size(), QSize(64, 64));
        QVERIFY(notes->TextNotes->hasFocus());
        QVERIFY(!game->Dirty);
        QCOMPARE(showNotesText(), QStringLiteral("Hide Notes"));

        // The notes window answers the item itself while it is in front.
        notes->move(notes->pos() + QPoint(50, 30));
        const QPoint movedTo = contentTopLeft(notes->TextNotes);
        dispatch("WindowShowNotes");
        QVERIFY(notes && !notes->isVisible());

        activate(game.window);
        CommandRouter::instance().enablingPass();
        QCOMPARE(showNotesText(), QStringLiteral("Show Notes"));
        dispatch("WindowShowNotes");
        QCOMPARE(game->MyNotesWindow.data(), notes.data()); // the same window
        QVERIFY(notes->isVisible());
        QCOMPARE(contentTopLeft(notes->TextNotes), movedTo);
        QCOMPARE(notes->TextNotes->toPlainText(), QStringLiteral("Some notes"));
        QCOMPARE(showNotesText(), QStringLiteral("Hide Notes"));

        activate(game.window);
        CommandRouter::instance().enablingPass();
        QCOMPARE(showNotesText(), QStringLiteral("Hide Notes"));
        dispatch("WindowShowNotes");
        QVERIFY(notes && !notes->isVisible());
        QCOMPARE(showNotesText(), QStringLiteral("Show Notes"));
        QVERIFY(!game->Dirty);
    }

    // Every change of the text goes into the game's notes and marks it
    // changed, a change of case alone too; text equal to the notes, and the
    // loading of the notes, mark nothing.
    void editsMarkGameChanged_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("edit"); // "+x" types x at the end, "=x" sets the text x
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("typed") << "Hello"
                               << "+!"
                               << "Hello!" << true;
        QTest::newRow("typed into empty notes") << ""
                                                << "+a"
                                                << "a" << true;
        QTest::newRow("same text set") << "Hello"
                                       << "=Hello"
                                       << "Hello" << false;
        QTest::newRow("case only") << "Hello"
                                   << "=hello"
                                   << "hello" << true;
        QTest::newRow("all deleted") << "Hello"
                                     << "="
                                     << "" << true;
        QTest::newRow("opened only") << ""
                                     << ""
                                     << "" << false;
        QTest::newRow("old line breaks, opened only") << "a\rb"
                                                      << ""
                                                      << "a\rb" << false;
        QTest::newRow("old line breaks, typed") << "a\rb"
                                                << "+c"
                                                << "a\nbc" << true;
    }

    void editsMarkGameChanged()
    {
        QFETCH(QString, initial);
        QFETCH(QString, edit);
        QFETCH(QString, notes);
        QFETCH(bool, dirty);
        ShownGameWindow game;
        openGame(game, initial);
        dispatch("WindowShowNotes");
        WindowNotes* w = game->MyNotesWindow;
        QVERIFY(w);
        QVERIFY(!game->Dirty);
        if (edit.startsWith('+')) {
            QTRY_VERIFY(w->TextNotes->hasFocus());
            w->TextNotes->moveCursor(QTextCursor::End);
            QTest::keyClicks(w->TextNotes, edit.mid(1));
        } else if (edit.startsWith('=')) {
            w->TextNotes->setPlainText(edit.mid(1));
        }
        QCOMPARE(game->GameNotes, notes);
        QCOMPARE(game->Dirty, dirty);
        QCOMPARE(game->isWindowModified(), dirty);
        QVERIFY(!w->isWindowModified());
        game->SetDirtyFlag(false);
    }

    // The close box and Close Window only hide the notes; the text stays.
    void closingByUserHides()
    {
        ShownGameWindow game;
        openGame(game, QStringLiteral("Kept"));
        dispatch("WindowShowNotes");
        QPointer<WindowNotes> notes = game->MyNotesWindow;
        QTRY_VERIFY(notes->isActiveWindow());

        QVERIFY(!notes->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(notes);
        QVERIFY(!notes->isVisible());
        QCOMPARE(game->MyNotesWindow.data(), notes.data());

        activate(game.window);
        dispatch("WindowShowNotes");
        QTRY_VERIFY(notes->isActiveWindow());
        dispatch("FileClose");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(notes && !notes->isVisible());
        QVERIFY(game.window && game->isVisible());
        QCOMPARE(notes->TextNotes->toPlainText(), QStringLiteral("Kept"));
    }

    // Closing the game window closes its notes for good, shown or hidden;
    // so does the quit, without a question.
    void closedWithGameOrQuit_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("quit");
        QTest::newRow("game closes, notes shown") << true << false;
        QTest::newRow("game closes, notes hidden") << false << false;
        QTest::newRow("quit") << true << true;
    }

    void closedWithGameOrQuit()
    {
        QFETCH(bool, visible);
        QFETCH(bool, quit);
        ShownGameWindow game;
        openGame(game, QStringLiteral("Notes"));
        dispatch("WindowShowNotes");
        QPointer<WindowNotes> notes = game->MyNotesWindow;
        if (!visible)
            notes->hide();
        if (quit) {
            KelvaneApplication::setQuitting(true);
            const bool closed = notes->close();
            KelvaneApplication::setQuitting(false);
            QVERIFY(closed);
        } else {
            QVERIFY(game->close());
            QCOMPARE(showNotesText(), QStringLiteral("Show Notes"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!notes);
        QVERIFY(!WindowRegistry::instance().windows().contains(notes.data()));
        QVERIFY(m_ui->questions.isEmpty());
    }

    // Save As titles the notes after the new file; Revert closes them and,
    // when they were shown, opens new ones with the notes of the file.
    void saveAsAndRevert_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::newRow("notes shown") << true;
        QTest::newRow("notes hidden") << false;
    }

    void saveAsAndRevert()
    {
        QFETCH(bool, visible);
        QTemporaryDir dir;
        ShownGameWindow game;
        openGame(game, QStringLiteral("Original"));
        dispatch("WindowShowNotes");
        QPointer<WindowNotes> old = game->MyNotesWindow;

        activate(game.window);
        m_ui->saveNames.push_back(dir.filePath(QStringLiteral("Renamed.kvg")));
        dispatch("FileSaveAs");
        QCOMPARE(cleanTitle(game.window), QStringLiteral("Renamed"));
        QCOMPARE(cleanTitle(old), QStringLiteral("Notes for Renamed"));

        activate(old);
        old->TextNotes->moveCursor(QTextCursor::End);
        QTest::keyClicks(old->TextNotes, " and more");
        QVERIFY(game->Dirty);
        if (!visible)
            dispatch("WindowShowNotes");
        activate(game.window);
        m_ui->answers.push_back(0); // "Revert"
        dispatch("FileRevert");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(!old);
        QCOMPARE(game->GameNotes, QStringLiteral("Original"));
        QVERIFY(!game->Dirty);
        if (visible) {
            QVERIFY(game->MyNotesWindow);
            QVERIFY(game->MyNotesWindow->isVisible());
            QCOMPARE(game->MyNotesWindow->TextNotes->toPlainText(), QStringLiteral("Original"));
            QCOMPARE(cleanTitle(game->MyNotesWindow), QStringLiteral("Notes for Renamed"));
        } else {
            QVERIFY(!game->MyNotesWindow);
        }
    }

    // Typing one letter changes that letter and nothing else of the notes;
    // every line break, Shift+Return's too, reaches the notes as "\n".
    void typingKeepsTheRestOfTheNotes_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::newRow("no-break space") << QStringLiteral("10\u00A0km");
        QTest::newRow("several lines") << QStringLiteral("one\ntwo\n\nthree");
    }
    void typingKeepsTheRestOfTheNotes()
    {
        QFETCH(QString, notes);
        ShownGameWindow game;
        game->GameNotes = notes;
        game->SetDirtyFlag(false);
        game->show();
        game->WindowOpenNotes();
        WindowNotes* w = game->MyNotesWindow;
        QVERIFY(w);
        QVERIFY(!game->Dirty);
        w->TextNotes->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->TextNotes, QStringLiteral("!"));
        QCOMPARE(game->GameNotes, notes + QStringLiteral("!"));
        QVERIFY(game->Dirty);
        // Shift+Return breaks the line as Return does.
        QTest::keyClick(w->TextNotes, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(w->TextNotes, QStringLiteral("x"));
        QCOMPARE(game->GameNotes, notes + QStringLiteral("!\nx"));
    }
};

KELVANE_TEST_MAIN(TestNotes)
#include "tst_notes.moc"
