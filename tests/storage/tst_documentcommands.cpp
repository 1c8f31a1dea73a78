// Save, Save As, Save a Copy, Revert and the save-changes question, answered
// by a script, on real files in a temporary folder; and the real save
// dialog's own replace question.

#include "DocumentCommands.h"
#include "FileBytes.h"
#include "GameCore.h"
#include "GameDocument.h"
#include "RecentDocuments.h"
#include "TestMain.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

// A headless game whose changed mark is recorded.
class TestGame : public GameCore {
public:
    // Defaults and a full update come first and the changed mark is cleared last, so each test
    // starts from a game that shows as unchanged whatever the update did to the mark.
    TestGame()
    {
        SetDefaults();
        UpdateAll();
        SetDirtyFlag(false);
    }
    // Last value the game passed to ShowModifiedMark; tests compare it with Dirty to check that
    // the shown mark follows the flag.
    bool modifiedMark = false;
    // Counts the calls to ShowModifiedMark.
    int marksShown = 0;
    void ShowModifiedMark(bool modified) override
    {
        modifiedMark = modified;
        ++marksShown;
    }
};

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so every case
// gets a new temporary folder, scripted services, recent list, window and game.
class TestDocumentCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Tests push the answers and save names a command will need before calling it, then read back
    // the recorded questions, file requests and messages.
    std::unique_ptr<ScriptedUiServices> m_ui;
    // Installed as the program-wide recent list in init and uninstalled in cleanup before it is
    // destroyed.
    std::unique_ptr<RecentDocuments> m_recent;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<TestGame> m_game;
    // Every title handed to the notes window, in order; empty when no command retitled the notes.
    QStringList m_notesTitles;
    // How many times a command asked for the notes to be replaced; revert raises it only when it
    // really reloads.
    int m_notesReplaced = 0;

    // A new DocumentWindow is built for each command; the two empty braces leave those members at
    // their defaults, and the notes callbacks record into the fields above.
    DocumentWindow doc()
    {
        // Refers to the test's own game and window, so the checks after a command see every change
        // the command made.
        DocumentWindow d{*m_game, m_window.get(), {}, {}};
        d.retitleNotes = [this](const QString& t) { m_notesTitles.append(t); };
        d.replaceNotes = [this] { ++m_notesReplaced; };
        return d;
    }

    // An absolute path inside this test's temporary folder.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString title() const { return cleanTitle(m_window.get()); }

    // An edit of the game, marked as every edit is.
    void edit(double baseline)
    {
        // Each edit stores a distinct baseline (50, then 75 in saveUntitledThenAgain), so the
        // bytes of one save differ from the next and a stale file cannot pass as current.
        m_game->Baseline = baseline;
        m_game->PlotUpdate(QStringLiteral("*"), 0);
        m_game->SetDirtyFlag(true);
    }

    // The game stored in name, unchanged, titled after it.
    void storedIn(const QString& name)
    {
        // The file is written before the game takes its name and before the mark is cleared; the
        // title is the base name, so "sub/A.kvg" gives "A".
        m_game->GameFileIdentity = FileSaveGame(*m_game, path(name));
        m_game->GameFile = path(name);
        setCleanTitle(m_window.get(), QFileInfo(name).completeBaseName());
        m_game->SetDirtyFlag(false);
    }

    // The bytes the game would encode to right now; a file equal to them holds the current state.
    QByteArray expectedDocument() const { return encodeGameDocument(documentFromGame(*m_game)); }

private slots:
    void init()
    {
        // A new folder per case, removed with its files when reset in cleanup.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_ui = std::make_unique<ScriptedUiServices>();
        m_recent = std::make_unique<RecentDocuments>();
        RecentDocuments::install(m_recent.get());
        m_window = std::make_unique<QWidget>();
        setCleanTitle(m_window.get(), QStringLiteral("Untitled"));
        m_game = std::make_unique<TestGame>();
        m_notesTitles.clear();
        m_notesReplaced = 0;
    }

    void cleanup()
    {
        // The global pointer is cleared before the list it points to is destroyed two lines below,
        // so it never refers to a freed list.
        RecentDocuments::install(nullptr);
        m_game.reset();
        m_window.reset();
        m_recent.reset();
        m_ui.reset();
        m_dir.reset();
    }

    // Worked cases: an untitled window proposes its title plus ".kvg"; a stored file proposes its
    // base name plus " copy.kvg"; "Game.txt" keeps its suffix inside the name; the stored file,
    // not the window title, gives the name, and "g.KVG" loses its upper-case suffix; a slash and a
    // tab each become "-".
    void proposedNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("proposed");
        // SaveKind travels through an int column and is cast back in proposedNames.
        const int save = int(SaveKind::Save), saveAs = int(SaveKind::SaveAs), copy = int(SaveKind::SaveCopy);
        QTest::newRow("save untitled") << save << "Untitled"
                                       << ""
                                       << "Untitled.kvg";
        QTest::newRow("save as untitled 2") << saveAs << "Untitled 2"
                                            << ""
                                            << "Untitled 2.kvg";
        QTest::newRow("save as stored") << saveAs << "Game"
                                        << "/d/Game.kvg"
                                        << "Game copy.kvg";
        QTest::newRow("copy stored") << copy << "Game"
                                     << "/d/Game.kvg"
                                     << "Game copy.kvg";
        QTest::newRow("other extension") << saveAs << "Game.txt"
                                         << "/d/Game.txt"
                                         << "Game.txt copy.kvg";
        QTest::newRow("title from preferences") << copy << "My game"
                                                << "/d/g.KVG"
                                                << "g copy.kvg";
        QTest::newRow("slash and control") << save << "a/b\tc"
                                           << ""
                                           << "a-b-c.kvg";
    }

    void proposedNames()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, file);
        QFETCH(QString, proposed);
        QCOMPARE(ProposedSaveName(SaveKind(kind), title, file), proposed);
    }

    // The answer indexes the buttons checked below: 0 Save, 1 Cancel, 2 Don't Save. keepOpen is
    // the expected result of AskSaveChanges: true means closing stops.
    void askSaveChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saveName"); // "" cancels the dialog, "-" shows none
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("reported");
        // Cancel and Don't Save never open a save dialog, so those rows script no name.
        QTest::newRow("cancel") << 1 << "-" << true << true << false << "";
        QTest::newRow("don't save") << 2 << "-" << false << true << false << "";
        QTest::newRow("save, dialog cancelled") << 0 << "" << true << true << false << "";
        // The folder does not exist, so the write fails with ENOENT; the message names "Game.kvg"
        // because the dialog's answer gains the extension.
        QTest::newRow("save, write fails") << 0 << "no such folder/Game" << true << true << false
                                           << "Game.kvg\" could not be written: " + systemErrorText(ENOENT);
        QTest::newRow("save") << 0 << "Game" << false << false << true << "";
    }

    void askSaveChanges()
    {
        QFETCH(int, answer);
        QFETCH(QString, saveName);
        QFETCH(bool, keepOpen);
        QFETCH(bool, dirty);
        QFETCH(bool, written);
        QFETCH(QString, reported);
        // An edit first, so there are changes to ask about; the question names "Untitled" from the
        // window title.
        edit(50);
        m_ui->answers.push_back(answer);
        // A null string scripts a cancelled dialog; "-" scripts nothing at all.
        if (saveName != "-")
            m_ui->saveNames.push_back(saveName.isEmpty() ? QString() : path(saveName));

        // True whenever the window must stay open: Cancel, a cancelled dialog or a failed write;
        // false after Don't Save or a good save.
        QCOMPARE(AskSaveChanges(doc()), keepOpen);

        QCOMPARE(m_ui->questions.size(), 1);
        const UiServices::Question& q = m_ui->questions.first();
        QCOMPARE(q.title, QString("Save Changes"));
        QCOMPARE(q.message, QString("Do you want to save changes to Untitled before closing?"));
        QCOMPARE(q.explanation, QString::fromUtf8("If you don’t save, your changes will be lost."));
        QCOMPARE(q.buttons, QStringList({"Save", "Cancel", QString::fromUtf8("&Don’t Save")}));
        QCOMPARE(q.defaultIndex, 0);
        QCOMPARE(q.cancelIndex, 1);
        QCOMPARE(q.parent, m_window.get());

        // Don't Save leaves the game changed, since only a save clears the mark.
        QCOMPARE(m_game->Dirty, dirty);
        QCOMPARE(m_game->modifiedMark, dirty);
        // The file exists only after the row that saves, under the dialog's answer with ".kvg"
        // added.
        QCOMPARE(QFileInfo::exists(path("Game.kvg")), written);
        if (written) {
            QCOMPARE(fileBytes(path("Game.kvg")), expectedDocument());
            QCOMPARE(m_game->GameFile, path("Game.kvg"));
        } else {
            QVERIFY(m_game->GameFile.isEmpty());
        }
        // Compared by contains, so the path before the name and the system's wording of the error
        // need not match in full.
        if (reported.isEmpty())
            QVERIFY(m_ui->messages.isEmpty());
        else
            QVERIFY2(m_ui->messages.size() == 1 && m_ui->messages.first().contains(reported),
                     qPrintable(m_ui->messages.join("|")));
        // No question or dialog came without a scripted answer.
        QVERIFY(m_ui->unscripted.isEmpty());
    }

    void saveUntitledThenAgain()
    {
        // Untitled and changed, so Save must ask for a name.
        edit(50);
        m_ui->saveNames.push_back(path("Game")); // the dialog adds the extension
        // The scripted answer has no extension; the checks below show the game's file gains
        // ".kvg".
        QVERIFY(FileSaveByMenu(doc()));
        QCOMPARE(m_ui->fileRequests.size(), 1);
        const UiServices::FileRequest& r = m_ui->fileRequests.first();
        QCOMPARE(r.suggestedName, QString("Untitled.kvg"));
        QCOMPARE(r.nameFilter, QString("Kelvane game (*.kvg)"));
        QCOMPARE(r.defaultSuffix, QString("kvg"));
        QCOMPARE(m_game->GameFile, path("Game.kvg"));
        QCOMPARE(title(), QString("Game"));
        QVERIFY(!m_game->Dirty);
        QVERIFY(!m_game->modifiedMark);
        // The notes window is retitled once, after the file's base name.
        QCOMPARE(m_notesTitles, QStringList{"Notes for Game"});
        QCOMPARE(fileBytes(path("Game.kvg")), expectedDocument());
        // Version 0.31, then the bounds 1, 5, 5 and the one-role, two-strategy game.
        QVERIFY(fileBytes(path("Game.kvg"))
                    .startsWith(QByteArray::fromHex("3FD3D70A3D70A3D7 0001 0005 0005 0001 0002")));

        // Saving again asks nothing and writes the edit over the file.
        const QByteArray before = fileBytes(path("Game.kvg"));
        // A second edit with a new baseline, so the overwritten file must differ from the first
        // save.
        edit(75);
        QVERIFY(FileSaveByMenu(doc()));
        // Still one request: a game that has a file saves to it without asking.
        QCOMPARE(m_ui->fileRequests.size(), 1);
        QVERIFY(!m_game->Dirty);
        QCOMPARE(fileBytes(path("Game.kvg")), expectedDocument());
        QVERIFY(fileBytes(path("Game.kvg")) != before);
        // Neither save puts anything in the recent list.
        QVERIFY(m_recent->isEmpty());
    }

    void saveCancelled()
    {
        edit(50);
        // A null name means the user cancelled; the command returns false and changes nothing.
        m_ui->saveNames.push_back(QString());
        QVERIFY(!FileSaveByMenu(doc()));
        QVERIFY(m_game->GameFile.isEmpty());
        QVERIFY(m_game->Dirty);
        QCOMPARE(title(), QString("Untitled"));
        QVERIFY(m_notesTitles.isEmpty());
        QVERIFY(m_ui->messages.isEmpty());
    }

    // Saving retitles the window after its file, also when the preferences
    // had given it another title.
    void saveRetitlesAfterTheFile()
    {
        storedIn("Game.kvg");
        // The preferences' title replaces the file's name in the window, so the check below shows
        // that Save restores the file's name.
        setCleanTitle(m_window.get(), QStringLiteral("Title from the preferences"));
        edit(50);
        QVERIFY(FileSaveByMenu(doc()));
        QCOMPARE(title(), QString("Game"));
    }

    void saveAs()
    {
        storedIn("A.kvg");
        // The list already holds A, so the append after Save As shows as a duplicate at the end.
        m_recent->append(path("A.kvg"));
        m_recent->append(path("Other.kvg"));
        edit(50);
        m_ui->saveNames.push_back(path("B.kvg"));
        QVERIFY(FileSaveAsByMenu(doc()));
        QCOMPARE(m_ui->fileRequests.first().suggestedName, QString("A copy.kvg"));
        // The file the game leaves behind, A, is appended again; Other stays where it was.
        QCOMPARE(m_recent->files(), QStringList({path("A.kvg"), path("Other.kvg"), path("A.kvg")}));
        QCOMPARE(m_game->GameFile, path("B.kvg"));
        QCOMPARE(title(), QString("B"));
        QVERIFY(!m_game->Dirty);
        QCOMPARE(m_notesTitles, QStringList{"Notes for B"});
        QCOMPARE(fileBytes(path("B.kvg")), expectedDocument());
        // Save As writes only the new file; A keeps the bytes storedIn wrote.
        QVERIFY(fileBytes(path("A.kvg")) != expectedDocument());
    }

    // No edit: Save As writes even an unchanged game, and an untitled game leaves no file behind
    // to remember.
    void saveAsUntitledAddsNoRecent()
    {
        m_ui->saveNames.push_back(path("B.kvg"));
        QVERIFY(FileSaveAsByMenu(doc()));
        QVERIFY(m_recent->isEmpty());
        QCOMPARE(m_ui->fileRequests.first().suggestedName, QString("Untitled.kvg"));
        QCOMPARE(fileBytes(path("B.kvg")), expectedDocument());
    }

    // Save a Copy writes the current game to C but the game keeps A as its file, its title and its
    // changed mark.
    void saveACopy()
    {
        storedIn("A.kvg");
        const QByteArray stored = fileBytes(path("A.kvg"));
        edit(50);
        m_ui->saveNames.push_back(path("C.kvg"));
        QVERIFY(FileSaveCopyByMenu(doc()));
        QCOMPARE(m_ui->fileRequests.first().suggestedName, QString("A copy.kvg"));
        QCOMPARE(fileBytes(path("C.kvg")), expectedDocument());
        QCOMPARE(fileBytes(path("A.kvg")), stored);
        QCOMPARE(m_game->GameFile, path("A.kvg"));
        QCOMPARE(title(), QString("A"));
        QVERIFY(m_game->Dirty);
        QVERIFY(m_game->modifiedMark);
        QVERIFY(m_recent->isEmpty());
        QVERIFY(m_notesTitles.isEmpty());

        // A cancelled dialog makes Save a Copy return false.
        m_ui->saveNames.push_back(QString());
        QVERIFY(!FileSaveCopyByMenu(doc()));
    }

    void revert()
    {
        // Without a file there is nothing to revert to: false, and no question asked.
        QVERIFY(!FileRevertByMenu(doc()));
        QVERIFY(m_ui->questions.isEmpty());

        storedIn("A.kvg");
        edit(50);
        // With Cancel the command returns true but keeps the edit.
        m_ui->answers.push_back(1); // Cancel
        QVERIFY(FileRevertByMenu(doc()));
        const UiServices::Question& q = m_ui->questions.first();
        QCOMPARE(q.title, QString("Revert to Saved Version"));
        QCOMPARE(q.message, QString("Do you want to discard changes to A?"));
        QVERIFY(q.explanation.isEmpty());
        QCOMPARE(q.buttons, QStringList({"Revert", "Cancel"}));
        QCOMPARE(q.defaultIndex, 0);
        QCOMPARE(q.cancelIndex, 1);
        QCOMPARE(m_game->Baseline, 50.0);
        QVERIFY(m_game->Dirty);
        QCOMPARE(m_notesReplaced, 0);

        // The second question is answered Revert; the game reloads A.kvg.
        m_ui->answers.push_back(0); // Revert
        QVERIFY(FileRevertByMenu(doc()));
        // 100 is the baseline the game had when storedIn wrote A.kvg, before edit set 50.
        QCOMPARE(m_game->Baseline, 100.0);
        QVERIFY(!m_game->Dirty);
        QVERIFY(!m_game->modifiedMark);
        QCOMPARE(m_notesReplaced, 1);
        // The reverted game encodes to exactly the bytes on disk.
        QCOMPARE(expectedDocument(), fileBytes(path("A.kvg")));
        QCOMPARE(m_game->GameFile, path("A.kvg"));
        QCOMPARE(title(), QString("A"));
        QVERIFY(m_ui->messages.isEmpty());
    }

    // A document that cannot be read is reported; the game stays as it was.
    void revertOfADamagedDocument()
    {
        storedIn("A.kvg");
        edit(50);
        // Only two bytes remain, far too few for a document, so reading fails after the user chose
        // Revert.
        writeBytes(path("A.kvg"), fileBytes(path("A.kvg")).left(2)); // cut short
        m_ui->answers.push_back(0);
        // A read that fails makes the command return false, unlike a Cancel.
        QVERIFY(!FileRevertByMenu(doc()));
        QCOMPARE(m_ui->messages.size(), 1);
        // The user learns which document failed, not an internal error.
        QVERIFY(m_ui->messages.first().contains(path("A.kvg")));
        QVERIFY(!m_ui->messages.first().contains("internal error"));
        QCOMPARE(m_game->Baseline, 50.0);
        QVERIFY(m_game->Dirty);
        // The failed read does not leave updates suppressed.
        QVERIFY(!m_game->SuppressUpdate);
        QCOMPARE(m_notesReplaced, 0);
    }

    // A write that fails is reported; the game keeps its file, title and mark,
    // and the file on disk stays whole.
    void failedWrites_data()
    {
        QTest::addColumn<int>("command"); // 0 Save, 1 Save As, 2 Save a Copy
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("target"); // the dialog's answer, "" none
        // Untitled: the name asked for lies in a folder that does not exist.
        QTest::newRow("save untitled into a missing folder") << 0 << false << "missing/X";
        // Stored: Save asks no name, so no target; the file's folder is replaced by a plain file
        // below.
        QTest::newRow("save into a vanished folder") << 0 << true << "";
        // folder.kvg is a folder made in failedWrites, so a file of that name cannot be written.
        QTest::newRow("save as onto a folder") << 1 << true << "folder.kvg";
        QTest::newRow("copy onto a folder") << 2 << true << "folder.kvg";
    }

    void failedWrites()
    {
        QFETCH(int, command);
        QFETCH(bool, stored);
        QFETCH(QString, target);
        // Both folders are made for every row; only the rows that need them use them.
        QDir(m_dir->path()).mkdir("folder.kvg");
        QDir(m_dir->path()).mkdir("sub");
        QString file;
        QByteArray storedBytes;
        if (stored) {
            storedIn("sub/A.kvg");
            file = path("sub/A.kvg");
            storedBytes = fileBytes(file);
        }
        // Only Save writes to the stored file itself, so only that row takes its folder away.
        if (stored && command == 0) {
            // The folder goes and a plain file takes its name.
            QVERIFY(QDir(path("sub")).removeRecursively());
            writeBytes(path("sub"), "x");
        }
        const QString titleBefore = title();
        edit(50);
        if (!target.isEmpty())
            m_ui->saveNames.push_back(path(target));
        const DocumentWindow d = doc();
        // The command is chosen by the row: 0 Save, 1 Save As, 2 Save a Copy.
        const bool ok = command == 0 ? FileSaveByMenu(d)
            : command == 1           ? FileSaveAsByMenu(d)
                                     : FileSaveCopyByMenu(d);
        QVERIFY(!ok);
        QCOMPARE(m_ui->messages.size(), 1);
        QVERIFY2(m_ui->messages.first().contains("could not be written"), qPrintable(m_ui->messages.first()));
        // file is empty for the untitled row, so the game must still have no file.
        QCOMPARE(m_game->GameFile, file);
        QCOMPARE(title(), titleBefore);
        QVERIFY(m_game->Dirty);
        QVERIFY(m_game->modifiedMark);
        QVERIFY(m_notesTitles.isEmpty());
        // For Save the old file went with its folder, so its bytes are compared only for the other
        // commands.
        if (stored && command != 0)
            QCOMPARE(fileBytes(file), storedBytes);
    }

    // A read-only document keeps its edits marked, and Save asks for a new
    // file instead of failing.
    void readOnlyDocumentSavesAs()
    {
        storedIn("A.kvg");
        const QByteArray stored = fileBytes(path("A.kvg"));
        // Read permission only, for owner, group and others.
        QFile::setPermissions(path("A.kvg"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // A user whom the permissions do not bind could write anyway, which would make the
        // expectations below wrong.
        if (QFileInfo(path("A.kvg")).isWritable())
            QSKIP("file permissions do not bind this user");
        FileReadGame(*m_game, path("A.kvg")); // as it is opened, read-only
        edit(50);
        QVERIFY(m_game->Dirty);
        m_ui->saveNames.push_back(path("B.kvg"));
        // Save succeeds by asking for a name, proposed as for Save As.
        QVERIFY(FileSaveByMenu(doc()));
        QCOMPARE(m_ui->fileRequests.size(), 1);
        QCOMPARE(m_ui->fileRequests.first().suggestedName, QString("A copy.kvg"));
        QCOMPARE(m_game->GameFile, path("B.kvg"));
        QCOMPARE(fileBytes(path("A.kvg")), stored);
        QCOMPARE(fileBytes(path("B.kvg")), expectedDocument());
        // The read-only file the game leaves is added to the recent list.
        QCOMPARE(m_recent->files(), QStringList{path("A.kvg")});
        QVERIFY(!m_game->Dirty);
    }

    void changedFlag_data()
    {
        // "missing" gives the game a file in a folder that does not exist.
        QTest::addColumn<QString>("file"); // "" none, "write" a writable file, "missing"
        QTest::addColumn<bool>("suppressed");
        QTest::addColumn<bool>("marked");
        QTest::newRow("no file") << "" << false << true;
        QTest::newRow("writable file") << "write" << false << true;
        QTest::newRow("missing file") << "missing" << false << true;
        // While SuppressUpdate is set, marking the game changed neither sets Dirty nor shows the
        // mark.
        QTest::newRow("while suppressed") << "" << true << false;
    }

    void changedFlag()
    {
        QFETCH(QString, file);
        QFETCH(bool, suppressed);
        QFETCH(bool, marked);
        if (file == "write")
            storedIn("A.kvg");
        else if (file == "missing")
            m_game->GameFile = path("gone/A.kvg");
        // Only the first SetDirtyFlag runs under the row's suppression; the rest run with it off.
        m_game->SuppressUpdate = suppressed;
        m_game->SetDirtyFlag(true);
        QCOMPARE(m_game->Dirty, marked);
        QCOMPARE(m_game->modifiedMark, marked);
        m_game->SuppressUpdate = false;
        // Set then cleared with suppression off, so every row ends by checking that clearing
        // works.
        m_game->SetDirtyFlag(true);
        m_game->SetDirtyFlag(false);
        QVERIFY(!m_game->Dirty);
        QVERIFY(!m_game->modifiedMark);
    }

    // The real save dialog's own question: a file that would be replaced
    // once the extension is added is named in plain text, never read as
    // markup.
    void replaceQuestionIsPlainText()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // "x.txt" keeps its suffix in the dialog; the file that gains ".kvg" exists.
        // The dialog opens in the working folder: no folder change to wait for.
        const QString previous = QDir::currentPath();
        // The current folder is changed for the whole process and set back after the dialog
        // closes.
        QDir::setCurrent(dir.path());
        // Rendered as rich text, "<b>" would vanish from the question; the check at the end needs
        // it literally.
        const QString typed = QStringLiteral("<b>x.txt");
        QFile existing(dir.filePath(typed + QStringLiteral(".kvg")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();

        // boxes counts the replace questions seen; format and text keep the last one's.
        int boxes = 0;
        Qt::TextFormat format = Qt::AutoText;
        QString text;
        // saveFileName blocks in the dialog's own event loop, so the dialog is driven from this
        // timer, which looks at the active modal widget every 20 ms.
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++boxes;
                format = box->textFormat();
                text = box->text();
                // No keeps the file dialog open with nothing chosen, so the next tick sees the
                // dialog again with boxes at 1.
                box->done(QMessageBox::No);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // The dialog may still be reading the folder: retry until the
                // question came.
                if (boxes == 0) {
                    // Typed, as a user would: selectFile leaves a focused name field alone.
                    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        name->setText(typed);
                    static_cast<QDialog*>(dialog)->accept();
                } else {
                    // After the question was declined the dialog is cancelled, so saveFileName
                    // returns an empty name.
                    dialog->reject();
                }
            }
        });
        driver.start();

        // The real services, not the scripted ones: the question must come from the real dialog.
        QtUiServices services;
        UiServices::FileRequest request;
        request.title = QStringLiteral("Save As");
        request.nameFilter = QStringLiteral("Kelvane game (*.kvg)");
        request.defaultSuffix = QStringLiteral("kvg");
        // Declined, then cancelled: nothing chosen.
        QCOMPARE(services.saveFileName(request), QString());
        driver.stop();
        QDir::setCurrent(previous);
        // The question appeared exactly once.
        QCOMPARE(boxes, 1);
        // Plain text, so the typed "<b>" is shown and not read as markup.
        QCOMPARE(format, Qt::PlainText);
        QVERIFY2(text.contains(QStringLiteral("<b>x.txt.kvg")), qPrintable(text));
    }
};

KELVANE_TEST_MAIN(TestDocumentCommands)
#include "tst_documentcommands.moc"
