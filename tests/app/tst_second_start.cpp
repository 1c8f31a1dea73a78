// Where a later start finds the running Kelvane, whatever shell it comes
// from: with the session's runtime folder, without one (ssh, setpriv), with
// another user's (su), with one that fails the checks, with another HOME.
// What a start does that finds no folder of its own, no display, or a
// running one that is busy or stopped; and that it never takes over a
// socket that it cannot tell from a live one. Every start is the built
// kelvane as a real process. Where the test runs as root, the starts run as
// a user made for it, whose home folder in the password database is one of
// the test's own; as any other user, the cases that need a home folder or a
// session of their own are skipped.

#include "DocumentChannel.h"
#include "FileDescriptor.h"
#include "LocalAccounts.h"
#include "StartWaits.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

namespace {

const QString kSocket = QStringLiteral("/kelvane-documents");
const QByteArray kNoFolder = "no folder that only you can use was found";
const QByteArray kWaiting = "Kelvane: waiting for the running Kelvane (process ";
const QByteArray kNoWindows =
    "Kelvane: no Kelvane of yours is running on this machine, and this one cannot show "
    "its windows: ";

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
// moment: the test binary runs again as the start, says on stdout that it
// is ready, waits, then runs kelvane in its place.
constexpr char kStartOnGo[] = "--start-on-go";
const QByteArray kReady = "ready\n";

// argv: the program, the option, the go file, the program to run and its
// arguments.
int startOnGo(int argc, char** argv)
{
    if (argc < 4 || ::write(STDOUT_FILENO, kReady.constData(), size_t(kReady.size())) != kReady.size())
        return 2;
    while (::access(argv[2], F_OK) != 0)
        ::usleep(1000);
    ::execv(argv[3], argv + 3);
    return 127;
}

// Lets the starts held back go once every one of them waits for the go
// file: however long that takes, they then begin at one moment. Fails the
// test where one is not ready in time.
void letGo(const QList<QProcess*>& starts, const QString& go)
{
    const QDeadlineTimer deadline(kStartPatienceMs);
    for (QProcess* start : starts) {
        QByteArray said;
        QVERIFY2(waitForSaying(*start, QProcess::StandardOutput, kReady, said, deadline),
                 qPrintable(QStringLiteral("a start held back (process %1) was not ready within %2 s")
                                .arg(start->processId())
                                .arg(kStartPatienceMs / 1000)));
    }
    QVERIFY(QFile(go).open(QIODevice::WriteOnly));
}

// The starts that have not ended, each with what it wrote on stderr.
QString stillRunning(const QList<QProcess*>& starts)
{
    QStringList running;
    for (QProcess* start : starts)
        if (start->state() != QProcess::NotRunning)
            running.append(QStringLiteral("process %1, which wrote: %2")
                               .arg(start->processId())
                               .arg(QString::fromLocal8Bit(start->readAllStandardError())));
    return running.join(QStringLiteral("; "));
}

// How long the starts may take to say that they wait, counted from their
// begin: half of what a start waits for a busy running Kelvane at most, so
// that the running one still answers each of them in time.
constexpr int kEachWaitsMs = DocumentChannel::BusyTimeoutMs / 2;

// Waits, without running the event loop, until every start has said that it
// waits for the running Kelvane (process running): each found it connected
// and busy past its first limit. Fails the test where one did not say so by
// the deadline, and names it.
void waitUntilEachWaits(const QList<QProcess*>& starts, qint64 running, const QDeadlineTimer& deadline)
{
    const QByteArray waiting = kWaiting + QByteArray::number(running);
    for (QProcess* start : starts) {
        QByteArray said;
        QVERIFY2(
            waitForSaying(*start, QProcess::StandardError, waiting, said, deadline),
            qPrintable(QStringLiteral("a start (process %1) did not say within %2 s of its begin that it "
                                      "waits for the busy running Kelvane (process %3); it %4: %5")
                           .arg(start->processId())
                           .arg(kEachWaitsMs / 1000)
                           .arg(running)
                           .arg(start->state() == QProcess::NotRunning
                                    ? QStringLiteral("ended with status %1 and wrote").arg(start->exitCode())
                                    : QStringLiteral("wrote"))
                           .arg(QString::fromLocal8Bit(said))));
    }
}

// Kelvane's own folder for a user with this home folder, on this host.
QString ownFolderIn(const QString& home)
{
    return home + QLatin1String("/.cache/Kelvane/") + QSysInfo::machineHostName();
}

// A socket file that nobody listens on, as a Kelvane that ended leaves it.
// Bound by its folder's short name, as the temporary folder's path may be
// too long for a socket's.
bool leaveSocket(const QString& path)
{
    const FileDescriptor folder(
        ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = "/proc/self/fd/" + QByteArray::number(folder.get()) + '/'
        + QFile::encodeName(QFileInfo(path).fileName());
    sockaddr_un address{};
    if (folder.get() < 0 || name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    return socket.get() >= 0
        && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The number of an X display that no server serves here.
int freeXDisplay()
{
    for (int display = 90; display < 1000; ++display)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
            return display;
    return -1;
}

} // namespace

class TestSecondStart : public QObject {
    Q_OBJECT
    // Open to all, so that a user made for the test reaches what it needs.
    std::unique_ptr<QTemporaryDir> base;
    // A short one in /tmp, for a home folder of an exact length where the
    // temporary folder's own path is too long for it.
    std::unique_ptr<QTemporaryDir> shortBase;
    std::unique_ptr<LocalAccounts> accounts;
    std::optional<LocalAccounts::Account> starter; // who starts kelvane; this process's user when none
    QString starterProgram;                        // kelvane, where the starter may run it
    QString document;
    QString home;               // the starter's home folder, as the password database has it
    QString sessionsFolderMade; // the login manager's runtime folder, where the test made it

    QString path(const QString& name) const { return base->filePath(name); }
    uid_t starterUid() const { return starter ? starter->uid : ::geteuid(); }
    // What the login manager makes for every session of the starter.
    QString sessionsFolder() const { return QStringLiteral("/run/user/%1").arg(starterUid()); }
    QString ownFolder() const { return ownFolderIn(home); }

    // A folder closed to others, of the starter's own or this process's.
    bool makeOwnFolder(const QString& folder, bool starters) const
    {
        const QByteArray name = QFile::encodeName(folder);
        return QDir().mkpath(folder) && ::chmod(name.constData(), 0700) == 0
            && (!starters || !starter || ::chown(name.constData(), starter->uid, starter->gid) == 0);
    }

    // The starter's home folder in the password database; only root can
    // change it.
    bool setHome(const QString& folder)
    {
        QString usermod = QStandardPaths::findExecutable(QStringLiteral("usermod"));
        if (usermod.isEmpty())
            usermod = QStandardPaths::findExecutable(QStringLiteral("usermod"), {"/usr/sbin", "/sbin"});
        if (!starter || usermod.isEmpty())
            return false;
        QProcess change;
        change.start(usermod, {QStringLiteral("-d"), folder, starter->name});
        if (!change.waitForFinished(60000) || change.exitCode() != 0)
            return false;
        home = folder;
        return true;
    }

    // A home folder of the starter's own, whose own folder's socket path
    // has exactly socketBytes bytes.
    QString homeForSocketPath(int socketBytes)
    {
        const qsizetype homeBytes = socketBytes - QFile::encodeName(ownFolderIn({}) + kSocket).size();
        shortBase = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kv-XXXXXX"));
        for (const QString& parent : {base->path(), shortBase->path()}) {
            const qsizetype nameBytes = homeBytes - QFile::encodeName(parent).size() - 1;
            if (nameBytes < 1 || nameBytes > 255)
                continue;
            if (parent == shortBase->path() && ::chmod(QFile::encodeName(parent).constData(), 0755) != 0)
                return {};
            const QString folder = parent + QLatin1Char('/') + QString(nameBytes, QLatin1Char('h'));
            return makeOwnFolder(folder, true) && setHome(folder) ? folder : QString();
        }
        return {};
    }

    // Why a start without a usable runtime folder cannot run here: as this
    // process's user, it would reach the user's real session or own folder.
    QString sessionlessUnavailable() const
    {
        if (starter)
            return {};
        if (QFileInfo::exists(sessionsFolder()))
            return QStringLiteral("it would reach this user's session in %1; as root the test makes a user")
                .arg(sessionsFolder());
        QLocalSocket probe;
        probe.connectToServer(ownFolder() + kSocket);
        if (probe.waitForConnected(1000))
            return QStringLiteral("a Kelvane of this user's serves in ") + ownFolder();
        return {};
    }

    // A runtime folder of the kind given, made for the starter; empty for
    // none, a null string where it cannot be made.
    QString runtimeFolder(const QString& kind)
    {
        const auto made = [this](const QString& folder, const QString& name, mode_t mode, bool starters) {
            return makeOwnFolder(folder, starters)
                    && ::chmod(QFile::encodeName(folder).constData(), mode) == 0
                ? name
                : QString();
        };
        if (kind == u"none")
            return QStringLiteral("");
        if (kind == u"the user's own")
            return made(path("starter-runtime"), path("starter-runtime"), 0700, true);
        if (kind == u"open to others")
            return made(path("open-runtime"), path("open-runtime"), 0755, true);
        if (kind == u"relative") // to the folder that the starts run in
            return made(path("relative-runtime"), QStringLiteral("relative-runtime"), 0700, true);
        if (kind == u"inside a folder everyone may write in")
            return QDir().mkdir(path("open"))
                    && ::chmod(QFile::encodeName(path("open")).constData(), 0777) == 0
                ? made(path("open/runtime"), path("open/runtime"), 0700, true)
                : QString();
        if (kind == u"another user's") {
            const LocalAccounts::Account other = accounts->user(QStringLiteral("other"));
            const QString folder = path("others-runtime");
            return makeOwnFolder(folder, false)
                    && ::chown(QFile::encodeName(folder).constData(), other.uid, other.gid) == 0
                ? folder
                : QString();
        }
        if (kind == u"the sessions' folder") {
            if (QDir(sessionsFolder()).exists())
                return sessionsFolder();
            if (!makeOwnFolder(sessionsFolder(), true))
                return {};
            sessionsFolderMade = sessionsFolder();
            return sessionsFolder();
        }
        return {};
    }

    // A shell of the starter: runtime is its XDG_RUNTIME_DIR, none where
    // empty.
    QProcessEnvironment shell(const QString& runtime) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        if (!runtime.isEmpty())
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("HOME"), path("home"));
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

    // The same without a display, as from an ssh shell: Qt finds none.
    QProcessEnvironment withoutDisplay() const
    {
        QProcessEnvironment env = withRuntime();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

    void start(QProcess& kelvane, const QProcessEnvironment& env, bool asStarter = true) const
    {
        kelvane.setProcessEnvironment(env);
        kelvane.setWorkingDirectory(base->path());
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

    // This process serves, as the running one.
    void serve(DocumentChannel& running)
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        QStringList none;
        QVERIFY(running.handOverOrServe(none) == DocumentChannel::Start::Serving);
        QVERIFY(running.isServing());
        running.startDelivery();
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

private slots:
    void init()
    {
        base = std::make_unique<QTemporaryDir>();
        QVERIFY(base->isValid());
        QCOMPARE(::chmod(QFile::encodeName(base->path()).constData(), 0755), 0);
        document = path("hawk-dove.kvg");
        QVERIFY(QFile::copy(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"), document));
        QVERIFY(QFile::setPermissions(document, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QVERIFY(makeOwnFolder(path("runtime"), false));
        if (LocalAccounts::unavailable().isEmpty()) {
            accounts = std::make_unique<LocalAccounts>();
            QVERIFY(accounts->addUser(QStringLiteral("starter")));
            QVERIFY(accounts->addUser(QStringLiteral("other")));
            starter = accounts->user(QStringLiteral("starter"));
            starterProgram =
                LocalAccounts::runnableBy(*starter, QStringLiteral(KELVANE_EXECUTABLE), base->path());
            QVERIFY2(!starterProgram.isEmpty(), "the starter may neither run kelvane nor a copy of it");
            QVERIFY(makeOwnFolder(path("home"), true));
            QVERIFY(setHome(path("home")));
        } else {
            QVERIFY(makeOwnFolder(path("home"), false));
            const passwd* me = ::getpwuid(::geteuid());
            QVERIFY(me);
            home = QFile::decodeName(me->pw_dir);
        }
        QVERIFY(makeOwnFolder(path("config"), true));
    }
    void cleanup()
    {
        if (!sessionsFolderMade.isEmpty())
            QDir(std::exchange(sessionsFolderMade, {})).removeRecursively();
        // The real program's socket, in this user's own folder.
        if (!starter && sessionlessUnavailable().isEmpty())
            QFile::remove(ownFolder() + kSocket);
        starter.reset();
        starterProgram.clear();
        accounts.reset();
        shortBase.reset();
        base.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // The running Kelvane starts in one shell; a second start of the same
    // user comes from another, with its own HOME and cache folder. It finds
    // the running one and hands its document over: the socket is where
    // every shell of the user looks. That is the session's runtime folder
    // where it is usable, else the login manager's folder for the user's
    // sessions, else Kelvane's own folder in the home folder that the
    // password database names, by a short name where its path is too long
    // for a socket's. A start in the session also finds one that was
    // started before the session began, in Kelvane's own folder. A start
    // whose runtime folder is another of the user's own stands for another
    // session, as a test's does: beside one that serves in the sessions'
    // folder or in Kelvane's own, it runs apart, and says so.
    void everyShellOfTheUserReachesTheRunningOne_data()
    {
        QTest::addColumn<QString>("runningRuntime");
        QTest::addColumn<QString>("secondRuntime");
        QTest::addColumn<QString>("socketIn");    // "runtime", "sessions" or "own"
        QTest::addColumn<int>("socketPathBytes"); // in a home folder made for it; 0: as it comes
        QTest::newRow("both in the session") << "the user's own"
                                             << "the user's own"
                                             << "runtime" << 0;
        QTest::newRow("desktop, then ssh or setpriv without a runtime folder") << "the sessions' folder"
                                                                               << "none"
                                                                               << "sessions" << 0;
        QTest::newRow("desktop, then su with another user's runtime folder") << "the sessions' folder"
                                                                             << "another user's"
                                                                             << "sessions" << 0;
        QTest::newRow("desktop, then a shell with a runtime folder of its own") << "the sessions' folder"
                                                                                << "the user's own"
                                                                                << "sessions" << 0;
        QTest::newRow("no session yet, then a shell with a runtime folder of its own") << "none"
                                                                                       << "the user's own"
                                                                                       << "own" << 0;
        QTest::newRow("no session yet, then the desktop's") << "none"
                                                            << "the sessions' folder"
                                                            << "own" << 0;
        QTest::newRow("no session anywhere") << "none"
                                             << "none"
                                             << "own" << 0;
        QTest::newRow("a runtime folder open to others") << "open to others"
                                                         << "none"
                                                         << "own" << 0;
        QTest::newRow("another user's runtime folder") << "another user's"
                                                       << "none"
                                                       << "own" << 0;
        QTest::newRow("a runtime folder that others could swap") << "inside a folder everyone may write in"
                                                                 << "none"
                                                                 << "own" << 0;
        QTest::newRow("a runtime folder by a relative path") << "relative"
                                                             << "none"
                                                             << "own" << 0;
        QTest::newRow("socket path of 107 bytes") << "none"
                                                  << "none"
                                                  << "own" << 107;
        QTest::newRow("socket path of 200 bytes") << "none"
                                                  << "none"
                                                  << "own" << 200;
    }
    void everyShellOfTheUserReachesTheRunningOne()
    {
        QFETCH(QString, runningRuntime);
        QFETCH(QString, secondRuntime);
        QFETCH(QString, socketIn);
        QFETCH(int, socketPathBytes);
        const bool sessions = socketIn == u"sessions"
            || QStringList{runningRuntime, secondRuntime}.contains(QStringLiteral("the sessions' folder"));
        const bool needsRoot = socketPathBytes > 0
            || QStringList{runningRuntime, secondRuntime}.contains(QStringLiteral("another user's"))
            || sessions;
        if (needsRoot && !accounts)
            QSKIP(qPrintable(LocalAccounts::unavailable()));
        if (sessions && !QDir(QStringLiteral("/run/user")).exists())
            QSKIP("no /run/user here");
        if (socketIn != u"runtime")
            if (const QString why = sessionlessUnavailable(); !why.isEmpty())
                QSKIP(qPrintable(why));
        if (socketPathBytes > 0)
            QVERIFY2(!homeForSocketPath(socketPathBytes).isEmpty(),
                     "no home folder of that length can be made");
        const QString running = runtimeFolder(runningRuntime);
        QVERIFY(!running.isNull());
        if (socketIn == u"sessions")
            QVERIFY(!runtimeFolder(QStringLiteral("the sessions' folder")).isNull());
        const QString socket = (socketIn == u"runtime"        ? running
                                    : socketIn == u"sessions" ? sessionsFolder()
                                                              : ownFolder())
            + kSocket;

        Starts starts;
        QProcess& first = starts.add();
        start(first, shell(running));
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(socket) || first.state() == QProcess::NotRunning,
                                  qPrintable(QStringLiteral("the first start did not serve in %1 within %2 s")
                                                 .arg(socket)
                                                 .arg(kStartPatienceMs / 1000)),
                                  kStartPatienceMs);
        QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().constData());

        // Made only now: a session may begin while a Kelvane runs.
        const QString second = runtimeFolder(secondRuntime);
        QVERIFY(!second.isNull());
        QProcessEnvironment elsewhere = shell(second);
        elsewhere.insert(QStringLiteral("HOME"), path("elsewhere"));
        elsewhere.insert(QStringLiteral("XDG_CACHE_HOME"), path("elsewhere/cache"));
        QProcess& next = starts.add();
        start(next, elsewhere);
        if (secondRuntime == u"the user's own" && runningRuntime != secondRuntime) {
            QByteArray said;
            QTRY_VERIFY2_WITH_TIMEOUT((said += next.readAllStandardError()).contains("they run apart")
                                          || next.state() == QProcess::NotRunning,
                                      qPrintable(QStringLiteral("the second start did not say within %1 s "
                                                                "that they run apart; it wrote: %2")
                                                     .arg(kStartPatienceMs / 1000)
                                                     .arg(QString::fromLocal8Bit(said))),
                                      kStartPatienceMs);
            QCOMPARE(next.state(), QProcess::Running);
            QVERIFY2(said.contains(QFile::encodeName(QFileInfo(socket).canonicalPath())), said.constData());
        } else {
            const int code = exitCodeOf(next);
            QVERIFY2(code == 0,
                     qPrintable(QStringLiteral("the start did not hand its document over and end "
                                               "(it ended with %1); it wrote: %2")
                                    .arg(code)
                                    .arg(QString::fromLocal8Bit(next.readAllStandardError()))));
        }
        QCOMPARE(first.state(), QProcess::Running);
        if (socketIn == u"own" && !running.isEmpty())
            QVERIFY(!QFileInfo::exists(QDir(base->path()).absoluteFilePath(running) + kSocket));
    }

    // Where not even a folder of Kelvane's own can be had, each start says
    // why and runs alone: the home folder that the password database names
    // does not exist, a file stands where a folder should be, or the cache
    // folder is one where other users could put a folder of their own in
    // place of Kelvane's.
    void startWithoutAnyPrivateFolderSaysWhyAndRunsAlone_data()
    {
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("said");
        QTest::newRow("no home folder") << "no home"
                                        << "your home folder %1 (from the password database) does "
                                           "not exist";
        QTest::newRow("a file where the cache folder should be") << "a file"
                                                                 << "%1/.cache/Kelvane cannot be made";
        QTest::newRow("a cache folder that everyone may write in")
            << "open to everyone"
            << "inside %1/.cache, where everyone may write";
        QTest::newRow("another user's cache folder that everyone may write in")
            << "another user's"
            << "inside %1/.cache, owned by another user";
    }
    void startWithoutAnyPrivateFolderSaysWhyAndRunsAlone()
    {
        QFETCH(QString, cache);
        QFETCH(QString, said);
        if (!accounts)
            QSKIP(qPrintable(LocalAccounts::unavailable()));
        const QString cacheFolder = home + QLatin1String("/.cache");
        if (cache == u"no home") {
            QVERIFY(setHome(path("gone")));
        } else if (cache == u"a file") {
            QFile inThePlace(cacheFolder);
            QVERIFY(inThePlace.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(makeOwnFolder(cacheFolder, true));
            QCOMPARE(::chmod(QFile::encodeName(cacheFolder).constData(), 0777), 0);
        }
        if (cache == u"another user's") {
            const LocalAccounts::Account other = accounts->user(QStringLiteral("other"));
            QCOMPARE(::chown(QFile::encodeName(cacheFolder).constData(), other.uid, other.gid), 0);
        }
        Starts starts;
        for (int i = 0; i < 2; ++i) {
            QProcess& kelvane = starts.add();
            start(kelvane, shell({}));
            QByteArray errors;
            QTRY_VERIFY2_WITH_TIMEOUT((errors += kelvane.readAllStandardError()).contains(kNoFolder)
                                          || kelvane.state() == QProcess::NotRunning,
                                      qPrintable(QStringLiteral("the start did not say within %1 s that it "
                                                                "found no folder of its own; it wrote: %2")
                                                     .arg(kStartPatienceMs / 1000)
                                                     .arg(QString::fromLocal8Bit(errors))),
                                      kStartPatienceMs);
            QVERIFY2(errors.contains(said.arg(home).toUtf8()), errors.constData());
            QCOMPARE(kelvane.state(), QProcess::Running);
        }
    }

    // The running one does not answer for a while (its event loop does not
    // run: a loaded machine, say) while many starts come at once. Each
    // waits, says so, and hands its document over once the running one
    // answers; each document arrives once. One start is interrupted while
    // it waits (Ctrl+C): what it asked for does not open behind its back.
    void startsWaitForABusyRunningOne()
    {
        constexpr int kStarts = 20;
        DocumentChannel running;
        serve(running);
        QStringList arrived;
        connect(&running, &DocumentChannel::documentArrived, this,
                [&](const QString& document) { arrived.append(document); });

        Starts starts;
        QList<QProcess*> kelvanes;
        QStringList documents;
        for (int i = 0; i < kStarts; ++i) {
            documents.append(path(QStringLiteral("d%1.kvg").arg(i)));
            QVERIFY(QFile::copy(document, documents.constLast()));
            QProcess& kelvane = *kelvanes.emplace_back(&starts.add());
            kelvane.setProcessEnvironment(withRuntime());
            kelvane.start(
                QCoreApplication::applicationFilePath(),
                {kStartOnGo, path("go"), QStringLiteral(KELVANE_EXECUTABLE), documents.constLast()});
        }
        letGo(kelvanes, path("go"));
        if (QTest::currentTestFailed())
            return;
        // Busy: no answer until every start has waited past its first limit
        // and said so.
        waitUntilEachWaits(kelvanes, QCoreApplication::applicationPid(), QDeadlineTimer(kEachWaitsMs));
        if (QTest::currentTestFailed())
            return;
        QProcess* interrupted = kelvanes.takeLast();
        QCOMPARE(::kill(pid_t(interrupted->processId()), SIGINT), 0);
        QVERIFY2(interrupted->waitForFinished(kStartPatienceMs),
                 "the start interrupted while it waited did not end");

        QTRY_VERIFY2_WITH_TIMEOUT(
            std::all_of(kelvanes.cbegin(), kelvanes.cend(),
                        [](QProcess* k) { return k->state() == QProcess::NotRunning; }),
            qPrintable(QStringLiteral("once answered, these starts did not end within %1 s: %2")
                           .arg(kStartPatienceMs / 1000)
                           .arg(stillRunning(kelvanes))),
            kStartPatienceMs);
        for (QProcess* kelvane : std::as_const(kelvanes))
            QVERIFY2(kelvane->exitStatus() == QProcess::NormalExit && kelvane->exitCode() == 0,
                     kelvane->readAllStandardError().constData());
        documents.removeLast();
        QTRY_COMPARE(arrived.size(), documents.size());
        QTest::qWait(200);
        arrived.sort();
        documents.sort();
        QCOMPARE(arrived, documents);
    }

    // The running one is still starting (here it waits on a font cache that
    // another program holds) while starts wait on it past their first limit;
    // then it is killed. One of the starts becomes the running one and the
    // others hand over to it: none gives up on a Kelvane that runs.
    void startsWaitingOnAKilledOneGoOnToTheNext()
    {
        constexpr int kStarts = 20;
        std::optional<FileDescriptor> fontCacheLock;
        const QString fonts = staleLockedFontCache(fontCacheLock);
        if (fonts.isEmpty())
            QSKIP("no font cache of its own could be made and locked here (fc-cache, DejaVu Sans)");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
        Starts starts;
        QProcess& held = starts.add();
        QProcessEnvironment stuck = withRuntime();
        stuck.insert(QStringLiteral("FONTCONFIG_FILE"), fonts);
        start(held, stuck, false);
        QTRY_VERIFY2_WITH_TIMEOUT(DocumentChannel::servingProcess() == held.processId(),
                                  "the Kelvane held on the font cache did not serve in time",
                                  kStartPatienceMs);

        QList<QProcess*> kelvanes;
        const QDeadlineTimer eachWaits(kEachWaitsMs);
        for (int i = 0; i < kStarts; ++i) {
            const QString name = path(QStringLiteral("d%1.kvg").arg(i));
            QVERIFY(QFile::copy(document, name));
            QProcess& kelvane = *kelvanes.emplace_back(&starts.add());
            kelvane.setProcessEnvironment(withRuntime());
            kelvane.start(QStringLiteral(KELVANE_EXECUTABLE), {name});
        }
        waitUntilEachWaits(kelvanes, held.processId(), eachWaits);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(held.state(), QProcess::Running);
        held.kill();

        const auto ended = [&] {
            return std::count_if(kelvanes.cbegin(), kelvanes.cend(),
                                 [](QProcess* k) { return k->state() == QProcess::NotRunning; });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            ended() == kStarts - 1,
            qPrintable(
                QStringLiteral("%1 starts did not hand over to the one that took the killed one's place "
                               "within %2 s: %3")
                    .arg(kStarts - 1 - ended())
                    .arg(kStartPatienceMs / 1000)
                    .arg(stillRunning(kelvanes))),
            kStartPatienceMs);
        for (QProcess* kelvane : std::as_const(kelvanes))
            if (kelvane->state() == QProcess::NotRunning)
                QVERIFY2(kelvane->exitStatus() == QProcess::NormalExit && kelvane->exitCode() == 0,
                         kelvane->readAllStandardError().constData());
    }

    // From a shell without a display (ssh into the machine where Kelvane
    // runs on the desktop), a start hands its document over all the same.
    void startWithoutDisplayHandsOver()
    {
        DocumentChannel running;
        serve(running);
        QStringList arrived;
        connect(&running, &DocumentChannel::documentArrived, this,
                [&](const QString& document) { arrived.append(document); });
        Starts starts;
        QProcess& second = starts.add();
        start(second, withoutDisplay(), false);
        QTRY_VERIFY2_WITH_TIMEOUT(second.state() == QProcess::NotRunning,
                                  "the start without a display did not end in time", kStartPatienceMs);
        QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
                 second.readAllStandardError().constData());
        QTRY_COMPARE(arrived, QStringList{document});
    }

    // With none running and no display to be had, a start ends with status
    // 1 and one message of its own that names the cause, not Qt's abort;
    // it leaves no socket behind. Where Qt's X plugin cannot be loaded, that
    // is the cause, not the display, and the message says why.
    void startWithoutAnyDisplaySaysWhy_data()
    {
        const int display = freeXDisplay();
        const auto exactly = [](const QString& cause) { return QRegularExpression::escape(cause); };
        QTest::addColumn<QStringList>("settings"); // NAME=value; BADLIB: a folder of broken libraries
        QTest::addColumn<QString>("cause");        // a pattern
        QTest::newRow("no display") << QStringList{} << exactly("DISPLAY is not set");
        QTest::newRow("an X display that is not there")
            << QStringList{QStringLiteral("DISPLAY=:%1").arg(display)}
            << exactly(QStringLiteral("the X display :%1 (DISPLAY) cannot be reached").arg(display));
        // Qt's X plugin fails before the display is tried.
        QTest::newRow("a library of the X plugin broken")
            << QStringList{QStringLiteral("DISPLAY=:%1").arg(display),
                           QStringLiteral("LD_LIBRARY_PATH=BADLIB")}
            << exactly("Qt's X11 plugin cannot be loaded: ") + ".*libxcb-icccm\\.so\\.4: file too short\\)";
        // The C library's part of the reason is English too, as the words around it.
        QTest::newRow("a library of the X plugin broken, in German")
            << QStringList{QStringLiteral("DISPLAY=:%1").arg(display),
                           QStringLiteral("LD_LIBRARY_PATH=BADLIB"), QStringLiteral("LANG=de_DE.UTF-8"),
                           QStringLiteral("LANGUAGE=de")}
            << exactly("Qt's X11 plugin cannot be loaded: ") + ".*libxcb-icccm\\.so\\.4: file too short\\)";
        const bool wayland =
            !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/platforms"))
                 .entryList({QStringLiteral("libqwayland*")})
                 .isEmpty();
        QTest::newRow("only a Wayland display")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=kelvane-test-nothing")}
            << exactly(wayland ? QStringLiteral(
                           "the Wayland display kelvane-test-nothing (WAYLAND_DISPLAY) cannot "
                           "be reached; DISPLAY is not set")
                               : QStringLiteral("Qt's Wayland plugin is not installed (package qt6-wayland); "
                                                "DISPLAY is not set"));
    }
    void startWithoutAnyDisplaySaysWhy()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, cause);
        // A library that Qt's X plugin needs, broken.
        QVERIFY(QDir().mkdir(path("badlib")));
        QFile broken(path("badlib/libxcb-icccm.so.4"));
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("not a library") > 0);
        broken.close();
        QProcessEnvironment env = withoutDisplay();
        for (const QString& setting : std::as_const(settings))
            env.insert(setting.section(u'=', 0, 0),
                       setting.section(u'=', 1).replace("BADLIB", path("badlib")));
        Starts starts;
        QProcess& kelvane = starts.add();
        start(kelvane, env, false);
        QCOMPARE(exitCodeOf(kelvane), 1);
        const QString errors = QString::fromUtf8(kelvane.readAllStandardError());
        const QRegularExpression said(u'^' + QRegularExpression::escape(QString::fromUtf8(kNoWindows)) + cause
                                          + QStringLiteral("\\.$"),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(said.match(errors).hasMatch(), qPrintable(errors));
        QVERIFY2(!errors.contains(u"qt.qpa") && !errors.contains(u"Reinstalling"), qPrintable(errors));
        QVERIFY(!QFileInfo::exists(path("runtime") + kSocket));
    }

    // The lock file cannot be opened (a folder is in its place) while a
    // Kelvane serves, answering or stopped. A second start hands over to
    // it, or ends saying that it is stopped and how to let it go on; it
    // never listens in its place, so the socket stays the running one's.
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
        // By the folder's short name where the temporary folder's path is long.
        const QString socket = DocumentChannel::socketPath();
        QCOMPARE(QFileInfo(QFileInfo(socket).path()).canonicalFilePath(),
                 QFileInfo(path("runtime")).canonicalFilePath());
        QVERIFY(QDir().mkdir(socket + QLatin1String(".lock")));

        Starts starts;
        QProcess& running = starts.add();
        start(running, withRuntime(), false);
        QTRY_VERIFY2_WITH_TIMEOUT(DocumentChannel::handOver({document}, kStartPatienceMs),
                                  "the running Kelvane did not take a document in time", kStartPatienceMs);
        const QByteArray pid = QByteArray::number(running.processId());
        if (stopped)
            QCOMPARE(::kill(pid_t(running.processId()), SIGSTOP), 0);

        QProcess& second = starts.add();
        start(second, withRuntime(), false);
        const int code = exitCodeOf(second);
        const QByteArray errors = second.readAllStandardError();
        QVERIFY2(code == (stopped ? 1 : 0),
                 qPrintable(QStringLiteral("the second start ended with %1; it wrote: %2")
                                .arg(code)
                                .arg(QString::fromLocal8Bit(errors))));
        if (stopped) {
            QVERIFY2(errors.contains("Kelvane is running (process " + pid
                                     + ") but is stopped, so this was not opened"),
                     errors.constData());
            QVERIFY2(errors.contains("\"kill -CONT " + pid + "\" lets it go on"), errors.constData());
        }

        // The running one goes on, still on its socket: once it has ended,
        // nobody is left to answer.
        if (stopped)
            QCOMPARE(::kill(pid_t(running.processId()), SIGCONT), 0);
        QVERIFY2(DocumentChannel::handOver({document}, kStartPatienceMs),
                 "the running Kelvane did not take a document in time");
        running.kill();
        QVERIFY(running.waitForFinished());
        QVERIFY(!DocumentChannel::handOver({document}, 1000));
    }

    // The lock file cannot be opened, and a socket is there that nobody
    // answers on. Without the lock it cannot be told from one that another
    // start has just made: a start leaves it as it is, says so and runs
    // alone; it neither removes it nor renames its own over it.
    void socketThatCannotBeToldFromALiveOneIsLeftAsItIs()
    {
        const QString socket = path("runtime") + kSocket;
        QVERIFY(QDir().mkdir(socket + QLatin1String(".lock")));
        QVERIFY(leaveSocket(socket));
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(socket).constData(), &before), 0);

        Starts starts;
        QProcess& kelvane = starts.add();
        start(kelvane, withRuntime(), false);
        QByteArray errors;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (errors += kelvane.readAllStandardError()).contains("cannot be removed safely")
                || kelvane.state() == QProcess::NotRunning,
            qPrintable(QStringLiteral("the start did not say within %1 s why it runs alone; it wrote: %2")
                           .arg(kStartPatienceMs / 1000)
                           .arg(QString::fromLocal8Bit(errors))),
            kStartPatienceMs);
        QVERIFY2(errors.contains("without the lock it cannot be removed safely"), errors.constData());
        QCOMPARE(kelvane.state(), QProcess::Running);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(socket).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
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
            letGo(kelvanes, go);
            if (QTest::currentTestFailed())
                return;
            const auto ended = [&] {
                return std::count_if(kelvanes.cbegin(), kelvanes.cend(),
                                     [](QProcess* k) { return k->state() == QProcess::NotRunning; });
            };
            QTRY_VERIFY2_WITH_TIMEOUT(ended() == kStarts - 1,
                                      qPrintable(QStringLiteral("%1 starts did not end within %2 s: %3")
                                                     .arg(kStarts - 1 - ended())
                                                     .arg(kStartPatienceMs / 1000)
                                                     .arg(stillRunning(kelvanes))),
                                      kStartPatienceMs);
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
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(lock->get(), F_OFD_SETLK, &whole), 0);
        QLocalServer ending;
        QVERIFY(ending.listen(socket));

        Starts starts;
        QProcess& second = starts.add();
        start(second, withRuntime(), false);
        QVERIFY2(ending.waitForNewConnection(kStartPatienceMs), "the start did not connect in time");
        QLocalSocket* waiting = ending.nextPendingConnection();
        QTRY_VERIFY2_WITH_TIMEOUT(waiting->bytesAvailable() > 0,
                                  "the start did not send its documents in time", kStartPatienceMs);
        // As the quit's end does it: the socket goes, then the lock.
        ending.close();
        waiting->abort();
        QTest::qWait(300);
        lock.reset();

        QTRY_VERIFY2_WITH_TIMEOUT(
            DocumentChannel::handOver({document}, kStartPatienceMs) || second.state() == QProcess::NotRunning,
            "the start that was dropped neither served nor ended in time", kStartPatienceMs);
        QVERIFY2(second.state() == QProcess::Running, second.readAllStandardError().constData());
    }

    // A start that has handed over its documents, or given up on a running
    // one that is stopped, ends within its limit, even while another
    // program holds what Qt's window system would wait for (the font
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
        Starts starts;
        DocumentChannel here;
        if (answered) {
            serve(here);
        } else {
            QProcess& running = starts.add();
            start(running, withRuntime(), false);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
            QTRY_VERIFY2_WITH_TIMEOUT(DocumentChannel::handOver({document}, kStartPatienceMs),
                                      "the running Kelvane did not take a document in time",
                                      kStartPatienceMs);
            QCOMPARE(::kill(pid_t(running.processId()), SIGSTOP), 0);
        }

        QProcess& second = starts.add();
        QProcessEnvironment env = withRuntime();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), fonts);
        start(second, env, false);
        QTRY_VERIFY2_WITH_TIMEOUT(second.state() == QProcess::NotRunning,
                                  qPrintable(QStringLiteral("the start did not end within %1 s; it wrote: %2")
                                                 .arg(kStartPatienceMs / 1000)
                                                 .arg(QString::fromLocal8Bit(second.readAllStandardError()))),
                                  kStartPatienceMs);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), answered ? 0 : 1);
    }
};

KELVANE_TEST_MAIN_WITH_CHILD(TestSecondStart, kStartOnGo, startOnGo)
#include "tst_second_start.moc"
