// Whatever a test starts ends with it, whichever way the test ends. The
// probe, a test built on the shared test main, leaves behind a child that
// it stopped and an orphan, both deaf to the signals that end a test; it is
// ended each way that a test ends. Killed outright (SIGKILL), the process
// that was started can end nothing below it, but the tests end with it.

#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <unistd.h>

namespace {

// The processes that the probe wrote down, once it has.
QList<pid_t> probePids(const QString& file)
{
    QFile pids(file);
    QList<pid_t> read;
    if (pids.open(QIODevice::ReadOnly) && pids.bytesAvailable() > 0)
        for (const QByteArray& pid : pids.readAll().simplified().split(' '))
            read.append(pid_t(pid.toLong()));
    return read;
}

// Ended: gone, or a zombie that its new parent has yet to reap.
bool ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name < 0 || line.mid(name + 2, 1) == "Z";
}

} // namespace

class TestNothingLeft : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QProcessEnvironment probeEnvironment(const QByteArray& end, const QString& pids) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVANE_PROBE_END"), QString::fromLatin1(end));
        env.insert(QStringLiteral("KELVANE_PROBE_PIDS"), pids);
        // A crash is reported without a debugger's stack trace.
        env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        return env;
    }

    // ctest runs the probe with a time limit that it overruns.
    void runUnderCtestTimeLimit(const QString& pids)
    {
        QFile tests(dir.filePath(QStringLiteral("CTestTestfile.cmake")));
        QVERIFY(tests.open(QIODevice::WriteOnly));
        tests.write(QStringLiteral("add_test(probe \"%1\")\n"
                                   "set_tests_properties(probe PROPERTIES TIMEOUT 3 ENVIRONMENT "
                                   "\"KELVANE_PROBE_END=wait;KELVANE_PROBE_PIDS=%2\")\n")
                        .arg(QStringLiteral(PROBE_EXECUTABLE), pids)
                        .toUtf8());
        tests.close();
        QProcess ctest;
        ctest.setWorkingDirectory(dir.path());
        ctest.start(QStringLiteral(CTEST_COMMAND), {QStringLiteral("--output-on-failure")});
        QVERIFY(ctest.waitForFinished(60000));
        const QByteArray output = ctest.readAll();
        QVERIFY2(output.contains("Timeout"), output.constData());
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void endsWhatItStarted_data()
    {
        QTest::addColumn<QByteArray>("end"); // as the probe ends by itself
        QTest::addColumn<int>("signal");     // else the signal that ends it
        QTest::addColumn<bool>("group");     // sent to its process group, as by a terminal
        QTest::newRow("its end") << QByteArray("pass") << 0 << false;
        QTest::newRow("a failed check") << QByteArray("fail") << 0 << false;
        QTest::newRow("a crash") << QByteArray("crash") << 0 << false;
        QTest::newRow("Ctrl+C") << QByteArray("wait") << SIGINT << true;
        QTest::newRow("a closed terminal") << QByteArray("wait") << SIGHUP << true;
        QTest::newRow("SIGTERM") << QByteArray("wait") << SIGTERM << false;
        QTest::newRow("SIGKILL") << QByteArray("wait") << SIGKILL << false;
        QTest::newRow("ctest's time limit") << QByteArray("ctest") << 0 << false;
    }
    void endsWhatItStarted()
    {
        QFETCH(QByteArray, end);
        QFETCH(int, signal);
        QFETCH(bool, group);
        const QString pidsFile = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QList<pid_t> pids;
        // What the probe left, where the keeper failed, goes with this test.
        const auto killLeft = qScopeGuard([&] {
            for (const pid_t pid : std::as_const(pids))
                if (!ended(pid))
                    ::kill(pid, SIGKILL);
        });

        if (end == "ctest") {
            runUnderCtestTimeLimit(pidsFile);
            pids = probePids(pidsFile);
        } else {
            QProcess probe;
            probe.setProcessEnvironment(probeEnvironment(end, pidsFile));
            // A process group of its own, as a terminal's foreground job has.
            probe.setChildProcessModifier([] { ::setpgid(0, 0); });
            probe.start(QStringLiteral(PROBE_EXECUTABLE));
            QTRY_VERIFY_WITH_TIMEOUT(!(pids = probePids(pidsFile)).isEmpty(), 20000);
            if (signal != 0) {
                const pid_t keeper = pid_t(probe.processId());
                QCOMPARE(::kill(group ? -keeper : keeper, signal), 0);
            }
            QVERIFY(probe.state() == QProcess::NotRunning || probe.waitForFinished(20000));
            // It ends as the tests did, by the same signal where they crashed:
            // ctest sees what they saw.
            const int endedBy = end == "crash" ? SIGABRT : signal;
            QCOMPARE(probe.exitStatus(), endedBy != 0 ? QProcess::CrashExit : QProcess::NormalExit);
            QCOMPARE(probe.exitCode(), endedBy != 0 ? endedBy : end == "pass" ? 0 : 1);
        }
        // The tests, then what they left.
        QCOMPARE(pids.size(), 3);
        const qsizetype mustEnd = signal == SIGKILL ? 1 : pids.size();
        for (const pid_t pid : pids.first(mustEnd))
            QTRY_VERIFY2_WITH_TIMEOUT(ended(pid), qPrintable(QStringLiteral("process %1 is left").arg(pid)),
                                      5000);
    }
};

KELVANE_TEST_MAIN(TestNothingLeft)
#include "tst_nothing_left.moc"
