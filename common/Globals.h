#pragma once
// Small stateless functions that every part of the program calls, and the
// colour table. Widget-free: the model links this.

#include "Array.h"
#include "Errors.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <exception>

class QPainter;

namespace Globals {

// Replaces every "%n" by the n-th value (1-based), one pass per value in
// order. The pass for "%1" also hits "%10"; a value holding "%k" is expanded
// by a later pass k. No QString::arg: it numbers placeholders differently.
QString MakeStr(const QString& templateText, const QStringList& values = {});

// The internal-error box: three lines, the last one label + kind text.
// Pass std::current_exception() from the catch block, so the kind is that
// of the thrown object and not of the type it was caught as.
void ShowException(std::exception_ptr error, const QString& label);

// Payoff values: "0/0", "∞", "-∞", "0", else 0 to 3 decimals by magnitude.
QString FormatVal(double value);

// Frequencies in the pointer read-out: four decimals, "<.0001", ">.9999".
QString FormatFrequency(double frequency);

// Elements 0..last divided by their sum. No guard for a zero sum: the
// dynamics rely on the NaN it gives.
Array<double> Normalize(const Array<double>& values, int32_t last);

// The decision of the non-negative decimal fields' key filter.
enum class KeyFilter {
    Pass,       // the field handles the key
    Refuse,     // swallowed silently
    ClearFocus, // Return or Enter: consumed, and the focus leaves the field
};
// key is a Qt::Key code, keyText the event's text.
KeyFilter ValidPosFloatDecision(const QString& fieldText, int key, const QString& keyText,
                                Qt::KeyboardModifiers modifiers);

// The name without a final ".kvg" (any case). An error is reported under
// "General.StripFileExt" and gives the empty text.
QString StripFileExt(const QString& fileName);

// A document's name as its window and menus show it: the file name of path
// without ".kvg".
QString DocumentName(const QString& path);

// The name a save dialog suggests: base with "/", "\" and control characters
// made "-" (a separator would send the dialog into a folder), then extension.
QString SuggestedFileName(QString base, const QString& extension);

// Thirteen entries, indexes 0 to 12, constant for the whole run. Access
// outside that range throws OutOfBoundsError.
inline constexpr int ColorCount = 13;

class ColorTable {
public:
    constexpr explicit ColorTable(const std::array<QRgb, ColorCount>& colors) : m_colors(colors) {}
    QRgb rgb(int index) const;
    QColor at(int index) const { return QColor::fromRgb(rgb(index)); }
    QColor operator()(int index) const { return at(index); }
    QColor operator[](int index) const { return at(index); }
    constexpr int size() const { return ColorCount; }
    constexpr int lastIndex() const { return ColorCount - 1; }

private:
    std::array<QRgb, ColorCount> m_colors;
};

class NameTable {
public:
    constexpr explicit NameTable(const std::array<const char*, ColorCount>& names) : m_names(names) {}
    QString at(int index) const;
    QString operator()(int index) const { return at(index); }
    QString operator[](int index) const { return at(index); }
    constexpr int size() const { return ColorCount; }
    constexpr int lastIndex() const { return ColorCount - 1; }

private:
    std::array<const char*, ColorCount> m_names;
};

// Colour menu names, screen colours and the printout's grey substitutes.
inline constexpr NameTable ColorMenuItems({"red", "blue", "green", "purple", "brown", "orange", "aqua",
                                           "pale green", "pink", "tan", "black", "gray", "white"});
inline constexpr ColorTable ColorArray({0xFF0000, 0x0000FF, 0x006633, 0x990099, 0x804000, 0xFF6600, 0x0080FF,
                                        0x66C547, 0xCC66FF, 0xAA6633, 0x000000, 0x808080, 0xFFFFFF});
inline constexpr ColorTable GrayArray({0xDDDDDD, 0x666666, 0x999999, 0x4C4C4C, 0x000000, 0xB2B2B2, 0x7F7F7F,
                                       0x333333, 0x191919, 0xE5E5E5, 0x000000, 0x808080, 0xFFFFFF});

// Text drawing with the painter's current font and pen; y is the baseline.
// Centred on x; with italicE every "é" is drawn as an italic "e".
// The width of text in the painter's font, measured on its device.
double TextWidth(const QPainter& g, const QString& text);

void DrawStringC(QPainter& g, const QString& s, int32_t x, int32_t y, bool italicE);
// Ends at x.
void DrawStringR(QPainter& g, const QString& s, int32_t x, int32_t y);
// Reads upward, right edge at x, centred on y, in black; the font is
// scaled up by scale for measuring and placement.
void DrawStringU(QPainter& g, const QString& s, int32_t x, int32_t y, double scale);

// Inactive windows draw their axes and labels in a muted light grey.
QColor MuteColor(const QColor& c, bool active);
// Each channel times (1 - amount).
QColor DarkenColor(const QColor& c, double amount);

} // namespace Globals
