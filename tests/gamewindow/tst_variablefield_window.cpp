// The numeric fields inside a new game window: the first edits after the
// window's silent refills reach the game and mark it changed.

#include "TestMain.h"

#include "Controls.h"
#include "ShownGameWindow.h"
#include "UiServices.h"
#include "VariableArrows.h"
#include "VariableField.h"
#include "WindowGame.h"

#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>
#include <memory>

class TestVariableFieldWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedUiServices> m_ui;
    QPointer<WindowGame> m_window;

    static bool wheel(QWidget* w, int deltaY)
    {
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        e.setAccepted(false);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    }

private slots:
    void init()
    {
        m_ui = std::make_unique<ScriptedUiServices>();
        QVERIFY(showNewGameWindow(m_window));
    }

    void cleanup()
    {
        discardGameWindow(m_window);
        QVERIFY(m_ui->messages.isEmpty());
        m_ui.reset();
    }

    // The baseline's design text equals its opening value: the silent refill
    // writes no change, and the user's first key must still count.
    void firstKeyAfterTheRefill()
    {
        WindowGame& w = *m_window;
        QCOMPARE(w.VarBaseline->text(), QString("100"));
        QVERIFY(!w.Dirty);
        w.VarBaseline->setFocus();
        w.VarBaseline->end(false);
        QTest::keyClick(w.VarBaseline, Qt::Key_5);
        QCOMPARE(w.Baseline, 1005.0);
        QVERIFY(w.Dirty);
        QVERIFY(w.isWindowModified());
    }

    void wheelOverFields()
    {
        WindowGame& w = *m_window;
        QVERIFY(wheel(w.VarBaseline, 120));
        QCOMPARE(w.Baseline, 110.0);
        QCOMPARE(w.VarBaseline->text(), QString("110"));
        QVERIFY(w.Dirty);

        // The minimum frequency starts disabled: the wheel is taken and
        // changes nothing.
        QVERIFY(!w.FreqLimitEdit->isEnabled());
        const double minFrequency = w.MinFrequency;
        QVERIFY(wheel(w.FreqLimitEdit, 120));
        QVERIFY(wheel(w.FreqLimitArrows, 120));
        QCOMPARE(w.MinFrequency, minFrequency);
        QCOMPARE(w.FreqLimitEdit->text(), QString("0.000001"));
    }

    void relatednessClampsTyping()
    {
        WindowGame& w = *m_window;
        w.CheckRelated->click();
        QVERIFY(w.VarRelatedness->isEnabled());
        w.VarRelatedness->setFocus();
        w.VarRelatedness->selectAll();
        QTest::keyClick(w.VarRelatedness, Qt::Key_5);
        QCOMPARE(w.VarRelatedness->text(), QString("1"));
        QCOMPARE(w.Relatedness, 1.0);
        QTest::mouseClick(w.VarRelatednessArrows->downButton(), Qt::LeftButton);
        QCOMPARE(w.Relatedness, 0.875);
        QCOMPARE(w.VarRelatedness->text(), QString("0.875"));
    }
};

KELVANE_TEST_MAIN(TestVariableFieldWindow)
#include "tst_variablefield_window.moc"
