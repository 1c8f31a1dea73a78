// Export Results on a headless game: the exact text for one and two roles,
// the recomputation of tables smaller than the game, the dialog's proposal,
// cancelling, and a write that fails.

#include "FileBytes.h"
#include "GameCore.h"
#include "ResultsExport.h"
#include "TestMain.h"
#include "UiServices.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

// A game without a window. It counts PlotRepaint calls so the tests can show that an export never
// repaints.
class TestGame : public GameCore {
public:
    TestGame()
    {
        SetDefaults();
        UpdateAll();
        // The dirty flag is cleared after the full update, so a later check of Dirty sees only
        // what the export did.
        SetDirtyFlag(false);
    }
    int repaints = 0;
    void PlotRepaint() override { ++repaints; }
};

// Tables of exactly (rows, columns), filled row by row from values.
void fill(Array2D<double>& table, int rows, int columns, const QList<double>& values)
{
    table.resize(rows, columns);
    // The table is resized first so it has exactly these dimensions. Value i then lands at row i /
    // columns, column i % columns; with 3 columns, the fifth value (i = 4) goes to (1, 1).
    for (int i = 0; i < values.size(); ++i)
        table(i / columns, i % columns) = values.at(i);
}

} // namespace

// Each test drives FileExportResultsByMenu through a scripted UI. The UI answers the save dialog
// from saveNames and records beeps, messages and file requests, so results can be checked without
// a real dialog.
class TestResultsExport : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedUiServices> m_ui;
    // A fresh temporary folder for each test. Resetting it in cleanup removes it with whatever was
    // written.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_ui = std::make_unique<ScriptedUiServices>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        m_dir.reset();
        m_ui.reset();
    }

    void exactText_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("extraRows"); // tables larger than the game
        QTest::addColumn<int>("extraColumns");
        QTest::addColumn<QString>("expected");
        // One role, the third strategy unnamed; generations count by 10;
        // whole numbers as integers (-0 too), other values in their shortest
        // form.
        const QString one = "Generation\tHawk\tDove\tStrategy 3"
                            "\n0\t0.5\t0.25\t0.25"
                            "\n10\t1\t0\t1e-20"
                            "\n20\t0.1\t0.30000000000000004\t0";
        QTest::newRow("one role") << 1 << 0 << 0 << one;
        // Three extra rows and two extra columns yield the same text as exact tables. Only
        // PlotPoints + 1 rows and StrategyCount columns are read.
        QTest::newRow("one role, larger tables") << 1 << 3 << 2 << one;
        // Two roles: role 1's columns, then role 2's, labels with the role.
        QTest::newRow("two roles")
            << 2 << 0 << 0
            << QString("Generation\tHawk Buyer\tDove Buyer\tStrategy 1 Role 2\tStrategy 2 Role 2"
                       "\n0\t0.5\t0.25\t0.75\t0.125"
                       "\n10\t1\t0\t0.625\t1e+300"
                       "\n20\t0.1\t0.30000000000000004\t2\t3");
    }

    void exactText()
    {
        QFETCH(int, roles);
        QFETCH(int, extraRows);
        QFETCH(int, extraColumns);
        QFETCH(QString, expected);
        TestGame game;
        // One role gets three strategies and two roles get two each. StrategyCount, read below,
        // follows from this.
        game.SetGameType(roles, roles == 1 ? 3 : 2, true);
        game.StrategyName1(0) = "Hawk";
        game.StrategyName1(1) = "Dove";
        // Empty names come out as numbered labels: "Strategy 3" for role 1, and "Strategy 1 Role
        // 2" once role 2's name is empty as well.
        game.StrategyName1(2) = "";
        game.RoleName(0) = "Buyer";
        game.RoleName(1) = "";
        game.StrategyName2(0) = "";
        game.StrategyName2(1) = "";
        // Two plot points of 10 generations give the three rows for generations 0, 10 and 20.
        game.PlotPoints = 2;
        game.GenPerPoint = 10;
        const int n = game.StrategyCount;
        const QList<double> values1 = roles == 1
            ? QList<double>{0.5, 0.25, 0.25, 1, 0, 1e-20, 0.1, 0.1 + 0.2, -0.0}
            : QList<double>{0.5, 0.25, 1, 0, 0.1, 0.1 + 0.2};
        QList<double> wide1;
        // Each row gets n values followed by extraColumns copies of 99. With n = 3 and two extra
        // columns, row 0 is 0.5, 0.25, 0.25, 99, 99. No 99 appears in the expected text.
        for (int r = 0; r < 3; ++r) {
            wide1.append(values1.mid(r * n, n));
            for (int c = 0; c < extraColumns; ++c)
                wide1.append(99);
        }
        fill(game.Frequency1, 3 + extraRows, n + extraColumns, wide1);
        // Role 2's table is filled even in the one-role case, where the expected text leaves it
        // out.
        fill(game.Frequency2, 3, 2, {0.75, 0.125, 0.625, 1e300, 2, 3});

        // The tables are not short, so the export writes the hand-filled values rather than
        // recomputing them.
        QVERIFY(!game.FrequenciesShort());
        const QString dest = m_dir->filePath("Results.txt");
        // The scripted save dialog answers with this path.
        m_ui->saveNames.push_back(dest);
        QVERIFY(FileExportResultsByMenu(game, "Untitled", nullptr));

        // Bytes are compared exactly. The expected text has no newline after its last row.
        QCOMPARE(fileBytes(dest), expected.toUtf8());
        QCOMPARE(m_ui->beeps, 0);
        QVERIFY(m_ui->messages.isEmpty());
        QVERIFY(!game.Dirty);
    }

    // Tables smaller than the game in either dimension, or role 2's alone,
    // are computed again from generation 0 before anything is written: the
    // text is that of a freshly computed game, with one beep, no repaint and
    // no changed mark.
    void staleTablesRecomputedFirst_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("rows1");
        QTest::addColumn<int>("columns1");
        QTest::addColumn<int>("rows2");
        QTest::addColumn<int>("columns2");
        // With 250 plot points, a full table is 251 rows by 2 columns per role. Each row of data
        // shrinks one dimension of one role. Role 2's table counts only when the game has two
        // roles.
        QTest::newRow("too few rows") << 1 << 3 << 2 << 251 << 2;
        QTest::newRow("too few columns") << 1 << 251 << 1 << 251 << 2;
        QTest::newRow("role 2 too few rows") << 2 << 251 << 2 << 100 << 2;
        QTest::newRow("role 2 too few columns") << 2 << 251 << 2 << 251 << 1;
    }

    void staleTablesRecomputedFirst()
    {
        QFETCH(int, roles);
        QFETCH(int, rows1);
        QFETCH(int, columns1);
        QFETCH(int, rows2);
        QFETCH(int, columns2);
        TestGame reference;
        reference.SetGameType(roles, 2, true);
        reference.UpdateAll();
        QCOMPARE(reference.PlotPoints, 250);
        // The expected text comes from a game computed afresh, not from a written string. The
        // export must reproduce that game's full results.
        const QString expected = ResultsText(reference);
        QCOMPARE(expected.count(u'\n'), 251);
        QVERIFY(expected.startsWith("Generation\t"));
        // 251 newlines cover a header and 251 rows for generations 0 through 500.
        QVERIFY(expected.section(u'\n', -1).startsWith("500\t")); // 250 points of 2 generations

        TestGame game;
        game.SetGameType(roles, 2, true);
        game.UpdateAll();
        game.SetDirtyFlag(false);
        game.Frequency1.resize(rows1, columns1);
        game.Frequency2.resize(rows2, columns2);
        QVERIFY(game.FrequenciesShort());
        // Cleared after UpdateAll so only repaints caused by the export are counted.
        game.repaints = 0;
        const QString dest = m_dir->filePath("Stale.txt");
        m_ui->saveNames.push_back(dest);

        QVERIFY(FileExportResultsByMenu(game, "Untitled", nullptr));

        // The single beep marks the recomputation.
        QCOMPARE(m_ui->beeps, 1);
        QCOMPARE(game.repaints, 0);
        QVERIFY(!game.Dirty);
        QCOMPARE(QString::fromUtf8(fileBytes(dest)), expected);
    }

    void proposedName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("proposed");
        // Without a stored file, the window title with ".txt" is proposed.
        QTest::newRow("untitled") << "Untitled 2"
                                  << ""
                                  << "Untitled 2.txt";
        // A stored file's base name wins over the title. The ".kvg" extension is dropped without
        // regard to case, while any other extension is kept and ".txt" is appended.
        QTest::newRow("stored") << "Shown title"
                                << "/d/Game.kvg"
                                << "Game.txt";
        QTest::newRow("stored, other case") << "x"
                                            << "/d/Game.KVG"
                                            << "Game.txt";
        QTest::newRow("stored, other extension") << "x"
                                                 << "/d/Game.dat"
                                                 << "Game.dat.txt";
        QTest::newRow("slash in title") << "a/b"
                                        << ""
                                        << "a-b.txt";
    }

    void proposedName()
    {
        QFETCH(QString, title);
        QFETCH(QString, file);
        QFETCH(QString, proposed);
        TestGame game;
        game.GameFile = file;
        // An empty answer cancels the dialog, so the call returns false but the file request is
        // still recorded.
        m_ui->saveNames.push_back(QString());
        QVERIFY(!FileExportResultsByMenu(game, title, nullptr));
        QCOMPARE(m_ui->fileRequests.size(), 1);
        QCOMPARE(m_ui->fileRequests.first().suggestedName, proposed);
        QCOMPARE(m_ui->fileRequests.first().nameFilter, QString("Text (*.txt)"));
    }

    // Cancelling writes nothing and leaves even stale tables alone.
    void cancelWritesNothing()
    {
        TestGame game;
        // Shrinks the table so it is stale. Its rows are still 3 afterwards, which shows nothing
        // was recomputed before the dialog was answered.
        game.Frequency1.resize(3, 2);
        m_ui->saveNames.push_back(QString());
        QVERIFY(!FileExportResultsByMenu(game, "Untitled", nullptr));
        QCOMPARE(m_ui->beeps, 0);
        QCOMPARE(game.Frequency1.rows(), 3);
        QVERIFY(QDir(m_dir->path()).isEmpty());
        QVERIFY(m_ui->messages.isEmpty());
    }

    // A file that cannot be written is reported by name and reason, and
    // the command answers false.
    void failedWriteReported()
    {
        TestGame game;
        // The parent folder does not exist, so the write fails with ENOENT. The message holds the
        // quoted file name and that error's system text.
        m_ui->saveNames.push_back(m_dir->filePath("no such folder/Results.txt"));
        QVERIFY(!FileExportResultsByMenu(game, "Untitled", nullptr));
        QCOMPARE(m_ui->messages.size(), 1);
        QVERIFY2(
            m_ui->messages.first().contains("Results.txt\" could not be written: " + systemErrorText(ENOENT)),
            qPrintable(m_ui->messages.first()));
    }
};

KELVANE_TEST_MAIN(TestResultsExport)
#include "tst_resultsexport.moc"
