#include "Controls.h"

#include <QLineEdit>

namespace TextFieldExtensions {

void Sunken(QLineEdit* field, bool value)
{
    // Once for the ordinary and once for the extended style bits.
    ChangeWindowStyle(field, value);
    ChangeWindowStyle(field, value);
}

void ChangeWindowStyle(QLineEdit*, bool) {}

} // namespace TextFieldExtensions
