#pragma once
// The program's text comparison: case is ignored unless a caller needs
// exactness (key filters, variable letters, paths, preference keys).

#include <QString>

inline bool textEquals(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

inline int textCompare(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive); }

inline bool textContains(const QString& text, const QString& part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

inline int textIndexOf(const QString& text, const QString& part, int from = 0)
{
    return int(text.indexOf(part, from, Qt::CaseInsensitive));
}

// Menu and group-box texts treat "&" as a mnemonic marker.
inline QString escapeMnemonics(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }
