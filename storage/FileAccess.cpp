#include "FileAccess.h"

#include "FileDescriptor.h"

#include <QDir>
#include <QFile>

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

FileError notOpened(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("The file \"%1\" could not be opened: %2").arg(shown(path), reason));
}

FileError notRead(const QString& path, int error)
{
    return FileError(
        QStringLiteral("The file \"%1\" could not be read: %2").arg(shown(path), systemErrorText(error)));
}

DamagedFileError tooLarge(const QString& path)
{
    return DamagedFileError(QStringLiteral("The file \"%1\" is too large.").arg(shown(path)));
}

} // namespace

QByteArray readWholeFile(const QString& path, qint64 maxBytes, FileIdentity* identity)
{
    const QByteArray name = QFile::encodeName(path);
    const RegularFile file(name, O_RDONLY);
    if (!file.isOpen())
        throw notOpened(path, file.failure());
    if (file.info().st_size > maxBytes)
        throw tooLarge(path);
    QByteArray data;
    if (const int error = file.readToEnd(data, maxBytes))
        throw notRead(path, error);
    if (data.size() > maxBytes)
        throw tooLarge(path);
    if (identity) {
        struct stat named {};
        const bool throughLink = ::lstat(name.constData(), &named) == 0 && S_ISLNK(named.st_mode);
        *identity = FileIdentity::ofOpen(file.handle(), throughLink);
        if (!identity->known)
            throw notRead(path, errno);
    }
    return data;
}
