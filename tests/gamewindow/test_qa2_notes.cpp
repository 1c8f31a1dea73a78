// The notes window keeps every character of the notes that the user did not
// touch: typing one letter changes that letter and nothing else. Every line
// break, Shift+Return's too, reaches the notes as "\n".

#include "TestMain.h"

#include "UiServices.h"
#include "WindowGame.h"
#include "WindowNotes.h"
#include "WindowRegistry.h"

#include <QPlainTextEdit>
#include <QPointer>

class TestQa2Notes : public QObject {
    Q_OBJECT
private slots:
    void typingKeepsTheRestOfTheNotes_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::newRow("no-break space") << QStringLiteral("10\u00A0km");
        QTest::newRow("several lines") << QStringLiteral("one\ntwo\n\nthree");
    }
    void typingKeepsTheRestOfTheNotes()
    {
        QFETCH(QString, notes);
        ScriptedUiServices ui;
        QPointer<WindowGame> game(WindowGame::create());
        game->GameNotes = notes;
        game->SetDirtyFlag(false);
        game->show();
        game->WindowOpenNotes();
        WindowNotes* w = game->MyNotesWindow;
        QVERIFY(w);
        QVERIFY(!game->Dirty);
        w->TextNotes->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->TextNotes, QStringLiteral("!"));
        QCOMPARE(game->GameNotes, notes + QStringLiteral("!"));
        QVERIFY(game->Dirty);
        // Shift+Return breaks the line as Return does.
        QTest::keyClick(w->TextNotes, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(w->TextNotes, QStringLiteral("x"));
        QCOMPARE(game->GameNotes, notes + QStringLiteral("!\nx"));

        game->IsClosing = true;
        game->close();
        delete game.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(ui.messages.isEmpty());
    }
};

KELVANE_TEST_MAIN(TestQa2Notes)
#include "test_qa2_notes.moc"
