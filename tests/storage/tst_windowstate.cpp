// The window state record: its bytes, and applying it to a real window.

#include "BPrefs.h"
#include "Geometry.h"
#include "StorageTestSupport.h"
#include "TestMain.h"
#include "WindowRegistry.h"
#include "WindowState.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

namespace {

// The bytes encodeWindowState must produce for the state set in goldenRecord. Once parsed by hex()
// they are 268 bytes.
const char* kGameRecord =
    "00 5b 00 00 00 52 00 00 00 61 00 00 00 66 00 00 00 76 00 00 00 79 00 00 00 8b 00 00 00 8e"
    "00 00 00 9a 00 00 00 a0 00 00 00 aa 00 00 00 b0 00 00 00 c4 00 00 00 c7 00 00 00 d2 00 00"
    "00 dc 00 00 00 e5 00 00 00 eb 00 00 00 f8 00 00 00 fb 00 00 01 06 00 08 08 00 01 00 42 61"
    "63 6b 43 6f 6c 6f 72 00 10 ff ff ff 00 08 08 00 01 00 46 75 6c 6c 53 63 72 65 65 6e 00 0b"
    "00 00 08 08 00 01 00 48 61 73 42 61 63 6b 43 6f 6c 6f 72 00 0b 00 00 08 08 00 01 00 48 65"
    "69 67 68 74 00 02 00 00 02 58 00 08 08 00 01 00 4c 65 66 74 00 02 00 00 00 28 00 08 08 00"
    "01 00 4d 65 6e 75 42 61 72 56 69 73 69 62 6c 65 00 0b 01 00 08 08 00 01 00 54 69 74 6c 65"
    "00 08 08 00 01 00 47 61 6d 65 00 08 08 00 01 00 54 6f 70 00 02 00 00 00 3c 00 08 08 00 01"
    "00 56 69 73 69 62 6c 65 00 0b 01 00 08 08 00 01 00 57 69 64 74 68 00 02 00 00 03 20";

// A main window with a menu bar and a central widget, like the game window.
struct GameLikeWindow {
    // The window is given a geometry but never shown, so the tests can check that applying a
    // record does not show it.
    QMainWindow window;
    GameLikeWindow()
    {
        window.menuBar()->addMenu(QStringLiteral("File"));
        window.setCentralWidget(new QLabel(QStringLiteral("content")));
        setCleanTitle(&window, QStringLiteral("Untitled"));
        window.setGeometry(100, 120, 500, 400);
    }
};

// Turns a hand-built dictionary into a record for DeserializeWindow.
QByteArray recordOf(const BDict& d) { return BDictionary::Convert(d); }

} // namespace

class TestWindowState : public QObject {
    Q_OBJECT

private slots:
    void goldenRecord()
    {
        // Only position, size and title are set. The decode then shows the other fields as they
        // were encoded, such as a visible menu bar and a white background.
        WindowState s;
        s.Left = 40;
        s.Top = 60;
        s.Width = 800;
        s.Height = 600;
        s.Title = QStringLiteral("Game");
        const QByteArray bytes = encodeWindowState(s);
        QCOMPARE(bytes.size(), 268);
        QCOMPARE(bytes, hex(kGameRecord));

        const std::optional<WindowStateRecord> r = decodeWindowState(bytes);
        QVERIFY(r);
        QCOMPARE(*r->Title, QStringLiteral("Game"));
        QCOMPARE(*r->Width, 800);
        QCOMPARE(*r->MenuBarVisible, true);
        QVERIFY(*r->BackColor == (BColor{255, 255, 255}));
    }

    void recordsThatChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("record");
        // Each record either fails to parse or holds no usable key. The window must keep its
        // geometry, title and hidden state.
        QTest::newRow("empty dictionary") << hex("00 5B");
        QTest::newRow("nil") << hex("00 33");
        QTest::newRow("garbage") << QByteArray("not a record");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("damaged") << hex("00 5B 00 00 00 0A 00 00 00 7F");
        BDict other;
        other.setValue("Colour", 3);
        QTest::newRow("only unknown keys") << recordOf(other);
        BDict wrongKinds;
        // Height as a string and Title as a number are both ignored.
        wrongKinds.setValue("Height", "600");
        wrongKinds.setValue("Title", 5);
        QTest::newRow("values of other kinds") << recordOf(wrongKinds);
    }
    void recordsThatChangeNothing()
    {
        QFETCH(QByteArray, record);
        GameLikeWindow w;
        const QRect before = w.window.geometry();
        BPrefs::DeserializeWindow(&w.window, record);
        QCOMPARE(w.window.geometry(), before);
        QCOMPARE(cleanTitle(&w.window), QStringLiteral("Untitled"));
        QVERIFY(!w.window.isVisible());
    }

    void titleOnly()
    {
        GameLikeWindow w;
        const QRect before = w.window.geometry();
        BDict d;
        // The "[*]" in the title is kept as text, and an unknown key beside it does not stop the
        // title being applied.
        d.setValue("Title", "Stored [*] name");
        d.setValue("Ignored", true);
        BPrefs::DeserializeWindow(&w.window, recordOf(d));
        QCOMPARE(cleanTitle(&w.window), QStringLiteral("Stored [*] name"));
        QCOMPARE(w.window.geometry(), before);
    }

    void roundTripThroughWindows()
    {
        GameLikeWindow a;
        // The window is shown and exposed so the menu bar takes its place and the central widget
        // sits below it.
        a.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a.window));
        setCleanTitle(&a.window, QStringLiteral("Hawks"));
        a.window.setGeometry(60, 80, 640, 480);
        const QByteArray record = BPrefs::SerializeWindow(&a.window);

        // The record holds the content area: below the menu bar.
        const std::optional<WindowStateRecord> r = decodeWindowState(record);
        QVERIFY(r);
        const QWidget* content = a.window.centralWidget();
        QCOMPARE(*r->Width, content->width());
        QCOMPARE(*r->Height, content->height());
        QCOMPARE(*r->Left, 60);
        // Top is the window's top plus the content's offset; content at y = 24 would give 104.
        QCOMPARE(*r->Top, 80 + content->y());
        QVERIFY(content->y() > 0);
        QCOMPARE(*r->Visible, true);

        // A window that was never shown takes the same place and title.
        GameLikeWindow b;
        BPrefs::DeserializeWindow(&b.window, record);
        // Applying the content rectangle must give back the same frame geometry as window a.
        QCOMPARE(b.window.geometry(), a.window.geometry());
        QCOMPARE(cleanTitle(&b.window), QStringLiteral("Hawks"));
        QVERIFY(!b.window.isVisible()); // showing is the opener's business
        b.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        QCOMPARE(b.window.centralWidget()->size(), content->size());
    }

    void positionOffEveryScreenIsMovedOnto()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect avail = screen->availableGeometry();
        WindowState s;
        // The stored position is 5000 pixels beyond the available area. The window must land
        // inside that area while keeping a 300 by 200 content size.
        s.Left = avail.right() + 5000;
        s.Top = avail.bottom() + 5000;
        s.Width = 300;
        s.Height = 200;
        GameLikeWindow w;
        BPrefs::DeserializeWindow(&w.window, encodeWindowState(s));
        QVERIFY(avail.contains(w.window.geometry()));
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QCOMPARE(w.window.centralWidget()->size(), QSize(300, 200));
    }

    void hostileNumbers_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("largest") << INT32_MAX << INT32_MAX << INT32_MAX << INT32_MAX;
        QTest::newRow("smallest") << INT32_MIN << INT32_MIN << INT32_MIN << INT32_MIN;
        // Negative sizes must not produce a negative geometry.
        QTest::newRow("negative size") << 10 << 10 << -500 << -1;
    }
    void hostileNumbers()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(int, height);
        BDict d;
        d.setValue("Left", left);
        d.setValue("Top", top);
        d.setValue("Width", width);
        d.setValue("Height", height);
        GameLikeWindow w;
        // The maximum size bounds the result, so the largest values can be checked against it.
        w.window.setMaximumSize(3000, 2000);
        BPrefs::DeserializeWindow(&w.window, recordOf(d));
        const QRect g = w.window.geometry();
        QVERIFY(g.width() <= 3000 && g.height() <= 2000);
        QVERIFY(g.width() >= 0 && g.height() >= 0);
        // Whatever the numbers, the top-left corner ends up on some screen.
        QVERIFY(QGuiApplication::screenAt(g.topLeft()));
    }

    void backgroundOnlyWithItsFlag()
    {
        BDict d;
        d.setValue("BackColor", BColor{0x10, 0x20, 0x30});
        // The colour is ignored while its flag is false. Setting the flag to true applies it and
        // turns on background filling.
        d.setValue("HasBackColor", false);
        GameLikeWindow w;
        const QColor before = w.window.palette().color(QPalette::Window);
        BPrefs::DeserializeWindow(&w.window, recordOf(d));
        QCOMPARE(w.window.palette().color(QPalette::Window), before);
        d.setValue("HasBackColor", true);
        BPrefs::DeserializeWindow(&w.window, recordOf(d));
        QCOMPARE(w.window.palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
        QVERIFY(w.window.autoFillBackground());
    }

    void menuBarAndVisibilityAreNotApplied()
    {
        BDict d;
        // Neither the menu bar flag nor the visibility flag is applied. The full-screen flag,
        // however, does set the window state.
        d.setValue("MenuBarVisible", false);
        d.setValue("Visible", true);
        d.setValue("FullScreen", true);
        GameLikeWindow w;
        BPrefs::DeserializeWindow(&w.window, recordOf(d));
        QVERIFY(!w.window.menuBar()->isHidden());
        QVERIFY(!w.window.isVisible());
        QVERIFY(w.window.windowState() & Qt::WindowFullScreen);
    }
};

KELVANE_TEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
