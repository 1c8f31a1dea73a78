// A write that fails part-way, through the user's own commands: the file
// system refuses the rest of the file after the first bytes (a file-size
// limit, as a full disk does). Every writer keeps the old file byte for
// byte, reports the file and the reason once, and shows nothing as done.
//
// Then the real program in a second process, under strace, with a failure
// injected into each step of a save: written in place, every old byte and
// the old length come back, or the report says that the file is damaged;
// replaced atomically, also where the file system cannot change owner or
// mode, and each failure named by its cause; another program's version
// that takes the name in the last moment stays. Last, names as long as the
// file system allows are saved again, and so is a document of an overlay's
// lower layer.

#include "AppTestSupport.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "GameDocument.h"
#include "SavingChild.h"
#include "ScratchMount.h"
#include "TestMain.h"
#include "VariableField.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <optional>

namespace {

constexpr char kSavingChild[] = "--open-change-and-save";
constexpr rlim_t kChildLimit = 40; // bytes, well below any document

QString notWritten(const QString& path, const QString& reason)
{
    return QStringLiteral("The file \"%1\" could not be written: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// The saving child under strace, each of injections failing a system call
// as strace's "-e inject=" gives it; counted only on the files and folders
// traced where any are given (a folder's own calls and those on names in
// it). Its output lines; empty when it did not end as it should.
void startUnderStrace(QProcess& child, const QString& folder, const QStringList& injections,
                      const QStringList& traced, const QStringList& childArgs)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                     QStringLiteral("/dev/null")};
    for (const QString& path : traced)
        args << QStringLiteral("-P") << path;
    for (const QString& injection : injections)
        args << QStringLiteral("-e") << QStringLiteral("inject=") + injection;
    args << QCoreApplication::applicationFilePath() << QString::fromLatin1(kSavingChild) << childArgs;
    child.setProcessEnvironment(savingChildEnvironment(folder));
    child.start(QStandardPaths::findExecutable(QStringLiteral("strace")), args);
}

// The report of the child's next save: its lines up to the window's state;
// empty when none came.
QStringList nextReport(QProcess& child)
{
    QStringList lines;
    while (lines.isEmpty() || !lines.constLast().endsWith(QStringLiteral("changed"))) {
        if (!child.canReadLine() && !child.waitForReadyRead(60000)) {
            qWarning("%s", child.readAllStandardError().constData());
            return {};
        }
        while (child.canReadLine())
            lines << QString::fromUtf8(child.readLine()).chopped(1);
    }
    return lines;
}

QStringList saveUnderStrace(const QString& folder, const QStringList& injections, const QStringList& traced,
                            const QStringList& childArgs)
{
    QProcess child;
    startUnderStrace(child, folder, injections, traced, childArgs);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        qWarning("%s", child.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// strace attached to the running child, as one attaches to a running
// program, each of injections counted from there on; empty where it is
// attached, else why not.
QString attachStrace(QProcess& strace, const QProcess& child, const QStringList& injections)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                     QStringLiteral("-p"), QString::number(child.processId())};
    for (const QString& injection : injections)
        args << QStringLiteral("-e") << QStringLiteral("inject=") + injection;
    strace.setReadChannel(QProcess::StandardError);
    strace.start(QStandardPaths::findExecutable(QStringLiteral("strace")), args);
    QByteArray said;
    while (!said.contains("attached")) {
        if (strace.state() == QProcess::NotRunning || !strace.waitForReadyRead(30000)) {
            strace.kill();
            strace.waitForFinished();
            return QStringLiteral("strace cannot attach here: ")
                + QString::fromLocal8Bit(said + strace.readAll()).trimmed();
        }
        said += strace.readAll();
    }
    return QString();
}

} // namespace

class TestFailedWrites : public QObject, AppFixture<> {
    Q_OBJECT

private slots:
    void init() { startApp(); }
    void cleanup() { stopApp(); }

    void oldFileStaysAndFailureIsReported_data()
    {
        QTest::addColumn<QString>("command"); // a shortcut, or the menu item without one
        QTest::addColumn<QString>("target");  // "" the game's own document
        QTest::addColumn<int>("answer");      // to the save-changes question, -1 none
        QTest::newRow("Save") << "Ctrl+S"
                              << "" << -1;
        QTest::newRow("Save As") << "Ctrl+Shift+S"
                                 << "Other.kvg" << -1;
        QTest::newRow("Save a Copy") << "FileSaveCopy"
                                     << "Copy.kvg" << -1;
        QTest::newRow("Close Window, answered Save") << "Ctrl+W"
                                                     << "" << 0;
        QTest::newRow("Export Results") << "Ctrl+E"
                                        << "Results.txt" << -1;
        QTest::newRow("Export Plot") << "Ctrl+Shift+E"
                                     << "Plot.png" << -1;
    }
    void oldFileStaysAndFailureIsReported()
    {
        QFETCH(QString, command);
        QFETCH(QString, target);
        QFETCH(int, answer);
        QTemporaryDir dir;
        const QString document = RecentDocuments::normalized(dir.filePath(QStringLiteral("Game.kvg")));
        QPointer<WindowGame> w = app->NewWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));

        // A saved document, then an edit as the user makes it.
        ui->saveNames = {document};
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(w->GameFile, document);
        emit w->VarBaseline->ValueChange(50);
        QVERIFY(w->Dirty);

        const QString path = target.isEmpty() ? document : dir.filePath(target);
        if (!target.isEmpty()) {
            writeBytes(path, "the old contents, longer than the limit that the test sets below");
            ui->saveNames = {path};
        }
        if (answer >= 0)
            ui->answers = {answer};
        const QByteArray old = fileBytes(path);
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
        const QString title = cleanTitle(w);
        {
            FileSizeLimit limit(40);
            QVERIFY(limit.active());
            if (command.contains(u'+')) {
                QTest::keySequence(w, QKeySequence(command));
            } else {
                fullPass(); // as the menu does when it opens
                MenuItems::item(command)->trigger();
            }
        }

        QCOMPARE(fileBytes(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), filesBefore);
        QCOMPARE(ui->messages,
                 QStringList{QStringLiteral("The file \"%1\" could not be written: %2")
                                 .arg(QDir::toNativeSeparators(path), systemErrorText(EFBIG))});
        if (answer >= 0)
            QCOMPARE(ui->questions.size(), 1);
        QVERIFY(ui->saveNames.empty());
        // Nothing shown as done: the game keeps its file, title and mark,
        // and its window stays open.
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(!w->IsClosing);
        QCOMPARE(w->GameFile, document);
        QCOMPARE(cleanTitle(w), title);
        QVERIFY(w->Dirty);
        QVERIFY(w->isWindowModified());
        w->SetDirtyFlag(false);
    }

    void fileSizeLimitInASecondProcess()
    {
        // The real program under a limit, with SIGXFSZ at its default as a
        // shell's ulimit leaves it: the program's own start must keep the
        // signal from ending it.
        QTemporaryDir dir;
        QTemporaryDir config;
        const QString document = dir.filePath(QStringLiteral("Game.kvg"));
        writeBytes(document, fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg")));
        const QByteArray old = fileBytes(document);
        QVERIFY(old.size() > qsizetype(kChildLimit));

        QProcess child;
        child.setProcessEnvironment(savingChildEnvironment(config.path()));
        child.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_DFL); // an ignored signal would be inherited
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = kChildLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kSavingChild), document});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 "ended by a signal: " + child.readAllStandardError());
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("The file \"%1\" could not be written: %2")
                                  .arg(QDir::toNativeSeparators(document), systemErrorText(EFBIG)),
                              QStringLiteral("changed")}));
        QCOMPARE(fileBytes(document), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Game.kvg")});
    }

    void failedWriteInPlacePutsBackEveryOldByte_data()
    {
        QTest::addColumn<bool>("grows");             // else the document shrinks
        QTest::addColumn<QStringList>("injections"); // on the document's file
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("putBack"); // else the report says that the file is damaged

        const QString eio = systemErrorText(EIO);
        // Shrinking: Ctrl+S of a document with 1000 bytes after its last
        // field; growing: Save As over a shorter file. Each step in turn.
        // clang-format off
        QTest::newRow("shrinks, write fails") << false << QStringList{"pwrite64:error=EIO:when=1"} << eio << true;
        QTest::newRow("shrinks, sync fails") << false << QStringList{"fsync:error=EIO:when=1"} << eio << true;
        QTest::newRow("shrinks, truncate fails") << false << QStringList{"ftruncate:error=EIO:when=1"} << eio << true;
        QTest::newRow("shrinks, sync after the truncate fails")
            << false << QStringList{"fsync:error=EIO:when=2"} << eio << true;
        QTest::newRow("grows, space refused")
            << true << QStringList{"fallocate:error=ENOSPC:when=1"} << systemErrorText(ENOSPC) << true;
        QTest::newRow("grows, write fails") << true << QStringList{"pwrite64:error=ENOSPC:when=1"}
                                            << systemErrorText(ENOSPC) << true;
        QTest::newRow("grows, sync fails") << true << QStringList{"fsync:error=EIO:when=1"} << eio << true;
        // And the way back fails too.
        QTest::newRow("shrinks, sync after the truncate fails, no old byte goes back")
            << false << QStringList{"fsync:error=EIO:when=2", "pwrite64:error=EIO:when=2+"} << eio << false;
        QTest::newRow("grows, sync fails, the old length does not come back")
            << true << QStringList{"fsync:error=EIO:when=1", "ftruncate:error=EIO:when=1"} << eio << false;
        QTest::newRow("grows, every sync fails")
            << true << QStringList{"fsync:error=EIO:when=1+"} << eio << false;
        // The old file cannot be looked at when the save begins (after the
        // reading's looks at the folder and the file, and the save's at the
        // folder): nothing is written, as a new file would part it from its
        // other name and lose who may open it.
        QTest::newRow("old file cannot be looked at")
            << false << QStringList{"statx:error=EIO:when=4"} << eio << true;
        // clang-format on
    }
    void failedWriteInPlacePutsBackEveryOldByte()
    {
        QFETCH(bool, grows);
        QFETCH(QStringList, injections);
        QFETCH(QString, reason);
        QFETCH(bool, putBack);
        const QString missing = straceMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Game.kvg"));
        const QString otherName = dir.filePath(QStringLiteral("Other name.kvg"));
        const QByteArray game = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        QByteArray old;
        for (int i = 0; old.size() < (grows ? 200 : game.size() + 1000); ++i)
            old.append(char('A' + i % 26));
        QStringList childArgs{path};
        if (grows) {
            const QString source = dir.filePath(QStringLiteral("Source.kvg"));
            writeBytes(source, game);
            childArgs = QStringList{source, path};
        } else {
            old.replace(0, game.size(), game);
        }
        writeBytes(path, old);
        // Another name, so the save writes in place.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherName).constData()), 0);

        // Ctrl+S of a document that comes back whole is tried once more,
        // without a failure: the bytes put back are the program's own.
        const bool again = putBack && !grows;
        if (again)
            childArgs << QString() << QStringLiteral("Save twice");
        QProcess child;
        startUnderStrace(child, dir.path(), injections, {dir.path(), path}, childArgs);
        const QString report = putBack
            ? notWritten(path, reason)
            : notWritten(path, reason)
                + QStringLiteral(
                    ". Its old contents could not be put back either, so the file on disk is now "
                    "damaged. Save As keeps the game in another file.");
        QCOMPARE(nextReport(child), (QStringList{report, QStringLiteral("changed")}));
        if (putBack)
            QCOMPARE(fileBytes(path), old);
        QCOMPARE(fileBytes(otherName), fileBytes(path));
        if (again) {
            child.write("again\n");
            QCOMPARE(nextReport(child), QStringList{QStringLiteral("not changed")});
            QVERIFY(fileBytes(path) != old);
        }
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
    }

    // A save of one's own document replaces it by a new file: the old one
    // stays whole until the new one is complete. Also where the file system
    // can change neither owner nor mode (FUSE FAT), as long as the new file
    // needs no change. Where the new file cannot take the old one's place,
    // the report names the real cause, the old file stays and the new one
    // goes.
    void saveOfOwnDocumentIsAtomic_data()
    {
        QTest::addColumn<QStringList>("injections");
        QTest::addColumn<QString>("reason"); // "" saved
        QTest::addColumn<bool>("attached");  // counted from a second Save, on the window's next looks
        QTest::newRow("ordinary") << QStringList() << "" << false;
        QTest::newRow("no fchown or fchmod")
            << QStringList{QStringLiteral("fchown,fchmod:error=ENOSYS")} << "" << false;
        // The unnamed new file finds no free temporary name to link it
        // under, from which it would replace the old one.
        QTest::newRow("every temporary name taken")
            << QStringList{QStringLiteral("linkat:error=EEXIST")} << systemErrorText(EEXIST) << false;
        QTest::newRow("the new file and the old cannot change places")
            << QStringList{QStringLiteral("renameat2:error=EIO")} << systemErrorText(EIO) << false;
        // The Save looks twice at the folder and the name, then at the new
        // file: where that look fails, the new file is still known as its
        // own, and goes when a later step fails.
        QTest::newRow("the new file cannot be looked at, nor change places")
            << QStringList{QStringLiteral("statx:error=EIO:when=5"),
                           QStringLiteral("renameat2:error=EIO:when=1")}
            << systemErrorText(EIO) << true;
        QTest::newRow("no look from the new file on")
            << QStringList{QStringLiteral("statx:error=EIO:when=5+")} << systemErrorText(EIO) << true;
    }
    void saveOfOwnDocumentIsAtomic()
    {
        QFETCH(QStringList, injections);
        QFETCH(QString, reason);
        QFETCH(bool, attached);
        const QString missing = straceMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));

        QTemporaryDir dir;
        QTemporaryDir config;
        const QString path = dir.filePath(QStringLiteral("Game.kvg"));
        QByteArray old = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        writeBytes(path, old);
        // The mode that a new file of the user has, so that the save needs
        // no change of mode.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        std::optional<HeldFile> oldFile;
        QStringList output;
        if (!attached) {
            oldFile.emplace(path);
            output = saveUnderStrace(dir.path(), injections, {}, {path});
        } else {
            // The game saved once, then strace attached for its next Save.
            QProcess child;
            child.setProcessEnvironment(savingChildEnvironment(config.path()));
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kSavingChild), path, QString(), QStringLiteral("Save twice")});
            QCOMPARE(nextReport(child), QStringList{QStringLiteral("not changed")});
            old = fileBytes(path);
            oldFile.emplace(path);
            QProcess strace;
            const QString why = attachStrace(strace, child, injections);
            if (!why.isEmpty()) {
                child.kill();
                child.waitForFinished();
                QSKIP(qPrintable(why));
            }
            child.write("again\n");
            output = nextReport(child);
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 0);
            QVERIFY(strace.waitForFinished(60000));
        }
        QVERIFY(oldFile->isOpen());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Game.kvg")});
        QCOMPARE(oldFile->bytes(), old);
        if (!reason.isEmpty()) {
            QCOMPARE(output, (QStringList{notWritten(path, reason), QStringLiteral("changed")}));
            QVERIFY(oldFile->atName());
            return;
        }
        QCOMPARE(output, QStringList{QStringLiteral("not changed")});
        QVERIFY(!oldFile->atName());
        QVERIFY(fileBytes(path) != old);
        QCOMPARE(QFile::permissions(path),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    // Each step after the new file of a save is complete, failed by strace
    // on the document's folder: the look at the name before the new file
    // takes it, the look at what came back after the exchange and at the
    // name, the sync of the folder, the removal of the old file. Each names
    // its real cause and says where each file is; a save is shown as done
    // only where the new file is at the name. Where the file system cannot
    // exchange two names (NFS), the new file replaces the old by a plain
    // rename.
    void eachStepAfterTheNewFileIsChecked_data()
    {
        QTest::addColumn<QStringList>("injections"); // counted on the document's folder
        QTest::addColumn<QString>("message");        // "<path>" the document, "<temporary>" the other file
        QTest::addColumn<bool>("newAtName");         // else the old file is at the name
        QTest::addColumn<bool>("oldLeft");           // the old file is left beside it
        QTest::addColumn<bool>("saved");             // the window shows the game saved
        QTest::addColumn<QString>("then");           // the box of the next Ctrl+S; "" none
        const QString eio = systemErrorText(EIO);
        const QString notWritten = QStringLiteral("The file \"<path>\" could not be written: ");
        // The reading looks at the folder, the save twice at the folder and
        // the name before it writes; then the look before the exchange, at
        // what came back, at the name.
        // The new file at the name after a failure is not the file that the
        // window read.
        const QString another =
            QStringLiteral("\"<path>\" is no longer the file that this game was opened from "
                           "or last saved to: it is now another file.");
        // clang-format off
        QTest::newRow("the name cannot be looked at before the exchange")
            << QStringList{"statx:error=EIO:when=6"} << notWritten + eio << false << false << false << "";
        // The exchange undone: the renames changed the old file's change
        // time, which is the program's own doing.
        QTest::newRow("the folder cannot be synced after the exchange")
            << QStringList{"fsync:error=EIO:when=1"} << notWritten + eio << false << false << false << "";
        QTest::newRow("what came back cannot be looked at, nor put back")
            << QStringList{"statx:error=EIO:when=7", "renameat2:error=EIO:when=2"}
            << notWritten + eio + ", and the two files could not change places back: " + eio
                   + ". The new file is now at \"<path>\", the old one at \"<temporary>\"."
            << true << true << false << another;
        QTest::newRow("the old file cannot be removed")
            << QStringList{"unlinkat:error=EIO:when=1"}
            << "The file \"<path>\" was written, but its old version could not be removed: " + eio
                   + ". It is still at \"<temporary>\"."
            << true << true << true << "";
        QTest::newRow("no exchange here: a plain rename")
            << QStringList{"renameat2:error=EINVAL"} << "" << true << false << true << "";
        QTest::newRow("no exchange here, the folder cannot be synced")
            << QStringList{"renameat2:error=EINVAL", "fsync:error=EIO:when=1"}
            << "The file \"<path>\" was written, but its folder could not be synced: " + eio
                   + ". A power cut may still undo the write."
            << true << false << true << "";
        // clang-format on
    }
    void eachStepAfterTheNewFileIsChecked()
    {
        QFETCH(QStringList, injections);
        QFETCH(QString, message);
        QFETCH(bool, newAtName);
        QFETCH(bool, oldLeft);
        QFETCH(bool, saved);
        QFETCH(QString, then);
        const QString missing = straceMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Game.kvg"));
        const QByteArray old = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        writeBytes(path, old);
        QProcess child;
        startUnderStrace(child, dir.path(), injections, {dir.path()},
                         {path, QString(), QStringLiteral("Save twice")});
        const QStringList output = nextReport(child);

        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), oldLeft ? 2 : 1);
        const QString temporary = dir.filePath(files.constLast());
        const auto filled = [&](QString text) {
            return text.replace(QStringLiteral("<path>"), path)
                .replace(QStringLiteral("<temporary>"), temporary);
        };
        QStringList shows{saved ? QStringLiteral("not changed") : QStringLiteral("changed")};
        if (!message.isEmpty())
            shows.prepend(filled(message));
        QCOMPARE(output, shows);
        const QByteArray atName = fileBytes(path);
        QCOMPARE(atName == old, !newAtName);
        QVERIFY(atName.startsWith(old.left(8)));
        if (oldLeft)
            QCOMPARE(fileBytes(temporary), old);

        // The next Ctrl+S, which meets no failure: the program's own steps
        // are not taken for another program's.
        child.write("again\n");
        QStringList thenShows{QStringLiteral("not changed")};
        if (!then.isEmpty())
            thenShows = QStringList{filled(then), QStringLiteral("changed")};
        QCOMPARE(nextReport(child), thenShows);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        if (then.isEmpty())
            QVERIFY(fileBytes(path) != atName);
    }

    // Another program puts its own version at the name, or at the new
    // file's temporary name, or writes it into the document's own file, in
    // the moment between the save's last look at the name and the exchange
    // (strace holds the save there): that version stays where it was put,
    // the old file stays at the name, and the report says why nothing was
    // saved, a change where it is the same file. Where the file system cannot exchange
    // (NFS), a version at the temporary name takes the name by the plain
    // rename: the old file stays under a second name, which the report
    // gives. A version written in place there cannot stop the rename: the
    // save is done, and that version stays under the old file's second
    // name, which the notice gives.
    void versionThatTakesTheNameDuringTheSaveStays_data()
    {
        QTest::addColumn<bool>("atTemporary");
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<bool>("inPlace"); // written into the document's own file
        QTest::newRow("at the name") << false << true << false;
        QTest::newRow("written in place at the name") << false << true << true;
        QTest::newRow("at the temporary name") << true << true << false;
        QTest::newRow("at the temporary name, no exchange here") << true << false << false;
        QTest::newRow("written in place, no exchange here") << false << false << true;
    }
    void versionThatTakesTheNameDuringTheSaveStays()
    {
        QFETCH(bool, atTemporary);
        QFETCH(bool, exchange);
        QFETCH(bool, inPlace);
        const QString missing = straceMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QTemporaryDir dir;
        QTemporaryDir config;
        const QString path = dir.filePath(QStringLiteral("Game.kvg"));
        const QByteArray old = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        writeBytes(path, old);
        QProcess child;
        child.setProcessEnvironment(savingChildEnvironment(config.path()));
        QStringList injections{QStringLiteral("inject=rename,renameat2:delay_enter=3000000:when=1")};
        if (!exchange)
            injections = QStringList{QStringLiteral("inject=renameat2:error=EINVAL"),
                                     QStringLiteral("inject=renameat:delay_enter=3000000:when=1")};
        QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                         QStringLiteral("/dev/null")};
        for (const QString& injection : injections)
            args << QStringLiteral("-e") << injection;
        child.start(QStandardPaths::findExecutable(QStringLiteral("strace")),
                    args << QCoreApplication::applicationFilePath() << QString::fromLatin1(kSavingChild)
                         << path);
        // The new file's temporary name appears just before that last look.
        const auto names = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
        while (child.state() != QProcess::NotRunning && names().size() < 2)
            child.waitForFinished(1);
        QThread::msleep(500);
        // Beside the old file's second name, where it has one, the new file's.
        const auto inode = [](const QString& file) {
            struct stat info {};
            return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : ino_t(0);
        };
        QString temporary;
        QString kept;
        for (const QString& name : names()) {
            if (name == QStringLiteral("Game.kvg"))
                continue;
            (inode(dir.filePath(name)) == inode(path) ? kept : temporary) = dir.filePath(name);
        }
        QVERIFY(!temporary.isEmpty());
        QCOMPARE(kept.isEmpty(), exchange);
        if (inPlace) {
            const HeldFile document(path);
            writeBytes(path, "their version");
            QVERIFY(document.atName());
        } else {
            writeBytes(dir.filePath(QStringLiteral(".theirs")), "their version");
            QCOMPARE(::rename(QFile::encodeName(dir.filePath(QStringLiteral(".theirs"))).constData(),
                              QFile::encodeName(atTemporary ? temporary : path).constData()),
                     0);
        }

        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QString reason = !exchange && inPlace
            ? QStringLiteral(
                  "The file \"%1\" was written, but its old version was changed by another program "
                  "while it was saved. That version is at \"%2\".")
                  .arg(path, kept)
            : !exchange
            ? QStringLiteral("Another file was put at the temporary name \"%1\" while it was saved, and "
                             "took its name. The old version is now at \"%2\".")
                  .arg(temporary, kept)
            : atTemporary
            ? QStringLiteral("Another file was put at the temporary name \"%1\" while it was saved, and "
                             "stays there.")
                  .arg(temporary)
            : inPlace ? QStringLiteral("It was changed by another program while it was saved.")
                      : QStringLiteral("Another file took its name while it was saved.");
        const bool saved = !exchange && inPlace;
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (saved ? QStringList{reason, QStringLiteral("not changed")}
                        : QStringList{notWritten(path, reason), QStringLiteral("changed")}));
        // Where each version is.
        if (saved) {
            const QByteArray atName = fileBytes(path);
            QVERIFY(atName != old && atName.startsWith(old.left(8)));
        } else {
            QCOMPARE(fileBytes(path), atTemporary && exchange ? old : QByteArray("their version"));
        }
        QStringList left{QStringLiteral("Game.kvg")};
        if (atTemporary && exchange) {
            QCOMPARE(fileBytes(temporary), QByteArray("their version"));
            left << QFileInfo(temporary).fileName();
        }
        if (!exchange) {
            QCOMPARE(fileBytes(kept), saved ? QByteArray("their version") : old);
            left << QFileInfo(kept).fileName();
        }
        left.sort();
        QCOMPARE(names(), left);
    }

    // A name as long as the file system allows (255 bytes; 249 to 255 are
    // 83 CJK or 125 Cyrillic letters with ".kvg"): Save As makes the
    // document, and every later Ctrl+S replaces it as atomically as any.
    void longNamesAreSavedAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("83 CJK letters") << QString(83, QChar(0x6F22)) + QStringLiteral(".kvg");
        QTest::newRow("125 Cyrillic letters") << QString(125, QChar(0x0436)) + QStringLiteral(".kvg");
        QTest::newRow("255 bytes") << QString(251, u'a') + QStringLiteral(".kvg");
    }
    void longNamesAreSavedAgain()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = RecentDocuments::normalized(dir.filePath(name));
        QPointer<WindowGame> w = app->NewWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        ui->saveNames = {path};
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ui->messages, QStringList());
        QCOMPARE(w->GameFile, path);

        for (int baseline : {50, 60}) {
            emit w->VarBaseline->ValueChange(baseline);
            const HeldFile oldFile(path);
            const QByteArray old = oldFile.bytes();
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(ui->messages, QStringList());
            QVERIFY(!w->Dirty);
            QCOMPARE(fileBytes(path), encodeGameDocument(documentFromGame(*w)));
            QVERIFY(!oldFile.atName());
            QCOMPARE(oldFile.bytes(), old);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        }
    }

    // A document of an overlay's lower layer, as in a container's image: the
    // first Ctrl+S copies it up, which gives it a new birth time but keeps
    // its device and inode; that is the program's own doing, not another
    // file. The first and every later save go through, also written in
    // place (another name).
    void documentOfALowerLayerIsSavedAgain_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("replaced by a new file") << false;
        QTest::newRow("written in place") << true;
    }
    void documentOfALowerLayerIsSavedAgain()
    {
        QFETCH(bool, linked);
        QTemporaryDir dir;
        const ScratchMount overlay(ScratchMount::Kind::Overlay, dir.path(), [&](const QString& lower) {
            writeBytes(lower + QStringLiteral("/Game.kvg"),
                       fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg")));
            if (linked)
                ::link(QFile::encodeName(lower + QStringLiteral("/Game.kvg")).constData(),
                       QFile::encodeName(lower + QStringLiteral("/Other name.kvg")).constData());
        });
        if (!overlay.why().isEmpty())
            QSKIP(qPrintable(overlay.why()));
        const QString path = overlay.path() + QStringLiteral("/Game.kvg");
        QPointer<WindowGame> w = app->OpenWindow(path);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        for (int baseline : {50, 60}) {
            emit w->VarBaseline->ValueChange(baseline);
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(ui->messages.join(u'\n'), QString());
            QCOMPARE(ui->questions.size(), 0);
            QVERIFY(!w->Dirty);
            QCOMPARE(fileBytes(path), encodeGameDocument(documentFromGame(*w)));
        }
    }

    // A document on a file system that keeps what it knows of each file in
    // a cache, as an NFS client does (a FUSE view here), and that makes no
    // unnamed file and cannot exchange two names: the program's own steps,
    // a new file's second name given up among them, are no other program's
    // change, whatever the cache made of them. Another process looks at the
    // file before each save, as a file manager does.
    void documentBehindACacheIsSavedAgain_data()
    {
        QTest::addColumn<bool>("made"); // by Save As, else opened
        QTest::newRow("opened") << false;
        QTest::newRow("made by Save As") << true;
    }
    void documentBehindACacheIsSavedAgain()
    {
        QFETCH(bool, made);
        QTemporaryDir dir;
        const ScratchMount view(ScratchMount::Kind::CachingView, dir.path());
        if (!view.why().isEmpty())
            QSKIP(qPrintable(view.why()));
        const QString path = view.path() + QStringLiteral("/Game.kvg");
        QPointer<WindowGame> w;
        if (made) {
            w = app->NewWindow();
            ui->saveNames = {path};
        } else {
            writeBytes(path, fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg")));
            w = app->OpenWindow(path);
        }
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        if (made)
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        for (int baseline : {50, 60}) {
            emit w->VarBaseline->ValueChange(baseline);
            struct stat looked {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &looked), 0);
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(ui->messages.join(u'\n'), QString());
            QCOMPARE(ui->questions.size(), 0);
            QVERIFY(!w->Dirty);
            QCOMPARE(fileBytes(path), encodeGameDocument(documentFromGame(*w)));
        }
        QCOMPARE(QDir(view.source()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Game.kvg")});
    }

    // Where the file system makes no unnamed file and cannot move a file
    // only where nothing is (NFS, SMB), a new file takes its name as a
    // second name and gives up the temporary one. That is the program's own
    // step: the next Save of the game goes through, without a box.
    void saveAfterANewFileWithoutUnnamedFiles()
    {
        const QString missing = straceMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("Game.kvg"));
        const QString chosen = dir.filePath(QStringLiteral("New.kvg"));
        writeBytes(document, fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg")));
        // The fourth open in the folder is the unnamed file's: reading the
        // document opens the folder and the file, Save As the folder.
        const QStringList output = saveUnderStrace(
            dir.path(),
            {QStringLiteral("openat:error=EOPNOTSUPP:when=4"), QStringLiteral("renameat2:error=EINVAL")},
            {dir.path()}, {document, chosen, QStringLiteral("Save As, then Save")});
        QCOMPARE(output, (QStringList{QStringLiteral("not changed"), QStringLiteral("not changed")}));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("Game.kvg"), QStringLiteral("New.kvg")}));
    }

    // A volume that keeps whole seconds and no birth time (ext4 with
    // 128-byte inodes): another program writes the document in the second
    // of the game's own Save, or of its reading, keeping its size, so
    // device, inode, size and times are as the game left them. The next Save
    // still notices the change and writes nothing.
    void changeInTheSecondOfTheLastReadOrSaveIsNoticed_data()
    {
        QTest::addColumn<bool>("saved"); // else only opened
        QTest::newRow("after its own Save") << true;
        QTest::newRow("after it was opened") << false;
    }
    void changeInTheSecondOfTheLastReadOrSaveIsNoticed()
    {
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const ScratchMount volume(ScratchMount::Kind::Ext4WithoutBirth, dir.path());
        if (!volume.why().isEmpty())
            QSKIP(qPrintable(volume.why()));
        const QString path = volume.path() + QStringLiteral("/Game.kvg");
        const QByteArray game = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        writeBytes(path, game);
        QPointer<WindowGame> w = app->OpenWindow(path);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        const QByteArray name = QFile::encodeName(path);
        QByteArray theirs;
        // Tried again where the second ended between the two writes.
        for (int attempt = 0; attempt < 10 && theirs.isEmpty(); ++attempt) {
            if (saved) {
                emit w->VarBaseline->ValueChange(50 + attempt);
                QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
                QCOMPARE(ui->questions.size(), 0);
                QVERIFY(!w->Dirty);
            } else if (attempt > 0) {
                delete w;
                writeBytes(path, game);
                w = app->OpenWindow(path);
                QVERIFY(w);
                QVERIFY(QTest::qWaitForWindowActive(w));
            }
            struct stat known {};
            QCOMPARE(::stat(name.constData(), &known), 0);
            QByteArray other = fileBytes(path);
            other[100] = char(other.at(100) ^ 1);
            writeBytes(path, other);
            struct stat now {};
            QCOMPARE(::stat(name.constData(), &now), 0);
            QCOMPARE(now.st_ino, known.st_ino);
            if (now.st_mtime == known.st_mtime && now.st_ctime == known.st_ctime) {
                theirs = other;
            } else if (saved) {
                ui->answers = {0}; // a fresh read for the next try
                QTest::keyClick(w, Qt::Key_R, Qt::ControlModifier);
                ui->questions.clear();
            }
        }
        QVERIFY(!theirs.isEmpty());
        emit w->VarBaseline->ValueChange(70);
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ui->questions.size(), 1);
        QCOMPARE(
            ui->questions.constFirst().message,
            QStringLiteral("\"%1\" was changed by another program since this game was opened or last saved.")
                .arg(path));
        QCOMPARE(fileBytes(path), theirs);
        QVERIFY(w->Dirty);
        w->SetDirtyFlag(false);
    }
};

KELVANE_TEST_MAIN_WITH_CHILD(TestFailedWrites, kSavingChild, openChangeAndSave)
#include "tst_failed_writes.moc"
