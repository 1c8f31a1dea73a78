#pragma once
// Wheel turns and an active top-level window for the choosers' tests.

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

// One wheel step: down is what Qt reports as a negative angle.
inline bool turnWheel(QWidget* w, int angleY)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

inline void showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}
