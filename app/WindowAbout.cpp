#include "WindowAbout.h"

#include "Commands.h"
#include "ControlLook.h"
#include "MenuItems.h"
#include "Resources.h"
#include "WindowRegistry.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace {
QPointer<WindowAbout> theAbout;
QImage aboutPicture; // an image: no pixmap may exist before the application

// Where a window of this size stands centred over another: over its frame,
// unless the platform's reading of that frame does not hold the window. An
// X11 window manager still building the frame has it 1×1, and Qt keeps that
// reading until the window next moves; then over the window itself.
QPoint centredOver(const QWidget* window, QSize size)
{
    QRect place = window->frameGeometry();
    if (!place.contains(window->geometry()))
        place = window->geometry();
    return place.center() - QPoint(size.width() / 2, size.height() / 2);
}

// Draws the About picture as its backdrop; takes no focus.
class AboutCanvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap picture = AboutPicture();
        if (picture.isNull())
            return;
        QPainter p(this);
        p.drawPixmap(0, 0, picture);
    }
};
} // namespace

QPixmap AboutPicture()
{
    if (aboutPicture.isNull()) {
        initResources();
        aboutPicture = QImage(QStringLiteral(":/kelvane/about.png"));
    }
    return QPixmap::fromImage(aboutPicture);
}

WindowAbout* WindowAbout::existing() { return theAbout.data(); }

WindowAbout* WindowAbout::instance()
{
    if (!theAbout) {
        auto* w = new WindowAbout;
        theAbout = w;
        WindowRegistry::instance().add(w);
        // Placed over the window in front of it.
        if (QWidget* front = WindowRegistry::instance().frontVisible(); front && front != w)
            w->move(centredOver(front, w->size()));
        WindowRegistry::instance().raise(w);
    }
    return theAbout.data();
}

WindowAbout::WindowAbout()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    Layout();
    CreateControls();
    AddMenuHandlers();
    IsClosing = false;
}

void WindowAbout::Layout()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Kelvane"));
    setFixedSize(360, 306);
    useLayoutLook(this);
    // No menu bar fits here: the shared items make the shortcuts work.
    addActions(MenuItems::sharedActions());
}

void WindowAbout::CreateControls()
{
    Canvas1 = new AboutCanvas(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(0, 0, 360, 240);
    Canvas1->setFocusPolicy(Qt::NoFocus);

    StaticText1 = new QLabel(this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    setPixelSize(StaticText1, 12);
    StaticText1->setGeometry(20, 249, 320, 49);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setText(QStringLiteral("Version 2.2b\n"
                                        "Please report any bugs or feature requests to\n"
                                        "the Kelvane project, through its issue tracker."));
}

void WindowAbout::AddMenuHandlers()
{
    addMenuHandler(QStringLiteral("FileClose"), [this](int) { return FileClose(); });
}

void WindowAbout::EnableMenuItems() { MenuItems::item(QStringLiteral("FileClose"))->setEnabled(true); }

bool WindowAbout::FileClose()
{
    close();
    return false;
}

void WindowAbout::closeEvent(QCloseEvent* event)
{
    // Closing never asks.
    IsClosing = true;
    event->accept();
}
