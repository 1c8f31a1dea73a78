// Closing a changed game and quitting, through the paths the user's actions
// take: a second close from the window system while the save question is
// open, and a quit whose preferences cannot be written.

#include "AppTestSupport.h"
#include "Application.h"
#include "BPrefs.h"
#include "TestMain.h"
#include "WindowNotes.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWindow>
#include <functional>

namespace {

// Answers from the script, and runs whileOpen while the question is open.
class AskingUi : public ScriptedUiServices {
public:
    std::function<void()> whileOpen;
    int ask(const Question& question) override
    {
        const ModalScope open;
        if (whileOpen)
            std::exchange(whileOpen, {})();
        return ScriptedUiServices::ask(question);
    }
};

// The window manager's close request (the close box, wmctrl -c), as the
// platform delivers it: a close event to the native window, not to the
// widget, so Qt's own handling of a close during a close runs as well.
void closeFromWindowSystem(QWidget* window)
{
    QVERIFY(window->windowHandle());
    QCloseEvent request;
    QCoreApplication::sendEvent(window->windowHandle(), &request);
    QCoreApplication::processEvents();
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestCloseQuit : public QObject, AppFixture<AskingUi> {
    Q_OBJECT

    void activate(QWidget* w)
    {
        WindowRegistry::instance().raise(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

private slots:
    void init() { startApp(); }
    void cleanup() { stopApp(); }

    // Ctrl+W, the close box or Quit opens the question; the window manager's
    // close request arriving meanwhile is ignored, and Cancel leaves the game
    // as it was: shown, listed, changed, with its notes. Quit asks again.
    void secondCloseDuringQuestion_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("Close Window") << "Close Window";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Quit") << "Quit";
    }
    void secondCloseDuringQuestion()
    {
        QFETCH(QString, first);
        QPointer<WindowGame> game = app->NewWindow();
        QVERIFY(game);
        game->WindowOpenNotes();
        QPointer<WindowNotes> notes = game->MyNotesWindow;
        QVERIFY(notes && notes->isVisible());
        activate(game);
        game->SetDirtyFlag(true);
        const QString title = cleanTitle(game);

        bool askedWithWindowShown = false;
        ui->whileOpen = [&] {
            askedWithWindowShown = game && game->isVisible();
            closeFromWindowSystem(game);
        };
        ui->answers = {kCancel};
        if (first == "Close Window")
            QTest::keyClick(game->Content, Qt::Key_W, Qt::ControlModifier);
        else if (first == "close box")
            closeFromWindowSystem(game);
        else
            MenuItems::item("FileQuit")->trigger();
        settle();

        QCOMPARE(ui->questions.size(), 1);
        QVERIFY(askedWithWindowShown);
        QVERIFY(game);
        QVERIFY(game->isVisible());
        QVERIFY(game->windowHandle() && game->windowHandle()->isVisible());
        QVERIFY(game->Dirty);
        QVERIFY(!game->IsClosing);
        QVERIFY(WindowRegistry::instance().windows().contains(game.data()));
        fullPass();
        QVERIFY(menuTexts(sharedWindowsMenu()).contains(title));
        // The window's close did not run: it would have closed the notes.
        QVERIFY(notes && notes->isVisible());
        QCOMPARE(game->MyNotesWindow.data(), notes.data());
        QVERIFY(!KelvaneApplication::quitting());

        // Quit asks about it again; Don't Save lets the quit end.
        ui->answers = {kDontSave};
        QSignalSpy done(app.get(), &App::quitCompleted);
        MenuItems::item("FileQuit")->trigger();
        QCOMPARE(ui->questions.size(), 2);
        QCOMPARE(done.size(), 1);
        settle();
        QVERIFY(!game);
        QVERIFY(!notes);
        QVERIFY(ui->messages.isEmpty());
    }

    // The answer that lets the window go closes it once, whichever way the
    // close was asked for.
    void closeAfterAnswer_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Close Window") << false;
        QTest::newRow("close box") << true;
    }
    void closeAfterAnswer()
    {
        QFETCH(bool, closeBox);
        QPointer<WindowGame> game = app->NewWindow();
        activate(game);
        const QString file = QDir::temp().absoluteFilePath(QStringLiteral("kelvane-close-once.kvg"));
        game->GameFile = file; // its close puts it in the recent list
        game->SetDirtyFlag(true);
        ui->answers = {kDontSave};
        if (closeBox)
            closeFromWindowSystem(game);
        else
            QTest::keyClick(game->Content, Qt::Key_W, Qt::ControlModifier);
        settle();
        QCOMPARE(ui->questions.size(), 1);
        QVERIFY(!game);
        QCOMPARE(app->RecentFiles.files(), QStringList{file});
        BPrefs::Remove(BValue(file));
    }

    // Preferences that cannot be written at quit (their folder cannot be
    // made): one report, and the program ends all the same, from Quit and
    // from closing the last window with its close box.
    void quitEndsWhenPreferencesFail_data()
    {
        QTest::addColumn<bool>("lastWindow");
        QTest::newRow("Quit") << false;
        QTest::newRow("last window's close box") << true;
    }
    void quitEndsWhenPreferencesFail()
    {
        QFETCH(bool, lastWindow);
        const QString folder = QFileInfo(BPrefs::PrefsFile()).absolutePath();
        const auto unblock = qScopeGuard([] { removePreferencesBlocker(); });
        QVERIFY(blockPreferencesFolder());

        app->setRunsQuitSequence(true);
        QPointer<WindowGame> game = app->NewWindow();
        activate(game);
        game->SetDirtyFlag(true);
        ui->answers = {kDontSave};
        QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);

        const int exitCode = runEventLoop(app.get(), [&] {
            if (lastWindow)
                closeFromWindowSystem(game);
            else
                MenuItems::item("FileQuit")->trigger();
        });

        QCOMPARE(exitCode, 0);
        QVERIFY(aboutToQuit.size() >= 1);
        QCOMPARE(ui->questions.size(), 1);
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY2(ui->messages.constFirst().contains(QDir::toNativeSeparators(folder)),
                 qPrintable(ui->messages.constFirst()));
        QVERIFY(app->closeEventRun());
        QVERIFY(!game);
        QCOMPARE(WindowRegistry::instance().count(), 0);
    }
};

KELVANE_TEST_MAIN(TestCloseQuit)
#include "tst_close_quit.moc"
