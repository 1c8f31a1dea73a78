#pragma once
// How long the tests that start the built kelvane as a real process wait
// for what it does. On a loaded machine (a build beside the tests, every
// core busy) a start is slow, so a wait ends as soon as what it waits for
// has happened, and gives up only after as long as a start itself waits for
// a busy running Kelvane. Where it gives up, the failure says what did not
// happen in time.

#include "DocumentChannel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <algorithm>
#include <climits>

constexpr int kStartPatienceMs = DocumentChannel::BusyTimeoutMs;

// Reads what process writes on channel until it has written text; false
// where it ended, or the deadline passed, first. said gets all it wrote.
// The event loop does not run meanwhile.
inline bool waitForSaying(QProcess& process, QProcess::ProcessChannel channel, const QByteArray& text,
                          QByteArray& said, const QDeadlineTimer& deadline)
{
    process.setReadChannel(channel);
    for (;;) {
        said += channel == QProcess::StandardError ? process.readAllStandardError()
                                                   : process.readAllStandardOutput();
        if (said.contains(text))
            return true;
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
    }
}

// The exit code of a start once it has ended; -1 where it did not end
// normally, or not within kStartPatienceMs: it is then ended, and a warning
// says so, with what it wrote on stderr.
inline int exitCodeOf(QProcess& kelvane)
{
    if (!kelvane.waitForFinished(kStartPatienceMs)) {
        qWarning("the start (process %lld) did not end within %d s; it wrote: %s", kelvane.processId(),
                 kStartPatienceMs / 1000, kelvane.readAllStandardError().constData());
        kelvane.kill();
        kelvane.waitForFinished();
        return -1;
    }
    return kelvane.exitStatus() == QProcess::NormalExit ? kelvane.exitCode() : -1;
}
