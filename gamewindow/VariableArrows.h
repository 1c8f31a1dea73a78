#pragma once
// The up/down arrows beside a VariableField: two auto-repeating buttons
// that step the linked field's value.

#include "Controls.h"

#include <QWidget>

class QToolButton;
class VariableField;

// The next value of a step from v. incrVal > 0 is the fixed step (adding) or
// the factor (multiplying); otherwise the step is chosen by v, or the factor
// is 2. The result is held at the limits unless noMin/noMax say otherwise.
struct StepSettings {
    double incrVal = 0.0;
    double minVal = 0.0;
    double maxVal = 0.0;
    bool mult = false;
    bool noMin = false;
    bool noMax = false;
};
double StepValue(double v, bool up, const StepSettings& settings);

class VariableArrows : public QWidget, public OpenOnce {
    Q_OBJECT
public:
    explicit VariableArrows(QWidget* parent = nullptr);

    VariableField* myField = nullptr; // linked by the owner in its Open handler

    // Called by the window's construction, once: raises Open so the owner
    // links the field.
    void opened();

    void DoUp();
    void DoDown();

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void Open();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    int m_wheelDelta = 0;
};
