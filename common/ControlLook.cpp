#include "ControlLook.h"

#include <QChildEvent>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// A group's ground in the light look, where the names stand: the layout's
// style tints the window's EFEFEF inside a group.
const QColor kLightLookGround(0xEC, 0xEC, 0xEC);

// A palette is dark when its text is lighter than its window's ground.
bool isDarkPalette(const QPalette& p)
{
    return p.color(QPalette::WindowText).lightness() > p.color(QPalette::Window).lightness();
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
bool NameLabel::onDarkGround() const
{
    const QWidget* ground = parentWidget();
    return isDarkPalette(ground ? ground->palette() : QApplication::palette());
}

// Drawn as QLabel draws plain text, so a name that fits looks the same.
void NameLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_ownColor && onDarkGround())
        painter.fillRect(rect(), kLightLookGround);
    QStyleOption option;
    option.initFrom(this);
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = QStyle::visualAlignment(direction, alignment())
        | (direction == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), shownText(),
                          foregroundRole());
}
