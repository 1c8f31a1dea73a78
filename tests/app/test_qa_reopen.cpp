// A game saved from its window, closed and opened again shows the same game:
// every field of the record, the side panels and the plot.

#include "AppTestSupport.h"
#include "BPrefs.h"
#include "Controls.h"
#include "GameDocument.h"
#include "GamePlotCanvas.h"
#include "GameRecord.h"
#include "TestMain.h"
#include "VariableField.h"

#include <QTemporaryDir>

namespace {

// What the side panels and the results panel show.
QStringList panels(const WindowGame& w)
{
    QStringList shown;
    // Each of the six slots gives both whether its field is shown and its text, so a field hidden
    // in one window and shown in the other makes the lists differ.
    for (size_t i = 0; i < 6; ++i)
        shown << QStringLiteral("prop %1 %2 %3").arg(i).arg(w.PropValue[i]->isVisible()).arg(w.PropValue[i]->text())
              << QStringLiteral("var %1 %2 %3").arg(i).arg(w.VarValue[i]->isVisible()).arg(w.VarValue[i]->text());
    shown << "related " + QString::number(w.CheckRelated->isChecked()) + " " + w.VarRelatedness->text()
          << "baseline " + w.VarBaseline->text()
          << "limit " + QString::number(w.CheckLimitFreq->isChecked()) + " " + w.FreqLimitEdit->text()
          << "areas " + QString::number(w.DispTypeRad[0]->isChecked())
          << "generations " + w.DispGenerations->currentText()
          << "caption " + w.GroupProp[0]->title() + " / " + w.GroupProp[1]->title();
    return shown;
}

// Fills almost every field with a value other than the default. n is 4 strategies for one role and
// 3 for two. Slots past n still hold values, and these must come back unchanged as well.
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
    // 33.3 has no exact binary form; the record shows it as 33.299999999999997, which the check
    // after the save relies on.
    d.Proportions1 = {33.3, 0, 12, 7, 100, 100};
    d.Proportions2 = {1, 2.5, 40, 100, 100, 100};
    d.Variable = {"v", "", "c", "", "", ""};
    d.VariableDef = {"value", "", "cost of a fight", "", "", ""};
    d.VariableVal = {4, 1, 6.5, 1, 1, 1};
    d.MatrixText1.resize(n, n);
    d.MatrixText2.resize(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Example: i = 0 and j = 1 give "(v-c)/2+1*π", so each cell is a different formula
            // with a character outside ASCII.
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

// Every data row gets a fresh App and scripted boxes from init. The temporary folder lasts for the
// whole class, and the file name carries the role count so that the two rows write different
// files.
class TestQaReopen : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedUiServices> ui;
    std::unique_ptr<App> app;
    QTemporaryDir dir;

private slots:
    void init()
    {
        ui = std::make_unique<ScriptedUiServices>();
        app = std::make_unique<App>();
    }
    void cleanup()
    {
        // Windows are deleted before the App and the scripted boxes are reset, so no window
        // outlives the objects it was made with.
        deleteAllWindows();
        app.reset();
        ui.reset();
    }

    void savedClosedAndReopened_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<QString>("mutation");
        // Each row pairs a role count with a mutation command string, which goes to MutationHandle
        // as it stands.
        QTest::newRow("one role, four strategies") << 1 << "add/300/1/0";
        QTest::newRow("two roles, three strategies") << 2 << "kill/120/0/1";
    }
    void savedClosedAndReopened()
    {
        QFETCH(int, roles);
        QFETCH(QString, mutation);
        // Normalized, so that it equals the GameFile that the save sets.
        const QString path = RecentDocuments::normalized(dir.filePath(QStringLiteral("Game %1.kvg").arg(roles)));

        // The QPointer becomes null once the window is deleted, which is how the test sees that
        // the close really happened.
        QPointer<WindowGame> w = app->NewWindow();
        QVERIFY(w);
        // The content area is what is restored; the menu bar sits above it.
        w->resize(1000, 700 + w->height() - w->Content->height());
        // QTRY waits, because the new size may reach the content only after events are processed.
        QTRY_COMPARE(w->Content->size(), QSize(1000, 700));
        applyGameDocument(*w, richGame(roles));
        // Edits as the user makes them.
        w->PropValue[1]->setFocus();
        w->PropValue[1]->selectAll();
        // Typed keys go through the field's own input handling, unlike the values that
        // applyGameDocument sets.
        QTest::keyClicks(w->PropValue[1], "42.5");
        w->MutationHandle(mutation);
        // The edits must mark the game as changed; the save below then clears the mark.
        QVERIFY(w->Dirty);

        ui->saveNames.push_back(path);
        // The window has no file yet, so FileSave asks for a name and receives path from the
        // scripted answers.
        QVERIFY(CommandRouter::instance().dispatch(QStringLiteral("FileSave")));
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(w->GameFile, path);
        QVERIFY(!w->Dirty);
        // Taken after the save, so that GameFile and a cleared Dirty match what the reopened
        // window should hold.
        const QStringList before = record(*w);
        const QStringList shownBefore = panels(*w);
        const QImage plotBefore = w->GamePlot->ReturnPicture();
        // Shows that the typed 42.5 replaced slot 1 while slot 0 kept its exact double.
        QVERIFY(before.join(u'\n').contains("Proportions1 33.299999999999997,42.5,12,"));

        QVERIFY(CommandRouter::instance().dispatch(QStringLiteral("FileClose")));
        // The closed window is deleted later; flushing the deferred deletes makes the QPointer
        // null before it is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);

        WindowGame* reopened = app->OpenWindow(path);
        QVERIFY(reopened);
        // The content size comes back at reopening, so the window's own state is restored along
        // with the game.
        QCOMPARE(reopened->Content->size(), QSize(1000, 700));
        QCOMPARE(record(*reopened), before);
        QCOMPARE(panels(*reopened), shownBefore);
        QCOMPARE(reopened->GamePlot->ReturnPicture(), plotBefore);
        QVERIFY(ui->messages.isEmpty());
        // The preferences keep an entry under the document's path; removing it keeps it out of
        // later rows and runs.
        BPrefs::Remove(BValue(path));
    }
};

KELVANE_TEST_MAIN(TestQaReopen)
#include "test_qa_reopen.moc"
