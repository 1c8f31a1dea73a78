#include "VariableArrows.h"

#include "VariableField.h"

#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// The automatic step by the value's size. The boundaries lie on the other
// side going down, so a step down from a boundary takes the finer step.
double automaticStep(double v, bool up)
{
    static constexpr double bounds[] = {5, 10, 50, 100};
    static constexpr double steps[] = {0.1, 0.5, 1, 5, 10};
    int i = 0;
    while (i < 4 && (up ? !(v < bounds[i]) : !(v <= bounds[i])))
        ++i;
    return steps[i];
}

} // namespace

double StepValue(double v, bool up, const StepSettings& s)
{
    double r;
    if (s.mult) {
        const double factor = s.incrVal > 0 ? s.incrVal : 2;
        r = up ? v * factor : v / factor;
    } else {
        const double step = s.incrVal > 0 ? s.incrVal : automaticStep(v, up);
        // A hundredth of a step of tolerance, so rounding error never lands
        // a step on the value it started from.
        r = up ? (std::floor(v / step + 0.01) + 1) * step : (std::ceil(v / step - 0.01) - 1) * step;
    }
    if (up && !s.noMax && s.maxVal > s.minVal)
        r = std::min(r, s.maxVal);
    if (!up && !s.noMin && s.maxVal >= s.minVal)
        r = std::max(r, s.minVal);
    return r;
}

VariableArrows::VariableArrows(QWidget* parent) : QWidget(parent)
{
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
        // The wheel over a button is the arrows' wheel, disabled or not.
        b->installEventFilter(this);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    // clicked repeats while an auto-repeating button is held.
    connect(m_up, &QToolButton::clicked, this, &VariableArrows::DoUp);
    connect(m_down, &QToolButton::clicked, this, &VariableArrows::DoDown);
    resize(13, 23);
}

void VariableArrows::resizeEvent(QResizeEvent*)
{
    const int upHeight = height() / 2;
    m_up->setGeometry(0, 0, width(), upHeight);
    m_down->setGeometry(0, upHeight, width(), height() - upHeight);
}

void VariableArrows::opened()
{
    if (markOpened())
        emit Open();
}

void VariableArrows::DoUp()
{
    if (myField)
        myField->stepUp();
}

void VariableArrows::DoDown()
{
    if (myField)
        myField->stepDown();
}

bool VariableArrows::event(QEvent* e)
{
    // Before QWidget::event, which ignores the wheel of a disabled widget.
    if (e->type() == QEvent::Wheel) {
        handleFieldWheel(this, myField, static_cast<QWheelEvent*>(e), m_wheelDelta);
        return true;
    }
    return QWidget::event(e);
}

bool VariableArrows::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Wheel && (watched == m_up || watched == m_down)) {
        handleFieldWheel(this, myField, static_cast<QWheelEvent*>(e), m_wheelDelta);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
