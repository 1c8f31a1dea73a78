#pragma once
// The shared functions that need widgets: the key filter's focus clearing
// and the lookups over our open windows.

#include "Globals.h"

class QKeyEvent;
class QWidget;

namespace Globals {

// Key filter of the non-negative decimal fields: true when the key is
// consumed (refused, or Return/Enter, which takes the focus from the field).
// An error is reported under "General.ValidPosFloat" and lets the key pass.
bool ValidPosFloat(QWidget* field, const QString& fieldText, const QKeyEvent& event);

// The clean title, without the changed mark. A null window throws
// NilObjectError.
QString GetWindowTitle(const QWidget* window);

// Whether any of our windows, hidden ones included, has this title
// (ignoring case).
bool WindowExists(const QString& title);

// "Untitled", else the lowest free "Untitled n".
QString NewUntitledName();

} // namespace Globals
