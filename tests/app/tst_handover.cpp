// One running Kelvane per session: this test process is the running one
// (App and the document channel), and the built kelvane, started as a real
// second process, hands its documents over to it. Every test has its own
// runtime folder, so tests running in parallel never meet.

#include "AppTestSupport.h"
#include "BPrefs.h"
#include "DocumentChannel.h"
#include "DocumentHandover.h"
#include "FileBytes.h"
#include "GameDocument.h"
#include "StartWaits.h"
#include "TestMain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray uint32(quint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    return QByteArray(raw, 4);
}

// A payload as the sender writes it, with the count given apart so that it
// can lie.
QByteArray payload(quint32 count, const QList<QByteArray>& paths, const QByteArray& tag = "KLV1")
{
    QByteArray bytes = tag + uint32(count);
    for (const QByteArray& path : paths)
        bytes += uint32(quint32(path.size())) + path;
    return bytes;
}

QByteArray message(const QByteArray& payload) { return uint32(quint32(payload.size())) + payload; }

// A socket file that nobody listens on, as a Kelvane that crashed leaves it.
bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    memcpy(address.sun_path, name.constData(), name.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

// How often a file is opened from now on: a start that looks for the lock
// opens the lock file each time it tries.
class Opens {
public:
    explicit Opens(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Opens()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Opens(const Opens&) = delete;
    Opens& operator=(const Opens&) = delete;
    bool isValid() const { return m_fd >= 0; }
    int count()
    {
        alignas(inotify_event) char events[4096];
        for (ssize_t n; m_fd >= 0 && (n = ::read(m_fd, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < n; at += ssize_t(sizeof(inotify_event))
                     + ssize_t(reinterpret_cast<const inotify_event*>(events + at)->len))
                ++m_count;
        return m_count;
    }

private:
    int m_fd;
    int m_count = 0;
};

// What the window manager does when a modal box closes: once the box is
// gone, the focus goes back to the box's parent.
class FocusBackToParent : public QObject {
public:
    explicit FocusBackToParent(QWidget* box) { box->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* parent = static_cast<QWidget*>(watched)->parentWidget();
        // Delivered later, as the window system's activation is.
        if (event->type() == QEvent::Hide && parent && parent->window()->windowHandle())
            parent->window()->windowHandle()->requestActivate();
        return false;
    }
};

// Asks with a real modal box, as the program does, so the other windows are
// blocked meanwhile. Once the box is active whileOpen runs, then the box
// closes with the scripted answer. whileReporting runs while a message is
// shown.
class ModalQuestions : public ScriptedUiServices {
public:
    std::function<void()> whileOpen;
    std::function<void()> whileReporting;
    void messageBox(const QString& text, QWidget* parent) override
    {
        const ModalScope open;
        ScriptedUiServices::messageBox(text, parent);
        if (whileReporting)
            std::exchange(whileReporting, {})();
    }
    int ask(const Question& question) override
    {
        const ModalScope open;
        const int answer = ScriptedUiServices::ask(question);
        QMessageBox box(question.parent);
        box.setText(question.message);
        const FocusBackToParent windowManager(&box);
        QTimer::singleShot(0, &box, [&] {
            const auto answerIt = qScopeGuard([&] { box.done(answer); });
            QVERIFY(QTest::qWaitForWindowActive(&box));
            if (whileOpen)
                std::exchange(whileOpen, {})();
        });
        box.exec();
        return answer;
    }
};

// The exit code of an event loop that the quit did not end.
constexpr int kStillRunning = 1;
const QString kNotesChanged = QStringLiteral("changed before the quit");

} // namespace

class TestHandover : public QObject, AppFixture<ModalQuestions> {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> runtime;
    QTemporaryDir config;
    QTemporaryDir documents;
    std::unique_ptr<DocumentChannel> channel;

    QString document(const QString& name) const { return documents.filePath(name); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime->path());
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
    void start(QProcess& kelvane, const QStringList& arguments) const
    {
        kelvane.setProcessEnvironment(environment());
        kelvane.setWorkingDirectory(documents.path());
        kelvane.start(QStringLiteral(KELVANE_EXECUTABLE), arguments);
    }
    // The exit code of a second start, or -1 when it did not end by itself
    // (a warning then says so). Events are processed meanwhile: this process
    // answers it.
    int runSecond(const QStringList& arguments, QByteArray* errors = nullptr) const
    {
        QProcess kelvane;
        start(kelvane, arguments);
        const auto keepErrors = qScopeGuard([&] {
            if (errors)
                *errors = kelvane.readAllStandardError();
        });
        const QDeadlineTimer deadline(kStartPatienceMs);
        while (kelvane.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(10);
        if (kelvane.state() != QProcess::NotRunning) {
            qWarning("the second start did not end within %d s", kStartPatienceMs / 1000);
            kelvane.kill();
            kelvane.waitForFinished();
            return -1;
        }
        return kelvane.exitStatus() == QProcess::NormalExit ? kelvane.exitCode() : -1;
    }
    // This process becomes the running one, as main does.
    void serve()
    {
        channel = std::make_unique<DocumentChannel>();
        QStringList none;
        QVERIFY(channel->handOverOrServe(none) == DocumentChannel::Start::Serving);
        QVERIFY(channel->isServing());
        ReceiveHandedDocuments(*app, *channel);
    }

    static QList<WindowGame*> gameWindows() // front to back
    {
        QList<WindowGame*> games;
        for (QWidget* w : WindowRegistry::instance().windows())
            if (auto* game = qobject_cast<WindowGame*>(w))
                games.append(game);
        return games;
    }
    static WindowGame* windowShowing(const QString& path)
    {
        for (WindowGame* game : gameWindows())
            if (game->GameFile == path)
                return game;
        return nullptr;
    }
    // "name" for a visible window showing a document, "Untitled" style titles
    // for a window without one, "hidden:" before either for a hidden window.
    // This process serves and runs the quit sequence, with a changed copy
    // of hawk-dove open and active; before holds its bytes on disk. Returns
    // the notes as they are on disk.
    QString openChangedGame(const QString& changed, QPointer<WindowGame>& game, QByteArray& before)
    {
        QFile::remove(changed);
        if (!QFile::copy(document("hawk-dove.kvg"), changed)) {
            QTest::qFail("the document could not be copied", __FILE__, __LINE__);
            return {};
        }
        before = fileBytes(changed);
        serve();
        app->setRunsQuitSequence(true);
        game = app->OpenWindow(changed);
        if (!game || !QTest::qWaitForWindowActive(game)) {
            QTest::qFail("the game window did not come up", __FILE__, __LINE__);
            return {};
        }
        const QString notesOnDisk = game->GameNotes;
        game->GameNotes = kNotesChanged;
        game->SetDirtyFlag(true);
        return notesOnDisk;
    }

    // Rows for the two answers that let a changed game's window close.
    static void saveAnswers()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Save") << kSave;
        QTest::newRow("Don't Save") << kDontSave;
    }

    // File > Quit, its questions answered as scripted; the exit code of the
    // event loop, kStillRunning when the quit did not end the program.
    int quitAnswering()
    {
        return runEventLoop(app.get(), [&] {
            MenuItems::item("FileQuit")->trigger();
            // Later than any exit that the quit asked for.
            QTimer::singleShot(100, [] { QCoreApplication::exit(kStillRunning); });
        });
    }

    static QStringList shown()
    {
        QStringList names;
        for (WindowGame* game : gameWindows())
            names.append(
                (game->isVisible() ? QString() : QStringLiteral("hidden:"))
                + (game->GameFile.isEmpty() ? cleanTitle(game) : QFileInfo(game->GameFile).fileName()));
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        QVERIFY(documents.isValid());
        for (const char* name : {"hawk-dove.kvg", "default-game.kvg"}) {
            WindowGame* w = WindowGame::create();
            FileSaveGame(*w, document(name));
            delete w;
            QVERIFY(QFile::exists(document(name)));
        }
    }
    void init()
    {
        runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime->isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        // By the folder's short name where the temporary folder's path is long.
        const QFileInfo socket(DocumentChannel::socketPath());
        QCOMPARE(socket.fileName(), QStringLiteral("kelvane-documents"));
        QCOMPARE(QFileInfo(socket.path()).canonicalFilePath(),
                 QFileInfo(runtime->path()).canonicalFilePath());
        startApp();
    }
    void cleanup()
    {
        deleteAllWindows();
        channel.reset();
        stopApp();
        runtime.reset();
    }

    void secondStartHandsOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("shown"); // front to back
        QTest::newRow("one document")
            << QStringList{document("hawk-dove.kvg")} << QStringList{"hawk-dove.kvg"};
        QTest::newRow("two keep their order: the last in front")
            << QStringList{document("hawk-dove.kvg"), document("default-game.kvg")}
            << QStringList{"default-game.kvg", "hawk-dove.kvg"};
        QTest::newRow("relative to the second start's folder")
            << QStringList{"./sub/../hawk-dove.kvg"} << QStringList{"hawk-dove.kvg"};
        QTest::newRow("none: a new untitled window") << QStringList{} << QStringList{"Untitled"};
    }
    void secondStartHandsOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, shown);
        serve();
        QCOMPARE(runSecond(arguments), 0);
        QTRY_COMPARE(this->shown(), shown);
        QCOMPARE(WindowRegistry::instance().at(0), gameWindows().constFirst());
        for (WindowGame* game : gameWindows())
            QVERIFY(!game->GameFile.isEmpty() ? QFileInfo(game->GameFile).isAbsolute() : true);
        QCOMPARE(ui->messages, QStringList{});
    }

    // More documents than one message holds: the running one answers each
    // message as soon as it has taken it, also while it opens the first ones.
    void manyDocumentsOpenInTheRunningOne()
    {
        QVERIFY(QDir(documents.path()).mkpath("many"));
        QStringList many;
        for (int i = 0; i < 300; ++i) {
            many.append(document(QStringLiteral("many/d%1.kvg").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(QFile::exists(many.constLast())
                    || QFile::copy(document("default-game.kvg"), many.constLast()));
        }
        serve();
        QVERIFY(app->NewWindow());
        QCOMPARE(runSecond(many), 0);
        QTRY_COMPARE_WITH_TIMEOUT(gameWindows().size(), 301, 60000);
        QStringList expected{"Untitled"};
        for (const QString& path : many)
            expected.prepend(QFileInfo(path).fileName());
        QCOMPARE(shown(), expected);
        QCOMPARE(ui->messages, QStringList{});
    }

    // The real program as the running one, stopped while a start arrives:
    // the start says so and ends non-zero, no second Kelvane starts, and the
    // socket stays the running one's, served again once it goes on.
    void stoppedRunningProgramIsNotReplaced()
    {
        QProcess running;
        const auto stop = qScopeGuard([&] {
            if (running.processId() > 0)
                ::kill(pid_t(running.processId()), SIGCONT);
            running.kill();
            running.waitForFinished();
        });
        start(running, {document("hawk-dove.kvg")});
        QVERIFY(running.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(DocumentChannel::handOver({document("default-game.kvg")}, kStartPatienceMs),
                                  "the running Kelvane did not take a document in time", kStartPatienceMs);
        const pid_t pid = pid_t(running.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);

        QByteArray errors;
        QCOMPARE(runSecond({document("hawk-dove.kvg")}, &errors), 1);
        QVERIFY2(
            errors.contains("Kelvane is running (process " + QByteArray::number(pid) + ") but is stopped"),
            errors.constData());
        QVERIFY2(errors.contains("kill -CONT " + QByteArray::number(pid)), errors.constData());
        QVERIFY(QFileInfo(DocumentChannel::socketPath()).exists());
        QCOMPARE(DocumentChannel::servingProcess(), qint64(pid));

        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY2(DocumentChannel::handOver({document("default-game.kvg")}, kStartPatienceMs),
                 "the running Kelvane, let go on, did not take a document in time");
        QCOMPARE(running.state(), QProcess::Running);
    }

    // Two starts at the same moment: one serves, the other hands over to it
    // and ends.
    void twoStartsAtOnceMakeOneRunningOne()
    {
        QProcess first;
        QProcess second;
        const auto stop = qScopeGuard([&] {
            for (QProcess* kelvane : {&first, &second}) {
                kelvane->kill();
                kelvane->waitForFinished();
            }
        });
        start(first, {document("hawk-dove.kvg")});
        start(second, {document("default-game.kvg")});
        QTRY_VERIFY2_WITH_TIMEOUT(
            first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning,
            "neither start handed over to the other and ended in time", kStartPatienceMs);
        QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
        QProcess& running = &ended == &first ? second : first;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        QTest::qWait(200);
        QCOMPARE(running.state(), QProcess::Running);
        QCOMPARE(DocumentChannel::servingProcess(), running.processId());
    }

    // Quit with a changed game; while its save question is open, a second
    // start hands over another document. Its window keeps the program
    // running, the game is saved or not as answered, the handed-over window
    // ends active, and a later Quit ends the program.
    void documentHandedOverDuringQuitKeepsTheProgram_data() { saveAnswers(); }
    void documentHandedOverDuringQuitKeepsTheProgram()
    {
        QFETCH(int, answer);
        const QString changed = document("changed.kvg");
        const auto forget = qScopeGuard([&] { BPrefs::Remove(BValue(changed)); });
        QPointer<WindowGame> game;
        QByteArray before;
        openChangedGame(changed, game, before);
        if (QTest::currentTestFailed())
            return;

        ui->answers = {answer};
        ui->whileOpen = [&] {
            QCOMPARE(runSecond({document("default-game.kvg")}), 0);
            QTRY_VERIFY(shown().contains("default-game.kvg"));
        };
        QSignalSpy completed(app.get(), &App::quitCompleted);
        const int firstQuit = quitAnswering();

        QCOMPARE(ui->questions.size(), 1);
        QCOMPARE(firstQuit, kStillRunning);
        QCOMPARE(completed.size(), 0);
        QVERIFY(!game || !game->isVisible());
        QCOMPARE(shown(), QStringList{"default-game.kvg"});
        QCoreApplication::processEvents(); // the window system's activations
        QTRY_COMPARE(QApplication::activeWindow(), windowShowing(document("default-game.kvg")));
        QCOMPARE(fileBytes(changed) != before, answer == kSave);
        QCOMPARE(ui->messages, QStringList{});

        QCOMPARE(runEventLoop(app.get(), [] { MenuItems::item("FileQuit")->trigger(); }), 0);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(ui->questions.size(), 1);
        QCOMPARE(WindowRegistry::instance().frontVisible(), nullptr);
    }

    // The same document handed over while its own close question is open,
    // from Close Window or from the quit; an untitled window behind it, so
    // that closing it does not end the program by itself. After Save or
    // Don't Save the window closes and the document opens again from disk,
    // which also stops the quit; after Cancel the window that asked comes to
    // the front. Nothing stays held back: a later Quit ends the program, and
    // asks again only about a game still changed.
    void sameDocumentHandedOverDuringItsCloseQuestion_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<int>("answer");
        for (const bool quit : {false, true})
            for (const auto& [name, answer] :
                 {std::pair("Save", kSave), std::pair("Don't Save", kDontSave), std::pair("Cancel", kCancel)})
                QTest::addRow("%s, %s", quit ? "Quit" : "Close Window", name) << quit << answer;
    }
    void sameDocumentHandedOverDuringItsCloseQuestion()
    {
        QFETCH(bool, quit);
        QFETCH(int, answer);
        const QString changed = document("changed.kvg");
        const auto forget = qScopeGuard([&] { BPrefs::Remove(BValue(changed)); });
        QVERIFY(app->NewWindow());
        QPointer<WindowGame> game;
        QByteArray before;
        const QString notesOnDisk = openChangedGame(changed, game, before);
        if (QTest::currentTestFailed())
            return;

        ui->answers = {answer};
        int second = -1;
        ui->whileOpen = [&] { second = runSecond({changed}); };
        QSignalSpy completed(app.get(), &App::quitCompleted);
        const int exitCode = runEventLoop(app.get(), [&] {
            if (quit)
                MenuItems::item("FileQuit")->trigger();
            else
                QTest::keyClick(game->Content, Qt::Key_W, Qt::ControlModifier);
            // Later than any exit that a quit asked for.
            QTimer::singleShot(100, [] { QCoreApplication::exit(kStillRunning); });
        });

        QCOMPARE(second, 0);
        QCOMPARE(ui->questions.size(), 1);
        QCOMPARE(exitCode, kStillRunning);
        QCOMPARE(completed.size(), 0);
        const bool quitClosedAll = quit && answer != kCancel;
        const QStringList left =
            quitClosedAll ? QStringList{"changed.kvg"} : QStringList{"changed.kvg", "Untitled"};
        QCOMPARE(shown(), left);
        WindowGame* kept = windowShowing(changed);
        QCOMPARE(kept == game.data(), answer == kCancel);
        QCOMPARE(kept->Dirty, answer == kCancel);
        QCOMPARE(kept->GameNotes, answer == kDontSave ? notesOnDisk : kNotesChanged);
        QCOMPARE(fileBytes(changed) != before, answer == kSave);
        QCOMPARE(WindowRegistry::instance().at(0), kept);
        QCoreApplication::processEvents(); // the window system's activations
        QTRY_COMPARE(QApplication::activeWindow(), kept);
        QCOMPARE(ui->messages, QStringList{});

        ui->answers = {kDontSave};
        QCOMPARE(runEventLoop(app.get(), [] { MenuItems::item("FileQuit")->trigger(); }), 0);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(ui->questions.size(), answer == kCancel ? 2 : 1);
        QCOMPARE(WindowRegistry::instance().frontVisible(), nullptr);
    }

    // A start hands over 300 documents and the user quits (Ctrl+Q) while
    // they are still opening. A quit that ends the program leaves unopened
    // what was handed over before it. A quit that does not end it opens
    // them, in their order: after Cancel on its question, where they open
    // before the game that asked if it was handed over again meanwhile, and
    // when a document handed over while its question is open stops it.
    void quitLeavesUnopenedWhatWasHandedOverBeforeIt_data()
    {
        QTest::addColumn<bool>("question"); // a changed game at the back asks
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("duringQuestion"); // handed over while it is open
        QTest::newRow("the quit ends") << false << kDontSave << QString();
        QTest::newRow("a document handed over during its question stops it")
            << true << kDontSave << "default-game.kvg";
        QTest::newRow("Cancel: they open") << true << kCancel << "default-game.kvg";
        QTest::newRow("Cancel: they open before the game that asked") << true << kCancel << "changed.kvg";
    }
    void quitLeavesUnopenedWhatWasHandedOverBeforeIt()
    {
        QFETCH(bool, question);
        QFETCH(int, answer);
        QFETCH(QString, duringQuestion);
        QVERIFY(QDir(documents.path()).mkpath("before-quit"));
        QStringList many;
        for (int i = 0; i < 300; ++i) {
            many.append(document(QStringLiteral("before-quit/q%1.kvg").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(QFile::exists(many.constLast())
                    || QFile::copy(document("default-game.kvg"), many.constLast()));
        }
        const QString changed = document("changed.kvg");
        const auto forget = qScopeGuard([&] { BPrefs::Remove(BValue(changed)); });
        if (question) {
            QPointer<WindowGame> game;
            QByteArray before;
            openChangedGame(changed, game, before);
            if (QTest::currentTestFailed())
                return;
        } else {
            serve();
            app->setRunsQuitSequence(true);
        }

        QCOMPARE(runSecond(many), 0);
        QTRY_VERIFY(QApplication::activeWindow() && gameWindows().size() >= 3);
        QVERIFY(channel->hasUndelivered());

        ui->answers = {answer};
        const QString late = document(duringQuestion);
        ui->whileOpen = [&] {
            QCOMPARE(runSecond({late}), 0);
            QTRY_VERIFY(windowShowing(late));
        };
        QStringList notOpened; // by the quit, front to back as they will be
        QSignalSpy completed(app.get(), &App::quitCompleted);
        const int exitCode = runEventLoop(app.get(), [&] {
            for (const QString& path : many)
                if (!windowShowing(path))
                    notOpened.prepend(QFileInfo(path).fileName());
            QTest::keyClick(QApplication::activeWindow(), Qt::Key_Q, Qt::ControlModifier);
            QTimer::singleShot(100, [] { QCoreApplication::exit(kStillRunning); });
        });

        QCOMPARE(exitCode, question ? kStillRunning : 0);
        QCOMPARE(completed.size(), question ? 0 : 1);
        QCOMPARE(ui->questions.size(), question ? 1 : 0);
        QStringList left;
        if (question && answer != kCancel)
            left = notOpened + QStringList{"default-game.kvg"};
        else if (question && late == changed)
            left = QStringList{"changed.kvg"} + notOpened;
        else if (question)
            left = notOpened + QStringList{"default-game.kvg", "changed.kvg"};
        QTRY_VERIFY_WITH_TIMEOUT(shown().size() == left.size() && !channel->hasUndelivered(), 60000);
        QCOMPARE(shown(), left);
        // Nor does anything open later.
        QTest::qWait(300);
        QCOMPARE(shown().size(), left.size());
        QVERIFY(!channel->hasUndelivered());
        QCOMPARE(ui->messages, QStringList{});

        // Nothing waits any more: a later quit cancelled at the back opens
        // nothing again of what it closed.
        if (question && answer != kCancel) {
            windowShowing(late)->SetDirtyFlag(true);
            ui->answers = {kCancel};
            QCOMPARE(quitAnswering(), kStillRunning);
            QTest::qWait(300);
            QCOMPARE(shown(), QStringList{"default-game.kvg"});
        }
    }

    // A start in the last moment of a quit (here while the failed write of
    // the preferences is reported) gets no answer from the ending program:
    // it becomes the running one itself and takes what later starts hand over.
    void startWhileQuitEndsBecomesTheRunningOne()
    {
        const auto unblock = qScopeGuard([] { removePreferencesBlocker(); });
        QVERIFY(blockPreferencesFolder());
        serve();
        app->setRunsQuitSequence(true);
        QVERIFY(app->NewWindow());

        QProcess second;
        const auto stop = qScopeGuard([&] {
            second.kill();
            second.waitForFinished();
        });
        bool takenBySecond = false;
        ui->whileReporting = [&] {
            start(second, {document("hawk-dove.kvg")});
            // Until the second start serves, or ends having been answered here.
            QTRY_VERIFY2_WITH_TIMEOUT(
                (takenBySecond = DocumentChannel::handOver({document("default-game.kvg")}, kStartPatienceMs))
                    || second.state() == QProcess::NotRunning,
                "the second start neither served nor ended in time", kStartPatienceMs);
        };
        QCOMPARE(runEventLoop(app.get(), [] { MenuItems::item("FileQuit")->trigger(); }), 0);
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(second.state(), QProcess::Running);
        QVERIFY(takenBySecond);
        QCOMPARE(shown(), QStringList{});
    }

    // A start in the moment the quit has stopped taking documents but has
    // not written the preferences yet (on a slow disk that moment is long):
    // it becomes the running one only once they are written, so it starts
    // from them. Else its own quit would write over them, and the recent
    // list and window places of this run would be lost.
    void startWhileQuitEndsServesOnceThePreferencesAreWritten()
    {
        serve();
        app->setRunsQuitSequence(true);
        QVERIFY(app->NewWindow());

        QProcess second;
        const auto stop = qScopeGuard([&] {
            second.kill();
            second.waitForFinished();
        });
        bool servedBeforeWritten = true;
        connect(app.get(), &App::quitEnding, this, [&] {
            // Until it has found nobody answering and tried the lock twice:
            // one that took it would serve at once, and not try again.
            Opens lockOpens(DocumentChannel::socketPath() + QLatin1String(".lock"));
            QVERIFY(lockOpens.isValid());
            start(second, {document("hawk-dove.kvg")});
            QTRY_VERIFY2_WITH_TIMEOUT(lockOpens.count() >= 2
                                          || QFileInfo::exists(DocumentChannel::socketPath())
                                          || second.state() == QProcess::NotRunning,
                                      "the second start did not look for the lock in time", kStartPatienceMs);
            servedBeforeWritten =
                QFileInfo::exists(DocumentChannel::socketPath()) || second.state() == QProcess::NotRunning;
        });
        QCOMPARE(runEventLoop(app.get(), [] { MenuItems::item("FileQuit")->trigger(); }), 0);
        QVERIFY2(!servedBeforeWritten, "the second start served before the preferences were written");
        QTRY_VERIFY2_WITH_TIMEOUT(DocumentChannel::handOver({document("default-game.kvg")}, kStartPatienceMs)
                                      || second.state() == QProcess::NotRunning,
                                  "the second start neither served nor ended in time", kStartPatienceMs);
        QVERIFY2(second.state() == QProcess::Running, second.readAllStandardError().constData());
    }

    // A second start while Configure Game is open: the window opened for its
    // last document is the active one once the dialog is closed.
    void documentHandedOverDuringModalDialogComesForward_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("one document") << QStringList{document("default-game.kvg")};
        QTest::newRow("two: the last comes forward")
            << QStringList{document("default-game.kvg"), document("hawk-dove.kvg")};
    }
    void documentHandedOverDuringModalDialogComesForward()
    {
        QFETCH(QStringList, arguments);
        serve();
        QPointer<WindowGame> game = app->NewWindow();
        QVERIFY(QTest::qWaitForWindowActive(game));
        ui->dialogAnswer = [&](QDialog& dialog) {
            const FocusBackToParent windowManager(&dialog);
            QTimer::singleShot(0, &dialog, [&] {
                const auto escape = qScopeGuard([&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                QCOMPARE(runSecond(arguments), 0);
                QTRY_COMPARE(shown().size(), 1 + arguments.size());
            });
            return dialog.exec();
        };
        QTest::mouseClick(game->BtnConfigure, Qt::LeftButton);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        QCoreApplication::processEvents(); // the focus is back on the game
        WindowGame* last = windowShowing(arguments.constLast());
        QVERIFY(last);
        QTRY_COMPARE(QApplication::activeWindow(), last);
        QCOMPARE(WindowRegistry::instance().at(0), last);
        QCOMPARE(ui->messages, QStringList{});
    }

    void sameDocumentAgainIsBroughtToTheFront()
    {
        serve();
        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), QStringList{"hawk-dove.kvg"});
        WindowGame* first = gameWindows().constFirst();
        app->Event_OpenDocument(document("default-game.kvg"));
        QCOMPARE(shown(), (QStringList{"default-game.kvg", "hawk-dove.kvg"}));

        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), (QStringList{"hawk-dove.kvg", "default-game.kvg"}));
        QCOMPARE(gameWindows().constFirst(), first);
        QCOMPARE(ui->messages, QStringList{});
    }

    void failingDocumentIsReportedByTheRunningOne()
    {
        serve();
        QCOMPARE(runSecond({document("missing.kvg"), document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), QStringList{"hawk-dove.kvg"});
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY2(ui->messages.constFirst().contains(document("missing.kvg")),
                 qPrintable(ui->messages.constFirst()));
    }

    // Nobody answers: a socket file left behind, or a process that holds
    // the socket but never answers. The new start becomes the running one.
    void unansweredSocketIsTakenOver_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("stale socket file") << false;
        QTest::newRow("a server that never answers") << true;
    }
    void unansweredSocketIsTakenOver()
    {
        QFETCH(bool, listening);
        QLocalServer silent;
        if (listening)
            QVERIFY(silent.listen(DocumentChannel::socketPath()));
        else
            QVERIFY(makeStaleSocket(DocumentChannel::socketPath()));

        // Not as long as a start waits for a Kelvane that answers late.
        QElapsedTimer waited;
        waited.start();
        serve();
        QVERIFY2(waited.elapsed() < DocumentChannel::BusyTimeoutMs,
                 "the start waited for the socket as for a busy Kelvane");

        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), QStringList{"hawk-dove.kvg"});
    }

    // The real program started over a stale socket keeps running and
    // receives what a third start hands over.
    void programStartsOverStaleSocket()
    {
        QVERIFY(makeStaleSocket(DocumentChannel::socketPath()));
        QProcess running;
        start(running, {document("hawk-dove.kvg")});
        QVERIFY(running.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(DocumentChannel::handOver({document("default-game.kvg")}, kStartPatienceMs),
                                  "the Kelvane started over the stale socket did not take a document in time",
                                  kStartPatienceMs);
        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QCOMPARE(running.state(), QProcess::Running);
        running.kill();
        running.waitForFinished();
    }

    void malformedMessageIsDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray path = QFile::encodeName(document("hawk-dove.kvg"));
        const QByteArray good = payload(1, {path});
        QList<QByteArray> tooMany;
        for (int i = 0; i <= DocumentChannel::MaxDocuments; ++i)
            tooMany.append(path);

        QTest::newRow("announced length beyond the limit")
            << uint32(DocumentChannel::MaxPayloadBytes + 1) + good;
        QTest::newRow("over-long: 2 MiB sent after a huge length")
            << uint32(0xffffffffu) + QByteArray(2 * 1024 * 1024, 'x');
        QTest::newRow("more bytes than announced") << message(good) + "x";
        QTest::newRow("wrong tag") << message(payload(1, {path}, "XXXX"));
        QTest::newRow("count beyond the limit") << message(payload(quint32(tooMany.size()), tooMany));
        QTest::newRow("count above the paths sent") << message(payload(2, {path}));
        QTest::newRow("count below the paths sent") << message(payload(1, {path, path}));
        QTest::newRow("path length beyond the payload") << message(good.left(8) + uint32(1000) + path);
        QTest::newRow("relative path") << message(payload(1, {"hawk-dove.kvg"}));
        QTest::newRow("path with ..") << message(payload(1, {"/tmp/../" + path}));
        QTest::newRow("path with a NUL") << message(payload(1, {path + QByteArray(1, '\0') + "x"}));
        QTest::newRow("invalid UTF-8") << message(payload(1, {"/tmp/\xff\xfe.kvg"}));
        QTest::newRow("empty path") << message(payload(1, {""}));
        QTest::newRow("path beyond the limit")
            << message(payload(1, {"/" + QByteArray(DocumentChannel::MaxPathBytes, 'a')}));
        QTest::newRow("shorter than a payload") << message("KLV1");
    }
    void malformedMessageIsDropped()
    {
        QFETCH(QByteArray, bytes);
        serve();
        QLocalSocket sender;
        sender.connectToServer(DocumentChannel::socketPath());
        QVERIFY(sender.waitForConnected(1000));
        sender.write(bytes);
        QTRY_COMPARE(sender.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(sender.readAll(), QByteArray());
        QTest::qWait(50);
        QCOMPARE(shown(), QStringList{});
        QCOMPARE(ui->messages, QStringList{});

        // The running one carries on.
        QCOMPARE(runSecond({document("hawk-dove.kvg")}), 0);
        QTRY_COMPARE(shown(), QStringList{"hawk-dove.kvg"});
    }

    void messageCutShortOpensNothing()
    {
        serve();
        const QByteArray whole = message(payload(1, {QFile::encodeName(document("hawk-dove.kvg"))}));
        QLocalSocket sender;
        sender.connectToServer(DocumentChannel::socketPath());
        QVERIFY(sender.waitForConnected(1000));
        sender.write(whole.left(whole.size() - 3));
        QVERIFY(sender.waitForBytesWritten(1000) || sender.bytesToWrite() == 0);
        sender.disconnectFromServer();
        QTest::qWait(100);
        QCOMPARE(shown(), QStringList{});
        QCOMPARE(ui->messages, QStringList{});
    }
};

KELVANE_TEST_MAIN(TestHandover)
#include "tst_handover.moc"
