#pragma once
// Shared helpers of the storage tests: hex literals and fixture files.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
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

// Takes the write permission from a file and from its folder, so that a save
// can neither put a new file in its place nor write into it, until the
// returned guard ends. The guard gives both back on every way out of the
// test, a failed check included, so no read-only folder is left behind.
[[nodiscard]] inline auto unwritableFileAndFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    auto giveBack = qScopeGuard([path, folder] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });
    QFile::setPermissions(path, QFile::ReadOwner);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    return giveBack;
}
