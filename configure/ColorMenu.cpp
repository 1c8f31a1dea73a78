#include "ColorMenu.h"

#include "Globals.h"
#include "UiServices.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The colour's number in the table, or -1 when the table does not hold it.
int tableRow(const QColor& colour)
{
    for (int i = 0; i < Globals::ColorArray.size(); ++i)
        if (Globals::ColorArray(i).rgb() == colour.rgb())
            return i;
    return -1;
}

} // namespace

ColorMenu::ColorMenu(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_menu = new QMenu(this);
    m_rows = new QActionGroup(m_menu);
    m_rows->setExclusive(true);
}

void ColorMenu::opened()
{
    if (!markOpened())
        return;
    for (int i = 0; i < Globals::ColorMenuItems.size(); ++i) {
        QAction* row = m_menu->addAction(Globals::ColorMenuItems(i));
        row->setCheckable(true);
        row->setData(i);
        m_rows->addAction(row);
    }
    // The starting colour is the table's entry for the current one, if any.
    ColorIndex = std::max({0, ColorIndex, tableRow(ButtonColor)});
    setMenuValue(ColorIndex);
    ButtonColor = Globals::ColorArray(ColorIndex);
    emit Open();
    DisplayColor();
}

int ColorMenu::menuValue() const
{
    const QList<QAction*> rows = m_rows->actions();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i)->isChecked())
            return i;
    return -1;
}

void ColorMenu::setMenuValue(int row)
{
    const QList<QAction*> rows = m_rows->actions();
    if (row >= 0 && row < rows.size())
        rows.at(row)->setChecked(true);
}

void ColorMenu::SetColor(const QColor& newColour)
{
    ButtonColor = newColour;
    DisplayColor();
    const int row = tableRow(newColour);
    if (row >= 0) {
        setMenuValue(row);
        ColorIndex = row;
    }
}

void ColorMenu::SetColorIndex(int32_t index)
{
    if (index < 0 || index > Globals::ColorArray.lastIndex())
        return;
    setMenuValue(index);
    ColorIndex = index;
    ButtonColor = Globals::ColorArray(index);
    DisplayColor();
}

void ColorMenu::openMenu()
{
    if (m_rows->actions().isEmpty())
        return;
    setDown(true);
    QAction* chosen = UiServices::instance().popupMenu(*m_menu, mapToGlobal(QPoint(0, height())));
    setDown(false);
    if (chosen && m_rows->actions().contains(chosen)) {
        chosen->setChecked(true);
        menuChosen(int(m_rows->actions().indexOf(chosen)));
    }
}

void ColorMenu::menuChosen(int row)
{
    const QColor colour = Globals::ColorArray(row);
    SetColor(colour);
    emit ColorChanged(row, colour);
    emit Action();
}

void ColorMenu::mousePressEvent(QMouseEvent* e)
{
    // The menu opens on the press, wherever the button is pressed.
    if (e->button() != Qt::LeftButton) {
        QToolButton::mousePressEvent(e);
        return;
    }
    e->accept();
    openMenu();
}

void ColorMenu::mouseReleaseEvent(QMouseEvent* e)
{
    // The press already ran the menu; a release must not click again.
    if (e->button() == Qt::LeftButton) {
        e->accept();
        return;
    }
    QToolButton::mouseReleaseEvent(e);
}

void ColorMenu::wheelEvent(QWheelEvent* e)
{
    // Only the active window's buttons take the wheel.
    if (!isActiveWindow()) {
        e->ignore();
        return;
    }
    // Turning the wheel down (negative in Qt) moves to the next colour, as
    // in a list.
    const int dy = e->angleDelta().y();
    if (dy < 0)
        ColorIndex = std::min(ColorIndex + 1, int32_t(Globals::ColorArray.lastIndex()));
    else if (dy > 0)
        ColorIndex = std::max(0, ColorIndex - 1);
    SetColorIndex(ColorIndex);
    emit ColorChanged(ColorIndex, Globals::ColorArray(ColorIndex));
    e->accept();
}

void ColorMenu::resizeEvent(QResizeEvent* e)
{
    QToolButton::resizeEvent(e);
    if (isOpened())
        DisplayColor();
}

void ColorMenu::CheckScrap()
{
    // Drawn at the screen's pixel ratio, so the frame stays sharp.
    const qreal ratio = devicePixelRatioF();
    const QSize size(std::max(1, width() - 12), std::max(1, height() - 12));
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    if (Scrap.isNull() || Scrap.size() != pixels) {
        Scrap = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        Scrap.setDevicePixelRatio(ratio);
    }
    Scrap.fill(Qt::transparent);
}

void ColorMenu::DisplayColor()
{
    setText(QString());
    CheckScrap();
    {
        QPainter g(&Scrap);
        const QSize size = Scrap.deviceIndependentSize().toSize();
        g.fillRect(QRect(QPoint(0, 0), size), Globals::DarkenColor(ButtonColor, 0.2));
        g.fillRect(QRect(1, 1, size.width() - 2, size.height() - 2), ButtonColor);
    }
    setIconSize(Scrap.deviceIndependentSize().toSize());
    setIcon(QIcon(QPixmap::fromImage(Scrap)));
    update();
}
