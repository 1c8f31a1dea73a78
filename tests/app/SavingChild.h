#pragma once
// The second process of the tests that save as the user does, under a
// limit or an identity that the parent process set: the program's start as
// main makes it; the document opened, changed and saved with Ctrl+S, or,
// where a target is given, written there with Save As or another command
// ("Save a Copy", "Export Results", "Export Plot"); with the command "Save
// twice" and no target, the game is changed and saved once more when a line
// arrives on its input; with "Save As, then Save", it is changed and saved
// again right after Save As. After each save it prints each question and box,
// then whether the window still shows the game as changed. Where it
// is to wait, it prints "opened" once the game is changed and saves only when
// a line arrives on its input, so that the parent may change what is at the
// document's name meanwhile; the line "revert" has it revert the game first
// and change it again.

#include "AppTestSupport.h"
#include "DocumentChannel.h"
#include "DocumentHandover.h"
#include "FileDescriptor.h"
#include "FileTypes.h"
#include "VariableField.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The environment of a saving child that runs as uid and gid: the offscreen
// platform, and settings and runtime folders of its own inside folder, so
// that nothing of the child outlives the test (without a runtime folder Qt
// makes one in the shared temporary folder). Without XDG_RUNTIME_DIR when
// the folders cannot be made.
inline QProcessEnvironment savingChildEnvironment(const QString& folder, uid_t uid = ::getuid(),
                                                  gid_t gid = ::getgid())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString config = folder + QStringLiteral("/config");
    const QString runtime = folder + QStringLiteral("/runtime");
    for (const QString& made : {config, runtime}) {
        const QByteArray name = QFile::encodeName(made);
        if (::mkdir(name.constData(), 0700) != 0 || ::chown(name.constData(), uid, gid) != 0)
            return env;
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

// Empty where strace can inject failures into a child here; else why not.
inline QString straceMissing()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        return QStringLiteral("no strace here (Debian package strace)");
    QProcess probe;
    probe.start(strace,
                {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                 QStringLiteral("/dev/null"), QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("strace cannot trace here: ")
            + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
    return QString();
}

// A file held open through a save: whether the save wrote over it or put a
// new file at its name, and what the old file holds now.
class HeldFile {
public:
    explicit HeldFile(const QString& path)
        : m_name(QFile::encodeName(path)), m_fd(::open(m_name.constData(), O_RDONLY | O_CLOEXEC))
    {}
    bool isOpen() const { return m_fd.get() >= 0; }

    // The file at the name is still this one.
    bool atName() const
    {
        struct stat held {};
        struct stat named {};
        return ::fstat(m_fd.get(), &held) == 0 && ::stat(m_name.constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    QByteArray bytes() const
    {
        QByteArray bytes(1 << 16, '\0');
        const ssize_t n = ::pread(m_fd.get(), bytes.data(), bytes.size(), 0);
        return bytes.left(std::max<ssize_t>(n, 0));
    }

private:
    QByteArray m_name;
    FileDescriptor m_fd;
};

// argv: the program, the child option, the document, and optionally target
// and the command that writes there.
inline int openChangeAndSave(int argc, char** argv, bool waitBeforeSave = false)
{
    if (argc < 3 || argc > 5)
        return 2;
    const QString document = QFile::decodeName(argv[2]);
    const QString target = argc >= 4 ? QFile::decodeName(argv[3]) : QString();
    const QString command = argc == 5 ? QString::fromUtf8(argv[4]) : QStringLiteral("Save As");
    KelvaneApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvane"));
    application.setQuitOnLastWindowClosed(false);
    ScriptedUiServices ui;
    QTextStream out(stdout);
    {
        FileTypes::_Initialize();
        App app;
        app.Event_Open();
        // As main opens the documents it is started with.
        DocumentChannel channel;
        channel.deliverLater({document});
        ReceiveHandedDocuments(app, channel);
        if (!QTest::qWaitFor([] { return WindowRegistry::instance().frontVisible() != nullptr; }))
            return 3;
        auto* w = qobject_cast<WindowGame*>(WindowRegistry::instance().frontVisible());
        if (!w || !QTest::qWaitForWindowActive(w))
            return 3;
        emit w->VarBaseline->ValueChange(50);
        if (waitBeforeSave) {
            out << "opened" << Qt::endl;
            QFile input;
            if (!input.open(stdin, QIODevice::ReadOnly))
                return 5;
            const QByteArray line = input.readLine();
            if (line.isEmpty())
                return 5;
            if (line == "revert\n") {
                ui.answers = {0};
                QTest::keyClick(w, Qt::Key_R, Qt::ControlModifier);
                ui.questions.clear(); // Revert's own
                emit w->VarBaseline->ValueChange(60);
            }
        }
        if (target.isEmpty()) {
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        } else {
            ui.saveNames = {target};
            if (command == "Save a Copy") {
                CommandRouter::instance().enablingPass(); // as the menu does when it opens
                MenuItems::item(QStringLiteral("FileSaveCopy"))->trigger();
            } else {
                QTest::keySequence(w,
                                   QKeySequence(command == "Export Results" ? QStringLiteral("Ctrl+E")
                                                    : command == "Export Plot"
                                                    ? QStringLiteral("Ctrl+Shift+E")
                                                    : QStringLiteral("Ctrl+Shift+S")));
            }
        }
        const auto report = [&] {
            for (const UiServices::Question& question : std::as_const(ui.questions))
                out << question.message << '\n';
            for (const QString& message : std::as_const(ui.messages))
                out << message << '\n';
            out << (w->Dirty && w->isWindowModified() ? "changed" : "not changed") << Qt::endl;
            ui.questions.clear();
            ui.messages.clear();
        };
        report();
        // The same window changed and saved once more, once a line arrives,
        // or at once after Save As.
        if (command == "Save twice" || command == "Save As, then Save") {
            QFile input;
            if (command == "Save twice"
                && (!input.open(stdin, QIODevice::ReadOnly) || input.readLine().isEmpty()))
                return 5;
            emit w->VarBaseline->ValueChange(70);
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
            report();
        }
        deleteAllWindows();
    }
    MenuGame::release();
    return 0;
}
