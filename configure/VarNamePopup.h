#pragma once
// The popup in which a variable's one-letter name is picked. It offers a
// blank row and the letters that its sibling choosers do not hold; the
// owner passes each chooser's change on to the others through FixList.

#include "Controls.h"

#include <QString>
#include <QStringList>

class VarNamePopup : public PopMenuAdj {
    Q_OBJECT
public:
    // Lower case without "l", then capitals without "O".
    static const QString Alphabet;

    explicit VarNamePopup(QWidget* parent = nullptr);

    // Another chooser went from oldValue to newValue; rebuilds the rows and
    // keeps this chooser's own letter. Reports nothing.
    void FixList(const QString& newValue, const QString& oldValue);
    // Chooses the row of value's first character, or none when no row
    // offers it. A change is reported.
    void SetValue(const QString& value);
    // The chosen letter; "" for the blank row and when no row is chosen.
    QString value() const { return currentText(); }
    QString badLetters() const { return BadLetters; }

signals:
    void ValueChange(const QString& newValue, const QString& oldValue);

protected:
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Event_Open();
    void Event_Change();
    void RefillPopup(const QString& value);

    bool SuppressChange = false;
    QString BadLetters;
    QStringList Letters;
    QString OldValue;
};
