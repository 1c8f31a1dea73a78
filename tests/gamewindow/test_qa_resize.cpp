// A recalculation that fails while the window is being resized reports its
// error once, not once for every resize step that arrives while the box is
// open.

#include "TestMain.h"

#include "UiServices.h"
#include "WindowGame.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace {

// Boxes that keep the event loop turning, as a modal box does, while the
// user goes on dragging the window's edge.
class DraggingUi : public ScriptedUiServices {
public:
    std::function<void()> whileShown;
    void messageBox(const QString& text, QWidget* parent) override
    {
        ScriptedUiServices::messageBox(text, parent);
        if (whileShown)
            whileShown();
    }
};

} // namespace

class TestQaResize : public QObject {
    Q_OBJECT

private slots:
    void failingRecalculationDuringALiveResize()
    {
        DraggingUi ui;
        QPointer<WindowGame> w = WindowGame::create();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A stored mutation of a strategy the game does not have: a run that
        // reaches its generation fails.
        w->Mutation.Use = true;
        w->Mutation.Gen = 550;
        w->Mutation.Strategy = 7;
        const int menuHeight = w->height() - w->Content->height();
        // Each widening from 800 to 900 pixels computes generations 500 to
        // 600 and fails.
        int steps = 0;
        ui.whileShown = [&] {
            for (int width : {800, 900, 800, 900}) {
                ++steps;
                w->resize(width, 600 + menuHeight);
                QTest::qWait(10);
            }
        };
        const int resizes = w->resizesRun();
        w->resize(900, 600 + menuHeight);
        QTRY_VERIFY(!ui.messages.isEmpty());
        ui.whileShown = nullptr;
        QTRY_COMPARE(steps, 4);
        QTest::qWait(20);
        QCOMPARE(w->Content->size(), QSize(900, 600));
        QCOMPARE(w->resizesRun(), resizes + 5);
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY(ui.messages.constFirst().endsWith(QStringLiteral("CalculateSymmetric: Out of bounds")));
        w->IsClosing = true;
        delete w.data();
    }
};

KELVANE_TEST_MAIN(TestQaResize)
#include "test_qa_resize.moc"
