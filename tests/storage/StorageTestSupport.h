#pragma once
// Shared helpers of the storage tests: hex literals and fixture files.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

// "00 5B 00 00" -> bytes; blanks and "|" are ignored.
inline QByteArray hex(const char* text)
{
    QByteArray digits(text);
    digits.replace(' ', "").replace('|', "").replace('\n', "");
    return QByteArray::fromHex(digits);
}

inline QString fixturePath(const QString& name) { return QStringLiteral(KELVANE_FIXTURES "/") + name; }

inline QByteArray fixture(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}
