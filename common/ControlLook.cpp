#include "ControlLook.h"

#include <QChildEvent>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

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

// On a darker ground than the light look's, every name colour but white
// reads worse than there: a dark palette's, and a light one's in a deeper
// grey (Qt's own KDE colours when the desktop names none).
bool darkerThanLightLook(const QPalette& p)
{
    return luminance(p.color(QPalette::Window)) < luminance(kLightLookWindow);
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

// Asked at every paint, so a desktop that turns dark or light while the
// window is open is followed at once.
bool NameLabel::onDarkerGround() const
{
    const QWidget* ground = parentWidget();
    return darkerThanLightLook(ground ? ground->palette() : QApplication::palette());
}

// Drawn as QLabel draws plain text, so a name that fits looks the same.
void NameLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_ownColor && onDarkerGround())
        painter.fillRect(rect(), kLightLookGround);
    QStyleOption option;
    option.initFrom(this);
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = QStyle::visualAlignment(direction, alignment())
        | (direction == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), shownText(),
                          foregroundRole());
}
