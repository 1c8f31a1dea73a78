#include "FileWriting.h"

#include "FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>

// Linux's own calls (O_TMPFILE, renameat2, fallocate, the ACL's extended
// attribute) are used unguarded: the program is built for Linux only.

namespace {

QString errorText(int error) { return systemErrorText(error); }

// A sync that the file system cannot do (a pipe, some special files) is
// not a failure of the data.
bool syncFailed(int handle) { return ::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP; }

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

// Gives the new file, before any data is in it, everything of the old one
// that decides who may open it: owner, group, exactly the old access ACL and
// the mode, then reads all of it back from the new file. False when the new
// file is not the old one's equal in any of it (another owner, a group the
// user is not in): the old file is then written in place.
bool carryAccess(int handle, const QByteArray& name, const struct stat& old)
{
    const std::optional<QByteArray> acl = accessAclOf(name);
    if (!acl)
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

FileError nameTakenMeanwhile(const QString& path)
{
    return FileError::notWritten(path, QStringLiteral("Another file took its name while it was saved."));
}

// A write over the old file itself, so that its inode keeps its owner,
// group, ACL and other names. The old bytes stay in memory until the new
// ones are on the disk; a failure after the file was first changed puts
// back every old byte and the old length. The space is reserved first, so a
// full disk or a size limit is met before any old byte is touched.
class InPlaceWrite {
public:
    // Opens and reads the old file, which is old, at name itself (not
    // through a link); FileError naming path when it cannot.
    InPlaceWrite(const QString& path, const QByteArray& name, const FileIdentity& old)
        : m_path(path), m_file(name, O_RDWR, RegularFile::Links::Refuse)
    {
        if (!m_file.isOpen())
            throw FileError::notWritten(m_path, m_file.failure());
        if (!old.isFile(FileIdentity::ofOpen(handle(), false)))
            throw nameTakenMeanwhile(m_path);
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

// Where a write puts its file: the name, and what is there now.
struct Target {
    QByteArray name;                // the path written: the end of the links at the name, or the name
    std::optional<struct stat> old; // what is at name now, not followed; none where nothing is
    FileIdentity identity;          // of old, where there is one; throughLink as below
    bool throughLink = false;       // the name was a link to name

    bool replacesFile() const { return old && S_ISREG(old->st_mode); }
};

// What is at name itself; nothing where nothing is, FileError naming path
// when it cannot be looked at.
Target targetAt(const QByteArray& name, const QString& path)
{
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        if (errno != ENOENT)
            throw FileError::notWritten(path, errorText(errno));
        return Target{name, std::nullopt, FileIdentity{}};
    }
    const FileIdentity identity = FileIdentity::at(name.constData());
    // Gone in between: an unknown identity is no file's, so the write then
    // replaces nothing.
    if (!identity.known && errno != ENOENT)
        throw FileError::notWritten(path, errorText(errno));
    return Target{name, info, identity};
}

// The end of the links at path, where the file they lead to is or would be;
// path itself where it is no link or its links go round in a circle.
QByteArray linkEnd(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return QFile::encodeName(info.isSymLink() ? path : info.filePath());
}

// The target of a write at a name that the user chose (or the preferences'
// name): the file that the links at it lead to, where whoever made them
// wants that file.
Target chosenTarget(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    Target target = targetAt(name, path);
    if (target.old && S_ISLNK(target.old->st_mode)) {
        target = targetAt(linkEnd(path), path);
        target.throughLink = target.identity.throughLink = target.name != name;
    }
    return target;
}

// How a thing that is not the document's file is named to the user.
QString kindOf(const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return QStringLiteral("another file");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("something that is not a document");
}

// The target of Save at path, where it is still the file was; else what is
// at the name now, for the user.
struct SaveTarget {
    Target target;
    QString takenBy; // empty where Save may write target
};

SaveTarget saveTarget(const QString& path, const FileIdentity& was)
{
    const Target now = targetAt(QFile::encodeName(path), path);
    if (!now.old) // a new file at the very name
        return {now, QString()};
    if (!S_ISLNK(now.old->st_mode)) {
        if (S_ISREG(now.old->st_mode) && was.isFile(now.identity))
            return {now, QString()};
        return {Target{}, kindOf(*now.old)};
    }
    const Target end = chosenTarget(path);
    if (was.throughLink && end.replacesFile() && was.isFile(end.identity))
        return {end, QString()};
    const QString to = QDir::toNativeSeparators(QFile::decodeName(end.name));
    if (!end.old)
        return {Target{}, QStringLiteral("a symbolic link to \"%1\", which leads to nothing").arg(to)};
    // The link that the game was opened through, and another file behind it.
    if (was.throughLink && end.replacesFile())
        return {Target{}, QStringLiteral("a symbolic link to \"%1\", which leads to another file").arg(to)};
    return {Target{}, QStringLiteral("a symbolic link to \"%1\"").arg(to)};
}

// A short name beside name for the new file until it takes its place: the
// start of name and six random letters. Short, so that a name as long as the
// folder allows has one too.
QByteArray temporaryName(const QByteArray& name)
{
    constexpr qsizetype kStem = 32;
    const qsizetype slash = name.lastIndexOf('/') + 1;
    qsizetype end = std::min(name.size(), slash + kStem);
    while (end > slash && end < name.size() && (uchar(name.at(end)) & 0xC0) == 0x80)
        --end; // not inside a UTF-8 character
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray made = name.left(end) + '.';
    for (int i = 0; i < 6; ++i)
        made += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return made;
}

// The new file of a write, beside the name it takes once it is complete:
// unnamed where the file system makes such a file, else under a temporary
// name. The temporary name goes at the end with what it holds then: the new
// file where it did not take its place, the old one where the two changed
// places.
class NewFile {
public:
    static constexpr int kTries = 16; // temporary names taken already

    // mode: 0600 where the new file takes an old one's access, so that
    // nobody else may open it before; else that of any new file.
    NewFile(const QByteArray& name, mode_t mode) : m_name(name), m_fd(create(mode)) {}
    ~NewFile()
    {
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool isOpen() const { return m_fd.get() >= 0; }
    int handle() const { return m_fd.get(); }
    // The errno of a failed creation.
    int error() const { return m_error; }

    enum class Placed { Done, Failed, NameTaken };

    // Puts the file at the name: in place of old when it is known, which
    // must still be there (else NameTaken); else only where nothing is,
    // never through a link. Failed with errno set.
    Placed takeName(const FileIdentity& old, bool oldIsRegular)
    {
        if (!old.known) {
            const bool placed = m_temporary.isEmpty() ? linkUnnamed(m_name) : moveExclusively();
            return placed ? Placed::Done : errno == EEXIST ? Placed::NameTaken : Placed::Failed;
        }
        if (m_temporary.isEmpty() && !nameUnnamed())
            return Placed::Failed;
        if (!old.isFile(FileIdentity::at(m_name.constData())))
            return Placed::NameTaken;
        // Only a regular file: a folder would change places too, and stay
        // under the temporary name.
        if (oldIsRegular) {
            if (exchange())
                return cameBack(old);
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) // else none here (NFS)
                return Placed::Failed;
        }
        if (::rename(m_temporary.constData(), m_name.constData()) != 0)
            return Placed::Failed;
        m_temporary.clear();
        return Placed::Done;
    }

private:
    QByteArray folder() const
    {
        const qsizetype slash = m_name.lastIndexOf('/');
        return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : m_name.left(slash);
    }

    int create(mode_t mode)
    {
        const int unnamed = ::open(folder().constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // EISDIR: a kernel older than O_TMPFILE.
        if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
            return unnamed >= 0 ? unnamed : failed(errno);
        for (int i = 0; i < kTries; ++i) {
            const QByteArray name = temporaryName(m_name);
            const int fd =
                ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                m_temporary = name;
                return fd;
            }
            if (errno != EEXIST)
                break;
        }
        return failed(errno);
    }
    int failed(int error)
    {
        m_error = error;
        return -1;
    }

    // The unnamed file linked to name, which the link never follows.
    bool linkUnnamed(const QByteArray& name)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle());
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    // The unnamed file under a temporary name, so that it can replace what
    // is at the name in one step.
    bool nameUnnamed()
    {
        for (int i = 0; i < kTries; ++i) {
            const QByteArray name = temporaryName(m_name);
            if (linkUnnamed(name)) {
                m_temporary = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // The new file and what is at the name change places in one step, so
    // that a file that took the name since it was looked at is never
    // removed: it comes back to the temporary name.
    bool exchange()
    {
        return ::renameat2(AT_FDCWD, m_temporary.constData(), AT_FDCWD, m_name.constData(), RENAME_EXCHANGE)
            == 0;
    }

    // After the exchange: the old file goes with the temporary name; any
    // other goes back to its name.
    Placed cameBack(const FileIdentity& old)
    {
        if (old.isFile(FileIdentity::at(m_temporary.constData())))
            return Placed::Done;
        if (!exchange())
            m_temporary.clear(); // kept under the temporary name rather than removed
        return Placed::NameTaken;
    }

    // The temporary name given up for the name, where nothing is there.
    bool moveExclusively()
    {
        if (::renameat2(AT_FDCWD, m_temporary.constData(), AT_FDCWD, m_name.constData(), RENAME_NOREPLACE)
            == 0) {
            m_temporary.clear();
            return true;
        }
        // A file system without it (NFS): a second name, and the first goes
        // with the file's destructor.
        return (errno == EINVAL || errno == ENOSYS)
            && ::link(m_temporary.constData(), m_name.constData()) == 0;
    }

    QByteArray m_name;
    QByteArray m_temporary; // see the class
    int m_error = 0;
    FileDescriptor m_fd; // last: made by the constructor from the fields above
};

// Writes data at target; see writeWholeFile. path names the file to the user.
FileIdentity writeAt(const QString& path, const Target& target, const QByteArray& data)
{
    const bool replacing = target.replacesFile();
    const auto inPlace = [&] {
        InPlaceWrite(path, target.name, target.identity).replaceBy(data);
        return target.identity;
    };
    // A new file under the same name would part it from its other names.
    if (replacing && target.old->st_nlink > 1)
        return inPlace();
    NewFile file(target.name, replacing ? 0600 : 0666);
    if (!file.isOpen()) {
        // A folder that takes no new file, though the user may write the
        // old one.
        if (replacing && ::faccessat(AT_FDCWD, target.name.constData(), W_OK, AT_EACCESS) == 0)
            return inPlace();
        throw FileError::notWritten(path, errorText(file.error()));
    }
    if (replacing && !carryAccess(file.handle(), target.name, *target.old))
        return inPlace();
    qint64 written = 0;
    if (!writeFromStart(file.handle(), data.constData(), data.size(), written) || syncFailed(file.handle()))
        throw FileError::notWritten(path, errorText(errno));
    // The writes cleared the set-id bits given before them.
    if (replacing && !setMode(file.handle(), target.old->st_mode))
        return inPlace();
    const FileIdentity made = FileIdentity::ofOpen(file.handle(), target.throughLink);
    if (!made.known)
        throw FileError::notWritten(path, errorText(errno));
    switch (file.takeName(target.identity, replacing)) {
    case NewFile::Placed::Done:
        break;
    case NewFile::Placed::NameTaken:
        throw nameTakenMeanwhile(path);
    case NewFile::Placed::Failed:
        throw FileError::notWritten(path, errorText(errno));
    }
    return made;
}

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

FileIdentity writeWholeFile(const QString& path, const QByteArray& data)
{
    return writeAt(path, chosenTarget(path), data);
}

QString nameTakenBy(const QString& path, const FileIdentity& was) { return saveTarget(path, was).takenBy; }

FileIdentity writeOverFile(const QString& path, const QByteArray& data, const FileIdentity& was)
{
    const SaveTarget save = saveTarget(path, was);
    if (!save.takenBy.isEmpty())
        throw FileError::notWritten(path, QStringLiteral("It is now %1.").arg(save.takenBy));
    return writeAt(path, save.target, data);
}
