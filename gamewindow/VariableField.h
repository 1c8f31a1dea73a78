#pragma once
// A single-line field that holds one non-negative number between limits,
// stepped by its VariableArrows. The field keeps its own value and reports
// each accepted value through ValueChange; SetValue(value, true) refills it
// from the game without being called back.

#include "Commands.h"
#include "Controls.h"

#include <QLineEdit>

class VariableArrows;
class QWheelEvent;

class VariableField : public QLineEdit, public CommandTarget, public OpenOnce {
    Q_OBJECT
public:
    explicit VariableField(QWidget* parent = nullptr);

    VariableArrows* myArrows = nullptr; // linked by the owner in its Open handler
    double value = 0.0;
    bool keyHit = false;  // the next text change reads the value from the text
    double incrVal = 0.0; // > 0: fixed step or factor; else automatic step or 2
    double maxVal = 0.0;  // 0 together with minVal >= 0: no upper limit
    double minVal = 0.0;
    bool mult = false;    // the stepper multiplies and divides by its factor
    bool noMin = false;   // down steps are not held at minVal
    bool noMax = false;   // up steps are not held at maxVal
    bool bSilent = false; // the text being written is neither checked nor reported
    // While the field is not being edited its value is shown through this
    // pattern ("" = as plain text); the text itself stays the plain number.
    QString displayPattern;

    // Sets the value and shows it; silent: no range check, no ValueChange.
    void SetValue(double newValue, bool silent);

    // Called by the window's construction, once: shows the value silently,
    // then raises Open so the owner links the arrows.
    void opened();

    // The enabling pass while the field has the focus.
    void EnableMenuItems() override;

    // The range rule for a value that reaches the field as text.
    bool inRange(double v) const;

    // Steps the value (the arrows and the wheel call these through myArrows).
    void stepUp();
    void stepDown();

signals:
    void ValueChange(double value);
    void Open();
    // Raised after the field's own part of the enabling pass.
    void MenuItemsEnabling();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void onTextChanged();
    // The range rule: reports the value, or clamps, rewrites and reports.
    void checkAndReport();
    // Sets and shows a value of ours (a loud SetValue, a step).
    void writeValue(double v);
    // Writes the text without treating the change as the user's.
    void showValueText(double v);

    bool m_writing = false;
    bool m_clamping = false;
    int m_wheelDelta = 0;
};

// The wheel over a field or its arrows: nothing while the control is
// disabled, otherwise a step for every 120 units; consumed in every case.
void handleFieldWheel(QWidget* control, VariableField* field, QWheelEvent* e, int& pendingDelta);
