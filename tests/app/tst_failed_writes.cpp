// A write that fails part-way, through the user's own commands: the file
// system refuses the rest of the file after the first bytes (a file-size
// limit, as a full disk does). Every writer keeps the old file byte for
// byte, reports the file and the reason once, and shows nothing as done.

#include "AppTestSupport.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "SavingChild.h"
#include "TestMain.h"
#include "VariableField.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace {

constexpr char kSaveUnderLimit[] = "--save-under-file-size-limit";
constexpr rlim_t kChildLimit = 40; // bytes, well below any document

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
                 QStringList{QStringLiteral("The file \"%1\" could not be written: File too large")
                                 .arg(QDir::toNativeSeparators(path))});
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_DFL); // an ignored signal would be inherited
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = kChildLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kSaveUnderLimit), document});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 "ended by a signal: " + child.readAllStandardError());
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("The file \"%1\" could not be written: File too large")
                                  .arg(QDir::toNativeSeparators(document)),
                              QStringLiteral("changed")}));
        QCOMPARE(fileBytes(document), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Game.kvg")});
    }
};

KELVANE_TEST_MAIN_WITH_CHILD(TestFailedWrites, kSaveUnderLimit, openChangeAndSave)
#include "tst_failed_writes.moc"
