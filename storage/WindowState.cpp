/*
 * Writes a window state as a dictionary record under fixed key names, and reads one back into
 * optional fields. The key names and value kinds must match between encoding and decoding. A
 * decoded key counts only when its stored kind matches the expected one.
 */
#include "WindowState.h"

#include "FileAccess.h"

QByteArray encodeWindowState(const WindowState& state)
{
    BDict d;
    d.setValue("BackColor", state.BackColor);
    d.setValue("FullScreen", state.FullScreen);
    d.setValue("HasBackColor", state.HasBackColor);
    d.setValue("Height", state.Height);
    d.setValue("Left", state.Left);
    d.setValue("MenuBarVisible", state.MenuBarVisible);
    d.setValue("Title", state.Title);
    d.setValue("Top", state.Top);
    d.setValue("Visible", state.Visible);
    d.setValue("Width", state.Width);
    return BDictionary::Convert(d);
}

namespace {
// Sets field only when key exists with the given kind. For example, a "Height" stored as Text
// leaves Height empty.
template <class T>
void take(const BDict& d, const char* key, BValue::Kind kind, std::optional<T>& field,
          T (BValue::*get)() const)
{
    const BValue* v = d.find(key);
    if (v && v->kind() == kind)
        field = (v->*get)();
}
} // namespace

std::optional<WindowStateRecord> decodeWindowState(const QByteArray& record)
{
    std::optional<BDict> d;
    // A damaged record yields no value instead of throwing. Other exceptions still propagate.
    try {
        d = BDictionary::Convert(record);
    } catch (const DamagedFileError&) {
        return std::nullopt;
    }
    // An empty dictionary is treated the same as no record at all.
    if (!d || d->isEmpty())
        return std::nullopt;
    using K = BValue::Kind;
    WindowStateRecord r;
    take(*d, "BackColor", K::Color, r.BackColor, &BValue::toColor);
    take(*d, "FullScreen", K::Boolean, r.FullScreen, &BValue::toBoolean);
    take(*d, "HasBackColor", K::Boolean, r.HasBackColor, &BValue::toBoolean);
    take(*d, "Height", K::Integer, r.Height, &BValue::toInteger);
    take(*d, "Left", K::Integer, r.Left, &BValue::toInteger);
    take(*d, "MenuBarVisible", K::Boolean, r.MenuBarVisible, &BValue::toBoolean);
    take(*d, "Title", K::Text, r.Title, &BValue::toString);
    take(*d, "Top", K::Integer, r.Top, &BValue::toInteger);
    take(*d, "Visible", K::Boolean, r.Visible, &BValue::toBoolean);
    take(*d, "Width", K::Integer, r.Width, &BValue::toInteger);
    return r;
}
