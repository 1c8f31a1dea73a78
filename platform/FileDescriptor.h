#pragma once
// An open file descriptor, closed when it goes: the readers and writers that
// must open a file without waiting on it work below QFile.

#include <unistd.h>

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // Negative when the open failed.
    int get() const { return m_fd; }

private:
    int m_fd;
};
