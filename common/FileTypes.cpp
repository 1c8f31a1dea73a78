/*
 * Builds each of the three file types once, as a function-local static, and derives from one the
 * filter a file dialog lists and the suffix a save dialog appends.
 */
#include "FileTypes.h"

QString FileType::dialogFilter() const
{
    // Example: Description "Text" and Extensions ".txt" give "Text (*.txt)"; the point stored in
    // Extensions supplies the one after the star.
    return Description + QLatin1String(" (*") + Extensions + QLatin1Char(')');
}

QString FileType::defaultSuffix() const
{
    // Only one leading point is removed; an extension stored without it comes back unchanged.
    return Extensions.startsWith(QLatin1Char('.')) ? Extensions.mid(1) : Extensions;
}

namespace FileTypes {

const FileType& ApplicationKelvane()
{
    static const FileType type{QStringLiteral("application/kelvane"), QStringLiteral(".kvg"),
                               QStringLiteral("kvkv"), QStringLiteral("kvnA"),
                               QStringLiteral("Kelvane game")};
    return type;
}

const FileType& ApplicationText()
{
    static const FileType type{QStringLiteral("application/text"), QStringLiteral(".txt"),
                               QStringLiteral("TEXT"), QStringLiteral("ttxt"), QStringLiteral("Text")};
    return type;
}

const FileType& ApplicationPng()
{
    static const FileType type{QStringLiteral("application/png"), QStringLiteral(".png"),
                               QStringLiteral("PNG "), QStringLiteral("kvnA"), QStringLiteral("PNG image")};
    return type;
}

// Each call constructs its accessor's static the first time; later calls return the same object,
// so calling this again changes nothing.
void _Initialize()
{
    ApplicationKelvane();
    ApplicationText();
    ApplicationPng();
}

} // namespace FileTypes
