// The plot of a real two-role game window: both panels and the line between
// them in the game's colours while the window is active, muted while another
// window is in front.

#include "TestMain.h"

#include "GamePlotCanvas.h"
#include "Globals.h"
#include "UiServices.h"
#include "WindowGame.h"

#include <QPointer>

class TestQaPlotWindow : public QObject {
    Q_OBJECT

private slots:
    void twoRolesActiveAndInactive()
    {
        ScriptedUiServices ui;
        QPointer<WindowGame> w = WindowGame::create();
        w->SetGameType(2, 2, true);
        w->UpdateAll();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));

        const PlotGeometry& g = w->GamePlot->geometry();
        const int mid = (g.PlotTop + g.PlotBottom) / 2;
        const int x = g.PlotLeft; // the first drawn column; the next is a gap
        struct Probe {
            QPoint at;
            QColor color;
        };
        // Every weight equal: each band is half of its panel, strategy 1 on top.
        const QList<Probe> probes{
            {{x, g.PlotTop + (mid - g.PlotTop) / 4}, w->StrategyColor1(1)},
            {{x, mid - (mid - g.PlotTop) / 4}, w->StrategyColor1(0)},
            {{x, mid + (g.PlotBottom - mid) / 4}, w->StrategyColor2(1)},
            {{x, g.PlotBottom - (g.PlotBottom - mid) / 4}, w->StrategyColor2(0)},
            {{g.PlotLeft + 1, mid}, QColor(Qt::black)},
        };
        QVERIFY(w->StrategyColor2(0) != w->StrategyColor1(0));
        auto check = [&](bool active) {
            const QImage image = w->GamePlot->grab().toImage();
            for (const Probe& p : probes)
                QCOMPARE(QColor(image.pixel(p.at)), Globals::MuteColor(p.color, active));
            // The gap columns: white, or the muted background.
            QCOMPARE(QColor(image.pixel(x + 1, probes[0].at.y())), QColor(active ? 0xFFFFFF : 0xEEEEEE));
        };
        check(true);

        QWidget other;
        other.resize(60, 60);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!w->isActiveWindow());
        check(false);
        QVERIFY(ui.messages.isEmpty());
        w->IsClosing = true;
        delete w.data();
    }
};

KELVANE_TEST_MAIN(TestQaPlotWindow)
#include "test_qa_plotwindow.moc"
