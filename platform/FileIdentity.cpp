#include "FileIdentity.h"

#include <QCryptographicHash>

#include <cerrno>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

namespace {

// An overlay gives a file of its lower layer a new birth when it copies it
// up, as the first write does, the program's own too.
bool onOverlay(int handle)
{
    struct statfs fs {};
    return ::fstatfs(handle, &fs) == 0 && fs.f_type == OVERLAYFS_SUPER_MAGIC;
}

// Asked of the file system itself, past any cache of what it knows of the
// file: an NFS client keeps that for seconds, so another client's write
// would not show, and FUSE guesses the change time of the program's own
// removal of a name, which would differ from the next look.
bool asked(int folder, const char* name, int flags, struct statx& info)
{
    return ::statx(folder, name, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
}

NodeIdentity nodeOf(const struct statx& info, bool overlay)
{
    NodeIdentity node;
    node.known = true;
    node.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    node.inode = info.stx_ino;
    node.bornKnown = (info.stx_mask & STATX_BTIME) != 0 && !overlay;
    if (node.bornKnown)
        node.born = info.stx_btime;
    return node;
}

FileIdentity fileOf(const struct statx& info, bool overlay)
{
    FileIdentity identity;
    identity.file = nodeOf(info, overlay);
    identity.size = info.stx_size;
    identity.modified = info.stx_mtime;
    identity.changed = info.stx_ctime;
    identity.owner = info.stx_uid;
    identity.group = info.stx_gid;
    identity.mode = info.stx_mode;
    return identity;
}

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

} // namespace

QByteArray FileIdentity::digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

NodeIdentity NodeIdentity::ofOpen(int handle)
{
    struct statx info {};
    if (!asked(handle, "", AT_EMPTY_PATH, info))
        return NodeIdentity{};
    return nodeOf(info, onOverlay(handle));
}

FileIdentity FileIdentity::ofOpen(int handle)
{
    struct statx info {};
    if (!asked(handle, "", AT_EMPTY_PATH, info))
        return FileIdentity{};
    FileIdentity identity = fileOf(info, onOverlay(handle));
    const std::optional<QByteArray> acl = accessAclOf(handle);
    if (!acl)
        return FileIdentity{};
    identity.acl = *acl;
    return identity;
}

FileIdentity FileIdentity::at(int folder, const QByteArray& name)
{
    struct statx info {};
    if (!asked(folder, name.constData(), AT_SYMLINK_NOFOLLOW, info))
        return FileIdentity{};
    return fileOf(info, onOverlay(folder));
}

std::optional<QByteArray> accessAclOf(int handle)
{
    return accessAcl([&](void* value, size_t size) { return ::fgetxattr(handle, kAccessAcl, value, size); });
}

std::optional<QByteArray> accessAclAt(const QByteArray& path)
{
    return accessAcl(
        [&](void* value, size_t size) { return ::lgetxattr(path.constData(), kAccessAcl, value, size); });
}
