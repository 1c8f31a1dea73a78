// A save never changes who may open the document. Each row saves a
// document in a shared folder as another user would: the real program in a
// second process that has taken that user's uid, gid and groups, saving with
// Ctrl+S (or Save As over the file). Before and after, every test user's
// right to read and to write the file is checked as that user, and the
// file's owner, group, mode and ACL are compared; so is whether the save
// wrote over the old file or replaced it by a new one. Some rows refuse the
// save its unnamed new file under strace, as NFS and FAT make none.
//
// Then what another user of the shared folder puts at the name of a document
// that is open, or writes into it: the save writes only over the file that it
// read, as it read it. Last, a link that another user put at a name that the
// user chooses for a save or an export is never written through.

#include "AppTestSupport.h"
#include "FileBytes.h"
#include "LocalAccounts.h"
#include "SavingChild.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr char kSaveAsUser[] = "--save-as-user";
constexpr char kSaveAfterSwap[] = "--save-after-swap";
constexpr char kSnoop[] = "--snoop";

// The second process of a user who opens every file that appears in folder,
// until its input ends, and then reads each through the descriptor it got.
// Prints "snooping" once it looks, then each file it could open and how many
// bytes it read from it.
int snoop(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::map<std::string, int> held;
    std::puts("snooping");
    std::fflush(stdout);
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        char c = 0;
        if (::poll(&input, 1, 0) > 0 && ::read(STDIN_FILENO, &c, 1) <= 0)
            break;
        DIR* folder = ::opendir(argv[2]);
        if (!folder)
            return 3;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || held.count(name))
                continue;
            const int fd = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                held[name] = fd;
        }
        ::closedir(folder);
    }
    for (const auto& [name, fd] : held) {
        char bytes[1 << 16];
        std::printf("%s %zd\n", name.c_str(), ::pread(fd, bytes, sizeof bytes, 0));
    }
    return 0;
}

// Who may open a file, and the file's own record of it.
struct Access {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    QString acl;         // getfacl's entries
    QStringList mayOpen; // "bob r", "bob w" for each right a test user has

    bool operator==(const Access&) const = default;
};

QString aclText(const QString& path)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"), {QStringLiteral("-cpE"), QStringLiteral("--"), path});
    return getfacl.waitForFinished() && getfacl.exitCode() == 0
        ? QString::fromUtf8(getfacl.readAllStandardOutput())
        : QStringLiteral("<no getfacl>");
}

bool haveAclTools() { return !QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty(); }

} // namespace

namespace QTest {
template <>
char* toString(const Access& a)
{
    return qstrdup(QStringLiteral("owner %1 group %2 mode %3 acl [%4] may open [%5]")
                       .arg(a.owner)
                       .arg(a.group)
                       .arg(a.mode, 0, 8)
                       .arg(a.acl.simplified(), a.mayOpen.join(u','))
                       .toLocal8Bit()
                       .constData());
}
} // namespace QTest

class TestFileAccess : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalAccounts> accounts;
    QString accountsMissing;
    QTemporaryDir programFolder;
    QString saverProgram; // this program, where alice may run it

    Access accessOf(const QString& path)
    {
        Access a;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return a;
        a.owner = st.st_uid;
        a.group = st.st_gid;
        a.mode = st.st_mode & 07777;
        a.acl = aclText(path);
        const QByteArray name = QFile::encodeName(path);
        for (const QString& role : accounts->userRoles()) {
            const LocalAccounts::Account user = accounts->user(role);
            for (const auto& [mode, letter] : {std::pair(R_OK, u'r'), std::pair(W_OK, u'w')}) {
                const int may = LocalAccounts::mayOpen(user, name, mode);
                if (may != 0)
                    a.mayOpen.append(may < 0 ? role + QStringLiteral(" ?") : role + u' ' + letter);
            }
        }
        return a;
    }

    // Owner and group of path by role; "" leaves root's.
    void give(const QString& path, const QString& owner, const QString& group, int mode)
    {
        const QByteArray name = QFile::encodeName(path);
        const uid_t uid = owner.isEmpty() ? 0 : accounts->user(owner).uid;
        const gid_t gid = group.isEmpty() ? 0 : accounts->group(group);
        QCOMPARE(::chown(name.constData(), uid, gid), 0);
        QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0); // after chown, which clears set-id bits
    }

    // The test's users and groups; a failure where they can be made.
    void makeAccounts()
    {
        accounts = std::make_unique<LocalAccounts>();
        // alice saves. bob is given the file by an ACL, carol owns files
        // alice may write; gina shares a group with alice, ally is in alice's
        // own group, hanna in a group alice is not in, pete in the group of
        // a set-group-id folder.
        const bool made = accounts->addGroup(QStringLiteral("team"))
            && accounts->addGroup(QStringLiteral("hidden")) && accounts->addGroup(QStringLiteral("project"))
            && accounts->addUser(QStringLiteral("alice"), {QStringLiteral("team"), QStringLiteral("project")})
            && accounts->addUser(QStringLiteral("bob")) && accounts->addUser(QStringLiteral("carol"))
            && accounts->addUser(QStringLiteral("gina"), {QStringLiteral("team")})
            && accounts->addUser(QStringLiteral("ally"), {QStringLiteral("alice")})
            && accounts->addUser(QStringLiteral("hanna"), {QStringLiteral("hidden")})
            && accounts->addUser(QStringLiteral("pete"), {QStringLiteral("project")});
        QVERIFY2(made, "the test's users and groups could not be made");
    }

private slots:
    void initTestCase()
    {
        accountsMissing = LocalAccounts::unavailable();
        if (!accountsMissing.isEmpty())
            return;
        makeAccounts();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(::chmod(QFile::encodeName(programFolder.path()).constData(), 0755), 0);
        saverProgram =
            LocalAccounts::runnableBy(accounts->user(QStringLiteral("alice")),
                                      QCoreApplication::applicationFilePath(), programFolder.path());
        if (saverProgram.isEmpty())
            accountsMissing =
                QStringLiteral("the test's users may neither run this program nor a copy of it");
    }
    void cleanupTestCase() { accounts.reset(); }

    void saveKeepsWhoMayOpenTheFile_data()
    {
        QTest::addColumn<QString>("folderOwner"); // roles; "" root
        QTest::addColumn<QString>("folderGroup");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("owner"); // of the document
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("aclUser");   // given rw by an ACL
        QTest::addColumn<QString>("folderAcl"); // given rw by the folder's default ACL
        QTest::addColumn<bool>("linked");       // a second name for the file
        QTest::addColumn<QByteArray>("old");    // "" the document itself, saved with Ctrl+S; else
                                                // its bytes, saved over with Save As
        QTest::addColumn<int>("limit");         // a file-size limit for the save; 0 none
        QTest::addColumn<QStringList>("holds"); // rights that must be there before and after
        QTest::addColumn<bool>("inPlace");      // written over the old file, else replaced by a new one
        QTest::addColumn<bool>("named");        // the file system makes no unnamed new file (O_TMPFILE,
                                                // refused under strace), so the new one has a name at once

        const QString alice = QStringLiteral("alice");
        const QString carol = QStringLiteral("carol");
        const QString team = QStringLiteral("team");
        const QString hidden = QStringLiteral("hidden");
        // clang-format off
        QTest::newRow("own document")
            << alice << "" << 0755 << alice << alice << 0644 << "" << "" << false << QByteArray() << 0
            << QStringList{"ally r"} << false << false;
        QTest::newRow("ACL shared with one user")
            << alice << "" << 0755 << alice << team << 0600 << "bob" << "" << false << QByteArray() << 0
            << QStringList{"bob r", "bob w"} << false << false;
        // A new file takes the folder's default ACL, which the document
        // does not have.
        QTest::newRow("folder's default ACL, document without one")
            << alice << "" << 0755 << alice << alice << 0640 << "" << "bob" << false << QByteArray() << 0
            << QStringList{"ally r"} << false << false;
        QTest::newRow("folder's default ACL, group-writable document without one")
            << alice << "" << 0755 << alice << alice << 0660 << "" << "bob" << false << QByteArray() << 0
            << QStringList{"ally r", "ally w"} << false << false;
        QTest::newRow("folder's default ACL, document with another of its own")
            << alice << "" << 0755 << alice << alice << 0640 << "carol" << "bob" << false << QByteArray() << 0
            << QStringList{"carol r", "carol w"} << false << false;
        QTest::newRow("group the saver is not in")
            << alice << "" << 0755 << alice << hidden << 0640 << "" << "" << false << QByteArray() << 0
            << QStringList{"hanna r"} << true << false;
        QTest::newRow("set-group-id folder of another group")
            << "" << "project" << 02775 << alice << hidden << 0640 << "" << "" << false << QByteArray() << 0
            << QStringList{"hanna r"} << true << false;
        QTest::newRow("another owner")
            << "" << team << 0775 << carol << team << 0660 << "" << "" << false << QByteArray() << 0
            << QStringList{"carol r", "carol w", "gina r", "gina w"} << true << false;
        QTest::newRow("hard link")
            << alice << "" << 0755 << alice << alice << 0644 << "" << "" << true << QByteArray() << 0
            << QStringList{"ally r"} << true << false;
        QTest::newRow("set-group-id bit")
            << alice << "" << 0755 << alice << team << 02770 << "" << "" << false << QByteArray() << 0
            << QStringList{"gina r", "gina w"} << false << false;
        QTest::newRow("set-group-id bit, written in place")
            << alice << "" << 0755 << alice << team << 02770 << "" << "" << true << QByteArray() << 0
            << QStringList{"gina r", "gina w"} << true << false;
        QTest::newRow("sticky folder")
            << "" << "" << 01777 << carol << team << 0660 << "" << "" << false << QByteArray() << 0
            << QStringList{"carol r", "carol w", "gina w"} << true << false;
        QTest::newRow("folder that takes no new file")
            << "" << "" << 0755 << alice << alice << 0600 << "" << "" << false << QByteArray() << 0
            << QStringList{"alice r", "alice w"} << true << false;
        // In place (another name), the limit met part-way through the
        // document: the bytes already written are put back.
        QTest::newRow("failed write in place")
            << alice << "" << 0755 << alice << alice << 0644 << "" << "" << true << QByteArray() << 40
            << QStringList{"ally r"} << true << false;
        // In place over a shorter file: the space the document needs is
        // refused before any old byte is touched.
        QTest::newRow("failed write in place, file grows")
            << alice << "" << 0755 << alice << alice << 0644 << "" << "" << true << QByteArray("old bytes") << 100
            << QStringList{"ally r"} << true << false;
        // Where the new file has a name from its creation on (NFS), the
        // save is as atomic, also where the folder would give a new file
        // another group or ACL.
        QTest::newRow("new file with a name, folder's default ACL")
            << alice << "" << 0755 << alice << alice << 0640 << "" << "bob" << false << QByteArray() << 0
            << QStringList{"ally r"} << false << true;
        QTest::newRow("new file with a name, set-group-id folder")
            << "" << "project" << 02775 << alice << alice << 0640 << "" << "" << false << QByteArray() << 0
            << QStringList{"ally r"} << false << true;
        QTest::newRow("new file with a name, own document")
            << alice << "" << 0755 << alice << alice << 0644 << "" << "" << false << QByteArray() << 0
            << QStringList{"ally r"} << false << true;
        // clang-format on
    }
    void saveKeepsWhoMayOpenTheFile()
    {
        QFETCH(QString, folderOwner);
        QFETCH(QString, folderGroup);
        QFETCH(int, folderMode);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(QString, aclUser);
        QFETCH(QString, folderAcl);
        QFETCH(bool, linked);
        QFETCH(QByteArray, old);
        QFETCH(int, limit);
        QFETCH(QStringList, holds);
        QFETCH(bool, inPlace);
        QFETCH(bool, named);
        if (!accountsMissing.isEmpty())
            QSKIP(qPrintable(accountsMissing));
        if (named && !straceMissing().isEmpty())
            QSKIP(qPrintable(straceMissing()));
        if ((!aclUser.isEmpty() || !folderAcl.isEmpty()) && !haveAclTools())
            QSKIP("no setfacl here (Debian package acl)");

        // The folder the test owns, open to its users; the shared folder in it.
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        if (LocalAccounts::mayOpen(accounts->user(QStringLiteral("alice")), QFile::encodeName(dir.path()),
                                   X_OK)
            != 1)
            QSKIP("the test's users may not reach the temporary folder");
        const QString shared = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shared")));

        const QByteArray game = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        const QString path = shared + QStringLiteral("/Game.kvg");
        const QString otherName = shared + QStringLiteral("/Other name.kvg");
        QString opened = path;
        writeBytes(path, old.isEmpty() ? game : old);
        if (!old.isEmpty()) {
            opened = dir.filePath(QStringLiteral("Source.kvg"));
            writeBytes(opened, game);
            QFile::setPermissions(opened, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        give(path, owner, group, mode);
        if (!aclUser.isEmpty()) {
            QCOMPARE(QProcess::execute(QStringLiteral("setfacl"),
                                       {QStringLiteral("-m"),
                                        QStringLiteral("u:%1:rw").arg(accounts->user(aclUser).name), path}),
                     0);
        }
        if (linked)
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherName).constData()),
                     0);
        give(shared, folderOwner, folderGroup, folderMode);
        if (!folderAcl.isEmpty()) {
            QCOMPARE(
                QProcess::execute(QStringLiteral("setfacl"),
                                  {QStringLiteral("-d"), QStringLiteral("-m"),
                                   QStringLiteral("u:%1:rw").arg(accounts->user(folderAcl).name), shared}),
                0);
        }
        // The old file as it was, open through the save.
        const HeldFile oldFile(path);
        QVERIFY(oldFile.isOpen());

        const QByteArray before = fileBytes(path);
        const Access was = accessOf(path);
        for (const QString& right : holds)
            QVERIFY2(was.mayOpen.contains(right), qPrintable(right));
        if (!aclUser.isEmpty())
            QVERIFY(was.acl.contains(QStringLiteral("user:%1:rw-").arg(accounts->user(aclUser).name)));
        const QStringList namesBefore = QDir(shared).entryList(QDir::Files);

        // The save, as alice.
        const LocalAccounts::Account saver = accounts->user(QStringLiteral("alice"));
        QProcess child;
        const QProcessEnvironment env = savingChildEnvironment(dir.path(), saver.uid, saver.gid);
        QVERIFY(env.contains(QStringLiteral("XDG_RUNTIME_DIR")));
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([saver, limit] {
            if (limit > 0) {
                rlimit r{};
                getrlimit(RLIMIT_FSIZE, &r);
                r.rlim_cur = rlim_t(limit);
                setrlimit(RLIMIT_FSIZE, &r);
            }
            if (!LocalAccounts::become(saver))
                ::_exit(4);
        });
        QString program = saverProgram;
        QStringList args{QString::fromLatin1(kSaveAsUser), opened, old.isEmpty() ? QString() : path};
        if (named) { // the seventh open in the shared folder is the unnamed file's: reading the
                     // document opens the folder and the file, the save looks at the folder and
                     // reads the file twice first
            args = QStringList{QStringLiteral("-f"),
                               QStringLiteral("-qq"),
                               QStringLiteral("-o"),
                               QStringLiteral("/dev/null"),
                               QStringLiteral("-P"),
                               shared,
                               QStringLiteral("-e"),
                               QStringLiteral("inject=openat:error=EOPNOTSUPP:when=7"),
                               program}
                + args;
            program = QStandardPaths::findExecutable(QStringLiteral("strace"));
        }
        child.start(program, args);
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardError().constData());
        const QStringList output =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

        if (limit > 0) {
            QCOMPARE(output,
                     (QStringList{QStringLiteral("The file \"%1\" could not be written: %2")
                                      .arg(QDir::toNativeSeparators(path), systemErrorText(EFBIG)),
                                  QStringLiteral("changed")}));
            QCOMPARE(fileBytes(path), before);
        } else {
            QCOMPARE(output, QStringList{QStringLiteral("not changed")});
            QVERIFY(fileBytes(path) != before);
            QVERIFY(fileBytes(path).startsWith(game.left(4))); // a document
        }
        if (linked)
            QCOMPARE(fileBytes(otherName), fileBytes(path));
        QCOMPARE(QDir(shared).entryList(QDir::Files), namesBefore); // nothing left beside it
        QCOMPARE(accessOf(path), was);
        // Written over the old file, or replaced by a new one while the old
        // stays whole: never a partly written file at the name.
        QCOMPARE(oldFile.atName(), inPlace);
        if (!inPlace)
            QCOMPARE(oldFile.bytes(), before);
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/runtime-") + saver.name));
    }

    // Where the file system makes no unnamed new file, the new file has a
    // name from its creation on, before it takes the old file's access. The
    // save is atomic all the same, and bob, whom the folder's default ACL
    // would let into any new file, watches the folder through alice's save:
    // he may open nothing, so he never reads the document that he may not
    // read.
    void newFileIsClosedToOthersUntilItHasTheOldAccess()
    {
        if (!accountsMissing.isEmpty())
            QSKIP(qPrintable(accountsMissing));
        if (!straceMissing().isEmpty())
            QSKIP(qPrintable(straceMissing()));
        if (!haveAclTools())
            QSKIP("no setfacl here (Debian package acl)");
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString shared = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shared")));
        const QString path = shared + QStringLiteral("/Game.kvg");
        const QByteArray game = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        writeBytes(path, game);
        give(path, QStringLiteral("alice"), QStringLiteral("alice"), 0640);
        const HeldFile oldFile(path);
        QVERIFY(oldFile.isOpen());
        give(shared, QStringLiteral("alice"), QString(), 0755);
        const LocalAccounts::Account bob = accounts->user(QStringLiteral("bob"));
        QCOMPARE(QProcess::execute(QStringLiteral("setfacl"),
                                   {QStringLiteral("-d"), QStringLiteral("-m"),
                                    QStringLiteral("u:%1:rw").arg(bob.name), shared}),
                 0);
        QCOMPARE(LocalAccounts::mayOpen(bob, QFile::encodeName(path), R_OK), 0);

        QProcess snooper;
        snooper.setChildProcessModifier([bob] {
            if (!LocalAccounts::become(bob))
                ::_exit(4);
        });
        snooper.start(saverProgram, {QString::fromLatin1(kSnoop), shared});
        QVERIFY(snooper.waitForReadyRead(30000));
        QCOMPARE(snooper.readLine(), QByteArray("snooping\n"));

        // The unnamed file refused, and the save held up just after its new
        // file is made, where it reads the old file's ACL (after the read of
        // the document's own).
        const LocalAccounts::Account saver = accounts->user(QStringLiteral("alice"));
        QProcess child;
        child.setProcessEnvironment(savingChildEnvironment(dir.path(), saver.uid, saver.gid));
        child.setChildProcessModifier([saver] {
            if (!LocalAccounts::become(saver))
                ::_exit(4);
        });
        child.start(QStandardPaths::findExecutable(QStringLiteral("strace")),
                    {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                     QStringLiteral("/dev/null"), QStringLiteral("-P"), shared, QStringLiteral("-P"), path,
                     QStringLiteral("-e"), QStringLiteral("inject=openat:error=EOPNOTSUPP:when=7"),
                     QStringLiteral("-e"), QStringLiteral("inject=fgetxattr:delay_enter=500000:when=2"),
                     saverProgram, QString::fromLatin1(kSaveAsUser), path});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 QStringList{QStringLiteral("not changed")});
        snooper.closeWriteChannel();
        QVERIFY(snooper.waitForFinished(30000));
        QCOMPARE(snooper.exitCode(), 0);
        QCOMPARE(snooper.readAllStandardOutput(), QByteArray());
        QVERIFY(!oldFile.atName());
        QCOMPARE(oldFile.bytes(), game);
    }

    // gina, who may write the shared folder too, puts something at the name
    // of alice's open, changed document, or writes the document itself.
    // Ctrl+S writes nothing there: a box says what is at the name now, or
    // that the file was changed, and the game stays changed. Where the name
    // still leads to alice's file through her own link, or to nothing at
    // all, the save goes through; a document made again gets no more access
    // than the one read.
    void saveWritesOnlyOverTheFileItRead_data()
    {
        QTest::addColumn<QString>("planted");   // what gina does: "" nothing
        QTest::addColumn<QString>("linkBy");    // whose link alice opened the game through: "" none
        QTest::addColumn<int>("mode");          // of the document
        QTest::addColumn<QStringList>("shows"); // the saving child's output; "<path>" the document,
                                                // "<private>" alice's private folder, "<proj>" its folder,
                                                // "<own>" the folder of alice's own copy
        const QString isNow =
            QStringLiteral("\"<path>\" is no longer the file that this game was opened from "
                           "or last saved to: it is now %1.");
        const QString changed = QStringLiteral(
            "\"<path>\" was changed by another program since this game was opened or last saved.");
        const QString unchanged = QStringLiteral("changed"); // the game, that is: still to be saved
        // clang-format off
        QTest::newRow("link to alice's private notes")
            << "link" << "" << 0640
            << QStringList{isNow.arg("a symbolic link to \"<private>/notes.txt\""), unchanged};
        QTest::newRow("dangling link into alice's private folder")
            << "dangling link" << "" << 0640
            << QStringList{isNow.arg("a symbolic link to \"<private>/Other.kvg\", which leads to nothing"),
                           unchanged};
        QTest::newRow("FIFO open to everyone")
            << "fifo" << "" << 0640 << QStringList{isNow.arg("a named pipe (FIFO)"), unchanged};
        QTest::newRow("gina's own version") << "file" << "" << 0640
                                            << QStringList{isNow.arg("another file"), unchanged};
        // As gina's Kelvane saves it, not being the document's owner: over
        // the file itself.
        QTest::newRow("gina's version saved in Kelvane")
            << "gina saves" << "" << 0660 << QStringList{changed, unchanged};
        QTest::newRow("gina's version written over it (cat, cp)")
            << "gina writes" << "" << 0660 << QStringList{changed, unchanged};
        // The document has a second name; alice's second Kelvane saves
        // through it, over the file itself.
        QTest::newRow("alice's second Kelvane, through another name")
            << "second name" << "" << 0640 << QStringList{changed, unchanged};
        // gina renames the document's folder and puts a link to a folder of
        // alice's in its place: the document would be made there.
        QTest::newRow("folder swapped for a link to alice's folder")
            << "folder link" << "" << 0640
            << QStringList{"\"<path>\" is no longer the file that this game was opened from or last saved to: its "
                           "folder \"<proj>\" is now another folder.", unchanged};
        // Revert reads nothing there either, so the next Save cannot adopt
        // the folder: for a link, and for another folder with gina's file.
        for (const char* swap : {"folder link", "other folder"})
            QTest::newRow(qPrintable(QStringLiteral("%1, Revert").arg(swap)))
                << QStringLiteral("%1, revert").arg(swap) << "" << 0640
                << QStringList{"\"<path>\" is no longer the file that this game was opened from or last saved to: "
                               "its folder \"<proj>\" is now another folder.",
                               "The file \"<path>\" could not be opened: its folder \"<proj>\" is now another "
                               "folder.", unchanged};
        // Revert reads only through alice's own links, so the next Save
        // cannot write through gina's.
        QTest::newRow("link to alice's private document, Revert")
            << "link to document" << "" << 0640
            << QStringList{isNow.arg("a symbolic link to \"<private>/Game.kvg\""),
                           "The file \"<path>\" could not be opened: it is a symbolic link that another user made.",
                           unchanged};
        QTest::newRow("alice's own link") << "" << "alice" << 0640 << QStringList{"not changed"};
        // The team's link to the current version, which alice opened: it is
        // followed again, but no other link of gina's.
        QTest::newRow("gina's link that alice opened") << "" << "gina" << 0640 << QStringList{"not changed"};
        QTest::newRow("gina's link that alice opened, Revert")
            << "revert" << "gina" << 0640 << QStringList{"not changed"};
        QTest::newRow("gina's link that alice opened, replaced by another of hers")
            << "relinked" << "gina" << 0640
            << QStringList{isNow.arg("a symbolic link to \"<own>/Game.kvg\""), unchanged};
        // Its text climbs with ".." after a linked folder: the kernel's walk
        // leads to alice's file, the letters of the path to the link itself.
        QTest::newRow("alice's own link climbing after a linked folder")
            << "climbing" << "alice" << 0640 << QStringList{"not changed"};
        // alice's own link leads to the document beside it, which gina
        // replaced by a link of hers: named is gina's link, not alice's.
        const QString chain = isNow.arg("a symbolic link to \"<proj>/Real.kvg\", which is another user's link to "
                                        "\"<private>/notes.txt\"");
        QTest::newRow("alice's own link to gina's link") << "chain" << "alice" << 0640 << QStringList{chain, unchanged};
        QTest::newRow("alice's own link to gina's link, Revert")
            << "chain, revert" << "alice" << 0640
            << QStringList{chain, "The file \"<path>\" could not be opened: it leads to \"<proj>/Real.kvg\", a "
                                  "symbolic link that another user made.", unchanged};
        QTest::newRow("private document removed") << "removed" << "" << 0600 << QStringList{"not changed"};
        // bob may read it by its ACL; the folder's default ACL would give a
        // new file to hanna.
        QTest::newRow("document with an ACL removed, folder's default ACL")
            << "removed with ACL" << "" << 0640 << QStringList{"not changed"};
        // clang-format on
    }
    void saveWritesOnlyOverTheFileItRead()
    {
        QFETCH(QString, planted);
        QFETCH(QString, linkBy);
        const bool ownLink = !linkBy.isEmpty();
        QFETCH(int, mode);
        QFETCH(QStringList, shows);
        if (!accountsMissing.isEmpty())
            QSKIP(qPrintable(accountsMissing));
        if (planted == "removed with ACL" && !haveAclTools())
            QSKIP("no setfacl here (Debian package acl)");
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        for (const char* folder : {"shared", "shared/proj", "private", "drafts", "own", "gina", "second"})
            QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString proj = dir.filePath(QStringLiteral("shared/proj"));
        const QString privateFolder = dir.filePath(QStringLiteral("private"));
        const QString drafts = dir.filePath(QStringLiteral("drafts"));
        const QString path = proj + QStringLiteral("/Game.kvg");
        const QString notes = privateFolder + QStringLiteral("/notes.txt");
        const QString privateGame = privateFolder + QStringLiteral("/Game.kvg");
        const QByteArray game = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        const QString alice = QStringLiteral("alice");
        const QString team = QStringLiteral("team");
        writeBytes(notes, "alice's notes");
        writeBytes(privateGame, game);
        for (const QString& file : {notes, privateGame})
            give(file, alice, alice, 0600);
        give(privateFolder, alice, alice, 0700);
        give(drafts, alice, alice, 0700);
        // The document, or alice's link to it in a folder of her own.
        QString file = path;
        if (ownLink) {
            file = planted.startsWith(QStringLiteral("chain")) ? proj + QStringLiteral("/Real.kvg")
                                                               : dir.filePath(QStringLiteral("own/Game.kvg"));
            if (planted == "climbing") {
                QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("own/inner")));
                QVERIFY(QFile::link(QStringLiteral("../../own/inner"), proj + QStringLiteral("/folder")));
                QVERIFY(QFile::link(QStringLiteral("folder/../Game.kvg"), path));
            } else {
                QVERIFY(QFile::link(file, path));
            }
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), accounts->user(linkBy).uid, 0), 0);
        }
        writeBytes(file, game);
        give(file, alice, team, mode);
        const QString secondName = dir.filePath(QStringLiteral("own/Second name.kvg"));
        if (planted == "second name")
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(secondName).constData()),
                     0);
        if (planted == "removed with ACL") {
            QCOMPARE(QProcess::execute(
                         QStringLiteral("setfacl"),
                         {QStringLiteral("-m"),
                          QStringLiteral("u:%1:r").arg(accounts->user(QStringLiteral("bob")).name), file}),
                     0);
            QCOMPARE(QProcess::execute(
                         QStringLiteral("setfacl"),
                         {QStringLiteral("-d"), QStringLiteral("-m"),
                          QStringLiteral("u:%1:rw").arg(accounts->user(QStringLiteral("hanna")).name), proj}),
                     0);
        }
        const QString aclRead = aclText(file);
        give(dir.filePath(QStringLiteral("own")), alice, alice, 0755);
        give(proj, alice, team, 0775);
        give(shared, QString(), team, 0775);
        for (const char* folder : {"gina", "second"})
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QString::fromLatin1(folder))).constData(), 0755),
                     0);

        const LocalAccounts::Account saver = accounts->user(alice);
        const LocalAccounts::Account gina = accounts->user(QStringLiteral("gina"));
        // A saving child of the program as account, in a folder of its own.
        const auto start = [&](QProcess& child, const LocalAccounts::Account& account, const QString& folder,
                               const QString& document, const char* option) {
            child.setProcessEnvironment(savingChildEnvironment(folder, account.uid, account.gid));
            child.setChildProcessModifier([account] {
                if (!LocalAccounts::become(account))
                    ::_exit(4);
            });
            child.start(saverProgram, {QString::fromLatin1(option), document});
        };
        QProcess child;
        start(child, saver, dir.path(), path, kSaveAfterSwap);
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine(), QByteArray("opened\n"));

        // What gina puts there, made as hers.
        const QByteArray name = QFile::encodeName(path);
        // As an editor or a sync tool saves: a new file, put in place of
        // the old one.
        if (planted == "file") {
            writeBytes(path + QStringLiteral(".new"), "gina's version");
            QCOMPARE(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), name.constData()),
                     0);
        } else if (planted == "gina saves" || planted == "second name") {
            QProcess other;
            if (planted == "gina saves")
                start(other, gina, dir.filePath(QStringLiteral("gina")), path, kSaveAsUser);
            else
                start(other, saver, dir.filePath(QStringLiteral("second")), secondName, kSaveAsUser);
            QVERIFY(other.waitForFinished(60000));
            QCOMPARE(other.readAllStandardOutput(), QByteArray("not changed\n"));
        } else if (planted == "gina writes") {
            const bool written = LocalAccounts::runAs(gina, [&] {
                const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                return fd >= 0 && ::write(fd, "gina's version", 14) == 14 && ::close(fd) == 0;
            });
            QVERIFY(written);
        } else if (planted.startsWith(QStringLiteral("folder link"))
                   || planted.startsWith(QStringLiteral("other folder"))) {
            QCOMPARE(::rename(QFile::encodeName(proj).constData(),
                              QFile::encodeName(proj + QStringLiteral(".old")).constData()),
                     0);
            if (planted.startsWith(QStringLiteral("other folder"))) {
                QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shared/proj")));
                writeBytes(path, game); // a game of gina's that Revert could read
                for (const QString& made : {proj, path})
                    QCOMPARE(::chown(QFile::encodeName(made).constData(), gina.uid, accounts->group(team)),
                             0);
            } else {
                // Revert would read alice's private copy of the game there.
                QVERIFY(
                    QFile::link(planted.endsWith(QStringLiteral("revert")) ? privateFolder : drafts, proj));
                QCOMPARE(::lchown(QFile::encodeName(proj).constData(), gina.uid, accounts->group(team)), 0);
            }
        } else if (planted.startsWith(QStringLiteral("chain"))) {
            QCOMPARE(::unlink(QFile::encodeName(file).constData()), 0);
            QVERIFY(QFile::link(notes, file));
            QCOMPARE(::lchown(QFile::encodeName(file).constData(), gina.uid, accounts->group(team)), 0);
        } else if (!planted.isEmpty() && planted != "climbing" && planted != "revert") {
            QCOMPARE(::unlink(name.constData()), 0);
        }
        if (planted == "relinked") {
            QVERIFY(QFile::link(file, path));
            QCOMPARE(::lchown(name.constData(), gina.uid, 0), 0);
        }
        if (planted == "link")
            QVERIFY(QFile::link(notes, path));
        else if (planted == "dangling link")
            QVERIFY(QFile::link(privateFolder + QStringLiteral("/Other.kvg"), path));
        else if (planted == "link to document")
            QVERIFY(QFile::link(privateGame, path));
        else if (planted == "fifo")
            QCOMPARE(::mkfifo(name.constData(), 0666) == 0 && ::chmod(name.constData(), 0666) == 0, true);
        if (planted == "link" || planted == "dangling link" || planted == "link to document"
            || planted == "fifo" || planted == "file")
            QCOMPARE(::lchown(name.constData(), gina.uid, accounts->group(team)), 0);
        struct stat before {};
        const bool there = ::lstat(name.constData(), &before) == 0;
        const QByteArray bytesBefore = there && S_ISREG(before.st_mode) ? fileBytes(path) : QByteArray();
        const QStringList namesBefore =
            QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

        child.write(planted == "link to document" || planted.endsWith(QStringLiteral("revert")) ? "revert\n"
                                                                                                : "save\n");
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardError().constData());
        const QStringList output =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

        // Nothing of alice's private files was touched, and nothing was made
        // in her folders.
        QCOMPARE(fileBytes(notes), QByteArray("alice's notes"));
        QCOMPARE(fileBytes(privateGame), game);
        QCOMPARE(QDir(privateFolder).entryList(QDir::Files),
                 (QStringList{QStringLiteral("Game.kvg"), QStringLiteral("notes.txt")}));
        QCOMPARE(QDir(drafts).entryList(QDir::Files), QStringList());
        for (QString& line : shows)
            line.replace(QStringLiteral("<path>"), path)
                .replace(QStringLiteral("<private>"), privateFolder)
                .replace(QStringLiteral("<proj>"), proj)
                .replace(QStringLiteral("<own>"), dir.filePath(QStringLiteral("own")));
        QCOMPARE(output, shows);
        if (shows.constLast() == "changed") {
            // What gina put there, or wrote, stays as it is.
            struct stat after {};
            QCOMPARE(::lstat(name.constData(), &after) == 0, there);
            QVERIFY(!there
                    || (after.st_ino == before.st_ino && after.st_mode == before.st_mode
                        && after.st_size == before.st_size));
            if (there && S_ISREG(before.st_mode))
                QCOMPARE(fileBytes(path), bytesBefore);
            QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden),
                     namesBefore);
            return;
        }
        QCOMPARE(QFileInfo(path).isSymLink(), ownLink);
        const QByteArray saved = fileBytes(file);
        QVERIFY(saved != game && saved.startsWith(game.left(4)));
        struct stat after {};
        QCOMPARE(::lstat(QFile::encodeName(file).constData(), &after), 0);
        QVERIFY(S_ISREG(after.st_mode));
        QCOMPARE(after.st_uid, saver.uid);
        // Its access carried from the file that it replaced, or, made again,
        // that of the file read: never more.
        QCOMPARE(after.st_gid, accounts->group(team));
        QCOMPARE(after.st_mode & 07777, mode_t(mode));
        QCOMPARE(aclText(file), aclRead);
        if (planted == "removed with ACL")
            QCOMPARE(LocalAccounts::mayOpen(accounts->user(QStringLiteral("hanna")), name, R_OK), 0);
    }

    // alice writes at a name that she chose, in the team's folder, where
    // gina put a link to a file of alice's: the link itself is replaced, as
    // the name that alice chose, and the file it leads to stays as it is;
    // in a sticky folder, where alice may not replace gina's link, the write
    // is refused, and the report says whose link it is and where it leads.
    // alice's own links are followed, as the kernel walks them,
    // unless they lead to nothing.
    void chosenNameIsNeverWrittenThroughAnotherUsersLink_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("chosen");    // in the test's folder
        QTest::addColumn<QString>("linkOwner"); // of the link at chosen
        QTest::addColumn<QString>("linkTo");    // its text; "<home>" alice's folder
        QTest::addColumn<QString>("through");   // where given, alice chooses this link of hers to chosen
        QTest::addColumn<QString>("writtenAt"); // where the file is written; "" nowhere
        QTest::addColumn<QString>("reason");    // of a refusal
        // clang-format off
        QTest::newRow("Export Results, gina's dangling link to alice's authorized_keys")
            << "Export Results" << "team/Results.txt" << "gina" << "<home>/.ssh/authorized_keys" << ""
            << "team/Results.txt" << "";
        QTest::newRow("Export Results, gina's link to alice's .bashrc")
            << "Export Results" << "team/Results.txt" << "gina" << "<home>/.bashrc" << "" << "team/Results.txt"
            << "";
        QTest::newRow("Save As, gina's link to alice's thesis")
            << "Save As" << "team/Chosen.kvg" << "gina" << "<home>/thesis.kvg" << "" << "team/Chosen.kvg" << "";
        QTest::newRow("Save a Copy, gina's link to alice's thesis")
            << "Save a Copy" << "team/Chosen.kvg" << "gina" << "<home>/thesis.kvg" << "" << "team/Chosen.kvg"
            << "";
        // The refusal names gina's link, which is not followed, and where it
        // leads; not alice's own link to it.
        const QString othersLink = "it is a symbolic link that another user made, to \"<home>/thesis.kvg\"; "
            "nothing is written through it, and it could not be replaced: " + systemErrorText(EPERM);
        QTest::newRow("Export Plot, gina's link in a sticky folder")
            << "Export Plot" << "sticky/Plot.png" << "gina" << "<home>/thesis.kvg" << "" << "" << othersLink;
        QTest::newRow("Save As, gina's link in a sticky folder")
            << "Save As" << "sticky/Chosen.kvg" << "gina" << "<home>/thesis.kvg" << "" << "" << othersLink;
        QTest::newRow("Export Plot, alice's own link to gina's link in a sticky folder")
            << "Export Plot" << "sticky/Plot.png" << "gina" << "<home>/thesis.kvg" << "home/links/Plot.png" << ""
            << othersLink;
        QTest::newRow("Save As, alice's own dangling link")
            << "Save As" << "home/links/Chosen.kvg" << "alice" << "../elsewhere/Chosen.kvg" << ""
            << "home/links/Chosen.kvg" << "";
        // "folder" is a link to real/inner, so ".." after it is real, not
        // links, as the letters of the path would have it.
        QTest::newRow("Save As, alice's own link climbing after a linked folder")
            << "Save As" << "home/links/Chosen.kvg" << "alice" << "folder/../target.kvg" << ""
            << "home/real/target.kvg" << "";
        // clang-format on
    }
    void chosenNameIsNeverWrittenThroughAnotherUsersLink()
    {
        QFETCH(QString, command);
        QFETCH(QString, chosen);
        QFETCH(QString, linkOwner);
        QFETCH(QString, linkTo);
        QFETCH(QString, through);
        QFETCH(QString, writtenAt);
        QFETCH(QString, reason);
        if (!accountsMissing.isEmpty())
            QSKIP(qPrintable(accountsMissing));
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        for (const char* folder : {"team", "sticky", "home", "home/.ssh", "home/links", "home/elsewhere",
                                   "home/real", "home/real/inner"})
            QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString document = home + QStringLiteral("/Game.kvg");
        const QString alice = QStringLiteral("alice");
        writeBytes(document, fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg")));
        writeBytes(home + QStringLiteral("/.bashrc"), "alice's shell");
        writeBytes(home + QStringLiteral("/thesis.kvg"), "alice's thesis");
        writeBytes(home + QStringLiteral("/real/target.kvg"), "alice's target");
        writeBytes(home + QStringLiteral("/links/target.kvg"), "an unrelated file");
        QVERIFY(QFile::link(QStringLiteral("../real/inner"), home + QStringLiteral("/links/folder")));
        const QString chosenPath = dir.filePath(chosen);
        QVERIFY(QFile::link(QString(linkTo).replace(QStringLiteral("<home>"), home), chosenPath));
        if (!through.isEmpty())
            QVERIFY(QFile::link(chosenPath, dir.filePath(through)));
        // Every file and folder of alice's hers, and the link its owner's.
        QDirIterator files(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            QCOMPARE(::lchown(QFile::encodeName(files.next()).constData(), accounts->user(alice).uid,
                              accounts->group(alice)),
                     0);
        give(home, alice, alice, 0755);
        give(home + QStringLiteral("/.ssh"), alice, alice, 0700);
        give(dir.filePath(QStringLiteral("team")), QString(), QStringLiteral("team"), 0775);
        give(dir.filePath(QStringLiteral("sticky")), QString(), QString(), 01777);
        QCOMPARE(::lchown(QFile::encodeName(chosenPath).constData(), accounts->user(linkOwner).uid,
                          accounts->group(linkOwner)),
                 0);
        // What must stay as it is: every file of alice's but the one written.
        const auto contents = [&] {
            QStringList all;
            QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                const QString name = QDir(dir.path()).relativeFilePath(file);
                if (name != writtenAt && !name.startsWith(QStringLiteral("config"))
                    && !name.startsWith(QStringLiteral("runtime")))
                    all << name + u' '
                            + (QFileInfo(file).isSymLink() ? QFileInfo(file).symLinkTarget()
                                                           : QString::fromUtf8(fileBytes(file).toHex()));
            }
            all.sort();
            return all;
        };
        const QStringList before = contents();

        const LocalAccounts::Account saver = accounts->user(alice);
        QProcess child;
        child.setProcessEnvironment(savingChildEnvironment(dir.path(), saver.uid, saver.gid));
        child.setChildProcessModifier([saver] {
            if (!LocalAccounts::become(saver))
                ::_exit(4);
        });
        child.start(saverProgram,
                    {QString::fromLatin1(kSaveAsUser), document,
                     through.isEmpty() ? chosenPath : dir.filePath(through), command});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardError().constData());
        const QStringList output =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

        const bool saves = command.startsWith(QStringLiteral("Save As"));
        QStringList shows{saves && reason.isEmpty() ? QStringLiteral("not changed")
                                                    : QStringLiteral("changed")};
        if (!reason.isEmpty())
            shows.prepend(QStringLiteral("The file \"%1\" could not be written: %2")
                              .arg(chosenPath, QString(reason).replace(QStringLiteral("<home>"), home)));
        QCOMPARE(output, shows);
        QCOMPARE(contents(), before);
        if (writtenAt.isEmpty())
            return;
        const QString written = dir.filePath(writtenAt);
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(written).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_uid, saver.uid);
        const QByteArray bytes = fileBytes(written);
        QVERIFY(bytes.startsWith(command == "Export Results"    ? QByteArray("Generation")
                                     : command == "Export Plot" ? QByteArray("\x89PNG")
                                                                : fileBytes(document).left(8)));
    }

    // Accounts left by test processes that were killed: one whose name this
    // process's pid now gives (so that adding would fail), one of another
    // that has ended. Both go when the accounts are made again; those of a
    // test that still runs stay.
    void leftAccountsGiveWay()
    {
        if (!accountsMissing.isEmpty())
            QSKIP(qPrintable(accountsMissing));
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        QProcess running;
        running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        const QString own = accounts->user(QStringLiteral("alice")).name;
        const QString ofEnded = QStringLiteral("kv%1alice").arg(endedPid);
        const QString ofRunning = QStringLiteral("kv%1alice").arg(running.processId());
        const QString groupOfEnded = QStringLiteral("kv%1team").arg(endedPid);

        accounts.reset();
        auto addUser = [](const QString& name) {
            return QProcess::execute(QStringLiteral("useradd"),
                                     {QStringLiteral("-M"), QStringLiteral("-U"), QStringLiteral("-c"),
                                      QString::fromLatin1(LocalAccounts::kComment), name});
        };
        auto exists = [](const QString& name) {
            return ::getpwnam(name.toLocal8Bit().constData()) != nullptr;
        };
        QCOMPARE(addUser(own), 0);
        QCOMPARE(addUser(ofEnded), 0);
        QCOMPARE(addUser(ofRunning), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("groupadd"), {groupOfEnded}), 0);

        makeAccounts();
        const bool runningStayed = exists(ofRunning);
        QProcess::execute(QStringLiteral("userdel"), {ofRunning});
        running.kill();
        running.waitForFinished();
        QVERIFY(runningStayed);
        QVERIFY(!exists(ofEnded));
        QVERIFY(!::getgrnam(groupOfEnded.toLocal8Bit().constData()));
        QVERIFY(exists(own)); // made again
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], kSaveAsUser) == 0)
        return openChangeAndSave(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kSaveAfterSwap) == 0)
        return openChangeAndSave(argc, argv, true);
    if (argc > 1 && qstrcmp(argv[1], kSnoop) == 0)
        return snoop(argc, argv);
    KELVANE_RUN_TEST(TestFileAccess)
}
#include "tst_file_access.moc"
