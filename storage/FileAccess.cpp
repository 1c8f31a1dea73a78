#include "FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

QByteArray readWholeFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("The file \"%1\" could not be opened: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    // In pieces, so nothing is allocated for the cap itself, and up to one
    // byte beyond it, so a file that lies about its size is still caught.
    QByteArray data;
    if (file.size() > maxBytes)
        throw DamagedFileError(
            QStringLiteral("The file \"%1\" is too large.").arg(QDir::toNativeSeparators(path)));
    constexpr qint64 kPiece = 1 << 20;
    while (data.size() <= maxBytes) {
        const QByteArray piece = file.read(std::min(kPiece, maxBytes + 1 - data.size()));
        if (piece.isEmpty())
            break;
        data.append(piece);
    }
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("The file \"%1\" could not be read: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (data.size() > maxBytes)
        throw DamagedFileError(
            QStringLiteral("The file \"%1\" is too large.").arg(QDir::toNativeSeparators(path)));
    return data;
}
