#include "ControlLook.h"

#include <QChildEvent>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// The light look's window, and a group's ground there, where the names
// stand: the layout's style tints the window inside a group.
const QColor kLightLookWindow(0xEF, 0xEF, 0xEF);
const QColor kLightLookGround(0xEC, 0xEC, 0xEC);

// Relative luminance: the contrast of two colours depends on it alone.
double luminance(const QColor& c)
{
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// How well one colour reads on the other, from 1 to 21.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Qt does not pass a widget's style on to its children, so the content area
// watches for every control added inside it, also after the window opened
// (the payoff grid is rebuilt when the game changes size). A control takes
// the style as it is added, before its own constructor runs, so it never
// draws or measures with another one.
class LayoutStyleKeeper : public QObject {
public:
    explicit LayoutStyleKeeper(QWidget* content) : QObject(content) { keep(content); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType() && follows(static_cast<QWidget*>(child), watched))
                keep(static_cast<QWidget*>(child));
        }
        return false;
    }

private:
    // Windows opened from the layout (menus, boxes) are the desktop's,
    // except a pop-up's drop-down list, which is part of its control.
    static bool follows(const QWidget* child, const QObject* parent)
    {
        return !child->isWindow() || qobject_cast<const QComboBox*>(parent);
    }

    void keep(QWidget* w)
    {
        w->setStyle(layoutStyle());
        w->installEventFilter(this);
        for (QObject* child : w->children()) {
            if (child->isWidgetType() && follows(static_cast<QWidget*>(child), w))
                keep(static_cast<QWidget*>(child));
        }
    }
};

} // namespace

QStyle* layoutStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        style->setParent(qApp);
    }
    return style.data();
}

void useLayoutLook(QWidget* content)
{
    content->setFont(systemFont(kLayoutTextSize));
    new LayoutStyleKeeper(content);
}

NameLabel::NameLabel(QWidget* parent) : QLabel(parent)
{
    // Names come from documents: never read as markup.
    setTextFormat(Qt::PlainText);
}

void NameLabel::setNameColor(const QColor& color)
{
    m_ownColor = true;
    setTextColor(this, color);
    update();
}

void NameLabel::usePaletteColor()
{
    m_ownColor = false;
    setPalette(QPalette());
    update();
}

QString NameLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Under a palette darker than the light look (a dark one, or a light one in a
// deeper grey, as Qt's own KDE colours when the desktop names none) a name
// stands on whichever ground its colour reads better on: the light look's
// grey, where the dark colours read as they were chosen to, or the palette's
// own window, where a light one reads better (orange or pale green on a dark
// palette, white on any). Asked at every paint, so a desktop that changes its
// look while the window is open, or a name given another colour, is followed
// at once.
bool NameLabel::onLightLookGround() const
{
    if (!m_ownColor)
        return false;
    const QWidget* ground = parentWidget();
    const QColor window = (ground ? ground->palette() : QApplication::palette()).color(QPalette::Window);
    if (luminance(window) >= luminance(kLightLookWindow))
        return false;
    const QColor name = palette().color(foregroundRole());
    return contrast(name, kLightLookGround) >= contrast(name, window);
}

// Drawn as QLabel draws plain text, so a name that fits looks the same.
void NameLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (onLightLookGround())
        painter.fillRect(rect(), kLightLookGround);
    QStyleOption option;
    option.initFrom(this);
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = QStyle::visualAlignment(direction, alignment())
        | (direction == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), shownText(),
                          foregroundRole());
}
