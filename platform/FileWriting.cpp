#include "FileWriting.h"

#include "FileDescriptor.h"
#include "FilePlace.h"

#include <QDir>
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

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// A sync that the file system cannot do (a pipe, some special files) is
// not a failure of the data.
bool syncFailed(int handle) { return ::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP; }

// Runs walk, which looks at the names of path; a step that the system
// refuses is raised as a file that cannot be written.
template <class Walk>
auto walking(const QString& path, Walk&& walk)
{
    try {
        return walk();
    } catch (const SystemFailure& failure) {
        throw FileError::notWritten(path, errorText(failure.error));
    }
}

// Each of the setters below changes the new file only where it differs from
// the old, so a file system that can change none of it (FUSE FAT has no
// fchown or fchmod) still takes a new file that needs no change.

bool setOwner(int handle, uid_t owner, gid_t group)
{
    struct stat now {};
    if (::fstat(handle, &now) != 0)
        return false;
    if (now.st_uid == owner && now.st_gid == group)
        return true;
    return ::fchown(handle, now.st_uid == owner ? uid_t(-1) : owner, now.st_gid == group ? gid_t(-1) : group)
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
bool carryAccess(int handle, const FileIdentity& old)
{
    // A change of owner or group clears set-id bits, and a change of the
    // ACL sets the permission bits, so the mode comes last.
    if (!setOwner(handle, old.owner, old.group) || !setAccessAcl(handle, old.acl)
        || !setMode(handle, old.mode))
        return false;
    struct stat fresh {};
    return ::fstat(handle, &fresh) == 0 && fresh.st_uid == old.owner && fresh.st_gid == old.group
        && (fresh.st_mode & 07777) == (old.mode & 07777) && accessAclOf(handle) == old.acl;
}

// The access ACL of the file at place; nullopt where it cannot be read.
// Through the file itself where the user may open it, else through the
// folder's handle.
std::optional<QByteArray> aclAt(const FilePlace& place)
{
    const RegularFile file(place.folder(), place.name(), O_RDONLY);
    return file.isOpen() ? accessAclOf(file.handle()) : accessAclAt(place.handlePath());
}

// A document made again at its name, after someone removed it, gets no more
// than the file that the window read: its group where the user may give it,
// else no rights for a group; exactly its ACL; at most its permission bits.
// False with errno set where any of it fails.
bool narrowAccess(int handle, const FileIdentity& was)
{
    struct stat now {};
    if (::fstat(handle, &now) != 0)
        return false;
    mode_t mode = was.mode & 0777;
    if (now.st_gid != was.group && ::fchown(handle, uid_t(-1), was.group) != 0)
        mode &= ~mode_t(070);
    // The mode after the ACL: with an ACL its group bits are the ACL's mask.
    return setAccessAcl(handle, was.acl) && ::fchmod(handle, mode) == 0;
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

// The file at the name is no longer old, as it was when the write looked.
FileError changedMeanwhile(const QString& path, const FileIdentity& old, const FileIdentity& now)
{
    return FileError::notWritten(path,
                                 old.isFile(now)
                                     ? QStringLiteral("It was changed by another program while it was saved.")
                                     : QStringLiteral("Another file took its name while it was saved."));
}

// A write over the old file itself, so that its inode keeps its owner,
// group, ACL and other names. The old bytes stay in memory until the new
// ones are on the disk; a failure after the file was first changed puts
// back every old byte and the old length. The space is reserved first, so a
// full disk or a size limit is met before any old byte is touched.
class InPlaceWrite {
public:
    // Opens and reads the old file, which is old, at place itself (not
    // through a link); FileError naming path when it cannot.
    InPlaceWrite(const QString& path, const FilePlace& place, const FileIdentity& old)
        : m_path(path), m_file(place.folder(), place.name(), O_RDONLY), m_oldDigest(old.digest)
    {
        if (!m_file.isOpen())
            throw FileError::notWritten(m_path, m_file.failure());
        const FileIdentity opened = FileIdentity::ofOpen(m_file.handle());
        if (!opened.known())
            throw FileError::notWritten(m_path, errorText(errno));
        if (!old.isUnchanged(opened))
            throw changedMeanwhile(m_path, old, opened);
        // Opened for writing only now, as the very file looked at: an
        // overlay copies a file of its lower layer up then, which can give
        // it another inode number.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_file.handle());
        m_writable = FileDescriptor(::open(self.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (handle() < 0)
            throw FileError::notWritten(m_path, errorText(errno));
        if (const int error = m_file.readToEnd(m_old))
            throw FileError::notWritten(m_path, errorText(error));
        // The bytes themselves, where the times may not show a write.
        if (!m_oldDigest.isEmpty() && FileIdentity::digestOf(m_old) != m_oldDigest)
            throw changedMeanwhile(m_path, old, opened);
    }

    // The identity of the file written.
    FileIdentity replaceBy(const QByteArray& data)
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
        // Taken after every change of the program's own, so that the next
        // Save tells them from another program's.
        const FileIdentity written = FileIdentity::ofOpen(handle());
        if (!written.known())
            fail(errno);
        return written;
    }

private:
    int handle() const { return m_writable.get(); }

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

    // Put back, the file holds the bytes that the window knew, as far as
    // it knew them.
    [[noreturn]] void fail(int error)
    {
        const bool back = putBack();
        FileError failure = back ? FileError::notWritten(m_path, errorText(error))
                                 : FileError::damaged(m_path, errorText(error));
        FileIdentity now = FileIdentity::ofOpen(handle());
        if (back)
            now.digest = m_oldDigest;
        failure.setFileNow(now);
        throw failure;
    }

    QString m_path;
    RegularFile m_file; // read only
    FileDescriptor m_writable;
    QByteArray m_old;
    QByteArray m_oldDigest; // as the window knew the old file
    qint64 m_changed = 0;   // old bytes from the start that may be gone
};

// Where a write puts its file, and what is there now.
struct Target {
    FilePlace place;                // where the file goes: the name, or where the user's links at it lead
    std::optional<struct stat> old; // what is at place now, not followed; none where nothing is
    FileIdentity identity;          // of old, where there is one
    NodeIdentity nameFolder;        // the folder of the name that the user gave
    bool throughLink = false;       // links at the name led to place
    NodeIdentity link;              // the link at the name, where there is one
    bool othersLink = false;        // links of the user's own led to another user's link at place
    bool othersLinkAtPlace = false; // another user's link is at place, which the file replaces

    bool replacesFile() const { return old && S_ISREG(old->st_mode); }
};

// The target where the walk of the name ended; a link that was not followed
// is the target itself.
Target targetAt(const QString& path, const NameEnd& end, const NodeIdentity& nameFolder)
{
    Target target{end.place, std::nullopt, FileIdentity{}, nameFolder, end.throughLink, end.link};
    target.othersLink = end.kind == NameEnd::Kind::OthersLink && end.throughLink;
    target.othersLinkAtPlace = end.kind == NameEnd::Kind::OthersLink;
    if (end.kind == NameEnd::Kind::Nothing)
        return target;
    target.identity = FileIdentity::at(end.place.folder(), end.place.name());
    if (!target.identity.known()) {
        // Gone in between: nothing is there now, but a new file goes only
        // at the name itself, never where a link led.
        if (errno != ENOENT || end.throughLink)
            throw FileError::notWritten(path, errorText(errno));
        return target;
    }
    target.old = end.found;
    return target;
}

// The identity of the folder that place is in; SystemFailure where it
// cannot be asked.
NodeIdentity folderOf(const FilePlace& place)
{
    const NodeIdentity folder = place.folderIdentity();
    if (!folder.known)
        throw SystemFailure{errno};
    return folder;
}

// The target of a write at a name that the user chose (or the preferences'
// name).
Target chosenTarget(const QString& path)
{
    return walking(path, [&] {
        const FilePlace name = FilePlace::ofPath(path);
        return targetAt(path, followOwnLinks(name), folderOf(name));
    });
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

// Whether the file at place, with was's size and times, holds the bytes that
// the window last read or wrote there (see FileIdentity::digest). Not
// compared where no digest is known, or where the user may not read the
// file; SystemFailure where it cannot be read.
bool holdsKnownBytes(const FilePlace& place, const FileIdentity& was)
{
    if (was.digest.isEmpty())
        return true;
    const RegularFile file(place.folder(), place.name(), O_RDONLY);
    if (!file.isOpen()) {
        if (file.error() == EACCES)
            return true;
        if (file.error() == 0) // no longer a regular file
            return false;
        throw SystemFailure{file.error()};
    }
    if (file.info().st_dev != was.file.device || file.info().st_ino != was.file.inode)
        return false;
    QByteArray bytes;
    if (const int error = file.readToEnd(bytes, qint64(was.size)))
        throw SystemFailure{error};
    return quint64(bytes.size()) == was.size && FileIdentity::digestOf(bytes) == was.digest;
}

// The target of Save at path, where it is still the file was, unchanged;
// else what keeps Save from it.
struct SaveCheck {
    Target target;
    SaveObstacle obstacle;
};

SaveCheck checkSave(const QString& path, const FileIdentity& was)
{
    const FilePlace name = FilePlace::ofPath(path);
    const NodeIdentity folder = folderOf(name);
    if (was.folder.known && !was.folder.isSame(folder))
        return {Target{}, {SaveObstacle::Kind::OtherFolder, name.shownFolder()}};
    const NameEnd end = followOwnLinks(name, was.link);
    const Target target = targetAt(path, end, folder);
    const auto taken = [](const QString& what) {
        return SaveCheck{Target{}, {SaveObstacle::Kind::Taken, what}};
    };
    const auto link = [&](const QString& to, const char* leads) {
        return taken(QStringLiteral("a symbolic link to \"%1\"%2")
                         .arg(QDir::toNativeSeparators(to), QString::fromLatin1(leads)));
    };
    if (end.kind == NameEnd::Kind::OthersLink || end.kind == NameEnd::Kind::LinkToNothing) {
        bool toNothing = false;
        const QString to = whereLinkLeads(end.place, toNothing);
        // The user's own links led to it: named is the link not followed.
        if (end.kind == NameEnd::Kind::OthersLink && end.throughLink)
            return taken(QStringLiteral("a symbolic link to \"%1\", which is another user's link to \"%2\"%3")
                             .arg(shown(end.place.shown()), shown(to),
                                  toNothing ? QStringLiteral(", which leads to nothing") : QString()));
        return link(to, toNothing ? ", which leads to nothing" : "");
    }
    if (!target.old) // a new file at the very name
        return {target, {}};
    const bool regular = S_ISREG(target.old->st_mode);
    if (regular && was.isFile(target.identity) && (!end.throughLink || was.throughLink)) {
        if (!was.isUnchanged(target.identity) || !holdsKnownBytes(target.place, was))
            return {Target{}, {SaveObstacle::Kind::Changed, QString()}};
        return {target, {}};
    }
    if (!end.throughLink)
        return taken(kindOf(*target.old));
    // The link that the game was opened through, and another file behind it.
    return link(end.place.shown(), regular && was.throughLink ? ", which leads to another file" : "");
}

QString obstacleReason(const SaveObstacle& obstacle)
{
    switch (obstacle.kind) {
    case SaveObstacle::Kind::Changed:
        return QStringLiteral("It was changed by another program since it was opened or last saved.");
    case SaveObstacle::Kind::OtherFolder:
        return QStringLiteral("Its folder \"%1\" is now another folder.").arg(shown(obstacle.what));
    default:
        return QStringLiteral("It is now %1.").arg(obstacle.what);
    }
}

// A short name beside name for the new file until it takes its place: the
// start of name and six random letters. Short, so that a name as long as the
// folder allows has one too.
QByteArray temporaryName(const QByteArray& name)
{
    constexpr qsizetype kStem = 32;
    qsizetype end = std::min(name.size(), kStem);
    while (end > 0 && end < name.size() && (uchar(name.at(end)) & 0xC0) == 0x80)
        --end; // not inside a UTF-8 character
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray made = name.left(end) + '.';
    for (int i = 0; i < 6; ++i)
        made += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return made;
}

// The new file of a write, beside the name it takes once it is complete:
// unnamed where the file system makes such a file, else under a temporary
// name. A temporary name is removed at the end only while the new file is
// under it; whatever else is there then stays.
class NewFile {
public:
    static constexpr int kTries = 16; // temporary names taken already

    // mode: 0600 where the new file takes an old one's access, so that
    // nobody else may open it before; else that of any new file.
    NewFile(const QString& path, const FilePlace& place, mode_t mode)
        : m_path(path), m_place(place), m_fd(create(mode)), m_self(identityOf(handle()))
    {
        // A file that cannot be told apart from another put at its temporary
        // name could not be removed from there: none is made.
        if (isOpen() && !m_self.known) {
            m_error = errno;
            m_fd = FileDescriptor();
            m_leftBehind = std::exchange(m_temporary, {});
        }
    }
    ~NewFile() { removeTemporary(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool isOpen() const { return m_fd.get() >= 0; }
    int handle() const { return m_fd.get(); }
    // The errno of a failed creation.
    int error() const { return m_error; }
    // What is at the name is another user's link, which a failure to
    // replace names (a sticky folder keeps it).
    void replacesOthersLink() { m_othersLink = true; }
    // Where a failed creation left the new file under a temporary name, for
    // the user; empty where it left none.
    QString leftBehind() const
    {
        return m_leftBehind.isEmpty() ? QString() : shown(m_place.withName(m_leftBehind).shown());
    }

    // Puts the file at the name: in place of old when it is known, which
    // must still be there as it was; else only where nothing is, never
    // through a link. Then syncs the folder. The identity of the file at
    // the name. FileError where it did not take the name: the name then
    // holds what it held, or the report says where each file is.
    FileIdentity takeName(const FileIdentity& old, bool oldIsRegular)
    {
        if (!old.known())
            return placeWhereNothingIs();
        if (m_temporary.isEmpty())
            nameUnnamed();
        const FileIdentity there = lookAt(m_place.name());
        if (!old.isUnchanged(there))
            throw changedMeanwhile(m_path, old, there);
        // Only a regular file: a folder would change places too, and stay
        // under the temporary name.
        if (oldIsRegular) {
            if (exchange())
                return exchanged(old);
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) // else none here (NFS)
                fail(errno);
            return renamed(&old);
        }
        return renamed(nullptr);
    }

    // After takeName: the old file removed from the temporary name. What is
    // left behind, for the user; empty where nothing is.
    QString tidyUp()
    {
        if (m_oldVersionAtTemporary && ::unlinkat(folder(), m_temporary.constData(), 0) != 0)
            m_leftover = QStringLiteral("The file \"%1\" was written, but its old version could not be "
                                        "removed: %2. It is still at \"%3\".")
                             .arg(shown(m_path), errorText(errno), temporaryShown());
        if (m_oldVersionAtTemporary)
            m_temporary.clear();
        return m_leftover;
    }

private:
    int folder() const { return m_place.folder(); }
    // The temporary name given up, where the new file is still under it.
    void removeTemporary()
    {
        if (!m_temporary.isEmpty() && m_self.isSame(identityAt(m_temporary)))
            ::unlinkat(folder(), m_temporary.constData(), 0);
        m_temporary.clear();
    }

    // statx can fail where stat does not. The new file is open, or has the
    // document's name too, so no other file has its device and inode
    // meanwhile: those alone tell it apart where its birth is not known.
    static NodeIdentity identityOf(int handle)
    {
        if (handle < 0)
            return NodeIdentity{};
        const NodeIdentity asked = NodeIdentity::ofOpen(handle);
        struct stat info {};
        return asked.known || ::fstat(handle, &info) != 0 ? asked : nodeOf(info);
    }
    NodeIdentity identityAt(const QByteArray& name) const
    {
        const NodeIdentity asked = FileIdentity::at(folder(), name).file;
        struct stat info {};
        return asked.known || ::fstatat(folder(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            ? asked
            : nodeOf(info);
    }
    static NodeIdentity nodeOf(const struct stat& info)
    {
        NodeIdentity node;
        node.known = true;
        node.device = info.st_dev;
        node.inode = info.st_ino;
        return node;
    }
    QString temporaryShown() const { return shown(m_place.withName(m_temporary).shown()); }

    [[noreturn]] void fail(int error) { throw FileError::notWritten(m_path, errorText(error)); }

    // What is at name in the folder; FileError where it cannot be asked.
    FileIdentity lookAt(const QByteArray& name)
    {
        const FileIdentity there = FileIdentity::at(folder(), name);
        if (!there.known())
            fail(errno);
        return there;
    }

    int create(mode_t mode)
    {
        const int unnamed = ::openat(folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // EISDIR: a kernel older than O_TMPFILE.
        if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
            return unnamed >= 0 ? unnamed : failed(errno);
        for (int i = 0; i < kTries; ++i) {
            const QByteArray name = temporaryName(m_place.name());
            const int fd = ::openat(folder(), name.constData(),
                                    O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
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
        return ::linkat(AT_FDCWD, self.constData(), folder(), name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    // The unnamed file under a temporary name, so that it can replace what
    // is at the name in one step.
    void nameUnnamed()
    {
        for (int i = 0; i < kTries; ++i) {
            const QByteArray name = temporaryName(m_place.name());
            if (linkUnnamed(name)) {
                m_temporary = name;
                return;
            }
            if (errno != EEXIST)
                break;
        }
        fail(errno);
    }

    // The new file and what is at the name change places in one step, so
    // that a file that took the name since it was looked at is never
    // removed: it comes back to the temporary name.
    bool exchange()
    {
        return ::renameat2(folder(), m_temporary.constData(), folder(), m_place.name().constData(),
                           RENAME_EXCHANGE)
            == 0;
    }

    // After the exchange: the old file must have come back under the
    // temporary name, and the new one be at the name; else, and where the
    // folder cannot be synced, the two change places again.
    FileIdentity exchanged(const FileIdentity& old)
    {
        int error = 0;
        const auto looked = [&error](const FileIdentity& identity) {
            if (!identity.known() && error == 0)
                error = errno;
            return identity;
        };
        const FileIdentity back = looked(FileIdentity::at(folder(), m_temporary));
        const FileIdentity there = looked(FileIdentity::at(folder(), m_place.name()));
        const FileIdentity made = looked(FileIdentity::ofOpen(handle()));
        const bool oldBack = error == 0 && old.hasSameBytes(back);
        const bool newThere = error == 0 && made.isFile(there);
        if (oldBack && newThere) {
            if (m_place.syncFolder()) {
                m_oldVersionAtTemporary = true;
                return made;
            }
            error = errno;
        }
        const bool putAtTemporary = error == 0 && !newThere;
        // The old file, written by another program since the last look.
        const bool changed = error == 0 && !oldBack && old.isFile(back);
        const QString reason = error != 0 ? errorText(error)
            : putAtTemporary
            ? QStringLiteral("Another file was put at the temporary name \"%1\" while it was saved")
                  .arg(temporaryShown())
            : changed ? QStringLiteral("It was changed by another program while it was saved")
                      : QStringLiteral("Another file took its name while it was saved");
        // Back in their places, the new file goes with the temporary name;
        // a file that was put there stays. The old file's change time is
        // the two renames' now.
        if (exchange()) {
            FileError failure =
                FileError::notWritten(m_path,
                                      error != 0           ? reason
                                          : putAtTemporary ? reason + QStringLiteral(", and stays there.")
                                                           : reason + u'.');
            FileIdentity now = FileIdentity::at(folder(), m_place.name());
            if (old.hasSameBytes(now)) {
                now.acl = old.acl;
                now.digest = old.digest;
                failure.setFileNow(now);
            }
            throw failure;
        }
        const int undoError = errno;
        const QString temporary = temporaryShown();
        m_temporary.clear(); // each file stays where it is now
        throw FileError::notWritten(
            m_path,
            QStringLiteral("%1, and the two files could not change places back: %2. %3 is now at \"%4\", "
                           "%5 at \"%6\".")
                .arg(reason, errorText(undoError),
                     putAtTemporary ? QStringLiteral("The other file") : QStringLiteral("The new file"),
                     shown(m_path),
                     error == 0 && !oldBack && !changed ? QStringLiteral("the other one")
                                                        : QStringLiteral("the old one"),
                     temporary));
    }

    // Where the file system cannot exchange: the new file replaces what is
    // at the name. Another file moved onto the temporary name just before
    // would take the name in its place, and the old file, where given,
    // would be gone: so it gets a second name first, where the file system
    // makes one, which goes only once the new file is seen at the name.
    FileIdentity renamed(const FileIdentity* old)
    {
        const QByteArray kept = old ? keep(*old) : QByteArray();
        const QString keptShown = shown(m_place.withName(kept).shown());
        if (::renameat(folder(), m_temporary.constData(), folder(), m_place.name().constData()) != 0) {
            const int error = errno;
            if (!kept.isEmpty())
                ::unlinkat(folder(), kept.constData(), 0);
            if (m_othersLink) {
                bool toNothing = false;
                const QString to = whereLinkLeads(m_place, toNothing);
                throw FileError::notWritten(
                    m_path,
                    QStringLiteral("it is a symbolic link that another user made, to \"%1\"%2; nothing is "
                                   "written through it, and it could not be replaced: %3")
                        .arg(shown(to), toNothing ? QStringLiteral(", which leads to nothing") : QString(),
                             errorText(error)));
            }
            fail(error);
        }
        const QByteArray temporary = std::exchange(m_temporary, {});
        const FileIdentity made = FileIdentity::ofOpen(handle());
        const FileIdentity there = FileIdentity::at(folder(), m_place.name());
        if (!made.known() || !there.known()) {
            const QString reason = errorText(errno);
            throw FileError::notWritten(
                m_path,
                kept.isEmpty()
                    ? reason
                    : QStringLiteral("%1. The old version is still at \"%2\" too.").arg(reason, keptShown));
        }
        if (!made.isFile(there)) {
            const QString taken = QStringLiteral("Another file was put at the temporary name \"%1\" while it "
                                                 "was saved, and took its name")
                                      .arg(shown(m_place.withName(temporary).shown()));
            throw FileError::notWritten(
                m_path,
                old && kept.isEmpty() ? taken + QStringLiteral(": the old version is gone.")
                    : old ? taken + QStringLiteral(". The old version is now at \"%1\".").arg(keptShown)
                          : taken + u'.');
        }
        if (!m_place.syncFolder())
            m_leftover =
                QStringLiteral("The file \"%1\" was written, but its folder could not be synced: %2. "
                               "A power cut may still undo the write.")
                    .arg(shown(m_path), errorText(errno));
        if (kept.isEmpty())
            return made;
        // Another program may have written into the old file between the
        // last look and the rename: that version stays, and the notice says
        // where. Else removed by tidyUp.
        const FileIdentity keptNow = FileIdentity::at(folder(), kept);
        const int lookError = errno;
        const QString notKept = !keptNow.known()
            ? QStringLiteral("could not be looked at: %1. It is still at \"%2\".")
                  .arg(errorText(lookError), keptShown)
            : !old->hasSameBytes(keptNow)
            ? QStringLiteral("was changed by another program while it was saved. That version is at \"%1\".")
                  .arg(keptShown)
            : QString();
        if (!notKept.isEmpty()) {
            const QString notice = QStringLiteral("The file \"%1\" was written, but its old version %2")
                                       .arg(shown(m_path), notKept);
            m_leftover = m_leftover.isEmpty() ? notice : m_leftover + u' ' + notice;
            return made;
        }
        m_temporary = kept;
        m_oldVersionAtTemporary = true;
        return made;
    }

    // A second name of old, the file at the name, beside it; empty where the
    // file system gives none. FileError where another file took the name.
    QByteArray keep(const FileIdentity& old)
    {
        for (int i = 0; i < kTries; ++i) {
            const QByteArray name = temporaryName(m_place.name());
            if (::linkat(folder(), m_place.name().constData(), folder(), name.constData(), 0) != 0) {
                if (errno == EEXIST)
                    continue;
                return QByteArray();
            }
            const FileIdentity linked = FileIdentity::at(folder(), name);
            if (old.isFile(linked))
                return name;
            ::unlinkat(folder(), name.constData(), 0);
            throw changedMeanwhile(m_path, old, linked);
        }
        return QByteArray();
    }

    // Where nothing was at the name: the new file takes it only while
    // nothing is there.
    FileIdentity placeWhereNothingIs()
    {
        const QByteArray temporary = m_temporary;
        const bool named = !temporary.isEmpty();
        if (!(named ? moveExclusively() : linkUnnamed(m_place.name()))) {
            if (errno == EEXIST)
                throw FileError::notWritten(m_path,
                                            QStringLiteral("Another file took its name while it was saved."));
            fail(errno);
        }
        FileIdentity made = FileIdentity::ofOpen(handle());
        if (!made.known())
            fail(errno);
        // Under a name, the new file could have been replaced by another
        // before it moved: that one goes back.
        if (named && !made.isFile(lookAt(m_place.name()))) {
            if (m_temporary.isEmpty()) // moved: back to where it was put
                (void)::renameat2(folder(), m_place.name().constData(), folder(), temporary.constData(),
                                  RENAME_NOREPLACE);
            else // a second name of it
                (void)::unlinkat(folder(), m_place.name().constData(), 0);
            throw FileError::notWritten(m_path,
                                        QStringLiteral("Another file was put at the temporary name "
                                                       "\"%1\" while it was saved.")
                                            .arg(shown(m_place.withName(temporary).shown())));
        }
        // A second name: the first goes now, while it is still the new file,
        // and the identity is taken after, as the removal changes the file's
        // change time. The file is closed first: NFS and FUSE keep the removed
        // name of an open file until it is closed, and change it then.
        if (!m_temporary.isEmpty()) {
            const FileIdentity opened = made;
            m_fd = FileDescriptor();
            removeTemporary();
            made = FileIdentity::at(folder(), m_place.name());
            if (!made.known())
                fail(errno);
            if (!opened.isFile(made))
                throw FileError::notWritten(m_path,
                                            QStringLiteral("Another file took its name while it was saved."));
            made.acl = opened.acl;
        }
        if (!m_place.syncFolder()) {
            const int error = errno;
            if (made.isFile(FileIdentity::at(folder(), m_place.name())))
                ::unlinkat(folder(), m_place.name().constData(), 0);
            fail(error);
        }
        return made;
    }

    // The temporary name given up for the name, where nothing is there.
    bool moveExclusively()
    {
        if (::renameat2(folder(), m_temporary.constData(), folder(), m_place.name().constData(),
                        RENAME_NOREPLACE)
            == 0) {
            m_temporary.clear();
            return true;
        }
        // A file system without it (NFS): a second name, and the first goes
        // at the end.
        return (errno == EINVAL || errno == ENOSYS)
            && ::linkat(folder(), m_temporary.constData(), folder(), m_place.name().constData(), 0) == 0;
    }

    QString m_path; // for the user
    FilePlace m_place;
    QByteArray m_temporary;               // see the class
    bool m_oldVersionAtTemporary = false; // the exchange put the old file there
    QString m_leftover;                   // see tidyUp
    int m_error = 0;
    QByteArray m_leftBehind;   // see leftBehind
    bool m_othersLink = false; // see replacesOthersLink
    FileDescriptor m_fd;       // made by the constructor from the fields above
    NodeIdentity m_self;
};

// Writes data at target; see writeWholeFile. path names the file to the
// user. A document made again where nothing is now gets no more access than
// narrowTo, where given.
FileIdentity writeAt(const QString& path, const Target& target, const QByteArray& data,
                     const FileIdentity* narrowTo = nullptr)
{
    const bool replacing = target.replacesFile();
    FileIdentity old = target.identity;
    const auto stamped = [&](FileIdentity written) {
        written.folder = target.nameFolder;
        written.throughLink = target.throughLink;
        written.link = target.throughLink ? target.link : NodeIdentity{};
        return written;
    };
    const QByteArray digest = FileIdentity::digestOf(data);
    const auto holdingData = [&](FileIdentity written) {
        written.digest = digest;
        return written;
    };
    // A failure that left the old file changed by the write's own steps
    // carries its identity, as a window keeps it.
    const auto stampingFailure = [&](const auto& step) {
        try {
            return step();
        } catch (FileError& failure) {
            if (failure.fileNow().known())
                failure.setFileNow(stamped(failure.fileNow()));
            throw;
        }
    };
    const auto inPlace = [&] {
        return stampingFailure(
            [&] { return stamped(holdingData(InPlaceWrite(path, target.place, old).replaceBy(data))); });
    };
    // A new file under the same name would part it from its other names.
    if (replacing && target.old->st_nlink > 1)
        return inPlace();
    NewFile file(path, target.place, replacing || narrowTo ? 0600 : 0666);
    if (!file.isOpen()) {
        if (!file.leftBehind().isEmpty())
            throw FileError::notWritten(path,
                                        QStringLiteral("%1. A new file was made at \"%2\" and stays there.")
                                            .arg(errorText(file.error()), file.leftBehind()));
        // A folder that takes no new file, though the user may write the
        // old one.
        if (replacing
            && ::faccessat(target.place.folder(), target.place.name().constData(), W_OK, AT_EACCESS) == 0)
            return inPlace();
        throw FileError::notWritten(path, errorText(file.error()));
    }
    if (replacing) {
        const std::optional<QByteArray> acl = aclAt(target.place);
        if (!acl)
            return inPlace();
        old.acl = *acl;
        if (!carryAccess(file.handle(), old))
            return inPlace();
    }
    if (target.othersLinkAtPlace)
        file.replacesOthersLink();
    if (narrowTo && !narrowAccess(file.handle(), *narrowTo))
        throw FileError::notWritten(path, errorText(errno));
    qint64 written = 0;
    if (!writeFromStart(file.handle(), data.constData(), data.size(), written) || syncFailed(file.handle()))
        throw FileError::notWritten(path, errorText(errno));
    // The writes cleared the set-id bits given before them.
    if (replacing && !setMode(file.handle(), old.mode))
        return inPlace();
    const FileIdentity made =
        stampingFailure([&] { return stamped(holdingData(file.takeName(old, replacing))); });
    const QString leftover = file.tidyUp();
    if (!leftover.isEmpty())
        throw FileWrittenNotice(leftover, made);
    return made;
}

} // namespace

FileError FileError::notWritten(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("The file \"%1\" could not be written: %2").arg(shown(path), reason));
}

FileError FileError::damaged(const QString& path, const QString& reason)
{
    return FileError(
        QStringLiteral("The file \"%1\" could not be written: %2. Its old contents could not be put "
                       "back either, so the file on disk is now damaged. Save As keeps the game "
                       "in another file.")
            .arg(shown(path), reason));
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

FileIdentity writeWholeFile(const QString& path, const QByteArray& data)
{
    const Target target = chosenTarget(path);
    // Where the user's own links led to another user's link, that link is
    // what the file replaces, and what a failure names.
    return writeAt(target.othersLink ? target.place.shown() : path, target, data);
}

SaveObstacle saveObstacle(const QString& path, const FileIdentity& was)
{
    return walking(path, [&] { return checkSave(path, was).obstacle; });
}

FileIdentity writeOverFile(const QString& path, const QByteArray& data, const FileIdentity& was)
{
    SaveCheck check = walking(path, [&] { return checkSave(path, was); });
    if (check.obstacle.kind != SaveObstacle::Kind::None)
        throw FileError::notWritten(path, obstacleReason(check.obstacle));
    check.target.identity.digest = was.digest; // the check found those bytes there
    return writeAt(path, check.target, data, !check.target.old && was.known() ? &was : nullptr);
}

FileIdentity ownFileAfterWrite(const QString& path, const FileIdentity& was, const FileIdentity& written,
                               bool done)
{
    if (!was.known() || !written.known())
        return was;
    // As the window would know it, had it written the file at path.
    FileIdentity now = written;
    now.folder = was.folder;
    now.throughLink = was.throughLink;
    now.link = was.link;
    if (!done)
        now.digest = was.digest;
    try {
        const SaveCheck check = checkSave(path, now);
        return check.obstacle.kind == SaveObstacle::Kind::None && check.target.old ? now : was;
    } catch (const SystemFailure&) {
        return was;
    } catch (const FileError&) {
        return was;
    }
}
