// A test that leaves processes behind, for tst_nothing_left: a child that it
// stops and an orphan, both deaf to Ctrl+C, SIGTERM and a closed terminal.
// It writes its own id and theirs to the file that KELVANE_PROBE_PIDS
// names, then ends as KELVANE_PROBE_END says: "pass", "fail", "crash", or
// "wait" for what ends it.

#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

class Probe : public QObject {
    Q_OBJECT
private slots:
    void leavesProcessesBehind()
    {
        const QString deaf = QStringLiteral("trap '' INT TERM HUP; ");
        // Never deleted, as by a test that ends before its own clean-up.
        auto* stopped = new QProcess;
        stopped->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), deaf + QStringLiteral("exec sleep 1000")});
        QVERIFY(stopped->waitForStarted());
        QCOMPARE(::kill(pid_t(stopped->processId()), SIGSTOP), 0);
        QProcess parent;
        parent.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), deaf + QStringLiteral("sleep 1000 >/dev/null 2>&1 & echo $!")});
        QVERIFY(parent.waitForFinished());
        const QByteArray orphan = parent.readAllStandardOutput().trimmed();

        QFile pids(qEnvironmentVariable("KELVANE_PROBE_PIDS"));
        QVERIFY(pids.open(QIODevice::WriteOnly));
        pids.write(QByteArray::number(::getpid()) + ' ' + QByteArray::number(stopped->processId()) + ' '
                   + orphan + '\n');
        pids.close();
        const QByteArray end = qgetenv("KELVANE_PROBE_END");
        if (end == "fail")
            QFAIL("asked to fail");
        if (end == "crash") {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::abort();
        }
        if (end == "wait")
            QTest::qWait(600000);
    }
};

KELVANE_TEST_MAIN(Probe)
#include "nothing_left_probe.moc"
