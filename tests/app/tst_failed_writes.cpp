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
// file system allows are saved again.

#include "AppTestSupport.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "GameDocument.h"
#include "SavingChild.h"
#include "TestMain.h"
#include "VariableField.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

namespace {

constexpr char kSavingChild[] = "--open-change-and-save";
constexpr rlim_t kChildLimit = 40; // bytes, well below any document

QString notWritten(const QString& path, const QString& reason)
{
    return QStringLiteral("The file \"%1\" could not be written: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// The saving child under strace, each of injections failing a system call
// as strace's "-e inject=" gives it; counted only on the file at path where
// one is given. Its output lines; empty when it did not end as it should.
QStringList saveUnderStrace(const QString& folder, const QStringList& injections, const QString& path,
                            const QStringList& childArgs)
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                     QStringLiteral("/dev/null")};
    if (!path.isEmpty())
        args << QStringLiteral("-P") << path;
    for (const QString& injection : injections)
        args << QStringLiteral("-e") << QStringLiteral("inject=") + injection;
    args << QCoreApplication::applicationFilePath() << QString::fromLatin1(kSavingChild) << childArgs;
    QProcess child;
    child.setProcessEnvironment(savingChildEnvironment(folder));
    child.start(QStandardPaths::findExecutable(QStringLiteral("strace")), args);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        qWarning("%s", child.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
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
        // The old file cannot be looked at when the save begins (the
        // reading looks at the name, the file opened and the name again
        // first): nothing is written, as a new file would part it from its
        // other name and lose who may open it.
        QTest::newRow("old file cannot be looked at")
            << false << QStringList{"newfstatat:error=EIO:when=4"} << eio << true;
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

        const QStringList output = saveUnderStrace(dir.path(), injections, path, childArgs);
        const QString report = putBack
            ? notWritten(path, reason)
            : notWritten(path, reason)
                + QStringLiteral(
                    ". Its old contents could not be put back either, so the file on disk is now "
                    "damaged. Save As keeps the game in another file.");
        QCOMPARE(output, (QStringList{report, QStringLiteral("changed")}));
        if (putBack)
            QCOMPARE(fileBytes(path), old);
        QCOMPARE(fileBytes(otherName), fileBytes(path));
    }

    // A save of one's own document replaces it by a new file: the old one
    // stays whole until the new one is complete. Also where the file system
    // can change neither owner nor mode (FUSE FAT), as long as the new file
    // needs no change. Where the new file cannot take the old one's place,
    // the report names the real cause and the old file stays.
    void saveOfOwnDocumentIsAtomic_data()
    {
        QTest::addColumn<QStringList>("injections");
        QTest::addColumn<QString>("reason"); // "" saved
        QTest::newRow("ordinary") << QStringList() << "";
        QTest::newRow("no fchown or fchmod")
            << QStringList{QStringLiteral("fchown,fchmod:error=ENOSYS")} << "";
        // The unnamed new file finds no free temporary name to link it
        // under, from which it would replace the old one.
        QTest::newRow("every temporary name taken")
            << QStringList{QStringLiteral("linkat:error=EEXIST")} << systemErrorText(EEXIST);
        QTest::newRow("the new file and the old cannot change places")
            << QStringList{QStringLiteral("renameat2:error=EIO")} << systemErrorText(EIO);
    }
    void saveOfOwnDocumentIsAtomic()
    {
        QFETCH(QStringList, injections);
        QFETCH(QString, reason);
        const QString missing = straceMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Game.kvg"));
        const QByteArray old = fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg"));
        writeBytes(path, old);
        // The mode that a new file of the user has, so that the save needs
        // no change of mode.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const HeldFile oldFile(path);
        QVERIFY(oldFile.isOpen());

        const QStringList output = saveUnderStrace(dir.path(), injections, QString(), {path});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Game.kvg")});
        QCOMPARE(oldFile.bytes(), old);
        if (!reason.isEmpty()) {
            QCOMPARE(output, (QStringList{notWritten(path, reason), QStringLiteral("changed")}));
            QVERIFY(oldFile.atName());
            return;
        }
        QCOMPARE(output, QStringList{QStringLiteral("not changed")});
        QVERIFY(!oldFile.atName());
        QVERIFY(fileBytes(path) != old);
        QCOMPARE(QFile::permissions(path),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    // Another program puts its own version at the name in the moment
    // between the save's last look at the name and the new file taking it
    // (strace holds the save there): that version stays, and the report
    // says why nothing was saved.
    void versionThatTakesTheNameDuringTheSaveStays()
    {
        const QString missing = straceMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QTemporaryDir dir;
        QTemporaryDir config;
        const QString path = dir.filePath(QStringLiteral("Game.kvg"));
        writeBytes(path, fileBytes(QStringLiteral(KELVANE_FIXTURES "/hawk-dove.kvg")));
        QProcess child;
        child.setProcessEnvironment(savingChildEnvironment(config.path()));
        child.start(QStandardPaths::findExecutable(QStringLiteral("strace")),
                    {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                     QStringLiteral("/dev/null"), QStringLiteral("-e"),
                     QStringLiteral("inject=rename,renameat2:delay_enter=3000000:when=1"),
                     QCoreApplication::applicationFilePath(), QString::fromLatin1(kSavingChild), path});
        // The new file's temporary name appears just before that last look.
        const auto names = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
        while (child.state() != QProcess::NotRunning && names().size() < 2)
            child.waitForFinished(1);
        QCOMPARE(names().size(), 2);
        QThread::msleep(500);
        writeBytes(dir.filePath(QStringLiteral(".theirs")), "their version");
        QCOMPARE(::rename(QFile::encodeName(dir.filePath(QStringLiteral(".theirs"))).constData(),
                          QFile::encodeName(path).constData()),
                 0);

        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            (QStringList{notWritten(path, QStringLiteral("Another file took its name while it was saved.")),
                         QStringLiteral("changed")}));
        QCOMPARE(fileBytes(path), QByteArray("their version"));
        QCOMPARE(names(), QStringList{QStringLiteral("Game.kvg")});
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
};

KELVANE_TEST_MAIN_WITH_CHILD(TestFailedWrites, kSavingChild, openChangeAndSave)
#include "tst_failed_writes.moc"
