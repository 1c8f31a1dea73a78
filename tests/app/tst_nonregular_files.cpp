// Something that is not a document where a document should be: a FIFO, a
// folder or a device, as another user may plant one in a shared folder. It
// is refused with one report naming it, the program never waits on it, and
// the open games stay as they were: by Open, Open Recent, Revert and a
// hand-over from a real second start. As the preferences file it counts as
// unreadable preferences, and the program starts as usual. Where it, a link
// or another file takes the name of an open document, Save leaves it be;
// the game's own write at another name of its file is not taken for that.

#include "AppTestSupport.h"
#include "BPrefs.h"
#include "DocumentChannel.h"
#include "DocumentHandover.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "GameDocument.h"
#include "GameRecord.h"
#include "ScratchMount.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Puts a thing of the given kind at path: "fifo", "folder", or "device"
// (a character device: a node of its own where the test may make one,
// else a link to /dev/null, as any user can plant).
void plant(const QString& kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (::geteuid() != 0 || ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        QCOMPARE(::symlink("/dev/null", name.constData()), 0);
    struct stat info {};
    QCOMPARE(::stat(name.constData(), &info), 0);
    QVERIFY(kind == "fifo"         ? S_ISFIFO(info.st_mode)
                : kind == "folder" ? S_ISDIR(info.st_mode)
                                   : S_ISCHR(info.st_mode));
}

void removePlanted(const QString& path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// A program that waits on a FIFO would hang the test for good: after a
// while this opens the FIFO for writing, which ends any wait on it, and
// notes that it had to.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path) : m_name(QFile::encodeName(path))
    {
        m_thread = std::thread([this] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                // Succeeds only while someone has the FIFO open for reading.
                const int fd = ::open(m_name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_waitedOn = true;
                    ::close(fd);
                }
            }
        });
    }
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    bool waitedOn() const { return m_waitedOn; }

private:
    QByteArray m_name;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waitedOn{false};
    std::thread m_thread;
};

QProcessEnvironment childEnvironment(const QString& runtime, const QString& config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Ends a child process when it goes out of scope, whatever the test did.
struct KillAtEnd {
    QProcess& process;
    ~KillAtEnd()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace

class TestNonRegularFiles : public QObject, AppFixture<> {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DocumentChannel> channel;

    QString path(const QString& name) const { return RecentDocuments::normalized(dir->filePath(name)); }

    static int gameWindows()
    {
        int n = 0;
        for (QWidget* w : WindowRegistry::instance().windows())
            n += qobject_cast<WindowGame*>(w) != nullptr;
        return n;
    }
    // What the user would lose: the game, its title and changed mark, and
    // whether it is shown.
    static QStringList state(WindowGame& w)
    {
        return record(w) << w.windowTitle() << QString::number(w.isWindowModified())
                         << QString::number(w.isVisible());
    }
    // A document opened and then changed, as unsaved work; made at madeAt
    // where given, another name of the file.
    WindowGame* openChanged(const QString& name, const QString& madeAt = QString())
    {
        const QString file = path(name);
        WindowGame* made = WindowGame::create();
        made->GameNotes = QStringLiteral("stored");
        FileSaveGame(*made, madeAt.isEmpty() ? file : madeAt);
        delete made;
        WindowGame* w = app->OpenWindow(file);
        if (!w)
            return nullptr;
        w->GameNotes = QStringLiteral("unsaved work");
        w->SetDirtyFlag(true);
        return w;
    }
    // A real second start of the program with these documents: its exit
    // code, or -1 when it did not end by itself in time. Events are
    // processed meanwhile, for when this process is the running one.
    int secondStart(const QStringList& documents) const
    {
        QProcess second;
        second.setProcessEnvironment(childEnvironment(dir->filePath("runtime"), dir->filePath("config")));
        second.start(QStringLiteral(KELVANE_EXECUTABLE), documents);
        const KillAtEnd stop{second};
        const QDeadlineTimer deadline(20000);
        while (second.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(10);
        if (second.state() != QProcess::NotRunning || second.exitStatus() != QProcess::NormalExit)
            return -1;
        return second.exitCode();
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir().mkpath(dir->filePath("runtime")));
        QFile::setPermissions(dir->filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->filePath("runtime")));
        startApp();
    }
    void cleanup()
    {
        deleteAllWindows();
        channel.reset();
        stopApp();
        dir.reset();
    }

    void refusedWithOneReport_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("kind");
        for (const char* route : {"Open", "Open Recent", "Revert", "hand-over"})
            for (const char* kind : {"fifo", "folder", "device"})
                QTest::addRow("%s, %s", route, kind) << QString(route) << QString(kind);
    }
    void refusedWithOneReport()
    {
        QFETCH(QString, route);
        QFETCH(QString, kind);
        QPointer<WindowGame> work = openChanged("work.kvg");
        QVERIFY(work);
        QVERIFY(QTest::qWaitForWindowActive(work));
        const QString planted = path("planted.kvg");
        // Revert meets it where the document's file was replaced after it
        // was opened.
        const QString named = route == "Revert" ? work->GameFile : planted;
        if (route == "Revert")
            QVERIFY(QFile::rename(named, path("work-moved.kvg")));
        plant(kind, named);
        const auto tidy = qScopeGuard([&] { removePlanted(named); });
        const QStringList before = state(*work);
        const int windows = gameWindows();

        const FifoWatch watch(named);
        if (route == "Open") {
            ui->openNames.push_back(planted);
            QTest::keyClick(work->windowHandle(), Qt::Key_O, Qt::ControlModifier);
            QCOMPARE(ui->fileRequests.size(), 1);
        } else if (route == "Open Recent") {
            app->RecentFiles.append(planted);
            fullPass();
            QAction* item = MenuItems::item("FileRecentItem", 0);
            QVERIFY(item && item->isEnabled());
            item->trigger();
        } else if (route == "Revert") {
            ui->answers.push_back(0); // Revert
            QTest::keyClick(work->windowHandle(), Qt::Key_R, Qt::ControlModifier);
            QCOMPARE(ui->questions.size(), 1);
        } else {
            // This process is the running Kelvane.
            channel = std::make_unique<DocumentChannel>();
            QStringList none;
            QVERIFY(channel->handOverOrServe(none) == DocumentChannel::Start::Serving);
            ReceiveHandedDocuments(*app, *channel);
            QCOMPARE(secondStart({planted}), 0);
            QTRY_COMPARE(ui->messages.size(), 1);
            QTest::qWait(50); // anything more would show now
        }

        QVERIFY2(!watch.waitedOn(), "the program waited on the FIFO");
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.constFirst(),
                 QStringLiteral("The file \"%1\" could not be opened: not a document.")
                     .arg(QDir::toNativeSeparators(named)));
        QVERIFY(work);
        QCOMPARE(state(*work), before);
        QCOMPARE(gameWindows(), windows);
        QCOMPARE(WindowRegistry::instance().at(0), work.data());
    }

    // While a changed game is open, something else takes its document's
    // name: a FIFO, a link, another program's version. Its Save, also the
    // one that the closing question asks for, writes nothing there: a box
    // says what is there now and offers Save As. Cancelled, the game stays
    // changed and open; Revert takes the other version as the game's file.
    void saveLeavesWhatTookTheName_data()
    {
        QTest::addColumn<QString>("planted"); // "fifo", "link" (to notes.txt), "file"
        QTest::addColumn<QString>("taken");   // what the box names; "<dir>" the folder; "<changed>" the
                                              // file was changed
        QTest::addColumn<bool>("closing");    // Save from the question that closing asks
        QTest::addColumn<QString>("then");    // "Cancel", "Save As" in the box; "Revert" after Cancel
        QTest::newRow("FIFO, Ctrl+S") << "fifo"
                                      << "a named pipe (FIFO)" << false << "Cancel";
        QTest::newRow("link, Ctrl+S, Save As")
            << "link"
            << "a symbolic link to \"<dir>/notes.txt\"" << false << "Save As";
        QTest::newRow("another version, closing") << "file"
                                                  << "another file" << true << "Cancel";
        QTest::newRow("another version, Ctrl+S, then Revert") << "file"
                                                              << "another file" << false << "Revert";
        // The user's own link to the document stays, but another version
        // took the place of the file that it leads to.
        QTest::newRow("another version behind the user's own link")
            << "behind link"
            << "a symbolic link to \"<dir>/behind.kvg\", which leads to another file" << false << "Cancel";
        // As git checkout writes it: the old file removed, then a new one
        // made at the name, which ext4 gives the old one's inode number.
        QTest::newRow("another version made after removing the file") << "remade"
                                                                      << "another file" << false << "Cancel";
        // The same on ext4 with 128-byte inodes, which keep no birth time:
        // only what changes with every write tells the two apart.
        QTest::newRow("another version made after removing the file, no birth time")
            << "remade without birth"
            << "<changed>" << false << "Cancel";
        // Written by another client of a network file system, while this
        // one still keeps the file's old size and times in its cache.
        QTest::newRow("another version written behind a cache of the file's times")
            << "behind cache"
            << "<changed>" << false << "Cancel";
    }
    void saveLeavesWhatTookTheName()
    {
        QFETCH(QString, planted);
        QFETCH(QString, taken);
        QFETCH(bool, closing);
        QFETCH(QString, then);
        if (planted == "behind link") {
            writeBytes(path("behind.kvg"), QByteArray());
            QVERIFY(QFile::link(path("behind.kvg"), path("work.kvg")));
        }
        std::optional<ScratchMount> mounted;
        QString folder;
        if (planted == "remade without birth" || planted == "behind cache") {
            mounted.emplace(planted == "behind cache" ? ScratchMount::Kind::CachingView
                                                      : ScratchMount::Kind::Ext4WithoutBirth,
                            path("mounted"));
            if (!mounted->why().isEmpty())
                QSKIP(qPrintable(mounted->why()));
            folder = QDir(dir->path()).relativeFilePath(mounted->path()) + u'/';
            if (planted == "remade without birth")
                planted = QStringLiteral("remade");
        }
        // Behind a cache, made by the other client, so that this one knows
        // the file only as it reads it.
        QPointer<WindowGame> work = openChanged(
            folder + QStringLiteral("work.kvg"),
            planted == "behind cache" ? mounted->source() + QStringLiteral("/work.kvg") : QString());
        QVERIFY(work);
        QVERIFY(QTest::qWaitForWindowActive(work));
        const QString document = work->GameFile;
        const QByteArray name = QFile::encodeName(document);
        writeBytes(path("notes.txt"), "notes");
        // The other version, as an editor or a sync tool saves it: a new
        // file put in place of the old one.
        if (planted == "file") {
            WindowGame* other = WindowGame::create();
            other->GameNotes = QStringLiteral("their version");
            FileSaveGame(*other, path("work.kvg.new"));
            delete other;
            QCOMPARE(::rename(QFile::encodeName(path("work.kvg.new")).constData(), name.constData()), 0);
        } else if (planted == "behind link") {
            writeBytes(path("behind.kvg.new"), "their version");
            QCOMPARE(::rename(QFile::encodeName(path("behind.kvg.new")).constData(),
                              QFile::encodeName(path("behind.kvg")).constData()),
                     0);
        } else if (planted == "behind cache") {
            // Of the same size, written over the file itself.
            const QString behind = mounted->source() + QStringLiteral("/work.kvg");
            QByteArray theirs = fileBytes(behind);
            theirs.replace(QByteArray("stored"), QByteArray("theirs"));
            QCOMPARE(theirs.size(), fileBytes(behind).size());
            // Looked at first, so that this client keeps the file's times
            // (FUSE asks again after a read, which changes the access time).
            struct stat cached {};
            QCOMPARE(::stat(name.constData(), &cached), 0);
            writeBytes(behind, theirs);
            struct stat shown {};
            QCOMPARE(::stat(name.constData(), &shown), 0);
            if (shown.st_mtim.tv_sec != cached.st_mtim.tv_sec
                || shown.st_mtim.tv_nsec != cached.st_mtim.tv_nsec)
                QSKIP("this FUSE view keeps no times in its cache");
        } else if (planted == "remade") {
            struct stat read {};
            QCOMPARE(::lstat(name.constData(), &read), 0);
            QVERIFY(QFile::remove(document));
            writeBytes(document, "their version");
            struct stat made {};
            QCOMPARE(::lstat(name.constData(), &made), 0);
            if (made.st_ino != read.st_ino || made.st_dev != read.st_dev)
                QSKIP("this file system gave the new file another inode number");
        } else {
            QVERIFY(QFile::remove(document));
            if (planted == "link")
                QVERIFY(QFile::link(path("notes.txt"), document));
            else
                plant(planted, document);
        }
        const auto tidy = qScopeGuard([&] { removePlanted(document); });
        struct stat before {};
        QCOMPARE(::lstat(name.constData(), &before), 0);
        // Read behind the cache, as a read to the end would refresh it.
        const QByteArray atNameBefore = planted == "fifo" ? QByteArray()
            : planted == "behind cache" ? fileBytes(mounted->source() + QStringLiteral("/work.kvg"))
                                        : fileBytes(document);
        const QByteArray game = encodeGameDocument(documentFromGame(*work));

        const FifoWatch watch(document);
        ui->answers = {then == "Save As" ? 0 : 1};
        if (closing)
            ui->answers.push_front(kSave);
        if (then == "Save As")
            ui->saveNames = {path("kept.kvg")};
        QTest::keyClick(work, closing ? Qt::Key_W : Qt::Key_S, Qt::ControlModifier);

        QVERIFY2(!watch.waitedOn(), "the program waited on the FIFO");
        QCOMPARE(ui->messages, QStringList());
        QCOMPARE(ui->questions.size(), closing ? 2 : 1);
        const UiServices::Question& box = ui->questions.constLast();
        QCOMPARE(box.title, QStringLiteral("Save"));
        QCOMPARE(
            box.message,
            taken == "<changed>"
                ? QStringLiteral("\"%1\" was changed by another program since this game was opened or "
                                 "last saved.")
                      .arg(QDir::toNativeSeparators(document))
                : QStringLiteral("\"%1\" is no longer the file that this game was opened from or last saved "
                                 "to: it is now %2.")
                      .arg(QDir::toNativeSeparators(document),
                           QString(taken).replace(QStringLiteral("<dir>"), dir->path())));
        QCOMPARE(box.explanation,
                 QStringLiteral("Nothing was written. Save As keeps the game in a file that you choose."));
        QCOMPARE(box.buttons, (QStringList{QStringLiteral("Save As..."), QStringLiteral("Cancel")}));
        QCOMPARE(box.defaultIndex, 0);
        QCOMPARE(box.cancelIndex, 1);
        QCOMPARE(box.parent, work.data());
        // What took the name is as it was.
        struct stat after {};
        QCOMPARE(::lstat(name.constData(), &after), 0);
        QVERIFY(after.st_ino == before.st_ino && after.st_mode == before.st_mode);
        if (planted != "fifo")
            QCOMPARE(fileBytes(document), atNameBefore);
        QCOMPARE(fileBytes(path("notes.txt")), QByteArray("notes"));

        QVERIFY(work && work->isVisible());
        if (then == "Save As") {
            QCOMPARE(fileBytes(path("kept.kvg")), game);
            QCOMPARE(work->GameFile, path("kept.kvg"));
            QVERIFY(!work->Dirty);
            return;
        }
        QCOMPARE(work->GameFile, document);
        QVERIFY(work->Dirty && work->isWindowModified());
        if (then == "Revert") {
            ui->answers = {0};
            QTest::keyClick(work, Qt::Key_R, Qt::ControlModifier);
            QCOMPARE(work->GameNotes, QStringLiteral("their version"));
            work->GameNotes = QStringLiteral("edited again");
            work->SetDirtyFlag(true);
            QTest::keyClick(work, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(ui->questions.size(), 2); // the Revert question only
            QCOMPARE(ui->messages, QStringList());
            QCOMPARE(fileBytes(document), encodeGameDocument(documentFromGame(*work)));
            QVERIFY(!work->Dirty);
        }
    }

    // The game's own file written at another of its names, a hard link or
    // a link of the user's own: by Save a Copy, or by a Save As that fails
    // part-way and puts the old bytes back. That is the window's own write,
    // not another program's: its next Save writes without a box.
    void writeAtAnotherNameOfTheGamesFileIsItsOwn_data()
    {
        QTest::addColumn<QString>("other"); // "hard link", "link" (to the document), "file" (the
                                            // game opened through a link, written at the file)
        QTest::addColumn<bool>("failing");  // Save As under a file-size limit, else Save a Copy
        QTest::newRow("Save a Copy at a hard link") << "hard link" << false;
        QTest::newRow("Save a Copy through the user's link") << "link" << false;
        QTest::newRow("Save a Copy at the file behind the user's link") << "file" << false;
        QTest::newRow("failed Save As at a hard link") << "hard link" << true;
    }
    void writeAtAnotherNameOfTheGamesFileIsItsOwn()
    {
        QFETCH(QString, other);
        QFETCH(bool, failing);
        const QString file = path(QStringLiteral("file.kvg"));
        const QString name = path(QStringLiteral("other.kvg"));
        if (other == "file")
            QVERIFY(QFile::link(file, path(QStringLiteral("work.kvg"))));
        QPointer<WindowGame> work =
            openChanged(QStringLiteral("work.kvg"), other == "file" ? file : QString());
        QVERIFY(work);
        QVERIFY(QTest::qWaitForWindowActive(work));
        const QString document = work->GameFile;
        const QString written = other == "file" ? file : name;
        if (other == "hard link")
            QCOMPARE(::link(QFile::encodeName(document).constData(), QFile::encodeName(name).constData()), 0);
        else if (other == "link")
            QVERIFY(QFile::link(document, name));
        // Shorter than the document, so that the write in place fails after
        // it changed the file.
        work->GameNotes.clear();
        const QByteArray before = fileBytes(document);

        ui->saveNames = {written};
        if (failing) {
            FileSizeLimit limit(40);
            QVERIFY(limit.active());
            QTest::keySequence(work, QKeySequence(QStringLiteral("Ctrl+Shift+S")));
            QCOMPARE(ui->messages,
                     QStringList{QStringLiteral("The file \"%1\" could not be written: %2")
                                     .arg(QDir::toNativeSeparators(written), systemErrorText(EFBIG))});
            QCOMPARE(fileBytes(document), before);
            ui->messages.clear();
        } else {
            fullPass(); // as the menu does when it opens
            MenuItems::item(QStringLiteral("FileSaveCopy"))->trigger();
            QCOMPARE(ui->messages, QStringList());
            QCOMPARE(fileBytes(document), encodeGameDocument(documentFromGame(*work)));
        }
        QCOMPARE(work->GameFile, document);

        work->GameNotes = QStringLiteral("edited again");
        work->SetDirtyFlag(true);
        QTest::keyClick(work, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ui->messages, QStringList());
        QCOMPARE(ui->questions.size(), 0);
        QVERIFY(!work->Dirty);
        QCOMPARE(fileBytes(document), encodeGameDocument(documentFromGame(*work)));
        QCOMPARE(fileBytes(written), fileBytes(document));
    }

    // A folder at the name chosen for Save As or an export stays where it
    // is, with what is in it: the write is refused with its reason.
    void folderAtTheChosenNameStays_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("Save As") << "Ctrl+Shift+S"
                                 << "Chosen.kvg";
        QTest::newRow("Export Results") << "Ctrl+E"
                                        << "Chosen.txt";
    }
    void folderAtTheChosenNameStays()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QPointer<WindowGame> work = openChanged("work.kvg");
        QVERIFY(work);
        QVERIFY(QTest::qWaitForWindowActive(work));
        const QString folder = path(name);
        QVERIFY(QDir().mkdir(folder));
        writeBytes(folder + QStringLiteral("/inside"), "kept");
        const auto entries = [&] {
            return QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        const QStringList before = entries();

        ui->saveNames = {folder};
        QTest::keySequence(work, QKeySequence(command));

        QCOMPARE(ui->messages,
                 QStringList{QStringLiteral("The file \"%1\" could not be written: Is a directory")
                                 .arg(QDir::toNativeSeparators(folder))});
        QCOMPARE(entries(), before);
        QCOMPARE(fileBytes(folder + QStringLiteral("/inside")), QByteArray("kept"));
        QVERIFY(work->Dirty);
    }

    // The program itself, started with such a thing as its preferences file
    // or as the document on its command line: it comes up and serves, so a
    // later start's document reaches it. The planted thing stays as it was.
    void programStartsPastIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asPreferences");
        for (const char* kind : {"fifo", "folder", "device"}) {
            QTest::addRow("preferences: %s", kind) << QString(kind) << true;
            QTest::addRow("command line: %s", kind) << QString(kind) << false;
        }
    }
    void programStartsPastIt()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asPreferences);
        const QString config = dir->filePath("config");
        const QString prefsFile = config + "/Kelvane/Kelvane Prefs";
        QVERIFY(QDir().mkpath(QFileInfo(prefsFile).absolutePath()));
        const QString planted = asPreferences ? prefsFile : path("planted.kvg");
        plant(kind, planted);
        const auto tidy = qScopeGuard([&] { removePlanted(planted); });
        const QString document = path("game.kvg");
        {
            WindowGame* w = WindowGame::create();
            FileSaveGame(*w, document);
            delete w;
        }

        QProcess running;
        running.setProcessEnvironment(childEnvironment(dir->filePath("runtime"), config));
        running.start(QStringLiteral(KELVANE_EXECUTABLE), {asPreferences ? document : planted});
        const KillAtEnd stop{running};
        QVERIFY(running.waitForStarted());
        // It listens before its start reads anything, and answers only from
        // its event loop, once its start is done.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(DocumentChannel::socketPath()), 20000);
        QCOMPARE(secondStart({document}), 0);
        QCOMPARE(running.state(), QProcess::Running);

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(planted).constData(), &info), 0);
        QVERIFY(kind == "fifo"         ? S_ISFIFO(info.st_mode)
                    : kind == "folder" ? S_ISDIR(info.st_mode)
                                       : S_ISCHR(info.st_mode));
    }
};

KELVANE_TEST_MAIN(TestNonRegularFiles)
#include "tst_nonregular_files.moc"
