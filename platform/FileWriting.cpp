#include "FileWriting.h"

#include "FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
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

#ifdef Q_OS_UNIX
QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A sync that the file system cannot do (a pipe, some special files) is
// not a failure of the data.
bool syncFailed(int handle) { return ::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP; }
#endif

// Some file systems report a full disk only when the data reaches it
// (delayed allocation, network file systems), and QSaveFile ignores the
// result of its own sync. An empty text when the data is on the disk.
QString syncFailure(QSaveFile& file)
{
#ifdef Q_OS_UNIX
    const int handle = file.handle();
    if (handle >= 0 && syncFailed(handle))
        return errnoText(errno);
#else
    Q_UNUSED(file);
#endif
    return QString();
}

#ifdef Q_OS_LINUX

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The file's access ACL as the file system stores it: empty when it has
// none (or the file system knows none); nullopt when it cannot be read.
std::optional<QByteArray> accessAcl(const QByteArray& name)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(name.constData(), kAccessAcl, nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP ? std::optional(QByteArray()) : std::nullopt;
        QByteArray acl(size, '\0');
        const ssize_t got = ::getxattr(name.constData(), kAccessAcl, acl.data(), acl.size());
        if (got >= 0)
            return acl.left(got);
        if (errno != ERANGE) // else it grew in between
            return std::nullopt;
    }
    return std::nullopt;
}

// Gives handle the mode, set-id bits included; false when the kernel drops
// a set-group-id bit that the user may not give, as it does instead of
// failing.
bool setMode(int handle, mode_t mode)
{
    struct stat now {};
    return ::fchmod(handle, mode & 07777) == 0 && ::fstat(handle, &now) == 0
        && (now.st_mode & 07777) == (mode & 07777);
}

// Gives the new file, before any data is in it, everything of the old one
// that decides who may open it: owner, group, mode and ACL. False when any
// of it cannot be given (another owner, a group the user is not in): the
// old file is then written in place.
bool carryAccess(int handle, const QByteArray& name, const struct stat& old)
{
    const std::optional<QByteArray> acl = accessAcl(name);
    if (!acl)
        return false;
    // A change of owner or group clears set-id bits, so the mode comes
    // after; the ACL last, as it sets the permission bits it implies.
    if (::fchown(handle, old.st_uid, old.st_gid) != 0 || !setMode(handle, old.st_mode))
        return false;
    if (!acl->isEmpty() && ::fsetxattr(handle, kAccessAcl, acl->constData(), acl->size(), 0) != 0)
        return false;
    struct stat fresh {};
    return ::fstat(handle, &fresh) == 0 && fresh.st_uid == old.st_uid && fresh.st_gid == old.st_gid
        && (fresh.st_mode & 07777) == (old.st_mode & 07777);
}

// Writes data over the old file itself, so its inode keeps its owner,
// group, ACL and other names. The old bytes stay in memory until the new
// ones are on the disk and are written back if any step fails. The space
// is reserved first, so a full disk or a size limit is met before any old
// byte is touched.
void writeInPlace(const QString& path, const QByteArray& data)
{
    const QByteArray name = QFile::encodeName(path);
    // Never waits: a FIFO or a device put in the file's place is refused,
    // never opened for a blocking write.
    const FileDescriptor file(::open(name.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        throw FileError::notWritten(path, errnoText(errno));
    struct stat old {};
    if (::fstat(file.get(), &old) != 0)
        throw FileError::notWritten(path, errnoText(errno));
    if (!S_ISREG(old.st_mode))
        throw FileError::notWritten(path, QStringLiteral("Not a regular file"));

    // Read to the end rather than trust the size: some files report none.
    QByteArray before;
    for (;;) {
        char buffer[65536];
        const ssize_t n = ::pread(file.get(), buffer, sizeof buffer, before.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileError::notWritten(path, errnoText(errno));
        if (n == 0)
            break;
        before.append(buffer, n);
    }

    qint64 touched = 0; // the bytes from the start that may no longer be the old ones
    bool resized = false;
    auto fail = [&](int error) {
        // Puts the old bytes back; what failed is reported either way.
        qint64 done = 0;
        const qint64 restore = std::min<qint64>(touched, before.size());
        while (done < restore) {
            const ssize_t n = ::pwrite(file.get(), before.constData() + done, restore - done, done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        if (resized)
            (void)::ftruncate(file.get(), before.size());
        (void)::fsync(file.get());
        throw FileError::notWritten(path, errnoText(error));
    };

    if (data.size() > before.size()) {
        resized = true;
        if (::fallocate(file.get(), 0, 0, data.size()) != 0 && errno != EOPNOTSUPP && errno != ENOSYS
            && errno != EINVAL)
            fail(errno);
    }
    while (touched < data.size()) {
        const ssize_t n = ::pwrite(file.get(), data.constData() + touched, data.size() - touched, touched);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        touched += n;
    }
    if (syncFailed(file.get()))
        fail(errno);
    if (data.size() < before.size()) {
        resized = true;
        if (::ftruncate(file.get(), data.size()) != 0 || syncFailed(file.get()))
            fail(errno);
    }
    // A write clears set-id bits; the owner sets them again. For anyone
    // else the file only narrows.
    (void)setMode(file.get(), old.st_mode);
}

#endif // Q_OS_LINUX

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
#ifdef Q_OS_LINUX
    // stat follows the links as QSaveFile does: to the file it replaces.
    const QByteArray name = QFile::encodeName(path);
    struct stat old {};
    const bool replacing = ::stat(name.constData(), &old) == 0 && S_ISREG(old.st_mode);
    // A new file under the same name would part it from its other names.
    if (replacing && old.st_nlink > 1)
        return writeInPlace(path, data);
#endif
    // Unbuffered, so each write reaches the file system and a refusal is
    // seen at the write that met it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
#ifdef Q_OS_LINUX
        // A folder that takes no new file, though the user may write the
        // old one.
        if (replacing && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
            return writeInPlace(path, data);
#endif
        throw FileError::notWritten(path, failureReason(file));
    }
#ifdef Q_OS_LINUX
    if (replacing && !carryAccess(file.handle(), name, old)) {
        file.cancelWriting();
        return writeInPlace(path, data);
    }
#endif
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
#ifdef Q_OS_LINUX
    // The writes cleared the set-id bits given before them.
    if (replacing && !setMode(file.handle(), old.st_mode)) {
        file.cancelWriting();
        return writeInPlace(path, data);
    }
#endif
    if (!file.commit())
        throw FileError::notWritten(path, failureReason(file));
}
