/*
 * Offers a blank row and every Alphabet letter missing from BadLetters, and rebuilds all rows
 * whenever a sibling chooser's letter changes. User changes go out as ValueChange together with
 * the previous value. During a rebuild SuppressChange is set, so the index changes Qt raises then
 * are not reported.
 */
#include "VarNamePopup.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>

const QString VarNamePopup::Alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ");

namespace {

// Letters are told apart by character code; an empty text has code 0.
char16_t firstCode(const QString& text) { return text.isEmpty() ? char16_t(0) : text.at(0).unicode(); }

} // namespace

VarNamePopup::VarNamePopup(QWidget* parent) : PopMenuAdj(parent)
{
    connect(this, &PopMenuAdj::Open, this, &VarNamePopup::Event_Open);
    connect(this, &QComboBox::currentIndexChanged, this, &VarNamePopup::Event_Change);
}

void VarNamePopup::Event_Open()
{
    Letters.clear();
    for (QChar c : Alphabet)
        Letters.append(QString(c));
    RefillPopup(QString());
}

void VarNamePopup::RefillPopup(const QString& value)
{
    // Qt reports several changes while the rows are rebuilt; none of them
    // is the user's.
    SuppressChange = true;
    // Row 0 is the blank row, kept when value is empty or its letter is refused; e.g. value "b"
    // with BadLetters "a" lists blank, b, c, ... and picks row 1.
    int row = 0;
    const char16_t code = firstCode(value);
    clear();
    addItem(QString());
    for (const QString& letter : std::as_const(Letters)) {
        if (BadLetters.contains(letter, Qt::CaseSensitive))
            continue;
        addItem(letter);
        if (code != 0 && letter.at(0).unicode() == code)
            row = count() - 1;
    }
    setCurrentIndex(row);
    SuppressChange = false;
}

void VarNamePopup::Event_Change()
{
    if (SuppressChange)
        return;
    const QString newValue = value();
    emit ValueChange(newValue, OldValue);
    // The next report carries this as oldValue, which the owner passes to the siblings so they can
    // offer that letter again.
    OldValue = newValue;
}

void VarNamePopup::FixList(const QString& newValue, const QString& oldValue)
{
    // QString::remove drops every occurrence of oldValue from the refused letters.
    if (!oldValue.isEmpty())
        BadLetters.remove(oldValue, Qt::CaseSensitive);
    if (!newValue.isEmpty())
        BadLetters.append(newValue);
    // value() returns a copy taken before RefillPopup clears the rows, so the current letter is
    // found again afterwards.
    RefillPopup(value());
}

void VarNamePopup::SetValue(const QString& value)
{
    const char16_t code = firstCode(value);
    // An empty value has code 0 and so matches the blank row's empty text.
    for (int row = count() - 1; row >= 0; --row)
        if (firstCode(itemText(row)) == code) {
            setCurrentIndex(row);
            return;
        }
    setCurrentIndex(-1);
}

void VarNamePopup::wheelEvent(QWheelEvent* e)
{
    if (!isActiveWindow()) {
        e->ignore();
        return;
    }
    // Turning the wheel down (negative in Qt) moves to the next row.
    const int dy = e->angleDelta().y();
    const int current = currentIndex();
    // With no row chosen, either direction picks row 0.
    if (dy < 0)
        setCurrentIndex(current < 0 ? 0 : std::min(current + 1, count() - 1));
    else if (dy > 0)
        setCurrentIndex(current < 0 ? 0 : std::max(0, current - 1));
    e->accept();
}

void VarNamePopup::keyPressEvent(QKeyEvent* e)
{
    // A typed letter picks its own row; case matters for variable letters.
    const QString key = e->text();
    // Keys pressed with Ctrl, Meta or Alt held, and text that matches no row, go to the base
    // class.
    if (!key.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) {
        for (int row = 0; row < count(); ++row)
            if (itemText(row) == key) {
                setCurrentIndex(row);
                e->accept();
                return;
            }
    }
    PopMenuAdj::keyPressEvent(e);
}
