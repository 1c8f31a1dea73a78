#pragma once
// Thin subclasses of the standard controls. Each is opened once, when its
// window's construction calls opened(), and the pop-up menu then raises its
// Open signal; otherwise they behave exactly as their base controls.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <utility>

// A control's opening, which happens once.
class OpenOnce {
public:
    bool isOpened() const { return m_opened; }

protected:
    // True the first time only.
    bool markOpened() { return !std::exchange(m_opened, true); }

private:
    bool m_opened = false;
};

class RadioButtonAdj : public QRadioButton, public OpenOnce {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
    // Called by the window's construction.
    void opened() { markOpened(); }
};

class GroupBoxAdj : public QGroupBox, public OpenOnce {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
    // Called by the window's construction.
    void opened() { markOpened(); }
};

class StaticLabelAdj : public QLabel, public OpenOnce {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // Called by the window's construction.
    void opened() { markOpened(); }
};

class PopMenuAdj : public QComboBox, public OpenOnce {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // Called by the window's construction; raises Open once.
    void opened()
    {
        if (markOpened())
            emit Open();
    }

signals:
    void Open();
};

class CheckBoxAdj : public QCheckBox, public OpenOnce {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    // Called by the window's construction.
    void opened() { markOpened(); }
};
