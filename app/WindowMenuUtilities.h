#pragma once
// The Windows menu lists the visible game windows and the About window,
// sorted by title, with the frontmost of them checked.

#include <QString>

class QMenu;

namespace GUString {
// The text before / after the last occurrence of the one-character sep.
QString getPrefix(const QString& s, const QString& sep);
QString getSuffix(const QString& s, const QString& sep);
} // namespace GUString

namespace WindowMenuUtilities {
// Keeps the menu's first two items (Show Notes and its separator) and
// lists the windows after them.
void BuildWindowsMenu(QMenu* menu);
} // namespace WindowMenuUtilities
