// About opens over the window in front of it, also while the window manager
// has not sized that window's frame yet. On an X server of its own, the test
// is the window manager: it puts every window it is asked to show into a
// frame that stays 1×1, as a window manager's frame is for a moment while it
// is built, and places the window as a window manager does.

#include "AppTestSupport.h"
#include "TestMain.h"
#include "WindowAbout.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <bit>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

class UnsizedFrames : public QObject {
public:
    // False when the X server cannot be reached or has a window manager.
    bool start()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            m_c, xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &events));
        const bool taken = error != nullptr;
        free(error);
        if (taken)
            return false;
        // The program's requests are answered while the test waits.
        startTimer(1);
        return true;
    }
    ~UnsizedFrames() override
    {
        if (m_c)
            xcb_disconnect(m_c);
    }

protected:
    void timerEvent(QTimerEvent*) override
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                frame(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
                break;
            case XCB_CONFIGURE_REQUEST:
                configure(*reinterpret_cast<xcb_configure_request_event_t*>(event));
                break;
            default:
                break;
            }
            free(event);
        }
        xcb_flush(m_c);
    }

private:
    // Reparented into a 1×1 frame placed where a window manager places the
    // first window, and told so with the synthetic notice a window manager
    // sends.
    void frame(xcb_window_t window)
    {
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        if (!size)
            return;
        const int16_t x = m_frames.isEmpty() ? 40 : size->x;
        const int16_t y = m_frames.isEmpty() ? 40 : size->y;
        const xcb_window_t frame = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, frame, m_root, x, y, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_reparent_window(m_c, window, frame, 0, 0);
        xcb_map_window(m_c, window);
        xcb_map_window(m_c, frame);
        m_frames.insert(window, frame);

        xcb_configure_notify_event_t notice{};
        notice.response_type = XCB_CONFIGURE_NOTIFY;
        notice.event = window;
        notice.window = window;
        notice.x = x;
        notice.y = y;
        notice.width = size->width;
        notice.height = size->height;
        xcb_send_event(m_c, false, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&notice));
        free(size);
    }

    // Granted as asked; a framed window moves with its frame.
    void configure(const xcb_configure_request_event_t& request)
    {
        const uint16_t all = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
            | XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH;
        const uint16_t mask = request.value_mask & all;
        const uint32_t asked[] = {uint32_t(request.x), uint32_t(request.y), request.width, request.height,
                                  request.border_width};
        uint32_t values[5];
        int n = 0;
        for (int bit = 0; bit < 5; ++bit)
            if (mask & (1 << bit))
                values[n++] = asked[bit];
        const xcb_window_t frame = m_frames.value(request.window);
        const uint16_t place = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        if (frame && (mask & place)) {
            xcb_configure_window(m_c, frame, mask & place, values);
            xcb_configure_window(m_c, request.window, mask & ~place,
                                 values + std::popcount(uint16_t(mask & place)));
        } else {
            xcb_configure_window(m_c, request.window, mask, values);
        }
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    QHash<xcb_window_t, xcb_window_t> m_frames;
};

} // namespace

class TestAboutPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server of its own (run through xvfb-run)");
        if (!m_frames.start())
            QSKIP("the X server cannot be reached or already has a window manager");
    }

    void init() { m_fixture.startApp(); }
    void cleanup() { m_fixture.stopApp(); }

    // Qt takes the unsized frame for the game window's own; About must still
    // open over the game window, on the screen.
    void overTheWindowInFront()
    {
        WindowGame* w = m_fixture.app->NewWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE(w->geometry().topLeft(), QPoint(40, 40));
        QVERIFY(m_fixture.app->MenuAbout());
        WindowAbout* about = WindowAbout::existing();
        QVERIFY(about && QTest::qWaitForWindowExposed(about));
        const QRect placed = about->geometry();
        QVERIFY2(w->geometry().contains(placed.center()) && about->screen()->geometry().contains(placed),
                 qPrintable(QStringLiteral("About at %1,%2 %3x%4 over the window at %5,%6 %7x%8")
                                .arg(placed.x())
                                .arg(placed.y())
                                .arg(placed.width())
                                .arg(placed.height())
                                .arg(w->x())
                                .arg(w->y())
                                .arg(w->width())
                                .arg(w->height())));
    }

private:
    UnsizedFrames m_frames;
    AppFixture<> m_fixture;
};

KELVANE_TEST_MAIN(TestAboutPlacement)
#include "tst_aboutplacement.moc"
