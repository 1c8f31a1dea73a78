// Placing controls in content-area coordinates, moving them between
// parents, and the edge locks.

#include "Geometry.h"
#include "TestMain.h"

#include <QGroupBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

namespace {

// A main window with a menu bar, an 400x300 content area and a group box
// at (20, 30) inside it.
struct Frame {
    // Frame: a main window with a menu bar whose content area is 400 x 300 and holds a 200 x 150
    // group box at (20, 30).
    QMainWindow window;
    QWidget* content;
    QGroupBox* group;
    Frame()
    {
        window.menuBar()->addMenu(QStringLiteral("File"));
        content = new QWidget;
        window.setCentralWidget(content);
        // The size is fixed before showing so the content area has a known 400 x 300. The limits
        // are lifted after showing, so the widget is no longer held at that size.
        content->setFixedSize(400, 300);
        group = new QGroupBox(QStringLiteral("Group"), content);
        placeInContent(group, 20, 30, 200, 150);
        window.show();
        content->setMinimumSize(0, 0);
        content->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
};

} // namespace

class TestGeometry : public QObject {
    Q_OBJECT
private slots:
    void placeInsideAGroup();
    void reparentKeepPlace();
    void locks_data();
    void locks();
    void lockInsideAMovingGroup();
    void codeMovesAreKept();
    void forgottenControlsStay();
};

void TestGeometry::placeInsideAGroup()
{
    Frame f;
    auto* button = new QPushButton(f.group);
    placeInContent(button, 50, 60, 70, 20);
    // Content (50, 60) minus the group's (20, 30) gives (30, 30) in the group's own coordinates.
    QCOMPARE(button->geometry(), QRect(30, 30, 70, 20)); // relative to the group
    QCOMPARE(contentRect(button), QRect(50, 60, 70, 20));
    setContentLeft(button, 25);
    setContentTop(button, 35);
    QCOMPARE(contentRect(button), QRect(25, 35, 70, 20));
    // The content root is found from a control nested inside the group.
    QCOMPARE(contentRoot(button), f.content);
}

void TestGeometry::reparentKeepPlace()
{
    Frame f;
    auto* shown = new QPushButton(f.content);
    auto* hidden = new QPushButton(f.content);
    // One shown and one hidden control check that moving keeps visibility in both directions.
    placeInContent(shown, 60, 70, 50, 20);
    placeInContent(hidden, 80, 90, 50, 20);
    shown->show();
    hidden->hide();
    ::reparentKeepPlace(shown, f.group);
    ::reparentKeepPlace(hidden, f.group);
    QCOMPARE(shown->parentWidget(), f.group);
    // Content coordinates stay the same across the move; inside the group, the shown control sits
    // at (40, 40).
    QCOMPARE(contentRect(shown), QRect(60, 70, 50, 20));
    QCOMPARE(contentRect(hidden), QRect(80, 90, 50, 20));
    QVERIFY(!shown->isHidden()); // setParent alone would hide it
    QVERIFY(hidden->isHidden());
    ::reparentKeepPlace(shown, f.content);
    // Back in the content widget, its own geometry equals its content coordinates.
    QCOMPARE(shown->geometry(), QRect(60, 70, 50, 20));
}

void TestGeometry::locks_data()
{
    QTest::addColumn<int>("locks");
    QTest::addColumn<QRect>("expected");
    // Control at (100, 50, 80, 20); the content grows by 100 x 50.
    QTest::newRow("left top") << int(Anchors::Left | Anchors::Top) << QRect(100, 50, 80, 20);
    // Locked right only, it follows the right edge: x 100 + 100 = 200. Locked left and right, it
    // stretches instead: width 80 + 100 = 180.
    QTest::newRow("right") << int(Anchors::Right) << QRect(200, 50, 80, 20);
    QTest::newRow("left right stretches") << int(Anchors::Left | Anchors::Right) << QRect(100, 50, 180, 20);
    QTest::newRow("bottom") << int(Anchors::Bottom) << QRect(100, 100, 80, 20);
    // Top and bottom stretch the height: 20 + 50 = 70.
    QTest::newRow("top bottom stretches") << int(Anchors::Top | Anchors::Bottom) << QRect(100, 50, 80, 70);
    QTest::newRow("all four") << int(Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom)
                              << QRect(100, 50, 180, 70);
    QTest::newRow("right bottom") << int(Anchors::Right | Anchors::Bottom) << QRect(200, 100, 80, 20);
}

void TestGeometry::locks()
{
    QFETCH(int, locks);
    QFETCH(QRect, expected);
    Frame f;
    auto* button = new QPushButton(f.content);
    placeInContent(button, 100, 50, 80, 20);
    // Built with the design size; apply is given each new content size.
    Anchors anchors(QSize(400, 300));
    anchors.lock(button, locks);
    anchors.apply(QSize(500, 350));
    QCOMPARE(contentRect(button), expected);
    // Back to the design size: back to the design place.
    anchors.apply(QSize(400, 300));
    QCOMPARE(contentRect(button), QRect(100, 50, 80, 20));
}

void TestGeometry::lockInsideAMovingGroup()
{
    Frame f;
    auto* button = new QPushButton(f.group);
    // The button sits inside the group at content x 150.
    placeInContent(button, 150, 40, 50, 20);
    Anchors anchors(QSize(400, 300));
    // The child is locked first: the parent must still be placed before it.
    anchors.lock(button, Anchors::Right | Anchors::Top);
    anchors.lock(f.group, Anchors::Left | Anchors::Right | Anchors::Top);
    // Content grows by 60: the group stretches from 200 to 260 wide, and the right-locked button
    // moves with the group's right edge, from 150 to 210.
    anchors.apply(QSize(460, 300));
    QCOMPARE(contentRect(f.group), QRect(20, 30, 260, 150));
    QCOMPARE(contentRect(button), QRect(210, 40, 50, 20));
}

void TestGeometry::codeMovesAreKept()
{
    Frame f;
    auto* button = new QPushButton(f.content);
    placeInContent(button, 100, 50, 80, 20);
    Anchors anchors(QSize(400, 300));
    anchors.lock(button, Anchors::Right);
    // After the first apply, the button is at x 120; code then sets top to 10.
    anchors.apply(QSize(420, 300));
    setContentTop(button, 10); // code moves it in between
    anchors.apply(QSize(450, 300));
    // The next 30 of growth takes x to 150, and the top of 10 set by code is kept, not reset to
    // the design place.
    QCOMPARE(contentRect(button), QRect(150, 10, 80, 20));
}

void TestGeometry::forgottenControlsStay()
{
    Frame f;
    auto* button = new QPushButton(f.content);
    placeInContent(button, 100, 50, 80, 20);
    Anchors anchors(QSize(400, 300));
    anchors.lock(button, Anchors::Right);
    // After forget, growth to 500 leaves the button at its design place.
    anchors.forget(button);
    anchors.apply(QSize(500, 300));
    QCOMPARE(contentRect(button), QRect(100, 50, 80, 20));
    // Locked again, it moves once per change, not twice.
    anchors.lock(button, Anchors::Right);
    // Locked again while the content is 500 wide, growth to 520 moves it by 20 to x 120, measured
    // from the size at locking rather than the design size.
    anchors.apply(QSize(520, 300));
    QCOMPARE(contentRect(button), QRect(120, 50, 80, 20));
    // A destroyed control is simply left out.
    delete button;
    anchors.apply(QSize(400, 300));
}

KELVANE_TEST_MAIN(TestGeometry)
#include "tst_geometry.moc"
