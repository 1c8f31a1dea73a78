#pragma once
// A write that fails part-way, for real and without root: while a limit
// lives, no file of this process can grow beyond the given size. A write
// past it stores what fits and then fails with EFBIG, as on a full disk.
// The process must ignore SIGXFSZ, as the program does from its start
// (ignoreFileSizeSignal); otherwise that write ends it.

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
};
