/*
 * Rebuilds the Windows menu from the window registry. It drops every entry after the first two,
 * then gives each visible game or About window a key made of its cleaned title, a dot and its
 * registry position. The keys are sorted as text, and the GUString helpers split each one back
 * into a title and a position for a new WindowsMenuItem. The first qualifying window in registry
 * order is the one checked.
 */
#include "WindowMenuUtilities.h"

#include "Errors.h"
#include "MenuGame.h"
#include "Text.h"
#include "WindowAbout.h"
#include "WindowGame.h"
#include "WindowRegistry.h"

#include <QMenu>
#include <algorithm>

namespace {
// Position of the last character of s equal to sep, or -1.
qsizetype lastSeparator(const QString& s, const QString& sep)
{
    // Only a one-character separator is searched for; any other length finds nothing, so getPrefix
    // returns the whole string and getSuffix an empty one.
    if (sep.size() != 1)
        return -1;
    // Scanning from the end finds the last dot, so a title that holds dots itself, as in "a.b.7",
    // still splits into "a.b" and "7".
    for (qsizetype p = s.size() - 1; p >= 0; --p)
        if (textEquals(s.mid(p, 1), sep))
            return p;
    return -1;
}
} // namespace

namespace GUString {

QString getPrefix(const QString& s, const QString& sep)
{
    const qsizetype p = lastSeparator(s, sep);
    return p < 0 ? s : s.left(p);
}

QString getSuffix(const QString& s, const QString& sep)
{
    const qsizetype p = lastSeparator(s, sep);
    return p < 0 ? QString() : s.mid(p + 1);
}

} // namespace GUString

namespace WindowMenuUtilities {

void BuildWindowsMenu(QMenu* menu)
{
    checkedPtr(menu);
    // Entries are taken from index 2 until only two remain; those the menu owns are deleted at
    // once, any others through deleteLater.
    while (menu->actions().size() >= 3) {
        QAction* a = menu->actions().at(2);
        menu->removeAction(a);
        if (a->parent() == menu)
            delete a;
        else
            a->deleteLater();
    }

    const QList<QWidget*> windows = WindowRegistry::instance().windows();
    QStringList keys;
    int front = -1;
    for (int i = 0; i < windows.size(); ++i) {
        QWidget* w = windows.at(i);
        if (!w->isVisible() || !(qobject_cast<WindowGame*>(w) || qobject_cast<WindowAbout*>(w)))
            continue;
        if (front == -1)
            front = i;
        // Example: the window at registry position 4 titled Game gets the key "Game.4".
        keys.append(cleanTitle(w) + QLatin1Char('.') + QString::number(i));
    }

    if (keys.isEmpty()) {
        // An empty list still gets one entry, with position -1 and no window.
        menu->addAction(new WindowsMenuItem(QStringLiteral("None"), -1, nullptr, menu));
        return;
    }
    // The whole key is compared, index digits as text: position 10 sorts
    // before position 2 for equal titles.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return textCompare(a, b) < 0; });
    for (const QString& key : std::as_const(keys)) {
        const QString title = GUString::getPrefix(key, QStringLiteral("."));
        // The digits after the last dot give back the registry position; windows.value yields
        // nullptr for a position outside the list.
        const int position = GUString::getSuffix(key, QStringLiteral(".")).toInt();
        auto* item = new WindowsMenuItem(escapeMnemonics(title), position, windows.value(position), menu);
        menu->addAction(item);
        item->setEnabled(true);
        if (position == front) {
            item->setCheckable(true);
            item->setChecked(true);
        }
    }
}

} // namespace WindowMenuUtilities
