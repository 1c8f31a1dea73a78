#pragma once
// What the program carries in its resources (resources/kelvane.qrc): the
// About picture and the application's icon.

#include <QIcon>

// The resources live in a static library: they are pulled in before the
// first use.
void initResources();

// Kelvane's icon for the title bars and window switchers: the icon theme's,
// by the application id, when it can be drawn; else the built-in one.
QIcon ApplicationIcon();
