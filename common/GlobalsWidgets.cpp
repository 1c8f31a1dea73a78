/*
 * Connects the widget layer to the key decision and to the window list. ValidPosFloat turns
 * ValidPosFloatDecision's answer into a consumed key and, for Return or Enter, a moved focus. The
 * title functions compare the cleaned title of each registered window to find the first untitled
 * name not in use.
 */
#include "GlobalsWidgets.h"

#include "Text.h"
#include "WindowRegistry.h"

#include <QKeyEvent>
#include <QMainWindow>

namespace Globals {

// Returns true when the key is consumed (Refuse or ClearFocus); only Pass lets the field handle
// it.
bool ValidPosFloat(QWidget* field, const QString& fieldText, const QKeyEvent& event)
{
    // After an error the key goes to the field.
    return guardedValue(QStringLiteral("General.ValidPosFloat"), false, [&] {
        const KeyFilter decision =
            ValidPosFloatDecision(fieldText, event.key(), event.text(), event.modifiers());
        if (decision == KeyFilter::ClearFocus) {
            // The focus goes to the window's background, so no control keeps it.
            checkedPtr(field);
            auto* main = qobject_cast<QMainWindow*>(field->window());
            // The central widget is skipped when it is the field itself, so the focus is not
            // handed back to it.
            if (main && main->centralWidget() && main->centralWidget() != field)
                main->centralWidget()->setFocus(Qt::OtherFocusReason);
            // The fallback when there is no main window or the focus did not move.
            if (field->hasFocus())
                field->clearFocus();
        }
        return decision != KeyFilter::Pass;
    });
}

QString GetWindowTitle(const QWidget* window) { return cleanTitle(checkedPtr(window)); }

bool WindowExists(const QString& title)
{
    for (QWidget* window : WindowRegistry::instance().windows())
        if (window && textEquals(cleanTitle(window), title))
            return true;
    return false;
}

QString NewUntitledName()
{
    const QString base = QStringLiteral("Untitled");
    if (!WindowExists(base))
        return base;
    // Numbering starts at 1: with "Untitled" and "Untitled 1" open, the result is "Untitled 2".
    for (int n = 1;; ++n) {
        const QString name = base + QLatin1Char(' ') + QString::number(n);
        if (!WindowExists(name))
            return name;
    }
}

} // namespace Globals
