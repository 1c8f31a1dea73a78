#include "FileWriting.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The reason of the last failure on file, never empty.
QString failureReason(const QSaveFile& file)
{
    if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty())
        return file.errorString();
    return QStringLiteral("Not all of the data could be written.");
}

// Writes all of data; false on failure. A write that stores only part of
// its bytes is taken up again, so the file system's refusal of the rest
// (a full disk, a size limit) arrives as an error with its reason.
bool writeAll(QSaveFile& file, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Some file systems report a full disk only when the data reaches it
// (delayed allocation, network file systems), and QSaveFile ignores the
// result of its own sync. An empty text when the data is on the disk.
QString syncFailure(QSaveFile& file)
{
#ifdef Q_OS_UNIX
    const int handle = file.handle();
    if (handle >= 0 && ::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP)
        return QString::fromLocal8Bit(std::strerror(errno));
#else
    Q_UNUSED(file);
#endif
    return QString();
}

// A file replaced in a shared folder keeps its group, so those who could
// read it still can. The temporary file takes it before any data is in it.
// Where the user may not give that group, the save goes on with the user's.
void keepGroup(const QString& path, QSaveFile& file)
{
#ifdef Q_OS_UNIX
    // stat follows the links as QSaveFile does: to the file it replaces.
    struct stat old {};
    struct stat fresh {};
    const int handle = file.handle();
    if (::stat(QFile::encodeName(path).constData(), &old) != 0 || handle < 0 || ::fstat(handle, &fresh) != 0
        || fresh.st_gid == old.st_gid)
        return;
    // A change of group may clear set-id bits; the mode QSaveFile gave the
    // file is set again.
    if (::fchown(handle, uid_t(-1), old.st_gid) == 0)
        ::fchmod(handle, fresh.st_mode & 07777);
#else
    Q_UNUSED(path);
    Q_UNUSED(file);
#endif
}

} // namespace

FileError FileError::notWritten(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("The file \"%1\" could not be written: %2")
                         .arg(QDir::toNativeSeparators(path), reason));
}

void ignoreFileSizeSignal()
{
#ifdef Q_OS_UNIX
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void writeWholeFile(const QString& path, const QByteArray& data)
{
    // Unbuffered, so each write reaches the file system and a refusal is
    // seen at the write that met it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError::notWritten(path, failureReason(file));
    keepGroup(path, file);
    // commit() alone is not trusted: it renames the temporary file over the
    // old one even when its last flush failed (a full disk, a size limit).
    // So every write, an explicit flush and the device's state are checked
    // first, and any failure cancels the write.
    QString reason;
    if (!writeAll(file, data) || !file.flush() || file.error() != QFileDevice::NoError)
        reason = failureReason(file);
    else
        reason = syncFailure(file);
    if (!reason.isEmpty()) {
        file.cancelWriting();
        throw FileError::notWritten(path, reason);
    }
    if (!file.commit())
        throw FileError::notWritten(path, failureReason(file));
}
