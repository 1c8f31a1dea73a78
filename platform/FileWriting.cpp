#include "FileWriting.h"

#include "FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>

// Linux's own calls (fallocate, the ACL's extended attribute) are used
// unguarded: the program is built for Linux only.

namespace {

QString errorText(int error) { return qt_error_string(error); }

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

// A sync that the file system cannot do (a pipe, some special files) is
// not a failure of the data.
bool syncFailed(int handle) { return ::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP; }

// Some file systems report a full disk only when the data reaches it
// (delayed allocation, network file systems), and QSaveFile ignores the
// result of its own sync. An empty text when the data is on the disk.
QString syncFailure(QSaveFile& file)
{
    const int handle = file.handle();
    if (handle >= 0 && syncFailed(handle))
        return errorText(errno);
    return QString();
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// A file's access ACL as the file system stores it, through get, getxattr
// or fgetxattr: empty when it has none (or the file system knows none);
// nullopt when it cannot be read.
template <typename Get>
std::optional<QByteArray> accessAcl(Get get)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP ? std::optional(QByteArray()) : std::nullopt;
        QByteArray acl(size, '\0');
        const ssize_t got = get(acl.data(), acl.size());
        if (got >= 0)
            return acl.left(got);
        if (errno != ERANGE) // else it grew in between
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> accessAclOf(const QByteArray& name)
{
    return accessAcl(
        [&](void* value, size_t size) { return ::getxattr(name.constData(), kAccessAcl, value, size); });
}

std::optional<QByteArray> accessAclOf(int handle)
{
    return accessAcl([&](void* value, size_t size) { return ::fgetxattr(handle, kAccessAcl, value, size); });
}

// Each of the setters below changes the new file only where it differs from
// the old, so a file system that can change none of it (FUSE FAT has no
// fchown or fchmod) still takes a new file that needs no change.

bool setOwner(int handle, const struct stat& old)
{
    struct stat now {};
    if (::fstat(handle, &now) != 0)
        return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return true;
    return ::fchown(handle, now.st_uid == old.st_uid ? uid_t(-1) : old.st_uid,
                    now.st_gid == old.st_gid ? gid_t(-1) : old.st_gid)
        == 0;
}

// Exactly acl, none where it is empty: a folder's default ACL gives a new
// file an ACL of its own, which would open it to others.
bool setAccessAcl(int handle, const QByteArray& acl)
{
    const std::optional<QByteArray> now = accessAclOf(handle);
    if (!now)
        return false;
    if (*now == acl)
        return true;
    if (acl.isEmpty())
        return ::fremovexattr(handle, kAccessAcl) == 0;
    return ::fsetxattr(handle, kAccessAcl, acl.constData(), acl.size(), 0) == 0;
}

// The mode, set-id bits included; false when the kernel drops a
// set-group-id bit that the user may not give, as it does instead of
// failing.
bool setMode(int handle, mode_t mode)
{
    struct stat now {};
    if (::fstat(handle, &now) != 0)
        return false;
    if ((now.st_mode & 07777) == (mode & 07777))
        return true;
    return ::fchmod(handle, mode & 07777) == 0 && ::fstat(handle, &now) == 0
        && (now.st_mode & 07777) == (mode & 07777);
}

// Where the file system makes no unnamed new file (NFS, FAT), the new file
// has a name from its creation on: whoever its first group or ACL let in
// (a set-group-id folder's group, the folder's default ACL) may have opened
// it already, and would read the data through that descriptor after they
// are changed. Such a file is used only where they need no change.
bool openToOthers(int handle, const struct stat& old, const QByteArray& acl)
{
    struct stat now {};
    if (::fstat(handle, &now) != 0)
        return true;
    return now.st_nlink > 0 && (now.st_gid != old.st_gid || accessAclOf(handle) != acl);
}

// Gives the new file, before any data is in it, everything of the old one
// that decides who may open it: owner, group, exactly the old access ACL and
// the mode, then reads all of it back from the new file. False when the new
// file is not the old one's equal in any of it (another owner, a group the
// user is not in) or others may have opened it: the old file is then written
// in place.
bool carryAccess(int handle, const QByteArray& name, const struct stat& old)
{
    const std::optional<QByteArray> acl = accessAclOf(name);
    if (!acl || openToOthers(handle, old, *acl))
        return false;
    // A change of owner or group clears set-id bits, and a change of the
    // ACL sets the permission bits, so the mode comes last.
    if (!setOwner(handle, old) || !setAccessAcl(handle, *acl) || !setMode(handle, old.st_mode))
        return false;
    struct stat fresh {};
    return ::fstat(handle, &fresh) == 0 && fresh.st_uid == old.st_uid && fresh.st_gid == old.st_gid
        && (fresh.st_mode & 07777) == (old.st_mode & 07777) && accessAclOf(handle) == acl;
}

// Writes size bytes of data from the file's start, counting the bytes
// written; false with errno set on failure.
bool writeFromStart(int handle, const char* data, qint64 size, qint64& written)
{
    written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(handle, data + written, size - written, written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

// A write over the old file itself, so that its inode keeps its owner,
// group, ACL and other names. The old bytes stay in memory until the new
// ones are on the disk; a failure after the file was first changed puts
// back every old byte and the old length. The space is reserved first, so a
// full disk or a size limit is met before any old byte is touched.
class InPlaceWrite {
public:
    // Opens and reads the old file; FileError when it cannot.
    explicit InPlaceWrite(const QString& path) : m_path(path), m_file(QFile::encodeName(path), O_RDWR)
    {
        if (!m_file.isOpen())
            throw FileError::notWritten(m_path, m_file.failure());
        if (const int error = m_file.readToEnd(m_old))
            throw FileError::notWritten(m_path, errorText(error));
    }

    void replaceBy(const QByteArray& data)
    {
        const qint64 size = data.size();
        if (size > m_old.size() && !reserve(size))
            fail(errno);
        if (!writeNew(data) || syncFailed(handle()))
            fail(errno);
        if (size < m_old.size() && (!cutTo(size) || syncFailed(handle())))
            fail(errno);
        // A write clears set-id bits; the owner sets them again. For anyone
        // else the file only narrows.
        (void)setMode(handle(), m_file.info().st_mode);
    }

private:
    int handle() const { return m_file.handle(); }

    bool reserve(qint64 size)
    {
        return ::fallocate(handle(), 0, 0, size) == 0 || errno == EOPNOTSUPP || errno == ENOSYS
            || errno == EINVAL;
    }

    bool writeNew(const QByteArray& data)
    {
        qint64 written = 0;
        const bool done = writeFromStart(handle(), data.constData(), data.size(), written);
        m_changed = std::min<qint64>(written, m_old.size());
        return done;
    }

    bool cutTo(qint64 size)
    {
        m_changed = m_old.size(); // the bytes cut off are old ones too
        return ::ftruncate(handle(), size) == 0;
    }

    // Every old byte that may have changed and the old length put back and
    // synced; false when any of it fails.
    bool putBack()
    {
        qint64 written = 0;
        struct stat now {};
        const bool back = writeFromStart(handle(), m_old.constData(), m_changed, written)
            && ::fstat(handle(), &now) == 0
            && (now.st_size == m_old.size() || ::ftruncate(handle(), m_old.size()) == 0)
            && !syncFailed(handle());
        (void)setMode(handle(), m_file.info().st_mode);
        return back;
    }

    [[noreturn]] void fail(int error)
    {
        if (!putBack())
            throw FileError::damaged(m_path, errorText(error));
        throw FileError::notWritten(m_path, errorText(error));
    }

    QString m_path;
    RegularFile m_file;
    QByteArray m_old;
    qint64 m_changed = 0; // old bytes from the start that may be gone
};

} // namespace

FileError FileError::notWritten(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("The file \"%1\" could not be written: %2")
                         .arg(QDir::toNativeSeparators(path), reason));
}

FileError FileError::damaged(const QString& path, const QString& reason)
{
    return FileError(
        QStringLiteral("The file \"%1\" could not be written: %2. Its old contents could not be put "
                       "back either, so the file on disk is now damaged. Save As keeps the game "
                       "in another file.")
            .arg(QDir::toNativeSeparators(path), reason));
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void writeWholeFile(const QString& path, const QByteArray& data)
{
    // stat follows the links as QSaveFile does: to the file it replaces.
    const QByteArray name = QFile::encodeName(path);
    struct stat old {};
    const bool exists = ::stat(name.constData(), &old) == 0;
    // Only a name with no file is written as a new file: a file that cannot
    // be looked at (a failing disk) would lose who may open it and its
    // other names.
    if (!exists && errno != ENOENT)
        throw FileError::notWritten(path, errorText(errno));
    const bool replacing = exists && S_ISREG(old.st_mode);
    // A new file under the same name would part it from its other names.
    if (replacing && old.st_nlink > 1)
        return InPlaceWrite(path).replaceBy(data);
    // Unbuffered, so each write reaches the file system and a refusal is
    // seen at the write that met it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // A folder that takes no new file, though the user may write the
        // old one.
        if (replacing && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
            return InPlaceWrite(path).replaceBy(data);
        throw FileError::notWritten(path, failureReason(file));
    }
    if (replacing && !carryAccess(file.handle(), name, old)) {
        file.cancelWriting();
        return InPlaceWrite(path).replaceBy(data);
    }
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
    // The writes cleared the set-id bits given before them.
    if (replacing && !setMode(file.handle(), old.st_mode)) {
        file.cancelWriting();
        return InPlaceWrite(path).replaceBy(data);
    }
    if (!file.commit())
        throw FileError::notWritten(path, failureReason(file));
}
