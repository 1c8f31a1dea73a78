// A file that a write replaces keeps its group and mode, through the user's
// own commands: a team's document in a shared folder stays readable by the
// team after Save, Save As or an export over it.

#include "AppTestSupport.h"
#include "FileBytes.h"
#include "OtherGroup.h"
#include "TestMain.h"
#include "VariableField.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

class TestFileGroup : public QObject, AppFixture<> {
    Q_OBJECT

private slots:
    void init() { startApp(); }
    void cleanup() { stopApp(); }

    void replacedFileKeepsGroupAndMode_data()
    {
        QTest::addColumn<QString>("command"); // a shortcut, or the menu item without one
        QTest::addColumn<QString>("target");  // "" the game's own document
        QTest::addColumn<bool>("linked");     // target is a link to the file in "shared/"
        QTest::newRow("Save") << "Ctrl+S"
                              << "" << false;
        QTest::newRow("Save As over a file") << "Ctrl+Shift+S"
                                             << "Other.kvg" << false;
        QTest::newRow("Save As through a link") << "Ctrl+Shift+S"
                                                << "Other.kvg" << true;
        QTest::newRow("Save a Copy over a file") << "FileSaveCopy"
                                                 << "Copy.kvg" << false;
        QTest::newRow("Export Results over a file") << "Ctrl+E"
                                                    << "Results.txt" << false;
        QTest::newRow("Export Plot over a file") << "Ctrl+Shift+E"
                                                 << "Plot.png" << false;
    }
    void replacedFileKeepsGroupAndMode()
    {
        QFETCH(QString, command);
        QFETCH(QString, target);
        QFETCH(bool, linked);
        const std::optional<gid_t> team = otherSettableGroup();
        if (!team)
            QSKIP("this user has no other group to give a file");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shared")));
        const QString document = RecentDocuments::normalized(dir.filePath(QStringLiteral("Game.kvg")));
        QPointer<WindowGame> w = app->NewWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        ui->saveNames = {document};
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ui->messages, QStringList{});
        emit w->VarBaseline->ValueChange(50);

        // The file that is replaced: the team's, readable by the team only.
        QString path = document;
        if (!target.isEmpty()) {
            path = dir.filePath((linked ? QStringLiteral("shared/") : QString()) + target);
            writeBytes(path, "the team's old contents");
            if (linked)
                QVERIFY(QFile::link(path, dir.filePath(target)));
            ui->saveNames = {dir.filePath(target)};
        }
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(::chown(name.constData(), uid_t(-1), *team), 0);
        QCOMPARE(::chmod(name.constData(), 0640), 0);
        // The game's own document changed since it was saved: read again.
        if (target.isEmpty()) {
            ui->answers = {0};
            QTest::keyClick(w, Qt::Key_R, Qt::ControlModifier);
            emit w->VarBaseline->ValueChange(60);
        }
        const QByteArray old = fileBytes(path);

        if (command.contains(u'+')) {
            QTest::keySequence(w, QKeySequence(command));
        } else {
            fullPass(); // as the menu does when it opens
            MenuItems::item(command)->trigger();
        }

        QCOMPARE(ui->messages, QStringList{});
        QVERIFY(ui->saveNames.empty());
        QVERIFY(fileBytes(path) != old); // replaced
        struct stat after {};
        QCOMPARE(::stat(name.constData(), &after), 0);
        QCOMPARE(after.st_gid, *team);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        if (linked)
            QVERIFY(QFileInfo(dir.filePath(target)).isSymLink());
        w->SetDirtyFlag(false);
    }
};

KELVANE_TEST_MAIN(TestFileGroup)
#include "tst_file_group.moc"
