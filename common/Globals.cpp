/*
 * Implements the shared helpers: filling templates, formatting payoffs and frequencies through
 * formatPattern, normalising a row, deciding keys for decimal fields, handling file names and the
 * bounds-checked colour and name lookups. StripFileExt runs inside guardedValue, so an exception
 * there becomes the empty text; the other functions carry no such guard.
 */
#include "Globals.h"

#include "FileTypes.h"
#include "Numbers.h"

#include <QFileInfo>
#include <cmath>

namespace Globals {

QString MakeStr(const QString& templateText, const QStringList& values)
{
    QString result = templateText;
    // Example: "%1-%2" with {"a", "b"} becomes "a-%2", then "a-b"; a placeholder numbered above
    // values.size() stays as written.
    for (int n = 1; n <= values.size(); ++n)
        result.replace(QLatin1Char('%') + QString::number(n), values.at(n - 1));
    return result;
}

void ShowException(std::exception_ptr error, const QString& label) { reportInternalError(label, error); }

QString FormatVal(double value)
{
    // NaN fails every comparison below, so it is caught first.
    if (std::isnan(value))
        return QStringLiteral("0/0");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("\u221E") : QStringLiteral("-\u221E");
    if (value == 0)
        return QStringLiteral("0");
    // The magnitude is tested before rounding, so 9.96 shows as "10.0".
    const double magnitude = std::fabs(value);
    // Example: 0.05 is under 0.1 and gets three decimals; 25 is at least 10 and gets none.
    const char* pattern = magnitude >= 10 ? "-0"
        : magnitude >= 1                  ? "-0.0"
        : magnitude >= 0.1                ? "-0.00"
                                          : "-0.000";
    return formatPattern(value, QString::fromLatin1(pattern));
}

QString FormatFrequency(double frequency)
{
    // A NaN comes from an all-zero start row; show it as FormatVal does.
    if (std::isnan(frequency))
        return QStringLiteral("0/0");
    // Holds for zero and for values so small that subtracting them from 1 leaves 1: 1e-20 shows
    // "0.0000", while 0.00005 shows "<.0001".
    if (1 - frequency == 1)
        return QStringLiteral("0.0000");
    if (frequency < 0.0001)
        return QStringLiteral("<.0001");
    // Exactly 1 is tested before the ">.9999" case, which would otherwise take it.
    if (frequency == 1)
        return QStringLiteral("1.0000");
    if (frequency > 0.9999)
        return QStringLiteral(">.9999");
    return formatPattern(frequency, QStringLiteral("0.0000"));
}

Array<double> Normalize(const Array<double>& values, int32_t last)
{
    double sum = 0;
    // The sum covers the same range as the result, so elements after last affect nothing.
    for (int i = 0; i <= last; ++i)
        sum += values(i);
    Array<double> result(last + 1);
    for (int i = 0; i <= last; ++i)
        result(i) = values(i) / sum;
    return result;
}

KeyFilter ValidPosFloatDecision(const QString& fieldText, int key, const QString& keyText,
                                Qt::KeyboardModifiers modifiers)
{
    // Editing and navigation keys pass whatever the modifiers, before any text is checked.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyFilter::ClearFocus;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return KeyFilter::Pass;
    default:
        break;
    }
    // Commands belong to the menu; modifiers alone and dead keys have no text.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return KeyFilter::Pass;
    if (keyText.isEmpty())
        return KeyFilter::Pass;
    bool point = false;
    for (const QChar c : keyText) {
        if (c == u'.') {
            // A point already in the field refuses another, even one that would replace a selected
            // point; keyText "1.2" passes only if the field has none.
            if (point || fieldText.contains(u'.'))
                return KeyFilter::Refuse;
            point = true;
        } else if (c < u'0' || c > u'9') {
            return KeyFilter::Refuse;
        }
    }
    return KeyFilter::Pass;
}

QString StripFileExt(const QString& fileName)
{
    return guardedValue(QStringLiteral("General.StripFileExt"), QString(), [&] {
        const QString& extension = FileTypes::ApplicationKelvane().Extensions;
        // Example: "Game.KVG" gives "Game"; "game.kvg.txt" is returned as it is.
        if (fileName.endsWith(extension, Qt::CaseInsensitive))
            return fileName.left(fileName.size() - extension.size());
        return fileName;
    });
}

QString DocumentName(const QString& path) { return StripFileExt(QFileInfo(path).fileName()); }

QString SuggestedFileName(QString base, const QString& extension)
{
    for (QChar& c : base)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'-';
    return base + extension;
}

QRgb ColorTable::rgb(int index) const
{
    // The range is checked before the cast, so a negative index never becomes a huge size_t.
    if (index < 0 || index >= ColorCount)
        throw OutOfBoundsError();
    return m_colors[size_t(index)];
}

QString NameTable::at(int index) const
{
    if (index < 0 || index >= ColorCount)
        throw OutOfBoundsError();
    return QString::fromLatin1(m_names[size_t(index)]);
}

} // namespace Globals
