#include "FileAccess.h"

#include "FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

FileError notOpened(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("The file \"%1\" could not be opened: %2").arg(shown(path), reason));
}

FileError notRead(const QString& path, int error)
{
    return FileError(
        QStringLiteral("The file \"%1\" could not be read: %2").arg(shown(path), qt_error_string(error)));
}

FileError notADocument(const QString& path) { return notOpened(path, QStringLiteral("not a document.")); }

} // namespace

QByteArray readWholeFile(const QString& path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Only a regular file is read. A FIFO would hold the program until
    // someone writes into it, and opening a device can act on it, so the
    // kind is asked before opening; another user may plant either in a
    // shared folder.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        throw notOpened(path, qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        throw notADocument(path);
    // The name may have been swapped since: opened without waiting, and the
    // file that was opened is asked again.
    const FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        throw notOpened(path, qt_error_string(errno));
    if (::fstat(file.get(), &info) != 0)
        throw notRead(path, errno);
    if (!S_ISREG(info.st_mode))
        throw notADocument(path);

    if (info.st_size > maxBytes)
        throw DamagedFileError(QStringLiteral("The file \"%1\" is too large.").arg(shown(path)));
    // In pieces, so nothing is allocated for the cap itself, and up to one
    // byte beyond it, so a file that grows while it is read is still caught.
    QByteArray data;
    constexpr qint64 kPiece = 1 << 20;
    while (data.size() <= maxBytes) {
        const qint64 want = std::min(kPiece, maxBytes + 1 - data.size());
        const qsizetype had = data.size();
        data.resize(had + want);
        const ssize_t got = ::read(file.get(), data.data() + had, size_t(want));
        if (got < 0) {
            const int error = errno;
            data.resize(had);
            if (error == EINTR)
                continue;
            throw notRead(path, error);
        }
        data.resize(had + got);
        if (got == 0)
            break;
    }
    if (data.size() > maxBytes)
        throw DamagedFileError(QStringLiteral("The file \"%1\" is too large.").arg(shown(path)));
    return data;
}
