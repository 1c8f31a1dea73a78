#pragma once
// Whatever a test starts ends with it, whichever way the test ends: its
// end, a failed check, a crash, Ctrl+C, a closed terminal, SIGTERM, ctest's
// time limit. Else a process could outlive it for good: a child that the
// test stopped (a stopped process waits out SIGINT and SIGTERM), or an
// orphan, such as the X server of an xvfb-run that was killed.
//
// So the tests run in a child of the process that ctest started. That
// process adopts every orphan below it (it is a child subreaper) and, once
// the tests have ended or a signal asks it to end, SIGKILLs every process
// below it, which ends a stopped one too, and one that runs as another user
// where the tests run as root; then it ends as the tests did. ctest's time
// limit kills the whole tree below the process it started.

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ProcessKeeper {

// The text of a small file of /proc, or empty.
inline std::string procFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char bytes[4096];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    return n > 0 ? std::string(bytes, size_t(n)) : std::string();
}

inline long numberAt(const std::string& text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    long value = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

// Every living process below this one, from one pass over /proc.
inline std::vector<pid_t> descendants()
{
    std::multimap<pid_t, pid_t> children;
    std::vector<pid_t> zombies;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const long pid = numberAt(entry->d_name, 0);
            if (pid <= 0)
                continue;
            const std::string stat = procFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
            // "pid (name) state ppid ...", where the name may hold spaces and
            // parentheses.
            const size_t name = stat.rfind(')');
            if (name == std::string::npos || stat.size() < name + 4)
                continue;
            children.emplace(pid_t(numberAt(stat, name + 3)), pid_t(pid));
            // Dead already; yet its children may still be its own, until its
            // last thread has ended.
            if (stat[name + 2] == 'Z')
                zombies.push_back(pid_t(pid));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> below;
    std::vector<pid_t> parents{::getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (auto [at, end] = children.equal_range(parent); at != end; ++at) {
            if (std::find(zombies.begin(), zombies.end(), at->second) == zombies.end())
                below.push_back(at->second);
            parents.push_back(at->second);
        }
    }
    return below;
}

inline void reapChildren()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
}

// Again until none is left: one that was killed may have started another
// meanwhile, which then comes to this process. A few seconds at most.
inline void endDescendants()
{
    for (int round = 0; round < 1000; ++round) {
        reapChildren();
        const std::vector<pid_t> left = descendants();
        if (left.empty())
            return;
        for (const pid_t pid : left)
            ::kill(pid, SIGKILL);
        ::usleep(5000);
    }
}

[[noreturn]] inline void dieBy(int signal)
{
    // The tests' core, where there is one, is the one that tells.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

inline bool traced()
{
    const std::string status = procFile("/proc/self/status");
    const size_t line = status.find("TracerPid:");
    return line != std::string::npos && numberAt(status, line + std::strlen("TracerPid:")) != 0;
}

// Returns in the process that runs the tests. The process that keeps them
// waits for their end or for a signal, ends what is left below it, then
// ends as the tests did, or by the signal.
inline void keepWhatTheTestsStart()
{
    // A debugger, or strace, follows the tests where they run now.
    if (traced())
        return;
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // One ignored by whoever started the tests (Ctrl+C, for a
        // background job) stays ignored.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&waited, signal);
    }
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &waited, &before);
    const pid_t keeper = ::getpid();
    const pid_t tests = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0 ? ::fork() : -1;
    if (tests == 0) {
        // Killed outright (kill -9), the keeper can end nothing; the tests
        // at least end with it, as they did before they had one.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != keeper)
            ::raise(SIGKILL);
    }
    if (tests <= 0) {
        // The tests; or, where no keeper can be had, the tests alone.
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    int status = 0;
    int signal = 0;
    for (bool testsEnded = false; !testsEnded && signal == 0;) {
        siginfo_t info{};
        const int got = ::sigwaitinfo(&waited, &info);
        if (got != SIGCHLD) {
            signal = got > 0 ? got : 0;
            continue;
        }
        // The tests, or orphans adopted meanwhile.
        int ended = 0;
        for (pid_t pid; (pid = ::waitpid(-1, &ended, WNOHANG)) > 0;)
            if (pid == tests) {
                status = ended;
                testsEnded = true;
            }
    }
    endDescendants();
    if (signal != 0)
        dieBy(signal);
    if (WIFSIGNALED(status))
        dieBy(WTERMSIG(status));
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace ProcessKeeper
