/*
 * Turns a path into an open folder and a last name, and follows a name's links inside open folders
 * rather than by path. ofPath and linkedTo each open one folder, shared through a shared_ptr so
 * that copies made by withName keep it open. followLinks loops on fstatat without following: at
 * each link it decides whether to trust it, reads its text and moves to the place that text names.
 * It stops at something that is not a link, at nothing, at another user's link or at a link to
 * nothing, and throws SystemFailure for any other refusal. whereLinkLeads takes the same steps
 * only to describe a link.
 */
#include "FilePlace.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace {

constexpr int kMaxLinks = 40; // as the kernel allows in one path

// path's folder and last part; EISDIR where the last part names a folder.
std::pair<QByteArray, QByteArray> split(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    // For example, "a/b" gives {"a", "b"}, "/b" gives {"/", "b"} and "b" gives {"", "b"}. "a/",
    // "a/." and "a/.." all end in a folder name, so they are refused.
    if (name.isEmpty() || name == "." || name == "..")
        throw SystemFailure{EISDIR};
    if (slash < 0)
        return {QByteArray(), name};
    return {slash == 0 ? QByteArray("/") : path.left(slash), name};
}

// The folder at path (from at where it is relative), opened for reading so
// that it can be synced, else, where the user may only pass through it, as
// a handle.
FileDescriptor openFolder(int at, const QByteArray& path, bool& readable)
{
    readable = true;
    int fd = ::openat(at, path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be searched but not read refuses the read open. The O_PATH handle still
    // serves the *at calls, and a false readable makes syncFolder skip it.
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::openat(at, path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0)
        throw SystemFailure{errno};
    return FileDescriptor(fd);
}

// The folder's path as the kernel knows it; empty where it cannot be asked.
QString kernelPath(int folder)
{
    QByteArray path(4096, '\0');
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t n = ::readlink(self.constData(), path.data(), path.size());
    // readlink does not end its text and stops at the buffer's size, so 4096 bytes may be cut
    // short. A text that does not start with '/' is not a usable path. Both give an empty result,
    // and linkedTo then builds the shown folder itself.
    if (n <= 0 || n >= path.size() || path.at(0) != '/')
        return QString();
    return QFile::decodeName(path.left(n));
}

QByteArray linkText(const FilePlace& link)
{
    // n equal to size may be a cut text, so the buffer grows fourfold. A 300-byte text fills 256
    // bytes, then reads whole into 1024.
    for (qsizetype size = 256;; size *= 4) {
        QByteArray text(size, '\0');
        const ssize_t n = ::readlinkat(link.folder(), link.name().constData(), text.data(), text.size());
        if (n < 0)
            throw SystemFailure{errno};
        if (n < size)
            return text.left(n);
    }
}

} // namespace

FilePlace FilePlace::ofPath(const QString& path)
{
    const auto [folder, name] = split(QFile::encodeName(path));
    FilePlace place;
    place.m_folder = std::make_shared<const FileDescriptor>(
        openFolder(AT_FDCWD, folder.isEmpty() ? QByteArray(".") : folder, place.m_readable));
    place.m_shownFolder = QFile::decodeName(folder);
    place.m_name = name;
    return place;
}

FilePlace FilePlace::withName(const QByteArray& name) const
{
    FilePlace place = *this;
    place.m_name = name;
    return place;
}

FilePlace FilePlace::linkedTo(const QByteArray& text) const
{
    const auto [folder, name] = split(text);
    // With no folder in the text, the place keeps this folder's shared descriptor.
    if (folder.isEmpty())
        return withName(name);
    FilePlace place;
    place.m_folder =
        std::make_shared<const FileDescriptor>(openFolder(this->folder(), folder, place.m_readable));
    // Asked of the kernel, so that ".." after a linked folder shows where it really led.
    place.m_shownFolder = kernelPath(place.folder());
    if (place.m_shownFolder.isEmpty())
        place.m_shownFolder = folder.startsWith('/') ? QFile::decodeName(folder)
                                                     : m_shownFolder + u'/' + QFile::decodeName(folder);
    place.m_name = name;
    return place;
}

QString FilePlace::shown() const
{
    const QString name = QFile::decodeName(m_name);
    if (m_shownFolder.isEmpty())
        return name;
    // Keeps a root folder "/" from showing as "//name".
    return m_shownFolder.endsWith(u'/') ? m_shownFolder + name : m_shownFolder + u'/' + name;
}

QByteArray FilePlace::handlePath() const
{
    return "/proc/self/fd/" + QByteArray::number(folder()) + '/' + m_name;
}

bool FilePlace::syncFolder() const
{
    // A folder held only as a handle counts as synced. A file system that cannot sync a folder
    // does not count as failing.
    return !m_readable || ::fsync(folder()) == 0 || errno == EINVAL || errno == ENOTSUP;
}

namespace {

enum class Links { Own, Every };

NameEnd followLinks(const FilePlace& name, Links which, const NodeIdentity& readThrough)
{
    NameEnd end{name};
    for (int links = 0;; ++links) {
        if (::fstatat(end.place.folder(), end.place.name().constData(), &end.found, AT_SYMLINK_NOFOLLOW)
            != 0) {
            if (errno != ENOENT)
                throw SystemFailure{errno};
            end.kind = NameEnd::Kind::Nothing;
            return end;
        }
        if (!S_ISLNK(end.found.st_mode)) {
            end.kind = NameEnd::Kind::Thing;
            return end;
        }
        // Only the first link is the one at the name itself.
        if (links == 0)
            end.link = FileIdentity::at(end.place.folder(), end.place.name()).file;
        // readThrough can trust only that first link, never one that a link leads to.
        const bool trusted = which == Links::Every || end.found.st_uid == ::geteuid()
            || (links == 0 && readThrough.known && readThrough.isSame(end.link));
        if (!trusted) {
            end.kind = NameEnd::Kind::OthersLink;
            return end;
        }
        // Reached when kMaxLinks links were already followed and yet another is found.
        if (links == kMaxLinks)
            throw SystemFailure{ELOOP};
        // A link that leads to nothing is not followed: the file would be
        // made wherever its text points.
        FilePlace next;
        struct stat there {};
        try {
            next = end.place.linkedTo(linkText(end.place));
        } catch (const SystemFailure& failure) {
            if (failure.error != ENOENT)
                throw;
            end.kind = NameEnd::Kind::LinkToNothing;
            return end;
        }
        if (::fstatat(next.folder(), next.name().constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                throw SystemFailure{errno};
            end.kind = NameEnd::Kind::LinkToNothing;
            return end;
        }
        end.place = next;
        end.throughLink = true;
    }
}

} // namespace

NameEnd followOwnLinks(const FilePlace& name, const NodeIdentity& readThrough)
{
    return followLinks(name, Links::Own, readThrough);
}

NameEnd followEveryLink(const FilePlace& name) { return followLinks(name, Links::Every, {}); }

QString whereLinkLeads(const FilePlace& link, bool& toNothing)
{
    toNothing = false;
    QByteArray text;
    try {
        text = linkText(link);
        const FilePlace end = link.linkedTo(text);
        struct stat there {};
        // Only ENOENT means nothing is there; any other refusal leaves toNothing false.
        toNothing = ::fstatat(end.folder(), end.name().constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
            && errno == ENOENT;
        return end.shown();
    } catch (const SystemFailure& failure) {
        // If linkedTo failed, the raw text is shown. If the text itself could not be read, both it
        // and the result are empty.
        toNothing = failure.error == ENOENT;
        return QFile::decodeName(text);
    }
}
