#pragma once
// A real game window for one test, and its end. The window is closed as the
// user's Close Window closes it: a changed game is asked about, and the
// question is answered "Don't Save" by a script of its own, so a test's edits
// never ask anything and never reach a file, the recent list or the stored
// window states.

#include "UiServices.h"
#include "WindowGame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QtTest>
#include <algorithm>

// Closes and deletes the window, if it is still there.
inline void discardGameWindow(QPointer<WindowGame>& window)
{
    if (window) {
        UiServices& before = UiServices::instance();
        {
            ScriptedUiServices dontSave;
            dontSave.answers = {2, 2}; // the game's question, then its notes' if asked
            window->GameFile.clear();
            window->FileClose();
        }
        UiServices::install(&before);
        delete window.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows the window and waits until it is on the screen, or also active.
inline bool showGameWindow(WindowGame* window)
{
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

inline bool showActiveGameWindow(WindowGame* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

inline bool showNewGameWindow(QPointer<WindowGame>& window)
{
    window = WindowGame::create();
    return showGameWindow(window);
}

// Resizes the shown window as the user would, so that its content area asks
// for width × height, and waits for the content's new size within the
// window's limits.
inline void resizeContent(WindowGame& w, int width, int height)
{
    if (!w.isVisible())
        QVERIFY(showGameWindow(&w));
    w.resize(width, height);
    const QSize expected(std::clamp(width, int(WindowGame::DesignWidth), int(WindowGame::MaxWidth)),
                         std::clamp(height, int(WindowGame::DesignHeight), int(WindowGame::MaxHeight)));
    QTRY_COMPARE(w.Content->size(), expected);
}

// A new game window, hidden until the test shows it, discarded with the
// scope.
class ShownGameWindow {
public:
    ShownGameWindow() : window(WindowGame::create()) {}
    ~ShownGameWindow() { discardGameWindow(window); }
    ShownGameWindow(const ShownGameWindow&) = delete;
    ShownGameWindow& operator=(const ShownGameWindow&) = delete;

    WindowGame* operator->() const { return window.data(); }
    WindowGame& operator*() const { return *window; }

    QPointer<WindowGame> window;
};
