#pragma once
// An open file descriptor, closed when it goes: the readers and writers that
// must open a file without waiting on it work below QFile.

#include "Errors.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }

    // Negative when the open failed.
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A regular file, opened only as one: a FIFO would hold the program until
// someone writes into it, and opening a device can act on it; another user
// may plant either in a shared folder. So the kind is asked before the open,
// the open never waits, and the file that was opened is asked again, as the
// name may have been swapped in between. A link at the name is never
// followed: the callers follow the user's own links before.
class RegularFile {
public:
    static constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max() - 1;

    // name in the open folder; flags: O_RDONLY or O_RDWR.
    RegularFile(int folder, const QByteArray& name, int flags) : m_fd(openRegular(folder, name, flags)) {}

    bool isOpen() const { return m_fd.get() >= 0; }
    int handle() const { return m_fd.get(); }
    // The open file's status.
    const struct stat& info() const { return m_info; }

    // The errno of a failed open; 0 where the file was not a regular one.
    int error() const { return m_error; }
    // Why the file could not be opened, for the user.
    QString failure() const
    {
        return m_notRegular ? QStringLiteral("not a document.") : systemErrorText(m_error);
    }

    // Appends the bytes from the file's position to its end, or up to one
    // byte beyond limit, so that a file that grows while it is read is still
    // caught. In pieces, so nothing is allocated for the limit itself, and to
    // the end rather than to the size that the file reports. 0, or the errno
    // of a failed read.
    int readToEnd(QByteArray& data, qint64 limit = kNoLimit) const
    {
        constexpr qint64 kPiece = 1 << 20;
        while (data.size() <= limit) {
            const qsizetype had = data.size();
            data.resize(had + std::min(kPiece, limit + 1 - had));
            const ssize_t got = ::read(handle(), data.data() + had, size_t(data.size() - had));
            const int error = errno;
            data.resize(had + std::max<ssize_t>(got, 0));
            if (got < 0 && error != EINTR)
                return error;
            if (got == 0)
                break;
        }
        return 0;
    }

private:
    int openRegular(int folder, const QByteArray& name, int flags)
    {
        if (::fstatat(folder, name.constData(), &m_info, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(errno);
        if (!S_ISREG(m_info.st_mode))
            return notRegular();
        const int fd =
            ::openat(folder, name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return errno == ELOOP ? notRegular() : failed(errno);
        const bool asked = ::fstat(fd, &m_info) == 0;
        const int error = errno;
        if (asked && S_ISREG(m_info.st_mode))
            return fd;
        ::close(fd);
        return asked ? notRegular() : failed(error);
    }
    int failed(int error)
    {
        m_error = error;
        return -1;
    }
    int notRegular()
    {
        m_notRegular = true;
        return -1;
    }

    struct stat m_info {};
    int m_error = 0;
    bool m_notRegular = false;
    FileDescriptor m_fd; // last: opened by the constructor into the fields above
};
