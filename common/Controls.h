#pragma once
// Thin subclasses of the standard controls. Each raises its own Open signal,
// once, when its window's construction calls opened(); otherwise they behave
// exactly as their base controls.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

class QLineEdit;

class RadioButtonAdj : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
    // Called by the window's construction; raises Open once.
    void opened()
    {
        if (m_opened)
            return;
        m_opened = true;
        emit Open();
    }
    bool isOpened() const { return m_opened; }

signals:
    void Open();

private:
    bool m_opened = false;
};

class GroupBoxAdj : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
    // Called by the window's construction; raises Open once.
    void opened()
    {
        if (m_opened)
            return;
        m_opened = true;
        emit Open();
    }
    bool isOpened() const { return m_opened; }

signals:
    void Open();

private:
    bool m_opened = false;
};

class StaticLabelAdj : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // Called by the window's construction; raises Open once.
    void opened()
    {
        if (m_opened)
            return;
        m_opened = true;
        emit Open();
    }
    bool isOpened() const { return m_opened; }

signals:
    void Open();

private:
    bool m_opened = false;
};

class PopMenuAdj : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // Called by the window's construction; raises Open once.
    void opened()
    {
        if (m_opened)
            return;
        m_opened = true;
        emit Open();
    }
    bool isOpened() const { return m_opened; }

signals:
    void Open();

private:
    bool m_opened = false;
};

class CheckBoxAdj : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    // Called by the window's construction; raises Open once.
    void opened()
    {
        if (m_opened)
            return;
        m_opened = true;
        emit Open();
    }
    bool isOpened() const { return m_opened; }

signals:
    void Open();

private:
    bool m_opened = false;
};

// Text fields accept a sunken setting that changes nothing here: Qt's line
// edits already draw their own frame.
namespace TextFieldExtensions {
void Sunken(QLineEdit* field, bool value);
void ChangeWindowStyle(QLineEdit* field, bool value);
} // namespace TextFieldExtensions
