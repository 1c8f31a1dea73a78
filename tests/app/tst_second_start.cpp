// Where a later start finds the running Kelvane when the usual places fail
// it: no runtime folder, Qt's fallback folder made first by another user, a
// lock file that cannot be opened; and that a start ends within its limit
// whatever else waits. Every start is the built kelvane as a real process.
// Where the test runs as root, the starts without a runtime folder run as a
// user made for it, as the folder "/" would otherwise let root pass where a
// user fails.

#include "DocumentChannel.h"
#include "FileDescriptor.h"
#include "LocalAccounts.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

const QByteArray kNoFolder = "no folder that only you can use was found";
const QByteArray kUnanswered = "but does not answer, so this was not opened";

// The exit code of a start, or -1 when it did not end within 20 s (it is
// then ended) or did not end normally.
int exitCodeOf(QProcess& kelvane)
{
    if (!kelvane.waitForFinished(20000)) {
        kelvane.kill();
        kelvane.waitForFinished();
        return -1;
    }
    return kelvane.exitStatus() == QProcess::NormalExit ? kelvane.exitCode() : -1;
}

// Ends the starts that still run, also when a test fails.
class Starts {
public:
    ~Starts()
    {
        for (const auto& kelvane : m_started) {
            if (kelvane->processId() > 0)
                ::kill(pid_t(kelvane->processId()), SIGCONT);
            kelvane->kill();
            kelvane->waitForFinished();
        }
    }
    QProcess& add() { return *m_started.emplace_back(std::make_unique<QProcess>()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_started;
};

// Starts held back until the go file appears, so that they begin at one
// moment: the test binary runs again as the start, waits, then runs
// kelvane in its place.
constexpr char kStartOnGo[] = "--start-on-go";

// argv: the program, the option, the go file, the program to run and its
// arguments.
int startOnGo(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    while (::access(argv[2], F_OK) != 0)
        ::usleep(1000);
    ::execv(argv[3], argv + 3);
    return 127;
}

} // namespace

class TestSecondStart : public QObject {
    Q_OBJECT
    // Open to all, so that a user made for the test reaches what it needs.
    std::unique_ptr<QTemporaryDir> base;
    std::unique_ptr<LocalAccounts> accounts;
    std::optional<LocalAccounts::Account> starter; // who starts kelvane; this process's user when none
    QString starterProgram;                        // kelvane, where the starter may run it
    QString document;

    QString path(const QString& name) const { return base->filePath(name); }
    QString home; // the starter's home folder

    // A folder closed to others, of the starter's own or this process's.
    bool makeOwnFolder(const QString& folder, bool starters) const
    {
        const QByteArray name = QFile::encodeName(folder);
        return QDir().mkpath(folder) && ::chmod(name.constData(), 0700) == 0
            && (!starters || !starter || ::chown(name.constData(), starter->uid, starter->gid) == 0);
    }

    // The environment of a login without a session: no runtime folder, the
    // starter's home in the test's folder, Qt's temporary folder there too.
    QProcessEnvironment sessionless() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // A login with a runtime folder of its own, as this process's user.
    QProcessEnvironment withRuntime() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    void start(QProcess& kelvane, const QProcessEnvironment& env, bool asStarter = true) const
    {
        kelvane.setProcessEnvironment(env);
        if (asStarter && starter) {
            kelvane.setChildProcessModifier([account = *starter] {
                if (!LocalAccounts::become(account))
                    ::_exit(126);
            });
            kelvane.start(starterProgram, {document});
            return;
        }
        kelvane.start(QStringLiteral(KELVANE_EXECUTABLE), {document});
    }

    // A font configuration of its own whose cache is out of date and locked,
    // as a program stopped while it rebuilt the cache leaves it; lock holds
    // the lock. Empty when it cannot be made here.
    QString staleLockedFontCache(std::optional<FileDescriptor>& lock) const
    {
        const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        const QString cacheTool = QStandardPaths::findExecutable(QStringLiteral("fc-cache"));
        if (!QFile::exists(font) || cacheTool.isEmpty() || !QDir().mkpath(path("fonts"))
            || !QFile::copy(font, path("fonts/DejaVuSans.ttf")))
            return {};
        const QString config = path("fonts.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                  "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                       .arg(path("fonts"), path("fontcache"))
                       .toUtf8());
        file.close();
        QProcess cache;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        cache.setProcessEnvironment(env);
        cache.start(cacheTool, {});
        if (!cache.waitForFinished(60000) || cache.exitCode() != 0)
            return {};
        const QStringList caches = QDir(path("fontcache")).entryList({QStringLiteral("*.cache-*")});
        // The folder changed since: the next program to read the fonts
        // rebuilds the cache, and waits for its lock first.
        const utimbuf later{::time(nullptr) + 60, ::time(nullptr) + 60};
        if (caches.size() != 1 || ::utime(QFile::encodeName(path("fonts")).constData(), &later) != 0)
            return {};
        lock.emplace(::open(QFile::encodeName(path("fontcache/") + caches.constFirst()).constData(), O_RDWR));
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (lock->get() < 0 || ::fcntl(lock->get(), F_SETLK, &whole) != 0)
            return {};
        return config;
    }

    // Qt's folder for a login without a runtime folder.
    QString qtFallbackFolder() const
    {
        const passwd* me = ::getpwuid(::geteuid());
        const QString user = starter ? starter->name : QString::fromLocal8Bit(me ? me->pw_name : "");
        return path(QStringLiteral("tmp/runtime-") + user);
    }

private slots:
    void init()
    {
        base = std::make_unique<QTemporaryDir>();
        QVERIFY(base->isValid());
        QCOMPARE(::chmod(QFile::encodeName(base->path()).constData(), 0755), 0);
        QVERIFY(QDir(base->path()).mkpath("tmp"));
        QCOMPARE(::chmod(QFile::encodeName(path("tmp")).constData(), 01777), 0);
        document = path("hawk-dove.kvg");
        QVERIFY(QFile::copy(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"), document));
        QVERIFY(QFile::setPermissions(document, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        if (LocalAccounts::unavailable().isEmpty()) {
            accounts = std::make_unique<LocalAccounts>();
            QVERIFY(accounts->addUser(QStringLiteral("starter")));
            QVERIFY(accounts->addUser(QStringLiteral("other")));
            starter = accounts->user(QStringLiteral("starter"));
            starterProgram =
                LocalAccounts::runnableBy(*starter, QStringLiteral(KELVANE_EXECUTABLE), base->path());
            QVERIFY2(!starterProgram.isEmpty(), "the starter may neither run kelvane nor a copy of it");
        }
        home = path("home");
        QVERIFY(makeOwnFolder(home, true));
        QVERIFY(makeOwnFolder(path("runtime"), false));
        QVERIFY(makeOwnFolder(path("config"), false));
    }
    void cleanup()
    {
        starter.reset();
        starterProgram.clear();
        accounts.reset();
        base.reset();
    }

    // No runtime folder, and Qt's fallback for it is of no use: another
    // user made it first, or a file is in its place; or the home folder's
    // path is so long that the socket's path there is too long to name a
    // socket, by one byte or by far. The same document started twice at
    // once opens once: one start hands it to the other and ends.
    void sameDocumentOpensOnceWithoutRuntimeFolder_data()
    {
        QTest::addColumn<QString>("inQtsPlace");
        QTest::addColumn<int>("socketPathBytes"); // in the starter's home; 0: as it comes
        QTest::newRow("fallback folder made first by another user") << "another user's folder" << 0;
        QTest::newRow("a file in place of the fallback folder") << "a file" << 0;
        QTest::newRow("socket path of 107 bytes") << "" << 107;
        QTest::newRow("socket path of 200 bytes") << "" << 200;
    }
    void sameDocumentOpensOnceWithoutRuntimeFolder()
    {
        QFETCH(QString, inQtsPlace);
        QFETCH(int, socketPathBytes);
        const QString fallback = qtFallbackFolder();
        if (inQtsPlace == QLatin1String("another user's folder")) {
            if (!accounts)
                QSKIP(qPrintable(LocalAccounts::unavailable()));
            const LocalAccounts::Account other = accounts->user(QStringLiteral("other"));
            QVERIFY(QDir().mkdir(fallback));
            QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(fallback).constData(), other.uid, other.gid), 0);
        } else if (inQtsPlace == QLatin1String("a file")) {
            QFile inThePlace(fallback);
            QVERIFY(inThePlace.open(QIODevice::WriteOnly));
        }
        if (socketPathBytes > 0) {
            const QByteArray rest =
                QFile::encodeName(QLatin1String("/.cache/Kelvane/") + QSysInfo::machineHostName()
                                  + QLatin1String("/kelvane-documents"));
            const qsizetype nameBytes =
                socketPathBytes - QFile::encodeName(base->path()).size() - 1 - rest.size();
            QVERIFY2(nameBytes > 0 && nameBytes < 256,
                     "the temporary folder's path is too long for this row");
            home = path(QString(nameBytes, QLatin1Char('h')));
            QVERIFY(makeOwnFolder(home, true));
            QCOMPARE(QFile::encodeName(home).size() + rest.size(), socketPathBytes);
        }

        Starts starts;
        QProcess& first = starts.add();
        QProcess& second = starts.add();
        start(first, sessionless());
        start(second, sessionless());
        QTRY_VERIFY_WITH_TIMEOUT(
            first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning, 20000);
        QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
        QProcess& running = &ended == &first ? second : first;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        QTest::qWait(200);
        QCOMPARE(running.state(), QProcess::Running);
    }

    // Where not even a folder of Kelvane's own can be had, each start says
    // so and runs alone: files are where Qt's fallback and the user's cache
    // folder should be; or the cache folder is one where other users could
    // put a folder of their own in place of Kelvane's; or it is named by a
    // relative path, and so would be another one in each working folder.
    void startWithoutAnyPrivateFolderSaysSoAndRunsAlone_data()
    {
        QTest::addColumn<QString>("cache");
        QTest::newRow("files where the folders should be") << "a file";
        QTest::newRow("a cache folder that everyone may write in") << "open to everyone";
        QTest::newRow("another user's cache folder that everyone may write in") << "another user's";
        QTest::newRow("a cache folder by a relative path") << "relative";
    }
    void startWithoutAnyPrivateFolderSaysSoAndRunsAlone()
    {
        QFETCH(QString, cache);
        const QString cacheFolder = home + QLatin1String("/.cache");
        if (cache == QLatin1String("a file")) {
            for (const QString& folder : {qtFallbackFolder(), cacheFolder}) {
                QFile inThePlace(folder);
                QVERIFY(inThePlace.open(QIODevice::WriteOnly));
            }
        } else if (cache != QLatin1String("relative")) {
            QVERIFY(makeOwnFolder(cacheFolder, true));
            QCOMPARE(::chmod(QFile::encodeName(cacheFolder).constData(), 0777), 0);
        }
        QProcessEnvironment env = sessionless();
        if (cache == QLatin1String("relative"))
            env.insert(QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("cache"));
        if (cache == QLatin1String("another user's")) {
            if (!accounts)
                QSKIP(qPrintable(LocalAccounts::unavailable()));
            const LocalAccounts::Account other = accounts->user(QStringLiteral("other"));
            QCOMPARE(::chown(QFile::encodeName(cacheFolder).constData(), other.uid, other.gid), 0);
        }
        Starts starts;
        for (int i = 0; i < 2; ++i) {
            QProcess& kelvane = starts.add();
            // In a folder where the starter may make one.
            kelvane.setWorkingDirectory(home);
            start(kelvane, env);
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += kelvane.readAllStandardError()).contains(kNoFolder)
                                         || kelvane.state() == QProcess::NotRunning,
                                     20000);
            QVERIFY2(said.contains(kNoFolder), said.constData());
            QCOMPARE(kelvane.state(), QProcess::Running);
        }
    }

    // A runtime folder of the user's own, closed to others, inside a folder
    // that everyone may write in: anyone could rename it and put their own
    // in its place. It is not used; the socket goes to Kelvane's own folder.
    void runtimeFolderThatOthersCanSwapIsNotUsed()
    {
        const QString open = path("open");
        QVERIFY(QDir().mkdir(open));
        QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
        const QString runtime = open + QLatin1String("/runtime");
        QVERIFY(makeOwnFolder(runtime, true));
        QProcessEnvironment env = sessionless();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

        Starts starts;
        QProcess& kelvane = starts.add();
        start(kelvane, env);
        const QString own = home + QLatin1String("/.cache/Kelvane/") + QSysInfo::machineHostName();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(own + QLatin1String("/kelvane-documents"))
                                     || QFileInfo::exists(runtime + QLatin1String("/kelvane-documents"))
                                     || kelvane.state() == QProcess::NotRunning,
                                 20000);
        QVERIFY(!QFileInfo::exists(runtime + QLatin1String("/kelvane-documents")));
        QVERIFY(QFileInfo::exists(own + QLatin1String("/kelvane-documents")));
    }

    // The lock file cannot be opened (a folder is in its place) while a
    // Kelvane serves, answering or stopped. A second start hands over to
    // it, or ends saying that it does not answer; it never listens in its
    // place, so the socket stays the running one's.
    void liveSocketIsNeverTakenOverWithoutTheLock_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("answering") << false;
        QTest::newRow("stopped") << true;
    }
    void liveSocketIsNeverTakenOverWithoutTheLock()
    {
        QFETCH(bool, stopped);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        const QString socket = DocumentChannel::socketPath();
        QCOMPARE(socket, path("runtime/kelvane-documents"));
        QVERIFY(QDir().mkdir(socket + QLatin1String(".lock")));

        Starts starts;
        QProcess& running = starts.add();
        start(running, withRuntime(), false);
        QTRY_VERIFY_WITH_TIMEOUT(DocumentChannel::handOver({document}, 1000), 20000);
        if (stopped)
            QCOMPARE(::kill(pid_t(running.processId()), SIGSTOP), 0);

        QProcess& second = starts.add();
        start(second, withRuntime(), false);
        QCOMPARE(exitCodeOf(second), stopped ? 1 : 0);
        const QByteArray errors = second.readAllStandardError();
        QCOMPARE(errors.contains(kUnanswered), stopped);

        // The running one goes on, still on its socket: once it has ended,
        // nobody is left to answer.
        if (stopped)
            QCOMPARE(::kill(pid_t(running.processId()), SIGCONT), 0);
        QVERIFY(DocumentChannel::handOver({document}, 5000));
        running.kill();
        QVERIFY(running.waitForFinished());
        QVERIFY(!DocumentChannel::handOver({document}, 1000));
    }

    // Five starts at the same moment with the lock file unusable, three
    // times over (who comes first is a race): each time one serves, and the
    // others hand over to it and end.
    void startsAtOnceWithoutTheLockMakeOneRunningOne()
    {
        constexpr int kStarts = 5;
        QVERIFY(QDir().mkdir(path("runtime/kelvane-documents.lock")));
        for (int round = 0; round < 3; ++round) {
            Starts starts;
            QList<QProcess*> kelvanes;
            const QString go = path(QStringLiteral("go%1").arg(round));
            for (int i = 0; i < kStarts; ++i) {
                QProcess& kelvane = *kelvanes.emplace_back(&starts.add());
                kelvane.setProcessEnvironment(withRuntime());
                kelvane.start(QCoreApplication::applicationFilePath(),
                              {kStartOnGo, go, QStringLiteral(KELVANE_EXECUTABLE), document});
            }
            QTest::qWait(500); // until all of them wait
            QVERIFY(QFile(go).open(QIODevice::WriteOnly));
            const auto ended = [&] {
                return std::count_if(kelvanes.cbegin(), kelvanes.cend(),
                                     [](QProcess* k) { return k->state() == QProcess::NotRunning; });
            };
            QTRY_VERIFY_WITH_TIMEOUT(ended() == kStarts - 1, 20000);
            QTest::qWait(200);
            QCOMPARE(ended(), kStarts - 1);
            for (QProcess* kelvane : std::as_const(kelvanes))
                if (kelvane->state() == QProcess::NotRunning)
                    QCOMPARE(kelvane->exitCode(), 0);
            // Gone with the one that serves, which is ended below.
            QVERIFY(QFile::remove(path("runtime/kelvane-documents")));
        }
    }

    // The running one ends its quit while a start waits for its answer: it
    // closes the connection unanswered, then lets go of the lock a moment
    // later. The start becomes the running one instead of giving up.
    void startDroppedByAnEndingOneServesInItsPlace()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        const QString socket = DocumentChannel::socketPath();
        std::optional<FileDescriptor> lock;
        lock.emplace(::open(QFile::encodeName(socket + QLatin1String(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        QCOMPARE(::flock(lock->get(), LOCK_EX | LOCK_NB), 0);
        QLocalServer ending;
        QVERIFY(ending.listen(socket));

        Starts starts;
        QProcess& second = starts.add();
        start(second, withRuntime(), false);
        QVERIFY(ending.waitForNewConnection(20000));
        QLocalSocket* waiting = ending.nextPendingConnection();
        QTRY_VERIFY_WITH_TIMEOUT(waiting->bytesAvailable() > 0, 20000);
        // As the quit's end does it: the socket goes, then the lock.
        ending.close();
        waiting->abort();
        QTest::qWait(300);
        lock.reset();

        QTRY_VERIFY_WITH_TIMEOUT(
            DocumentChannel::handOver({document}, 1000) || second.state() == QProcess::NotRunning, 20000);
        QVERIFY2(second.state() == QProcess::Running, second.readAllStandardError().constData());
    }

    // A start that has handed over its documents, or given up on a running
    // one that does not answer, ends within its limit, even while another
    // program holds what Qt's window system takes on its way down (the font
    // cache's lock, here held by this process).
    void startEndsWithinItsLimitWhateverElseWaits_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("handed over") << true;
        QTest::newRow("not answered") << false;
    }
    void startEndsWithinItsLimitWhateverElseWaits()
    {
        QFETCH(bool, answered);
        std::optional<FileDescriptor> fontCacheLock;
        const QString fonts = staleLockedFontCache(fontCacheLock);
        if (fonts.isEmpty())
            QSKIP("no font cache of its own could be made and locked here (fc-cache, DejaVu Sans)");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        DocumentChannel running;
        QStringList none;
        QVERIFY(running.handOverOrServe(none) == DocumentChannel::Start::Serving);
        QVERIFY(running.isServing());

        Starts starts;
        QProcess& second = starts.add();
        QProcessEnvironment env = withRuntime();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), fonts);
        start(second, env, false);
        if (answered)
            QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        else
            QVERIFY(second.waitForFinished(20000)); // blocks: nothing is answered meanwhile
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), answered ? 0 : 1);
    }
};

KELVANE_TEST_MAIN_WITH_CHILD(TestSecondStart, kStartOnGo, startOnGo)
#include "tst_second_start.moc"
