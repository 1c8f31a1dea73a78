// The plot control in a shown window: pointer mapping, the marker's hover
// box, activation, the contextual click, the setters, the screen picture
// against the exported one, and the drag's data.

#include "PlotFixture.h"
#include "TestMain.h"

#include <QMimeData>
#include <QSignalSpy>
#include <limits>

class TestPlotCanvas : public QObject {
    Q_OBJECT

    struct Window {
        // Top-level widget that owns the plot as its child and deletes it.
        QWidget top;
        // The game whose arrays the plot shares.
        GameCore game;
        GamePlotCanvas* plot;
        // The Opened handler is connected before Open so that sharing the game's arrays happens in
        // answer to it. The plot is placed at 32, 35 with the 582 × 244 size the fixture renders
        // at.
        Window(int roles = 1)
        {
            top.resize(700, 320);
            plot = new GamePlotCanvas(&top);
            plot->setGeometry(32, 35, 582, 244);
            makeGame(game, roles);
            QObject::connect(plot, &GamePlotCanvas::Opened, plot, [this] {
                plot->ShareArrays(game.Frequency1, game.Frequency2, game.RoleName, game.StrategyColor1,
                                  game.StrategyColor2);
            });
            plot->Open();
            plot->SetGameType(roles, 2);
            plot->Resize();
        }
        // Shows and activates the window, then waits until it is active; returns false if it never
        // becomes active, and callers wrap it in QVERIFY.
        bool showActive()
        {
            top.show();
            top.activateWindow();
            return QTest::qWaitForWindowActive(&top);
        }
    };

    // What the widget paints on screen, converted to RGB32 so it compares pixel for pixel with
    // ReturnPicture.
    static QImage screen(GamePlotCanvas* plot)
    {
        return plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

private slots:
    // The plot holds the game's own arrays: a colour changed in the game shows in the next
    // picture. SetRoleName counts roles from 1, so role 2 writes index 1, and role 3 throws
    // OutOfBoundsError.
    void sharesTheWindowsArrays()
    {
        Window w;
        QCOMPARE(w.plot->Frequency1, &w.game.Frequency1);
        QCOMPARE(w.plot->StrategyColor2, &w.game.StrategyColor2);
        // Changed in place by the window, seen by the plot without being told.
        w.game.StrategyColor1.at(1) = kGreen;
        QCOMPARE(QColor(w.plot->ReturnPicture().pixel(45, 50)), kGreen);
        // SetRoleName writes the window's role names.
        w.plot->SetRoleName(2, QStringLiteral("Female"));
        QCOMPARE(w.game.RoleName.at(1), QStringLiteral("Female"));
        QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, w.plot->SetRoleName(3, QStringLiteral("x")));
    }

    // A negative generation resets both fields to -1. A negative role is kept as given but draws
    // no marker. Generation 200 of role 0 puts the marker at x 245.
    void setMutation_data()
    {
        QTest::addColumn<int>("gen");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("storedGen");
        QTest::addColumn<int>("storedRole");
        QTest::addColumn<int>("markerX");
        QTest::newRow("negative generation clears both") << -3 << 1 << -1 << -1 << -1;
        QTest::newRow("role stored unchecked, no marker") << 40 << -1 << 40 << -1 << -1;
        QTest::newRow("a marker") << 200 << 0 << 200 << 0 << 245;
    }
    void setMutation()
    {
        QFETCH(int, gen);
        QFETCH(int, role);
        QFETCH(int, storedGen);
        QFETCH(int, storedRole);
        QFETCH(int, markerX);
        Window w;
        w.plot->SetMutation(gen, role);
        QCOMPARE(w.plot->mutationGen(), storedGen);
        QCOMPARE(w.plot->mutationRole(), storedRole);
        // mutationX is set by drawing, so it stays -1 until ReturnPicture draws.
        QCOMPARE(w.plot->mutationX(), -1); // nothing until drawn
        w.plot->ReturnPicture();
        QCOMPARE(w.plot->mutationX(), markerX);
    }

    // The rows define the mapping. The plot spans x 45 to 545 and y 5 to 205, edges included, with
    // point = (x - 45) / 2 and gen = (x - 45) × genPerPoint / 2, both truncated. For example, x
    // 145 at 2 per point gives point 50 and gen 100, and x 545 at 100 per point gives gen 25000.
    // Outside the plot both are -1.
    void pointerMapping_data()
    {
        QTest::addColumn<int>("genPerPoint");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("gen");
        QTest::addColumn<int>("point");
        QTest::newRow("left edge") << 2 << QPoint(45, 100) << 0 << 0;
        QTest::newRow("x 145") << 2 << QPoint(145, 100) << 100 << 50;
        QTest::newRow("right edge is inside") << 2 << QPoint(545, 100) << 500 << 250;
        QTest::newRow("100 per point") << 100 << QPoint(545, 100) << 25000 << 250;
        QTest::newRow("1 per point truncates") << 1 << QPoint(46, 100) << 0 << 0;
        QTest::newRow("odd offset") << 2 << QPoint(46, 100) << 1 << 0;
        QTest::newRow("top edge") << 2 << QPoint(100, 5) << 55 << 27;
        QTest::newRow("bottom edge") << 2 << QPoint(100, 205) << 55 << 27;
        QTest::newRow("left of the plot") << 2 << QPoint(44, 100) << -1 << -1;
        QTest::newRow("right of the plot") << 2 << QPoint(546, 100) << -1 << -1;
        QTest::newRow("above") << 2 << QPoint(100, 4) << -1 << -1;
        QTest::newRow("below") << 2 << QPoint(100, 206) << -1 << -1;
    }
    void pointerMapping()
    {
        QFETCH(int, genPerPoint);
        QFETCH(QPoint, pos);
        QFETCH(int, gen);
        QFETCH(int, point);
        Window w;
        w.plot->SetGenPerPoint(genPerPoint);
        QVERIFY(w.showActive());
        // Start elsewhere: a move to where the pointer already is sends nothing.
        QTest::mouseMove(w.plot, pos + QPoint(3, 3));
        QSignalSpy spy(w.plot, &GamePlotCanvas::MouseOverPlot);
        QTest::mouseMove(w.plot, pos);
        // The signal may arrive through the event loop, so QTRY_VERIFY waits for it.
        QTRY_VERIFY(!spy.isEmpty());
        const QList<QVariant> args = spy.last();
        QCOMPARE(args.at(0).toInt(), gen);
        QCOMPARE(args.at(1).toInt(), point);
        // The third argument, whether the pointer is over the marker, is false because no marker
        // is set.
        QCOMPARE(args.at(2).toBool(), false);
    }

    // With the marker at generation 200, its tip is at (245, 205). The hover box reaches x 254 and
    // y 184 but takes in neither x 255, nor y 183, nor the tip pixel itself.
    void hoverBox_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("over");
        QTest::newRow("above the tip") << QPoint(245, 200) << true;
        QTest::newRow("top right corner") << QPoint(254, 184) << true;
        QTest::newRow("right of the box") << QPoint(255, 200) << false;
        QTest::newRow("the tip itself") << QPoint(245, 205) << false;
        QTest::newRow("above the box") << QPoint(245, 183) << false;
    }
    void hoverBox()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, over);
        Window w;
        w.plot->SetMutation(200, 0);
        w.plot->ReturnPicture(); // draws the marker, so the box is known
        QCOMPARE(w.plot->pointerAt(pos.x(), pos.y()).overMutation, over);
    }

    void hoverWithFarMarker()
    {
        // A marker tip clamped at the int limit must not overflow the test.
        Window w;
        w.plot->SetGenPerPoint(1);
        w.plot->SetMutation(std::numeric_limits<int>::max(), 0);
        w.plot->ReturnPicture();
        // The marker's x sticks at the int maximum instead of wrapping.
        QCOMPARE(w.plot->mutationX(), std::numeric_limits<int>::max());
        // The right edge is not over the marker and maps to generation 250 = 500 × 1 / 2.
        QCOMPARE(w.plot->pointerAt(545, 200).overMutation, false);
        QCOMPARE(w.plot->pointerAt(545, 200).gen, 250);
    }

    // An inactive window shows muted colours on screen while ReturnPicture keeps the full ones,
    // and pointer moves raise nothing until the pointer leaves.
    void inactiveWindow()
    {
        Window w;
        QVERIFY(w.showActive());
        QImage active = screen(w.plot);
        QCOMPARE(active.pixel(45, 50) & 0xFFFFFF, 0x0000FFu);

        // Deactivation repaints the plot by itself.
        struct PaintCounter : QObject {
            // Counts the Paint events reaching the plot; returning false lets each one through.
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        // Waits so that paints still pending from showing are over before counting starts.
        QTest::qWait(50);
        w.plot->installEventFilter(&counter);
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!w.plot->isActiveWindow());
        QTRY_VERIFY(counter.paints > 0);
        w.plot->removeEventFilter(&counter);

        // Muted on screen, never in the picture.
        QTRY_COMPARE(screen(w.plot).pixel(45, 50) & 0xFFFFFF, 0x5E5EDDu);
        QCOMPARE(screen(w.plot).pixel(46, 50) & 0xFFFFFF, 0xEEEEEEu);
        QCOMPARE(w.plot->ReturnPicture().pixel(45, 50) & 0xFFFFFF, 0x0000FFu);

        QSignalSpy spy(w.plot, &GamePlotCanvas::MouseOverPlot);
        QMouseEvent move(QEvent::MouseMove, QPointF(145, 100), w.plot->mapToGlobal(QPointF(145, 100)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.plot, &move);
        // While the window is inactive, a move over the plot raises no MouseOverPlot.
        QCOMPARE(spy.count(), 0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.plot, &leave);
        // Leave raises it once, with -1, -1, false.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last(), (QList<QVariant>{-1, -1, false}));
    }

    // The screen and the picture must match pixel for pixel: for the default game, for two roles
    // drawn as curves, and for a game whose last row is all zero with a marker at generation 120.
    void screenEqualsPicture_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<bool>("areas");
        QTest::addColumn<bool>("crash");
        QTest::newRow("default game") << 1 << true << false;
        QTest::newRow("two roles, curves") << 2 << false << false;
        QTest::newRow("crashed, with a marker") << 1 << true << true;
    }
    void screenEqualsPicture()
    {
        QFETCH(int, roles);
        QFETCH(bool, areas);
        QFETCH(bool, crash);
        Window w(roles);
        w.plot->SetPlotType(areas);
        if (crash) {
            // Both strategies are set to zero in row 250, the last of the 251 rows.
            w.game.Frequency1.at(250, 0) = 0;
            w.game.Frequency1.at(250, 1) = 0;
            w.plot->SetMutation(120, 0);
        }
        QVERIFY(w.showActive());
        const QImage shown = screen(w.plot);
        const QImage picture = w.plot->ReturnPicture();
        QCOMPARE(picture.size(), QSize(582, 244));
        QCOMPARE(picture.format(), QImage::Format_RGB32);
        QCOMPARE(picture, shown);
        if (crash) {
            // This case expects both of these colours somewhere in the picture.
            QVERIFY(containsColor(picture, picture.rect(), 0xEEEEEE));
            QVERIFY(containsColor(picture, picture.rect(), 0xFFFF00));
        }
    }

    void pictureKeepsTheLastGeometry()
    {
        // Taken after a resize and before a paint, the picture has the new
        // size and the layout of the last Resize.
        Window w;
        // Resizing the widget alone does not lay the plot out again.
        w.plot->resize(682, 244);
        QImage picture = w.plot->ReturnPicture();
        QCOMPARE(picture.size(), QSize(682, 244));
        // x 546 is the frame's right edge at the old width, and it is still black in the wider
        // picture.
        QCOMPARE(picture.pixel(546, 100) & 0xFFFFFF, 0x000000u); // old right frame
        // Resize lays the plot out for the new width and returns 300; the frame then moves 100
        // pixels right.
        QCOMPARE(w.plot->Resize(), 300);
        picture = w.plot->ReturnPicture();
        QCOMPARE(picture.pixel(646, 100) & 0xFFFFFF, 0x000000u);
    }

    // A right click raises MouseMenuClick with its generation only inside the plot area, edges
    // included. On the axis labels or below the plot nothing is raised.
    void contextualClick_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("gen"); // -1: nothing raised
        QTest::newRow("inside") << QPoint(145, 100) << 100;
        QTest::newRow("right edge") << QPoint(545, 205) << 500;
        QTest::newRow("on the axis labels") << QPoint(30, 100) << -1;
        QTest::newRow("below the plot") << QPoint(145, 220) << -1;
    }
    void contextualClick()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, gen);
        Window w;
        QVERIFY(w.showActive());
        QSignalSpy menu(w.plot, &GamePlotCanvas::MouseMenuClick);
        QSignalSpy over(w.plot, &GamePlotCanvas::MouseOverPlot);
        QTest::mousePress(w.plot, Qt::RightButton, Qt::NoModifier, pos);
        QTest::mouseRelease(w.plot, Qt::RightButton, Qt::NoModifier, pos);
        if (gen < 0) {
            QCOMPARE(menu.count(), 0);
        } else {
            QCOMPARE(menu.count(), 1);
            QCOMPARE(menu.first().first().toInt(), gen);
        }
    }

    void dragData()
    {
        Window w;
        w.plot->SetMutation(100, 0);
        // The caller owns the returned mime data, so unique_ptr deletes it.
        std::unique_ptr<QMimeData> data(w.plot->makeDragMimeData());
        QVERIFY(data->hasImage());
        QVERIFY(!data->hasText());
        // The drag carries only the picture, the same one ReturnPicture gives.
        QCOMPARE(qvariant_cast<QImage>(data->imageData()), w.plot->ReturnPicture());
    }

    void controlKeyOnScreen()
    {
        Window w;
        // controlKeyDown is replaced so the control key reads as held without touching the
        // keyboard.
        w.plot->controlKeyDown = [] { return true; };
        QVERIFY(w.showActive());
        const QImage shown = screen(w.plot);
        // With the key held, the screen shows blue at (46, 51) while (46, 50) above it stays
        // white.
        QCOMPARE(shown.pixel(46, 51) & 0xFFFFFF, 0x0000FFu);
        QCOMPARE(shown.pixel(46, 50) & 0xFFFFFF, 0xFFFFFFu);
        // Pictures leave it out.
        QCOMPARE(w.plot->ReturnPicture().pixel(46, 51) & 0xFFFFFF, 0xFFFFFFu);
    }
};

KELVANE_TEST_MAIN(TestPlotCanvas)
#include "tst_plotcanvas.moc"
