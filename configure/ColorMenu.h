#pragma once
// A small button that shows a swatch of a strategy's colour and offers the
// colour table in a popup menu; the mouse wheel steps through the colours.
// A colour is known by its number in the table, which is what games store.

#include "Controls.h"

#include <QColor>
#include <QImage>
#include <QToolButton>
#include <cstdint>

class QActionGroup;
class QMenu;

class ColorMenu : public QToolButton, public OpenOnce {
    Q_OBJECT
public:
    explicit ColorMenu(QWidget* parent = nullptr);

    // Called once by the window's construction: fills the menu, takes the
    // starting colour, raises Open and draws the swatch.
    void opened();

    QColor GetColor() const { return ButtonColor; }
    // Shows newColour; the number follows only when the table holds it.
    void SetColor(const QColor& newColour);
    // A number outside the table changes nothing.
    void SetColorIndex(int32_t index);
    int32_t GetColorIndex() const { return ColorIndex; }

    // The row shown as chosen in the menu (-1 before the menu is filled).
    int menuValue() const;
    QMenu* colorMenu() const { return m_menu; }
    const QImage& scrap() const { return Scrap; }
    // Opens the menu as a press on the button does.
    void openMenu();

signals:
    void Open();
    void ColorChanged(int32_t index, const QColor& colour);
    void Action();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    void DisplayColor();
    void CheckScrap();

    QColor ButtonColor{Qt::black};
    QImage Scrap;
    int32_t ColorIndex = 0;

private:
    void setMenuValue(int row);
    void menuChosen(int row);

    QMenu* m_menu = nullptr;
    QActionGroup* m_rows = nullptr;
};
