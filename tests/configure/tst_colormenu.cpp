// The colour button: its opening, the menu of the colour table, the wheel,
// and the swatch it shows.

#include "TestMain.h"

#include "ChooserSupport.h"
#include "ColorMenu.h"
#include "UiServices.h"

#include <QMenu>
#include <QSignalSpy>
#include <memory>

Q_DECLARE_METATYPE(QColor)

namespace {

// A button in a window of its own, opened as its window's construction does.
struct Fixture {
    // The window owns the button through Qt parenting, so destroying the window at the end of each
    // test also deletes the button.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ColorMenu* button = new ColorMenu(window.get());
    // With the default of -1 no handler is connected, and the button opens with its own colour:
    // index 10, black. The handler has to be connected before opened(), because the tests expect
    // its index to be in place as soon as the fixture exists.
    explicit Fixture(int startIndex = -1)
    {
        window->resize(100, 60);
        // A 22 x 22 face puts the 10 x 10 swatch at (22 - 10) / 2 = 6, so it covers columns 6 to
        // 15; the swatch test checks those pixels.
        button->setGeometry(10, 10, 22, 22);
        if (startIndex >= 0)
            QObject::connect(button, &ColorMenu::Open, button,
                             [b = button, startIndex] { b->SetColorIndex(startIndex); });
        button->opened();
    }
};

// QColor::rgb() includes alpha in the top byte, and the mask drops it, so opaque black 0xFF000000
// compares as 0x000000.
QRgb rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }

} // namespace

class TestColorMenu : public QObject {
    Q_OBJECT
private slots:
    void opensBlackUnlessTheOwnerSetsAColour()
    {
        Fixture plain;
        // The button and its menu both report index 10 after opening. The menu has 13 rows,
        // indices 0 to 12, and row 7 is "pale green".
        QCOMPARE(plain.button->GetColorIndex(), 10);
        QCOMPARE(plain.button->menuValue(), 10);
        QCOMPARE(rgb(plain.button->GetColor()), 0x000000u);
        QCOMPARE(plain.button->colorMenu()->actions().size(), 13);
        QCOMPARE(plain.button->colorMenu()->actions().at(7)->text(), QStringLiteral("pale green"));

        Fixture orange(5);
        QCOMPARE(orange.button->GetColorIndex(), 5);
        QCOMPARE(orange.button->menuValue(), 5);
        QCOMPARE(rgb(orange.button->GetColor()), 0xFF6600u);
    }

    void setColorIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expectedIndex");
        QTest::addColumn<uint>("expectedColour");
        QTest::newRow("white") << 12 << 12 << 0xFFFFFFu;
        QTest::newRow("red") << 0 << 0 << 0xFF0000u;
        // The table has 13 entries, so 13 and -1 are both out of range. The index and colour stay
        // at the fixture's 1, which is blue.
        QTest::newRow("past the table") << 13 << 1 << 0x0000FFu;
        QTest::newRow("negative") << -1 << 1 << 0x0000FFu;
    }
    void setColorIndex()
    {
        QFETCH(int, index);
        Fixture f(1);
        QSignalSpy changed(f.button, &ColorMenu::ColorChanged);
        f.button->SetColorIndex(index);
        QTEST(f.button->GetColorIndex(), "expectedIndex");
        QTEST(f.button->menuValue(), "expectedIndex");
        QTEST(uint(rgb(f.button->GetColor())), "expectedColour");
        // Setting the index from code emits no ColorChanged, even when the colour changes, as it
        // does from 1 to 12.
        QCOMPARE(changed.count(), 0);
    }

    void setColorTakesTheNumberOnlyFromTheTable()
    {
        Fixture f(3);
        // A colour that is not in the table is shown and redrawn into the swatch, but the index
        // keeps its old value of 3.
        f.button->SetColor(QColor(0x123456));
        QCOMPARE(rgb(f.button->GetColor()), 0x123456u);
        QCOMPARE(f.button->GetColorIndex(), 3);
        QCOMPARE(f.button->scrap().pixel(5, 5) & 0xFFFFFF, 0x123456u);
        // Grey 0x808080 is entry 11 of the table, so this time the index and the menu row follow
        // the colour.
        f.button->SetColor(QColor(0x808080));
        QCOMPARE(f.button->GetColorIndex(), 11);
        QCOMPARE(f.button->menuValue(), 11);
    }

    // A square of the colour in a frame a fifth darker, 10 x 10 on a 22 x 22
    // button, drawn centred on the button's face.
    void swatch_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("fill");
        QTest::addColumn<uint>("frame");
        // Each frame is four fifths of the fill: 0xFF * 4 / 5 = 0xCC, and black stays black.
        QTest::newRow("red") << 0 << 0xFF0000u << 0xCC0000u;
        QTest::newRow("white") << 12 << 0xFFFFFFu << 0xCCCCCCu;
        QTest::newRow("black") << 10 << 0x000000u << 0x000000u;
    }
    void swatch()
    {
        QFETCH(int, index);
        QFETCH(uint, fill);
        QFETCH(uint, frame);
        Fixture f(index);
        const QImage& scrap = f.button->scrap();
        QCOMPARE(scrap.size(), QSize(10, 10));
        // Pixels (0,0) and (9,4) lie on the edge and (1,1) and (8,8) lie inside it, so the frame
        // is one pixel wide.
        QCOMPARE(scrap.pixel(0, 0) & 0xFFFFFF, frame);
        QCOMPARE(scrap.pixel(9, 4) & 0xFFFFFF, frame);
        QCOMPARE(scrap.pixel(1, 1) & 0xFFFFFF, fill);
        QCOMPARE(scrap.pixel(8, 8) & 0xFFFFFF, fill);

        // On row 11 of the rendered face, column 11 falls inside the square, and columns 6 and 15
        // are its left and right frame.
        const QImage face = f.button->grab().toImage();
        QCOMPARE(face.pixel(11, 11) & 0xFFFFFF, fill);
        QCOMPARE(face.pixel(6, 11) & 0xFFFFFF, frame);
        QCOMPARE(face.pixel(15, 11) & 0xFFFFFF, frame);
    }

    void choosingFromTheMenu()
    {
        ScriptedUiServices ui;
        Fixture f(2);
        QStringList rows;
        int checkedWhenShown = -1;
        // The scripted services call this in place of showing the menu. It records every row,
        // notes which row was checked when the menu appeared, and returns the action the user
        // "picked".
        ui.menuAnswer = [&](QMenu& menu) -> QAction* {
            for (QAction* a : menu.actions()) {
                rows.append(a->text());
                if (a->isChecked())
                    checkedWhenShown = int(menu.actions().indexOf(a));
            }
            // Row 8 of the table is pink, 0xCC66FF.
            return menu.actions().at(8); // "pink"
        };
        QStringList order;
        QSignalSpy changed(f.button, &ColorMenu::ColorChanged);
        QObject::connect(f.button, &ColorMenu::ColorChanged, [&] { order << "ColorChanged"; });
        QObject::connect(f.button, &ColorMenu::Action, [&] { order << "Action"; });

        // The click opens the menu, and the lambda above answers it before mouseClick returns, so
        // all the checks below see the finished choice.
        QTest::mouseClick(f.button, Qt::LeftButton);

        QCOMPARE(rows.size(), 13);
        QCOMPARE(rows.first(), QStringLiteral("red"));
        QCOMPARE(rows.last(), QStringLiteral("white"));
        // The menu marks the current index, 2, as checked when it opens.
        QCOMPARE(checkedWhenShown, 2);
        QCOMPARE(f.button->GetColorIndex(), 8);
        QCOMPARE(f.button->menuValue(), 8);
        QCOMPARE(rgb(f.button->GetColor()), 0xCC66FFu);
        // ColorChanged is emitted before Action. Its arguments are the new index and then the new
        // colour.
        QCOMPARE(order, QStringList({"ColorChanged", "Action"}));
        QCOMPARE(changed.first().at(0).toInt(), 8);
        QCOMPARE(rgb(changed.first().at(1).value<QColor>()), 0xCC66FFu);
        // The button must not be left pressed once the menu has closed.
        QVERIFY(!f.button->isDown());
    }

    void dismissedMenuChangesNothing()
    {
        ScriptedUiServices ui;
        // A null answer stands for a menu closed without a choice; then neither signal may be
        // emitted. The answer only has to be in place before the click.
        ui.menuAnswer = [](QMenu&) -> QAction* { return nullptr; };
        Fixture f(4);
        QSignalSpy changed(f.button, &ColorMenu::ColorChanged);
        QSignalSpy action(f.button, &ColorMenu::Action);
        QTest::mouseClick(f.button, Qt::LeftButton);
        QCOMPARE(f.button->GetColorIndex(), 4);
        QCOMPARE(changed.count() + action.count(), 0);
    }

    // Down steps to the next colour; every step reports, also at the ends.
    void wheel_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("expected");
        // Index 12 is the last entry, so a down step cannot move on. The step is still reported,
        // which is why changed.count() equals steps in every row.
        QTest::newRow("down at white stays") << 12 << -120 << 1 << 12;
        QTest::newRow("up at red stays") << 0 << 120 << 1 << 0;
        QTest::newRow("six down from red") << 0 << -120 << 6 << 6;
        // A large turn, eight notches of 120, still moves just one entry: from 3 to 4.
        QTest::newRow("a large turn is one step") << 3 << -960 << 1 << 4;
        // A zero vertical angle leaves index 3 in place, but the event is accepted and reported
        // once.
        QTest::newRow("no vertical turn") << 3 << 0 << 1 << 3;
    }
    void wheel()
    {
        QFETCH(int, start);
        QFETCH(int, angle);
        QFETCH(int, steps);
        Fixture f(start);
        // The window has to be active, because a wheel over an inactive window is ignored (see the
        // last test).
        showActive(f.window.get());
        QSignalSpy changed(f.button, &ColorMenu::ColorChanged);
        QSignalSpy action(f.button, &ColorMenu::Action);
        for (int i = 0; i < steps; ++i)
            QVERIFY(turnWheel(f.button, angle));
        QTEST(f.button->GetColorIndex(), "expected");
        QCOMPARE(changed.count(), steps);
        // Each report carries the index the button now holds.
        QCOMPARE(changed.last().at(0).toInt(), f.button->GetColorIndex());
        QCOMPARE(action.count(), 0);
    }

    void wheelOverAnInactiveWindowIsLeftAlone()
    {
        // Here the window is never shown or activated. Whether the event is accepted goes
        // unchecked; the test only asserts that nothing changed.
        Fixture f(0);
        QSignalSpy changed(f.button, &ColorMenu::ColorChanged);
        turnWheel(f.button, -120);
        QCOMPARE(f.button->GetColorIndex(), 0);
        QCOMPARE(changed.count(), 0);
    }
};

KELVANE_TEST_MAIN(TestColorMenu)
#include "tst_colormenu.moc"
