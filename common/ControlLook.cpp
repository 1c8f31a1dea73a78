#include "ControlLook.h"

#include <QChildEvent>
#include <QComboBox>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace {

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
