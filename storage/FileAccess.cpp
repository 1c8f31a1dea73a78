#include "FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QByteArray readWholeFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("The file \"%1\" could not be opened: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Read one byte beyond the cap, so a file that grew is still caught.
    QByteArray data = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("The file \"%1\" could not be read: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (data.size() > maxBytes)
        throw DamagedFileError(QStringLiteral("The file \"%1\" is too large.")
                                   .arg(QDir::toNativeSeparators(path)));
    return data;
}

void writeWholeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok)
        ok = file.write(data) == data.size();
    if (ok)
        ok = file.commit();
    if (!ok) {
        const QString reason = file.errorString();
        if (file.isOpen())
            file.cancelWriting();
        throw FileError(QStringLiteral("The file \"%1\" could not be written: %2")
                            .arg(QDir::toNativeSeparators(path), reason));
    }
}
