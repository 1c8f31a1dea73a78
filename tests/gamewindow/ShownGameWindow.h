#pragma once
// A real game window for one test: shown, and deleted afterwards without
// the save question, so a test's edits never ask anything.

#include "WindowGame.h"

#include <QPointer>
#include <QtTest>

inline bool showNewGameWindow(QPointer<WindowGame>& window)
{
    window = WindowGame::create();
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

inline void discardGameWindow(QPointer<WindowGame>& window)
{
    if (!window)
        return;
    window->IsClosing = true;
    delete window.data();
}
