// The window side of the window state record: reads and sets a window's
// content-area geometry, title, background and full-screen state.

#include "BPrefs.h"
#include "Errors.h"
#include "WindowRegistry.h"
#include "WindowState.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

namespace {

// Lays the window out now, so its content area has its place even before
// the window was first shown.
QWidget* laidOutContent(QWidget* window)
{
    if (QLayout* layout = window->layout())
        layout->activate();
    const auto* main = qobject_cast<QMainWindow*>(window);
    return main && main->centralWidget() ? main->centralWidget() : window;
}

// The content area within the window's client area: its offset and the size
// that the window adds around it (the in-window menu bar).
QMargins contentMargins(QWidget* window)
{
    QWidget* content = laidOutContent(window);
    if (content == window)
        return {};
    const QRect inner(content->mapTo(window, QPoint(0, 0)), content->size());
    return QMargins(inner.left(), inner.top(), window->width() - inner.right() - 1,
                    window->height() - inner.bottom() - 1);
}

// A position that lies off every screen is moved onto the nearest one.
QRect ontoScreen(QRect frame, QWidget* window)
{
    if (QGuiApplication::screenAt(frame.topLeft()))
        return frame;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return frame;
    const QRect avail = screen->availableGeometry();
    const int left = std::max(avail.left(), std::min(frame.left(), avail.right() + 1 - frame.width()));
    const int top = std::max(avail.top(), std::min(frame.top(), avail.bottom() + 1 - frame.height()));
    frame.moveTo(left, top);
    return frame;
}

} // namespace

namespace BPrefs {

QByteArray SerializeWindow(const QWidget* constWindow)
{
    QWidget* window = const_cast<QWidget*>(checkedPtr(constWindow));
    const QMargins margins = contentMargins(window);
    const QRect client = window->isFullScreen() ? window->normalGeometry() : window->geometry();
    const QRect content = client.marginsRemoved(margins);

    WindowState state;
    state.BackColor = BColor::fromQColor(window->palette().color(QPalette::Window));
    state.FullScreen = window->isFullScreen();
    state.HasBackColor = window->autoFillBackground();
    state.Height = content.height();
    state.Left = content.left();
    const auto* main = qobject_cast<const QMainWindow*>(window);
    state.MenuBarVisible = !(main && main->menuWidget() && main->menuWidget()->isHidden());
    state.Title = cleanTitle(window);
    state.Top = content.top();
    state.Visible = window->isVisible();
    state.Width = content.width();
    return encodeWindowState(state);
}

void DeserializeWindow(QWidget* window, const QByteArray& record)
{
    checkedPtr(window);
    const std::optional<WindowStateRecord> r = decodeWindowState(record);
    if (!r)
        return;

    // MenuBarVisible and Visible are kept but not applied: a window without
    // its menu bar would have no menus here, and the opener shows the window.
    if (r->HasBackColor.value_or(false) && r->BackColor) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, r->BackColor->toQColor());
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }

    if (r->Height || r->Left || r->Top || r->Width) {
        // Stored numbers are outside input: kept within what a widget can
        // take, so the rectangle arithmetic below cannot overflow.
        const auto size = [](int32_t v) { return std::clamp<int32_t>(v, 0, QWIDGETSIZE_MAX); };
        const auto place = [](int32_t v) {
            return std::clamp<int32_t>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        };
        const QMargins margins = contentMargins(window);
        QRect content = window->geometry().marginsRemoved(margins);
        content.setHeight(size(r->Height.value_or(content.height())));
        content.moveLeft(place(r->Left.value_or(content.left())));
        content.moveTop(place(r->Top.value_or(content.top())));
        content.setWidth(size(r->Width.value_or(content.width())));
        window->setGeometry(ontoScreen(content.marginsAdded(margins), window));
    }

    if (r->Title)
        setCleanTitle(window, *r->Title);

    if (r->FullScreen) {
        const Qt::WindowStates state = window->windowState();
        window->setWindowState(*r->FullScreen ? state | Qt::WindowFullScreen : state & ~Qt::WindowFullScreen);
    }
}

} // namespace BPrefs
