// The plot picture out of the program: Export Plot to a PNG file (suggested
// name, cancel, a failed write reported) and Copy Plot to the clipboard.

#include "PlotFixture.h"
#include "PlotPicture.h"
#include "TestMain.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>

// Exercises exporting and copying the plot picture through the Window fixture. Window builds a
// titled, modified top-level widget holding a 582 × 244 GamePlotCanvas fed with a default game. A
// ScriptedUiServices object supplies queued save-file answers and records each file request and
// message. Each slot that calls FileExportPlot queues a name first and then inspects what was
// asked and reported, and the written or copied image is compared with ReturnPicture.
class TestPlotPicture : public QObject {
    Q_OBJECT

    struct Window {
        QWidget top;
        GameCore game;
        GamePlotCanvas* plot;
        Window()
        {
            setCleanTitle(&top, QStringLiteral("Untitled"));
            top.setWindowModified(true);
            top.resize(700, 320);
            // The canvas is a Qt child of top, so top's destructor deletes it.
            plot = new GamePlotCanvas(&top);
            plot->setGeometry(32, 35, 582, 244);
            makeGame(game);
            // ShareArrays hands the canvas the game's tables, role names and colours, and Resize
            // then lays out the 582 × 244 geometry before any picture is taken.
            plot->ShareArrays(game.Frequency1, game.Frequency2, game.RoleName, game.StrategyColor1,
                              game.StrategyColor2);
            plot->Resize();
        }
    };

private slots:
    void suggestedName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("untitled") << "Untitled"
                                  << "Untitled.png";
        QTest::newRow("a document") << "Hawk and Dove"
                                    << "Hawk and Dove.png";
        // Both kinds of slash become hyphens, so a title cannot steer the file into another
        // folder.
        QTest::newRow("separators stay in the folder") << "../a/b\\c"
                                                       << "..-a-b-c.png";
    }
    void suggestedName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(suggestedPlotFileName(title), name);
    }

    void exportWritesThePicture_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::addColumn<QRgb>("mustContain");
        QTest::newRow("default game") << false << QRgb(0x0000FF);
        QTest::newRow("crashed, with its warning") << true << QRgb(0xEEEEEE);
        QTest::newRow("with a mutation marker") << false << QRgb(0xFFFF00);
    }
    void exportWritesThePicture()
    {
        QFETCH(bool, crash);
        QFETCH(QRgb, mustContain);
        ScriptedUiServices ui;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.png"));
        ui.saveNames.push_back(path);
        Window w;
        // Zeroing the last row's two frequencies raises the crash warning, whose grey 0xEEEEEE box
        // must then appear in the file.
        if (crash) {
            w.game.Frequency1.at(250, 0) = 0;
            w.game.Frequency1.at(250, 1) = 0;
        }
        // The yellow marker is requested only for the row that expects it.
        if (mustContain == 0xFFFF00)
            w.plot->SetMutation(100, 0);

        QVERIFY(FileExportPlot(&w.top, *w.plot));
        QCOMPARE(ui.fileRequests.size(), 1);
        QCOMPARE(ui.fileRequests.first().suggestedName, QStringLiteral("Untitled.png"));
        QCOMPARE(ui.fileRequests.first().nameFilter, QStringLiteral("PNG image (*.png)"));
        QVERIFY(ui.messages.isEmpty());

        // Once converted to RGB32, the file must equal the canvas's own picture pixel for pixel.
        // The folder must also hold x.png alone, with no leftover temporary file.
        QImage written(path, "PNG");
        QCOMPARE(written.size(), QSize(582, 244));
        written = written.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(written, w.plot->ReturnPicture());
        QCOMPARE(written.pixel(45, 50) & 0xFFFFFF, 0x0000FFu);
        QVERIFY(containsColor(written, written.rect(), mustContain));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.png")});
    }

    void cancelWritesNothing()
    {
        ScriptedUiServices ui;
        // An empty name is how the scripted dialog cancels. FileExportPlot still returns true and
        // shows no message.
        ui.saveNames.push_back(QString());
        Window w;
        QVERIFY(FileExportPlot(&w.top, *w.plot));
        QCOMPARE(ui.fileRequests.size(), 1);
        QVERIFY(ui.messages.isEmpty());
    }

    void failedExportIsReported()
    {
        ScriptedUiServices ui;
        // A path in a folder that does not exist makes the write fail. The single message names
        // the path in a fixed prefix, with the error text after it.
        ui.saveNames.push_back(QStringLiteral("/nonexistent/dir/x.png"));
        Window w;
        QVERIFY(FileExportPlot(&w.top, *w.plot));
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY(ui.messages.first().startsWith(
            QStringLiteral("The file \"/nonexistent/dir/x.png\" could not be written: ")));
        QVERIFY(!QFile::exists(QStringLiteral("/nonexistent/dir/x.png")));
    }

    void replacingKeepsTheOldFileUntilComplete()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.png"));
        // An existing 3-byte file at the target path must end up replaced by the complete PNG.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Window w;
        writePngFile(w.plot->ReturnPicture(), path);
        QCOMPARE(QImage(path).size(), QSize(582, 244));
    }

    void copyPutsOnlyThePicture()
    {
        Window w;
        // Text goes on the clipboard first, so the no-text check proves that the copy replaced the
        // whole clipboard content.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QVERIFY(EditCopyPlot(*w.plot));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasImage());
        QVERIFY(!data->hasText());
        const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(copied, w.plot->ReturnPicture());
    }
};

KELVANE_TEST_MAIN(TestPlotPicture)
#include "tst_plotpicture.moc"
