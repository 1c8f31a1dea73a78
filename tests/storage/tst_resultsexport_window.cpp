// Export Results reached through the game window's menu item: enabled while
// a game is in front, proposing the window's title, writing what the game
// window computed.

#include "Commands.h"
#include "ResultsExport.h"
#include "TestMain.h"
#include "UiServices.h"
#include "WindowGame.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

class TestResultsExportWindow : public QObject {
    Q_OBJECT

private slots:
    void exportThroughMenuItem()
    {
        ScriptedUiServices ui;
        QAction action(QStringLiteral("Export Results..."));
        CommandRouter& router = CommandRouter::instance();
        // Registering ties the action to the command, so enablingPass sets its enabled state and
        // trigger dispatches it.
        router.registerItem(QStringLiteral("FileExportResults"), &action, false);
        QTemporaryDir dir;
        QPointer<WindowGame> game = WindowGame::create();
        setCleanTitle(game, QStringLiteral("Hawks and Doves"));
        game->SetDirtyFlag(false);
        // The game is raised and made active so the router targets this window.
        WindowRegistry::instance().raise(game);
        QVERIFY(QTest::qWaitForWindowActive(game));

        router.enablingPass();
        QVERIFY(action.isEnabled());

        ui.saveNames.push_back(QString());
        // An empty answer cancels the export. The dispatch returns false, yet the proposal takes
        // the window's clean title and parents the dialog to the game.
        QVERIFY(!router.dispatch(QStringLiteral("FileExportResults"))); // cancelled
        QCOMPARE(ui.fileRequests.last().suggestedName, QStringLiteral("Hawks and Doves.txt"));
        QCOMPARE(ui.fileRequests.last().parent, game.data());

        const QString path = dir.filePath(QStringLiteral("Hawks and Doves.txt"));
        ui.saveNames.push_back(path);
        action.trigger();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written, ResultsText(*game).toUtf8());
        // The header plus PlotPoints + 1 rows, with no newline after the last row.
        QCOMPARE(written.count('\n'), game->PlotPoints + 1);
        QCOMPARE(ui.beeps, 0);
        QVERIFY(!game->Dirty);
        QVERIFY(ui.messages.isEmpty());

        // The action is unregistered before it goes out of scope at the end of this function.
        router.unregisterItem(&action);
        game->close();
        delete game.data();
    }
};

KELVANE_TEST_MAIN(TestResultsExportWindow)
#include "tst_resultsexport_window.moc"
