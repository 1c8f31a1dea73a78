// The notes window inside the whole application: the real menu bar and its
// shortcuts, and the quit sequence, which closes every notes window without
// a question.

#include "App.h"
#include "MenuItems.h"
#include "TestMain.h"
#include "UiServices.h"
#include "WindowGame.h"
#include "WindowNotes.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <memory>

class TestNotesApp : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedUiServices> m_ui;
    std::unique_ptr<App> m_app;

    static void activate(QWidget* w)
    {
        WindowRegistry::instance().raise(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

private slots:
    void init()
    {
        m_ui = std::make_unique<ScriptedUiServices>();
        m_app = std::make_unique<App>();
    }
    void cleanup()
    {
        for (QWidget* w : WindowRegistry::instance().windows())
            if (auto* game = qobject_cast<WindowGame*>(w)) {
                game->GameFile.clear();
                delete game;
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
        m_ui.reset();
    }

    // Cmd+T in the game window shows the notes, which carry the menu bar;
    // Cmd+W there hides them and leaves the game open.
    void shortcutsShowAndHide()
    {
        QPointer<WindowGame> game = m_app->NewWindow();
        QVERIFY(game);
        activate(game);
        QTest::keyClick(game->Content, Qt::Key_T, Qt::ControlModifier);
        QPointer<WindowNotes> notes = game->MyNotesWindow;
        QVERIFY(notes && notes->isVisible());
        QTRY_VERIFY(notes->isActiveWindow());
        QCOMPARE(notes->menuBar()->actions().size(), game->menuBar()->actions().size());
        QCOMPARE(MenuItems::item("WindowShowNotes")->text(), QStringLiteral("Hide Notes"));

        QTest::keyClick(notes->TextNotes, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(notes && !notes->isVisible());
        QVERIFY(game && game->isVisible());
        QVERIFY(!game->Dirty);
        QVERIFY(m_ui->questions.isEmpty());
    }

    // The Edit menu works on the notes as on any text area, and a cut is an
    // edit of the notes like typing.
    void editMenuOnTheNotes()
    {
        QPointer<WindowGame> game = m_app->NewWindow();
        game->GameNotes = QStringLiteral("Cut me");
        activate(game);
        game->WindowOpenNotes();
        WindowNotes* notes = game->MyNotesWindow;
        QTRY_VERIFY(notes->TextNotes->hasFocus());
        CommandRouter& router = CommandRouter::instance();
        router.enablingPass();
        QVERIFY(!MenuItems::item("EditCut")->isEnabled());
        QVERIFY(MenuItems::item("EditSelectAll")->isEnabled());

        QVERIFY(router.dispatch("EditSelectAll"));
        router.enablingPass();
        QVERIFY(MenuItems::item("EditCut")->isEnabled());
        QVERIFY(MenuItems::item("EditCopy")->isEnabled());
        MenuItems::item("EditCut")->trigger();
        QCOMPARE(notes->TextNotes->toPlainText(), QString());
        QCOMPARE(game->GameNotes, QString());
        QVERIFY(game->Dirty);
        router.enablingPass();
        QVERIFY(!MenuItems::item("EditCut")->isEnabled());
        QVERIFY(MenuItems::item("EditPaste")->isEnabled());
        MenuItems::item("EditPaste")->trigger();
        QCOMPARE(game->GameNotes, QStringLiteral("Cut me"));
        game->SetDirtyFlag(false);
    }

    // Quit closes games and notes, shown or hidden, front to back, without
    // a question about the notes.
    void quitClosesEveryNotesWindow()
    {
        WindowGame* first = m_app->NewWindow();
        WindowGame* second = m_app->NewWindow();
        activate(first);
        first->WindowOpenNotes();
        activate(second);
        second->WindowOpenNotes();
        second->MyNotesWindow->hide();
        activate(first->MyNotesWindow); // a notes window in front
        for (WindowGame* g : {first, second})
            g->SetDirtyFlag(false);

        QSignalSpy done(m_app.get(), &App::quitCompleted);
        QVERIFY(m_app->FileQuit());
        QCOMPARE(done.size(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowRegistry::instance().count(), 0);
        QVERIFY(m_ui->questions.isEmpty());
        QVERIFY(m_ui->messages.isEmpty());
    }
};

KELVANE_TEST_MAIN(TestNotesApp)
#include "tst_notes_app.moc"
