// The application object: the recent list through the preferences, opening
// documents and untitled games, a game saved, closed and reopened whole,
// Open Recent, and the quit sequence.

#include "AppTestSupport.h"
#include "Application.h"
#include "BPrefs.h"
#include "Controls.h"
#include "GameDocument.h"
#include "GamePlotCanvas.h"
#include "GameRecord.h"
#include "TestMain.h"
#include "VariableField.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Reads the preferences held in memory, where prefsOnDisk reads the file as written.
bool stored(const QString& key) { return BPrefs::HasKey(BValue(key)); }
// Example: recentKey(0) is "RecentFile 0".
QString recentKey(int i) { return QStringLiteral("RecentFile %1").arg(i); }

// The keys of the preferences file as written.
BDict prefsOnDisk()
{
    QFile f(BPrefs::PrefsFile());
    // A missing or unreadable file gives an empty dictionary, so every key then counts as absent.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return BPrefs::DecodeFile(f.readAll());
}
// A game saved from its window, closed and opened again shows the same game:
// every field of the record, the side panels and the plot.

// What the side panels and the results panel show.
QStringList panels(const WindowGame& w)
{
    QStringList shown;
    // For each of six slots, the lines give whether its field is shown and what it holds.
    for (size_t i = 0; i < 6; ++i)
        shown << QStringLiteral("prop %1 %2 %3")
                     .arg(i)
                     .arg(w.PropValue[i]->isVisible())
                     .arg(w.PropValue[i]->text())
              << QStringLiteral("var %1 %2 %3")
                     .arg(i)
                     .arg(w.VarValue[i]->isVisible())
                     .arg(w.VarValue[i]->text());
    shown << "related " + QString::number(w.CheckRelated->isChecked()) + " " + w.VarRelatedness->text()
          << "baseline " + w.VarBaseline->text()
          << "limit " + QString::number(w.CheckLimitFreq->isChecked()) + " " + w.FreqLimitEdit->text()
          << "areas " + QString::number(w.DispTypeRad[0]->isChecked())
          << "generations " + w.DispGenerations->currentText()
          << "caption " + w.GroupProp[0]->title() + " / " + w.GroupProp[1]->title();
    return shown;
}

// n strategies is 4 for one role and 3 for two. The six-slot arrays also hold values past n, and
// these must survive the save.
GameDocument richGame(int roles)
{
    GameDocument d;
    const int n = roles == 1 ? 4 : 3;
    d.RoleCount = roles;
    d.StrategyCount = n;
    d.Related = true;
    d.Relatedness = 0.25;
    d.Baseline = 7.5;
    d.PlotAreas = false;
    d.GenPerPoint = roles == 1 ? 10 : 4;
    d.RoleName = {QStringLiteral("Buyer"), QStringLiteral("Seller & Co")};
    // Longer than a 255-byte field: kept whole through the trailer.
    d.StrategyName1 = {QString(200, QChar(0xC4)), "Dove", "Bully", "Retaliator", "", ""};
    d.StrategyName2 = {"Honest", "Cheat", "Mixed", "", "", ""};
    d.StrategyColorNum1 = {4, 7, 9, 12, 0, 1};
    d.StrategyColorNum2 = {2, 3, 11, 5, 6, 8};
    // 33.3 is stored as the nearest double, which the record prints as 33.299999999999997.
    d.Proportions1 = {33.3, 0, 12, 7, 100, 100};
    d.Proportions2 = {1, 2.5, 40, 100, 100, 100};
    d.Variable = {"v", "", "c", "", "", ""};
    d.VariableDef = {"value", "", "cost of a fight", "", "", ""};
    d.VariableVal = {4, 1, 6.5, 1, 1, 1};
    d.MatrixText1.resize(n, n);
    d.MatrixText2.resize(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            d.MatrixText1(i, j) = QStringLiteral("(v-c)/%1+%2*\u03c0").arg(i + 2).arg(j);
            d.MatrixText2(i, j) = QStringLiteral("v/%1-%2").arg(j + 1).arg(i);
        }
    d.MinFrequencyUsed = true;
    d.MinFrequency = 0.0001;
    d.GameNotes = QStringLiteral("First line\nSecond line with é");
    d.Mutation = {false, -1, 0, -1, 0, QString()};
    return d;
}

} // namespace

// Inheriting AppFixture makes ui and app members of the test; init and cleanup start and stop them
// for every test.
class TestApp : public QObject, AppFixture<> {
    Q_OBJECT
    QTemporaryDir dir;

    // A real game document, written by the document writer.
    QString writeGame(const QString& name)
    {
        // A default window, saved and then deleted, gives a document that opens. The path is
        // returned as made, and callers normalize it where they compare.
        const QString path = dir.filePath(name);
        WindowGame* w = WindowGame::create();
        FileSaveGame(*w, path);
        delete w;
        return path;
    }
    QString touch(const QString& name, const QByteArray& bytes = "x")
    {
        // Writes the given bytes, by default the one byte "x", which is not a game document. It
        // returns the normalized path so that it compares with the recent list.
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return RecentDocuments::normalized(f.fileName());
    }
    // The quit tests are about the order and the refusal, not about what
    // showing a window may have marked.
    static void markAllUnchanged()
    {
        // Clears the changed flag of every game window so that no save question is asked.
        for (QWidget* w : WindowRegistry::instance().windows())
            if (auto* game = qobject_cast<WindowGame*>(w))
                game->SetDirtyFlag(false);
    }
    int gameWindows() const
    {
        // Counts only game windows, so the other kinds of window in the registry do not count.
        int n = 0;
        for (QWidget* w : WindowRegistry::instance().windows())
            n += qobject_cast<WindowGame*>(w) != nullptr;
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Preferences left by an earlier run would otherwise be read by the first test.
        QFile::remove(BPrefs::PrefsFile());
    }
    void init()
    {
        startApp();
        // Keys 0 to 9 are cleared, so entries written by an earlier test's close do not come back
        // at the next open.
        for (int i = 0; i < 10; ++i)
            BPrefs::Remove(BValue(recentKey(i)));
    }
    void cleanup() { stopApp(); }

    void recentListReadAtOpen_data()
    {
        QTest::addColumn<QStringList>("keys"); // per RecentFile i: "" none, "nil", "text", else a path
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("boxes");
        // Example: key 1 is absent and key 3 holds an empty value, so only A and B are read, with
        // no gap between them.
        QTest::newRow("gaps closed") << QStringList{"/d/A.kvg", "", "/d/B.kvg", "nil"}
                                     << QStringList{"/d/A.kvg", "/d/B.kvg"} << 0;
        // Nine keys are stored, but only keys 0 to 7 become entries.
        QTest::newRow("eight read, a ninth ignored")
            << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"}
            << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"} << 0;
        // Two values are not file references; they are skipped, and only one box is expected for
        // them.
        QTest::newRow("a bad value skipped, one box") << QStringList{"/d/A.kvg", "text", "text", "/d/B.kvg"}
                                                      << QStringList{"/d/A.kvg", "/d/B.kvg"} << 1;
    }
    void recentListReadAtOpen()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, expected);
        QFETCH(int, boxes);
        for (int i = 0; i < keys.size(); ++i) {
            const QString& k = keys.at(i);
            if (k == "nil")
                BPrefs::Value(BValue(recentKey(i)), BValue());
            else if (k == "text")
                BPrefs::Value(BValue(recentKey(i)), BValue(QStringLiteral("not a file")));
            else if (!k.isEmpty())
                BPrefs::Value(BValue(recentKey(i)), BValue(BFileRef{k}));
        }
        // Event_Open reads the recent list from the preferences.
        app->Event_Open();
        QCOMPARE(app->RecentFiles.files(), expected);
        QCOMPARE(ui->messages.size(), boxes);
        if (boxes)
            QVERIFY(ui->messages.constFirst().endsWith("\nApp.Open: Type mismatch"));
    }

    void recentListWrittenAtClose_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("none") << 0;
        QTest::newRow("three") << 3;
        QTest::newRow("ten: two lost") << 10;
    }
    void recentListWrittenAtClose()
    {
        QFETCH(int, entries);
        for (int i = 0; i < 8; ++i) // left over from an earlier run
            BPrefs::Value(BValue(recentKey(i)), BValue(BFileRef{"/old"}));
        for (int i = 0; i < entries; ++i)
            app->RecentFiles.append(QStringLiteral("/d/Doc %1.kvg").arg(i));
        // Without the old file, the disk check sees only what Event_Close writes.
        QFile::remove(BPrefs::PrefsFile());
        app->Event_Close();
        const BDict disk = prefsOnDisk();
        for (int i = 0; i < 10; ++i) {
            // Example: 10 entries keep keys 0 to 7 and lose the last two. 3 entries keep keys 0 to
            // 2, and the stale keys 3 to 7 must be gone.
            const bool kept = i < std::min(entries, 8);
            QCOMPARE(stored(recentKey(i)), kept);
            QCOMPARE(disk.hasKey(BValue(recentKey(i))), kept);
            if (kept)
                QCOMPARE(disk.value(BValue(recentKey(i))).toFileRef().path,
                         QStringLiteral("/d/Doc %1.kvg").arg(i));
        }
    }

    void recentDocumentRules_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QStringList>("expected");
        // Example: A, B, A, A with A opened leaves B, A; with only A, A, nothing is left.
        QTest::newRow("two of three go")
            << QStringList{"/d/A", "/d/B", "/d/A", "/d/A"} << "/d/A" << QStringList{"/d/B", "/d/A"};
        QTest::newRow("both of two go") << QStringList{"/d/A", "/d/A"} << "/d/A" << QStringList{};
        QTest::newRow("absent") << QStringList{"/d/A"} << "/d/B" << QStringList{"/d/A"};
        // The two spellings name one file once normalized, so the entry goes.
        QTest::newRow("same file, other spelling") << QStringList{"/d/A"} << "/d/x/../A" << QStringList{};
        // Paths compare with case, so game.kvg does not remove Game.kvg.
        QTest::newRow("case tells files apart")
            << QStringList{"/d/Game.kvg"} << "/d/game.kvg" << QStringList{"/d/Game.kvg"};
    }
    void recentDocumentRules()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, opened);
        QFETCH(QStringList, expected);
        for (const QString& f : list)
            app->RecentFiles.append(f);
        app->RecentFiles.removeOpened(opened);
        QCOMPARE(app->RecentFiles.files(), expected);
        // A closing window puts its file in front; nothing is removed then.
        app->RecentFiles.insertFront(QStringLiteral("/d/C"));
        QCOMPARE(app->RecentFiles.at(0), QStringLiteral("/d/C"));
        QCOMPARE(app->RecentFiles.count(), expected.size() + 1);
    }

    void openRecentEntries_data()
    {
        QTest::addColumn<QStringList>("files"); // "-" before a name: deleted on disk
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("remaining");
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten.append(QStringLiteral("Doc %1.kvg").arg(i));
        // All ten stay in the list, though only the first eight appear in the menu.
        QTest::newRow("ten: eight shown, all kept")
            << ten << QStringList{"Doc 0", "Doc 1", "Doc 2", "Doc 3", "Doc 4", "Doc 5", "Doc 6", "Doc 7"}
            << 10;
        // A file missing on disk leaves the list when the menu is built, so remaining counts only
        // the files that exist.
        QTest::newRow("first deleted")
            << QStringList{"-Gone.kvg", "A.kvg", "B.kvg"} << QStringList{"A", "B"} << 2;
        QTest::newRow("two deleted in a row")
            << QStringList{"A.kvg", "-X.kvg", "-Y.kvg", "B.kvg"} << QStringList{"A", "B"} << 2;
        // Only one trailing ".kvg" is dropped, and "&" is doubled so that it shows as itself and
        // not as a shortcut marker.
        QTest::newRow("only the extension goes")
            << QStringList{"Game.kvg", "Notes.txt", "Tom & Jerry.kvg", "Twice.kvg.kvg"}
            << QStringList{"Game", "Notes.txt", "Tom && Jerry", "Twice.kvg"} << 4;
        // The same file listed twice appears twice.
        QTest::newRow("the same file twice") << QStringList{"A.kvg", "A.kvg"} << QStringList{"A", "A"} << 2;
    }
    void openRecentEntries()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, shown);
        QFETCH(int, remaining);
        for (const QString& f : files) {
            const bool deleted = f.startsWith('-');
            const QString path = dir.filePath(deleted ? f.mid(1) : f);
            // Names marked as deleted are never written, so their paths point to nothing.
            if (!deleted)
                touch(f);
            app->RecentFiles.append(path);
        }
        // The enabling pass builds the Open Recent submenu from the list.
        fullPass();
        QVERIFY(MenuItems::item("FileOpenRecent")->isEnabled());
        QCOMPARE(menuTexts(openRecentMenu()), shown);
        QCOMPARE(app->RecentFiles.count(), remaining);
        for (int i = 0; i < shown.size(); ++i) {
            QAction* item = MenuItems::item("FileRecentItem", i);
            QVERIFY(item->isEnabled());
            // The menu item with index i must be the submenu's action at position i.
            QCOMPARE(openRecentMenu()->actions().at(i), item);
        }
        // A key's pass, with the submenu open, keeps the entries as built.
        const QList<QAction*> built = openRecentMenu()->actions();
        QWidget anyWidget;
        QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        // Sent straight to a widget that was never shown, so no window is needed for the pass.
        QCoreApplication::sendEvent(&anyWidget, &key);
        QCOMPARE(openRecentMenu()->actions(), built);
        QVERIFY(MenuItems::item("FileOpenRecent")->isEnabled());
        for (QAction* a : built)
            QVERIFY(a->isEnabled());
    }

    void openRecentWithEveryFileGone()
    {
        // Neither file is ever written.
        app->RecentFiles.append(dir.filePath("Gone1.kvg"));
        app->RecentFiles.append(dir.filePath("Gone2.kvg"));
        fullPass();
        QVERIFY(MenuItems::item("FileOpenRecent")->isEnabled());
        // The first pass finds every file gone: the submenu and the list are emptied, yet the item
        // stays enabled. Only the second pass, with the list empty, disables it.
        QVERIFY(openRecentMenu()->actions().isEmpty());
        QVERIFY(app->RecentFiles.isEmpty());
        fullPass();
        QVERIFY(!MenuItems::item("FileOpenRecent")->isEnabled());
    }

    void openRecentItem()
    {
        // Normalized to match the form that the recent list stores.
        const QString game = RecentDocuments::normalized(writeGame("Recent Game.kvg"));
        const QString gone = touch("Gone.kvg");
        app->RecentFiles.append(gone);
        app->RecentFiles.append(game);
        fullPass();
        // Deleted after the menu was built: nothing happens, nothing shows.
        QFile::remove(gone);
        // Opening it fails without a box, and the list keeps both entries.
        QVERIFY(!app->FileRecentItem(0));
        QCOMPARE(gameWindows(), 0);
        QCOMPARE(app->RecentFiles.files(), (QStringList{gone, game}));
        // Entry 1 is the game; opening it takes it out of the list and leaves only the missing
        // file.
        QVERIFY(app->FileRecentItem(1));
        // The opened window is first in the registry, which means it is in front.
        auto* w = qobject_cast<WindowGame*>(WindowRegistry::instance().at(0));
        QVERIFY(w && w->isVisible());
        QCOMPARE(cleanTitle(w), QStringLiteral("Recent Game"));
        QCOMPARE(w->GameFile, game);
        QVERIFY(!w->isWindowModified());
        QCOMPARE(app->RecentFiles.files(), QStringList{gone});
        QVERIFY(ui->messages.isEmpty());
    }

    void openDocument_data()
    {
        QTest::addColumn<QString>("storedState"); // "", "window", "text", "bytes"
        QTest::addColumn<QString>("title");
        QTest::newRow("no stored state") << ""
                                         << "My Game";
        QTest::newRow("stored title wins") << "window"
                                           << "Stored Title";
        QTest::newRow("a stored value of another kind") << "text"
                                                        << "My Game";
        QTest::newRow("stored bytes that hold no state") << "bytes"
                                                         << "My Game";
    }
    void openDocument()
    {
        QFETCH(QString, storedState);
        QFETCH(QString, title);
        const QString path = RecentDocuments::normalized(writeGame("My Game.kvg"));
        // Drops any window state stored under the path by an earlier run.
        BPrefs::Remove(BValue(path));
        if (storedState == "window") {
            WindowGame* other = WindowGame::create();
            setCleanTitle(other, QStringLiteral("Stored Title"));
            // The state of another window is stored under the document's path; its title then wins
            // over the file name.
            BPrefs::Value(BValue(path), BValue(BPrefs::SerializeWindow(other)));
            delete other;
        } else if (storedState == "text") {
            BPrefs::Value(BValue(path), BValue(QStringLiteral("no window here")));
        } else if (storedState == "bytes") {
            // Nine bytes that hold no window state; opening falls back to the title taken from the
            // file name.
            BPrefs::Value(BValue(path), BValue(QByteArray("\x00\x01garbage", 9)));
        }
        // Example: path, Other, path, path; opening path leaves Other, path, so one of the three
        // copies stays.
        for (const QString& f : {path, dir.filePath("Other.kvg"), path, path})
            app->RecentFiles.append(f);
        WindowGame* w = app->OpenWindow(path);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(WindowRegistry::instance().at(0), w);
        QCOMPARE(cleanTitle(w), title);
        QVERIFY(!w->isWindowModified());
        QCOMPARE(w->GameFile, path);
        QCOMPARE(app->RecentFiles.files(), (QStringList{dir.filePath("Other.kvg"), path}));
        QVERIFY(ui->messages.isEmpty());
        BPrefs::Remove(BValue(path));
    }

    void openDocumentAlreadyOpen()
    {
        const QString path = RecentDocuments::normalized(writeGame("Shown.kvg"));
        WindowGame* shown = app->OpenWindow(path);
        QVERIFY(shown);
        // A new title and the changed mark show that opening it again does not reload it.
        setCleanTitle(shown, QStringLiteral("Renamed"));
        shown->SetDirtyFlag(true);
        // Another window comes in front, so the reopen has to bring the shown window forward
        // again.
        WindowGame* other = app->NewWindow();
        QCOMPARE(WindowRegistry::instance().at(0), other);
        app->RecentFiles.append(path);
        const int windows = WindowRegistry::instance().count();

        // "./Shown.kvg" names the same file; the window already shown is returned and no new one
        // is made.
        QCOMPARE(app->OpenWindow(dir.filePath("./Shown.kvg")), shown);
        QCOMPARE(WindowRegistry::instance().count(), windows);
        QCOMPARE(WindowRegistry::instance().at(0), shown);
        QCOMPARE(cleanTitle(shown), QStringLiteral("Renamed"));
        // The modified mark still agrees with Dirty.
        QCOMPARE(shown->isWindowModified(), shown->Dirty);
        // The list drops the path although no new window opened.
        QCOMPARE(app->RecentFiles.files(), QStringList{path});

        // A hidden window is never matched: the document opens again.
        shown->hide();
        WindowGame* again = app->OpenWindow(path);
        QVERIFY(again && again != shown);
        // The hidden window, the other window and the new one make three.
        QCOMPARE(gameWindows(), 3);
    }

    void failedOpenLeavesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged document") << "damaged";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("path differing in case from an open one") << "case";
    }
    void failedOpenLeavesNothing()
    {
        QFETCH(QString, kind);
        QString path;
        if (kind == "damaged") {
            // A few bytes that the document reader rejects.
            path = touch("Damaged.kvg", QByteArray("\x3f\xd3\xd7", 3));
        } else if (kind == "missing") {
            path = dir.filePath("Missing.kvg");
        } else {
            const QString real = RecentDocuments::normalized(writeGame("Cased.kvg"));
            QVERIFY(app->OpenWindow(real));
            // A lower-case spelling of an open document's name. No file has that name, and the
            // open window is not matched by case.
            path = dir.filePath("cased.kvg");
        }
        app->RecentFiles.append(path);
        const int windows = WindowRegistry::instance().count();
        // A failed open returns null and adds no window; the list keeps the path it was given.
        QCOMPARE(app->OpenWindow(path), nullptr);
        QCOMPARE(ui->messages.size(), 1);
        // One report that names the file, not an internal error.
        QVERIFY2(ui->messages.constFirst().contains(QFileInfo(path).fileName()),
                 qPrintable(ui->messages.constFirst()));
        QVERIFY(!ui->messages.constFirst().contains("internal error"));
        QCOMPARE(WindowRegistry::instance().count(), windows);
        QCOMPARE(app->RecentFiles.files(), QStringList{path});

        // Quitting stores nothing for the document that did not open.
        BPrefs::Remove(BValue(path));
        // The quit stores state for the open documents; the failed path must get none, and it
        // stays exactly once in the list.
        QVERIFY(app->FileQuit());
        QVERIFY(!stored(path));
        QCOMPARE(app->RecentFiles.files().count(path), 1);
    }

    void untitledNames()
    {
        // Each new untitled window takes the lowest free number: after "Untitled 1" is deleted,
        // the next new window gets that name again.
        WindowGame* first = app->NewWindow();
        QVERIFY(first && first->isVisible());
        QCOMPARE(cleanTitle(first), QStringLiteral("Untitled"));
        QVERIFY(!first->isWindowModified());
        QVERIFY(first->GameFile.isEmpty());
        WindowGame* second = app->NewWindow();
        QCOMPARE(cleanTitle(second), QStringLiteral("Untitled 1"));
        WindowGame* third = app->NewWindow();
        QCOMPARE(cleanTitle(third), QStringLiteral("Untitled 2"));
        delete second;
        QCOMPARE(cleanTitle(app->NewWindow()), QStringLiteral("Untitled 1"));
        // The raw title keeps Qt's "[*]" placeholder for the modified mark, and the newest window
        // is first in the registry.
        QCOMPARE(WindowRegistry::instance().at(0)->windowTitle(), QStringLiteral("Untitled 1[*]"));
    }

    void fileOpenDialog_data()
    {
        QTest::addColumn<QString>("answer"); // "" cancelled
        QTest::addColumn<bool>("result");
        QTest::newRow("cancelled") << "" << false;
        QTest::newRow("a file deleted meanwhile") << "Deleted.kvg" << false;
        QTest::newRow("a document") << "Chosen.kvg" << true;
    }
    void fileOpenDialog()
    {
        QFETCH(QString, answer);
        QFETCH(bool, result);
        if (answer == "Chosen.kvg")
            writeGame(answer);
        // An empty QString stands for a cancelled dialog; Deleted.kvg is never written.
        ui->openNames.push_back(answer.isEmpty() ? QString() : dir.filePath(answer));
        // Both a cancel and a file that has gone return false, and neither shows a box.
        QCOMPARE(app->FileOpen(), result);
        QCOMPARE(gameWindows(), result ? 1 : 0);
        QVERIFY(ui->messages.isEmpty());
        // Exactly one file request is made, titled Open, with a filter that includes *.kvg.
        QCOMPARE(ui->fileRequests.size(), 1);
        QCOMPARE(ui->fileRequests.constFirst().title, QStringLiteral("Open"));
        QVERIFY(ui->fileRequests.constFirst().nameFilter.contains("*.kvg"));
    }

    // File > "Open..." chosen from the menu asks with its own name as the title.
    void fileOpenFromTheMenuHasItsTitle()
    {
        // The menu item is triggered while a shown game window is in front.
        QVERIFY(QTest::qWaitForWindowExposed(app->NewWindow()));
        MenuItems::item("FileOpen")->trigger();
        QCOMPARE(ui->fileRequests.size(), 1);
        QCOMPARE(ui->fileRequests.constFirst().title, QStringLiteral("Open"));
    }

    void quitClosesFrontToBack()
    {
        const QString a = RecentDocuments::normalized(writeGame("A.kvg"));
        const QString b = RecentDocuments::normalized(writeGame("B.kvg"));
        // A is opened first and B second, so B is in front.
        QVERIFY(app->OpenWindow(a));
        QVERIFY(app->OpenWindow(b));
        app->NewWindow(); // untitled: leaves no trace
        markAllUnchanged();
        // Without the old file, the disk check sees only what the quit writes.
        QFile::remove(BPrefs::PrefsFile());
        // The spy counts quitCompleted; a finished quit emits it once.
        QSignalSpy done(app.get(), &App::quitCompleted);
        QVERIFY(app->FileQuit());
        QCOMPARE(done.size(), 1);
        // The windows that the quit closed are deleted later, so the deferred deletes are flushed
        // before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowRegistry::instance().count(), 0);
        // B was in front and closed first, so A, closed last, is the newest.
        QCOMPARE(app->RecentFiles.files(), (QStringList{a, b}));
        const BDict disk = prefsOnDisk();
        QCOMPARE(disk.value(BValue(recentKey(0))).toFileRef().path, a);
        QCOMPARE(disk.value(BValue(recentKey(1))).toFileRef().path, b);
        QVERIFY(!disk.hasKey(BValue(recentKey(2))));
        // Window state is stored under each document's path, but not for the untitled window.
        QVERIFY(disk.hasKey(BValue(a)) && disk.hasKey(BValue(b)));
        // Every window is unchanged, so no question is asked.
        QVERIFY(ui->questions.isEmpty());
    }

    void quitRefusedByOneWindow()
    {
        WindowGame* keep = app->NewWindow();
        app->NewWindow(); // in front, closes first
        markAllUnchanged();
        keep->SetDirtyFlag(true);
        // The scripted answer is Cancel for the save question of the changed window.
        ui->answers.push_back(1); // Cancel
        // Shows that a refused quit writes no preferences.
        QFile::remove(BPrefs::PrefsFile());
        QVERIFY(app->FileQuit());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ui->questions.size(), 1);
        // The window in front has already closed; the quit stops at keep's refusal, Event_Close
        // does not run and the quitting flag is cleared again.
        QCOMPARE(WindowRegistry::instance().windows(), QList<QWidget*>{keep});
        QVERIFY(!app->closeEventRun());
        QVERIFY(!QFile::exists(BPrefs::PrefsFile()));
        QVERIFY(!KelvaneApplication::quitting());
        // Asked again, the user lets it go: the quit completes.
        ui->answers.push_back(2); // Don't Save
        QVERIFY(app->FileQuit());
        QCOMPARE(ui->questions.size(), 2);
        QVERIFY(app->closeEventRun());
        // Only the completed quit writes the preferences file.
        QVERIFY(QFile::exists(BPrefs::PrefsFile()));
    }

    void quitRefusedWhileAQuestionIsOpen()
    {
        app->NewWindow();
        // FileQuit is called while the dialog is open; 0 is the dialog's result. The quit must
        // close no window and must not run Event_Close.
        ui->dialogAnswer = [&](QDialog&) {
            app->FileQuit();
            return 0;
        };
        QDialog dialog;
        UiServices::instance().execDialog(dialog);
        QCOMPARE(gameWindows(), 1);
        QVERIFY(!app->closeEventRun());
    }

    void closingTheLastWindowQuits()
    {
        // With the quit sequence turned on, closing the last window starts it.
        app->setRunsQuitSequence(true);
        WindowGame* first = app->NewWindow();
        WindowGame* second = app->NewWindow();
        markAllUnchanged();
        QVERIFY(first->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Lets the work queued by the close run before the check.
        QCoreApplication::processEvents();
        // One window is still open, so the quit has not run.
        QVERIFY(!app->closeEventRun());
        QVERIFY(second->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(app->closeEventRun());
    }

    void unhandledErrorIsReportedAndLeftBehind()
    {
        // The call returns false and reports one box. section('\n', 2) keeps the message from its
        // third line on.
        QVERIFY(!app->Event_UnhandledException(std::make_exception_ptr(NilObjectError())));
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.constFirst().section('\n', 2),
                 QStringLiteral("App UnhandledException: Nil object"));
        // The program carries on: commands still work.
        QVERIFY(app->FileNew());
        QCOMPARE(gameWindows(), 1);
    }

    void savedClosedAndReopened_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<QString>("mutation");
        // Each row gives a role count and a mutation command string, which goes to MutationHandle
        // as it stands.
        QTest::newRow("one role, four strategies") << 1 << "add/300/1/0";
        QTest::newRow("two roles, three strategies") << 2 << "kill/120/0/1";
    }
    void savedClosedAndReopened()
    {
        QFETCH(int, roles);
        QFETCH(QString, mutation);
        const QString path =
            RecentDocuments::normalized(dir.filePath(QStringLiteral("Game %1.kvg").arg(roles)));

        // The QPointer turns null when the window is deleted, which is how the close is checked.
        QPointer<WindowGame> w = app->NewWindow();
        QVERIFY(w);
        // The content area is what is restored; the menu bar sits above it.
        w->resize(1000, 700 + w->height() - w->Content->height());
        // The new size may reach the content only after events are processed, hence QTRY.
        QTRY_COMPARE(w->Content->size(), QSize(1000, 700));
        applyGameDocument(*w, richGame(roles));
        // Edits as the user makes them.
        w->PropValue[1]->setFocus();
        w->PropValue[1]->selectAll();
        // Typed keys take the path of user input, unlike the values that applyGameDocument sets.
        QTest::keyClicks(w->PropValue[1], "42.5");
        w->MutationHandle(mutation);
        QVERIFY(w->Dirty);

        ui->saveNames.push_back(path);
        // The window has no file yet, so FileSave asks for a name and receives path from the
        // scripted answers.
        QVERIFY(CommandRouter::instance().dispatch(QStringLiteral("FileSave")));
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(w->GameFile, path);
        QVERIFY(!w->Dirty);
        // Taken after the save, so that GameFile and a cleared Dirty match the reopened window.
        const QStringList before = record(*w);
        const QStringList shownBefore = panels(*w);
        const QImage plotBefore = w->GamePlot->ReturnPicture();
        // The typed 42.5 replaced slot 1, and slot 0 kept its exact double.
        QVERIFY(before.join(u'\n').contains("Proportions1 33.299999999999997,42.5,12,"));

        QVERIFY(CommandRouter::instance().dispatch(QStringLiteral("FileClose")));
        // The close deletes the window later; the flush makes the QPointer null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);

        WindowGame* reopened = app->OpenWindow(path);
        QVERIFY(reopened);
        // The content size comes back at reopening, from the window state stored at close.
        QCOMPARE(reopened->Content->size(), QSize(1000, 700));
        QCOMPARE(record(*reopened), before);
        QCOMPARE(panels(*reopened), shownBefore);
        QCOMPARE(reopened->GamePlot->ReturnPicture(), plotBefore);
        QVERIFY(ui->messages.isEmpty());
        // Removes the window state stored under the path, so that it reaches no later row or run.
        BPrefs::Remove(BValue(path));
    }
};

KELVANE_TEST_MAIN(TestApp)
#include "tst_app.moc"
