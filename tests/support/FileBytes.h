#pragma once
// Whole files as bytes, for tests that check what a write left behind.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

// "<missing>" for a file that cannot be read, so it never equals any content.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}
