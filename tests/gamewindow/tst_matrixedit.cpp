// The payoff cell driven as a user would: keys through the filter, the menu
// commands through their shortcuts, the clipboard and the focus.

#include "Commands.h"
#include "MatrixEditStyled.h"
#include "TestMain.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Pi is the Greek letter pi and E is e with an acute accent. E is the stored form that the cell
// displays as an e and formats in bold italic.
const QString Pi(QChar(0x03C0));
const QString E(QChar(0x00E9));

// A window with the items the cell works with, registered as the menu bar
// registers them, so shortcuts reach the cell through the command router.
class CellWindow : public QMainWindow {
public:
    // Two cells, so that Tab and focus changes have a second editor to land on.
    MatrixEditStyled* cell;
    MatrixEditStyled* other;
    QList<QAction*> actions;

    // The window holds both cells and one QAction per edit command. Each action is added to the
    // window, so its shortcut is live, and registered with the command router under its name, so
    // dispatch can find it. Clear and the two insert items get an empty key sequence, so they are
    // reached only through dispatch.
    CellWindow()
    {
        auto* content = new QWidget(this);
        setCentralWidget(content);
        resize(320, 100);
        cell = new MatrixEditStyled(content);
        cell->setGeometry(10, 10, 200, 22);
        other = new MatrixEditStyled(content);
        other->setGeometry(10, 40, 200, 22);
        const struct {
            const char* name;
            QKeySequence shortcut;
        } items[] = {
            {"EditCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
            {"EditCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
            {"EditPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
            {"EditClear", QKeySequence()},
            {"EditSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
            {"MatrixInsertPi", QKeySequence()},
            {"MatrixInsertE", QKeySequence()},
        };
        for (const auto& item : items) {
            auto* action = new QAction(QString::fromLatin1(item.name), this);
            action->setShortcut(item.shortcut);
            addAction(action);
            CommandRouter::instance().registerItem(QString::fromLatin1(item.name), action, true);
            actions.append(action);
        }
        WindowRegistry::instance().add(this);
    }
    // Runs before QObject deletes the child actions, so the router and the registry drop their
    // references while the actions still exist.
    ~CellWindow() override
    {
        WindowRegistry::instance().remove(this);
        for (QAction* a : actions)
            CommandRouter::instance().unregisterItem(a);
    }
};

// Places the anchor at start and the cursor at start + length. A length of 0 just moves the caret.
void select(MatrixEditStyled& cell, int start, int length)
{
    QTextCursor c = cell.textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    cell.setTextCursor(c);
}

int caret(const MatrixEditStyled& cell) { return cell.textCursor().position(); }

// The document's text is what is displayed, which can differ from Value: a stored é displays as e.
QString shownText(const MatrixEditStyled& cell) { return cell.document()->toPlainText(); }

// The format of the shown character at pos.
QTextCharFormat formatAt(const MatrixEditStyled& cell, int pos)
{
    // QTextCursor::charFormat returns the format of the character before the cursor, so the cursor
    // goes one past pos.
    QTextCursor c(cell.document());
    c.setPosition(pos + 1);
    return c.charFormat();
}

} // namespace

class TestMatrixEdit : public QObject {
    Q_OBJECT

    CellWindow* m_window = nullptr;

private slots:
    // A new window for every test. It is activated and awaited because window shortcuts and focus
    // checks need an active window. The clipboard is cleared, so rows that expect it empty
    // afterwards start empty.
    void init()
    {
        m_window = new CellWindow;
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->cell->setFocus();
        QApplication::clipboard()->clear();
    }

    void cleanup()
    {
        // Deleting the window runs its destructor, which unregisters the actions before the next
        // test registers new ones.
        delete m_window;
        m_window = nullptr;
    }

    // Each row gives the starting formula, the selection, the key event's key code, modifiers and
    // text, then the expected Value, the caret position and the number of ValueChange signals.
    void keys_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::addColumn<int>("emissions");

        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int alt = Qt::AltModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("lower-case o types") << "" << 0 << 0 << int(Qt::Key_O) << none << "o"
                                            << "o" << 1 << 1;
        // Shift+O is refused while Shift+A types, so acceptance depends on the character, not on
        // the modifier.
        QTest::newRow("capital O is refused") << "" << 0 << 0 << int(Qt::Key_O) << shift << "O"
                                              << "" << 0 << 0;
        QTest::newRow("capital A types") << "2" << 1 << 0 << int(Qt::Key_A) << shift << "A"
                                         << "2A" << 2 << 1;
        QTest::newRow("equals sign is refused") << "1" << 1 << 0 << int(Qt::Key_Equal) << none << "="
                                                << "1" << 1 << 0;
        QTest::newRow("blank types") << "2" << 1 << 0 << int(Qt::Key_Space) << none << " "
                                     << "2 " << 2 << 1;
        QTest::newRow("hash types") << "2" << 1 << 0 << int(Qt::Key_NumberSign) << shift << "#"
                                    << "2#" << 2 << 1;
        QTest::newRow("brace types") << "" << 0 << 0 << int(Qt::Key_BraceLeft) << shift << "{"
                                     << "{" << 1 << 1;
        // Home, End, Page Up and Page Down are swallowed: the caret stays at 1 and nothing is
        // emitted.
        QTest::newRow("Home is refused") << "1+2" << 1 << 0 << int(Qt::Key_Home) << none << ""
                                         << "1+2" << 1 << 0;
        QTest::newRow("End is refused") << "1+2" << 1 << 0 << int(Qt::Key_End) << none << ""
                                        << "1+2" << 1 << 0;
        QTest::newRow("Page Up is refused") << "1+2" << 1 << 0 << int(Qt::Key_PageUp) << none << ""
                                            << "1+2" << 1 << 0;
        QTest::newRow("Page Down is refused") << "1+2" << 1 << 0 << int(Qt::Key_PageDown) << none << ""
                                              << "1+2" << 1 << 0;
        QTest::newRow("Escape is refused") << "1+2" << 1 << 0 << int(Qt::Key_Escape) << none << "\x1b"
                                           << "1+2" << 1 << 0;
        QTest::newRow("F1 is refused") << "1+2" << 1 << 0 << int(Qt::Key_F1) << none << ""
                                       << "1+2" << 1 << 0;
        // Alt+P and Alt+E insert the pi and é forms rather than being left for shortcuts.
        QTest::newRow("Alt+P types pi") << "2" << 1 << 0 << int(Qt::Key_P) << alt << "p"
                                        << "2" + Pi << 2 << 1;
        QTest::newRow("Alt+E types e") << "2" << 1 << 0 << int(Qt::Key_E) << alt << "e"
                                       << "2" + E << 2 << 1;
        // The key code is unknown, yet the character is typed, so acceptance here goes by the
        // event's text.
        QTest::newRow("a pi key types pi")
            << "" << 0 << 0 << int(Qt::Key_unknown) << none << Pi << Pi << 1 << 1;
        QTest::newRow("an e-acute key types e")
            << "" << 0 << 0 << int(Qt::Key_Eacute) << none << E << E << 1 << 1;
        // Only é among the accented letters is allowed; è is dropped without a signal.
        QTest::newRow("other accented letters are refused")
            << "" << 0 << 0 << int(Qt::Key_Egrave) << none << QString(QChar(0xE8)) << "" << 0 << 0;
        QTest::newRow("a digit replaces the selection") << "1+2" << 0 << 3 << int(Qt::Key_3) << none << "3"
                                                        << "3" << 1 << 1;
        // Backspace and Delete that remove nothing emit nothing.
        QTest::newRow("Backspace at the start") << "12" << 0 << 0 << int(Qt::Key_Backspace) << none << "\b"
                                                << "12" << 0 << 0;
        QTest::newRow("Backspace in the middle") << "123" << 2 << 0 << int(Qt::Key_Backspace) << none << "\b"
                                                 << "13" << 1 << 1;
        QTest::newRow("Backspace with a selection")
            << "1234" << 1 << 2 << int(Qt::Key_Backspace) << none << "\b"
            << "14" << 1 << 1;
        QTest::newRow("Delete at the end") << "12" << 2 << 0 << int(Qt::Key_Delete) << none << "\x7f"
                                           << "12" << 2 << 0;
        QTest::newRow("Delete in the middle") << "123" << 1 << 0 << int(Qt::Key_Delete) << none << "\x7f"
                                              << "13" << 1 << 1;
        // Ctrl+H and Ctrl+M carry the control characters "\b" and "\r", yet they neither delete
        // nor leave the cell.
        QTest::newRow("Ctrl+H is no Backspace") << "12" << 2 << 0 << int(Qt::Key_H) << ctrl << "\b"
                                                << "12" << 2 << 0;
        QTest::newRow("Ctrl+M is no Return") << "12" << 2 << 0 << int(Qt::Key_M) << ctrl << "\r"
                                             << "12" << 2 << 0;
        // The emoji fills positions 1 to 3. One Backspace from caret 3 removes both of its
        // positions at once and leaves the caret at 1.
        QTest::newRow("Backspace removes a whole emoji")
            << QString("1") + QString::fromUtf8("\xF0\x9F\x98\x80") << 3 << 0 << int(Qt::Key_Backspace)
            << none << "\b"
            << "1" << 1 << 1;
        QTest::newRow("Delete removes a whole emoji")
            << QString::fromUtf8("\xF0\x9F\x98\x80") + "1" << 0 << 0 << int(Qt::Key_Delete) << none << "\x7f"
            << "1" << 0 << 1;
        // Caret movement is allowed but is not a value change, so the signal count is 0.
        QTest::newRow("Left moves the caret") << "12" << 2 << 0 << int(Qt::Key_Left) << none << ""
                                              << "12" << 1 << 0;
    }

    void keys()
    {
        QFETCH(QString, start);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        QFETCH(int, emissions);

        MatrixEditStyled& cell = *m_window->cell;
        cell.SetFormula(start);
        select(cell, selStart, selLength);
        QSignalSpy spy(&cell, &MatrixEditStyled::ValueChange);

        // Sends a press and a release carrying the row's text, so the filter sees the same text a
        // keyboard would deliver.
        QTest::sendKeyEvent(QTest::Click, &cell, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));

        QCOMPARE(cell.Value, expected);
        QCOMPARE(caret(cell), expectedCaret);
        QCOMPARE(spy.count(), emissions);
        if (emissions > 0)
            QCOMPARE(spy.last().at(3).toString(), expected);
        // The displayed text is always the display form of the stored value, which displayText
        // produces.
        QCOMPARE(shownText(cell), MatrixEditStyled::displayText(expected));
        QVERIFY(cell.hasFocus());
    }

    void valueChangeCarriesThePlace()
    {
        MatrixEditStyled& cell = *m_window->cell;
        // The cell's place is set once. Each of the two keys emits it together with the growing
        // formula, and the last signal carries 1, 2, 0 and "2a".
        cell.SetLocationInfo(1, 2, 0);
        QSignalSpy spy(&cell, &MatrixEditStyled::ValueChange);
        QTest::keyClicks(&cell, "2a");
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.last(), (QList<QVariant>{1, 2, 0, QString("2a")}));
    }

    void returnAndEnterLeaveTheCell_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void returnAndEnterLeaveTheCell()
    {
        QFETCH(int, key);
        MatrixEditStyled& cell = *m_window->cell;
        cell.SetFormula("1+2");
        QSignalSpy spy(&cell, &MatrixEditStyled::ValueChange);
        QTest::keyClick(&cell, Qt::Key(key));
        // Return and Enter clear the focus entirely rather than passing it on: no widget holds it
        // afterwards.
        QVERIFY(!cell.hasFocus());
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QCOMPARE(cell.Value, QString("1+2"));
        QCOMPARE(spy.count(), 0);
        // A single block proves that no paragraph was inserted.
        QCOMPARE(cell.document()->blockCount(), 1);
    }

    void tabMovesOn()
    {
        MatrixEditStyled& cell = *m_window->cell;
        cell.SetFormula("12");
        QSignalSpy spy(&cell, &MatrixEditStyled::ValueChange);
        QTest::keyClick(&cell, Qt::Key_Tab);
        // Tab passes the focus to the next cell and puts no tab character into this one.
        QVERIFY(m_window->other->hasFocus());
        QCOMPARE(cell.Value, QString("12"));
        QCOMPARE(spy.count(), 0);
    }

    // The bold positions mark the names max (0 to 2), min (9 to 11), ln (18 and 19) and fct (24 to
    // 26), never their parentheses. Without a following parenthesis, as in min2, a name stays
    // plain.
    void styledRuns_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("bold");
        QTest::addColumn<QList<int>>("italic");

        QTest::newRow("function names without their parenthesis")
            << "max(a,b)+min(a,b)+ln(2)+fct(3)"
            << "max(a,b)+min(a,b)+ln(2)+fct(3)" << QList<int>{0, 1, 2, 9, 10, 11, 18, 19, 24, 25, 26}
            << QList<int>{};
        QTest::newRow("no parenthesis, no function") << "min2"
                                                     << "min2" << QList<int>{} << QList<int>{};
        QTest::newRow("names in either case") << "MIN(1,2)"
                                              << "MIN(1,2)" << QList<int>{0, 1, 2} << QList<int>{};
        QTest::newRow("other functions stay plain") << "exp(1)+log(2)"
                                                    << "exp(1)+log(2)" << QList<int>{} << QList<int>{};
        QTest::newRow("pi is bold") << "2" + Pi << "2" + Pi << QList<int>{1} << QList<int>{};
        // The stored é shows as an e in bold italic at position 1, while the typed e after it
        // stays plain.
        QTest::newRow("Euler's e is a bold italic e") << "2" + E + "e"
                                                      << "2ee" << QList<int>{1} << QList<int>{1};
        QTest::newRow("markup stays text") << "<b>1</b>"
                                           << "<b>1</b>" << QList<int>{} << QList<int>{};
        // The two line-break characters each become one mark character, so the displayed length
        // still equals the stored length.
        QTest::newRow("a line break shows as one mark")
            << "1\r\n2" << QString("1") + QChar(0x23CE) + QChar(0x23CE) + "2" << QList<int>{} << QList<int>{};
    }

    void styledRuns()
    {
        QFETCH(QString, formula);
        QFETCH(QString, shown);
        QFETCH(QList<int>, bold);
        QFETCH(QList<int>, italic);

        MatrixEditStyled& cell = *m_window->cell;
        cell.SetFormula(formula);
        QCOMPARE(shownText(cell), shown);
        QCOMPARE(cell.document()->blockCount(), 1);
        // QTextDocument::characterCount includes the closing paragraph separator, hence the - 1.
        // Equality means every stored character has exactly one displayed character, so positions
        // line up.
        QCOMPARE(cell.document()->characterCount() - 1, formula.size());
        for (int i = 0; i < shown.size(); ++i) {
            const QTextCharFormat f = formatAt(cell, i);
            QCOMPARE(f.fontWeight() == QFont::Bold, bold.contains(i));
            QCOMPARE(f.fontItalic(), italic.contains(i));
        }
    }

    // Each row gives the starting formula, the selection, the command to dispatch and the
    // clipboard before it, then the expected Value, caret, clipboard afterwards and signal count.
    void menuCommands_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("clipboardBefore");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::addColumn<QString>("clipboardAfter");
        QTest::addColumn<int>("emissions");

        // Copy places the stored "2é" on the clipboard, not the displayed "2e", and emits nothing.
        QTest::newRow("Copy puts the stored form") << "12" + E << 1 << 2 << "EditCopy"
                                                   << ""
                                                   << "12" + E << 3 << "2" + E << 0;
        QTest::newRow("Cut takes the selection first") << "12" + E << 1 << 2 << "EditCut"
                                                       << ""
                                                       << "1" << 1 << "2" + E << 1;
        // Pasted text skips the typing filter: "a=b" goes in, '=' included, and the caret moves
        // from 1 to 1 + 3 = 4.
        QTest::newRow("Paste inserts unfiltered text") << "12" << 1 << 0 << "EditPaste"
                                                       << "a=b"
                                                       << "1a=b2" << 4 << "a=b" << 1;
        QTest::newRow("Paste replaces the selection")
            << "1+2" << 0 << 3 << "EditPaste" << E << E << 1 << E << 1;
        QTest::newRow("Clear removes the selection") << "1+2" << 1 << 1 << "EditClear"
                                                     << "x"
                                                     << "12" << 1 << "x" << 1;
        // Copy, Cut and Clear without a selection leave the clipboard's "x" and the formula alone,
        // and emit nothing.
        QTest::newRow("Copy without selection") << "12" << 1 << 0 << "EditCopy"
                                                << "x"
                                                << "12" << 1 << "x" << 0;
        QTest::newRow("Cut without selection") << "12" << 1 << 0 << "EditCut"
                                               << "x"
                                               << "12" << 1 << "x" << 0;
        QTest::newRow("Clear without selection") << "12" << 1 << 0 << "EditClear"
                                                 << "x"
                                                 << "12" << 1 << "x" << 0;
        // Inserting pi replaces the selected "+" and leaves the caret after it, at 2.
        QTest::newRow("Insert pi replaces the selection") << "1+2" << 1 << 1 << "MatrixInsertPi"
                                                          << ""
                                                          << "1" + Pi + "2" << 2 << "" << 1;
        QTest::newRow("Insert e at the caret") << "2" << 1 << 0 << "MatrixInsertE"
                                               << ""
                                               << "2" + E << 2 << "" << 1;
    }

    void menuCommands()
    {
        QFETCH(QString, start);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, item);
        QFETCH(QString, clipboardBefore);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        QFETCH(QString, clipboardAfter);
        QFETCH(int, emissions);

        MatrixEditStyled& cell = *m_window->cell;
        cell.SetFormula(start);
        select(cell, selStart, selLength);
        if (!clipboardBefore.isEmpty())
            QApplication::clipboard()->setText(clipboardBefore);
        QSignalSpy spy(&cell, &MatrixEditStyled::ValueChange);

        // Through the router, as the menu item would.
        QVERIFY(CommandRouter::instance().dispatch(item));

        QCOMPARE(cell.Value, expected);
        QCOMPARE(caret(cell), expectedCaret);
        QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
        QCOMPARE(spy.count(), emissions);
    }

    void pasteWithoutTextChangesNothing()
    {
        MatrixEditStyled& cell = *m_window->cell;
        cell.SetFormula("1+2");
        select(cell, 0, 3);
        // The clipboard holds only an image. Paste must then neither delete the selected 1+2 nor
        // emit.
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QApplication::clipboard()->setImage(picture);
        QSignalSpy spy(&cell, &MatrixEditStyled::ValueChange);
        QVERIFY(CommandRouter::instance().dispatch("EditPaste"));
        QCOMPARE(cell.Value, QString("1+2"));
        QCOMPARE(spy.count(), 0);
    }

    void pastedLineBreakKeepsPositions()
    {
        MatrixEditStyled& cell = *m_window->cell;
        // The pasted line break keeps both of its characters: 4 stored, 4 displayed, in one block,
        // with the caret at 4.
        QApplication::clipboard()->setText("1\r\n2");
        QVERIFY(CommandRouter::instance().dispatch("EditPaste"));
        QCOMPARE(cell.Value, QString("1\r\n2"));
        QCOMPARE(cell.document()->blockCount(), 1);
        QCOMPARE(cell.document()->characterCount() - 1, 4);
        QCOMPARE(caret(cell), 4);
        // Backspace from 4 removes only the 2, which shows that positions in the document map one
        // to one onto Value.
        QTest::keyClick(&cell, Qt::Key_Backspace);
        QCOMPARE(cell.Value, QString("1\r\n"));
    }

    void shortcutsReachTheMenuAndKeepTheStoredForm()
    {
        // Ctrl+C and Ctrl+V go through the window's shortcut map, so the cell
        // must leave them to the menu.
        MatrixEditStyled& cell = *m_window->cell;
        MatrixEditStyled& other = *m_window->other;
        cell.SetFormula("2" + E);
        cell.setFocus();
        // Keys sent to the window handle go through the shortcut map. Ctrl+A selects the displayed
        // "2e", and Ctrl+C must still copy the stored form.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(cell.textCursor().selectedText(), QString("2e"));
        QTest::keyClick(m_window->windowHandle(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), "2" + E);

        other.setFocus();
        // Pasting the copied text into the other cell stores é again and displays it as an italic
        // e.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(other.Value, "2" + E);
        QCOMPARE(shownText(other), QString("2e"));
        QVERIFY(formatAt(other, 1).fontItalic());

        // Alt+P is typed, not taken by a shortcut.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_P, Qt::AltModifier);
        QCOMPARE(other.Value, "2" + E + Pi);
    }

    void dragsAndPrimarySelectionCarryTheStoredForm()
    {
        // The text area asks these hooks for drags, drops and the X11
        // primary selection.
        struct Exposed : MatrixEditStyled {
            using MatrixEditStyled::createMimeDataFromSelection;
            using MatrixEditStyled::insertFromMimeData;
        } cell;
        cell.SetFormula("1" + E + "2");
        select(cell, 0, 2);
        // Selecting positions 0 and 1 exports the stored "1é".
        std::unique_ptr<QMimeData> data(cell.createMimeDataFromSelection());
        QCOMPARE(data->text(), "1" + E);

        select(cell, 3, 0);
        QMimeData pasted;
        pasted.setText("a=b");
        // With the caret at the end, dropped text is appended unfiltered. Data holding only an
        // image adds nothing.
        cell.insertFromMimeData(&pasted);
        QCOMPARE(cell.Value, "1" + E + "2a=b");
        QMimeData picture;
        picture.setImageData(QImage(2, 2, QImage::Format_RGB32));
        cell.insertFromMimeData(&picture);
        QCOMPARE(cell.Value, "1" + E + "2a=b");
    }

    void insertItemsFollowTheFocus()
    {
        MatrixEditStyled& cell = *m_window->cell;
        QAction* pi = CommandRouter::instance().item("MatrixInsertPi");
        QAction* e = CommandRouter::instance().item("MatrixInsertE");
        QVERIFY(pi && e);

        // The focus leaves the cell and comes back, so the cell receives a fresh focus-in and
        // enables the insert items.
        m_window->centralWidget()->setFocus();
        cell.setFocus();
        QVERIFY(pi->isEnabled() && e->isEnabled());

        // Losing focus to a popup or to the menu bar keeps both insert items enabled.
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        QApplication::sendEvent(&cell, &popup);
        QVERIFY(pi->isEnabled() && e->isEnabled());
        QFocusEvent menuBar(QEvent::FocusOut, Qt::MenuBarFocusReason);
        QApplication::sendEvent(&cell, &menuBar);
        QVERIFY(pi->isEnabled() && e->isEnabled());

        // Return clears the focus, and only then are both insert items disabled.
        QTest::keyClick(&cell, Qt::Key_Return);
        QVERIFY(!pi->isEnabled() && !e->isEnabled());
    }

    void foreignTextChangeIsUndone()
    {
        // A change that bypasses the cell's handlers is rebuilt from Value.
        MatrixEditStyled& cell = *m_window->cell;
        cell.SetFormula("1+2");
        QSignalSpy spy(&cell, &MatrixEditStyled::ValueChange);
        // The text is inserted through a raw cursor, bypassing the cell. The display is rebuilt
        // from Value, and one signal re-announces the unchanged "1+2".
        QTextCursor c(cell.document());
        c.insertText("zz");
        QCOMPARE(shownText(cell), QString("1+2"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(3).toString(), QString("1+2"));
    }

    void textIsCentredInTheCell_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("12 px in 22") << 22 << 12;
        QTest::newRow("11 px in 20") << 20 << 11;
        QTest::newRow("10 px in 19") << 19 << 10;
    }

    void textIsCentredInTheCell()
    {
        // The one line sits in the middle of the cell, not at its top.
        QFETCH(int, height);
        QFETCH(int, pixelSize);
        MatrixEditStyled& cell = *m_window->cell;
        // The cell gets each row's height and font pixel size, and "8888" is drawn in it.
        cell.resize(cell.width(), height);
        QFont f = cell.font();
        f.setPixelSize(pixelSize);
        cell.setFont(f);
        cell.SetFormula("8888");
        // With the focus elsewhere no caret is drawn into the grabbed image.
        m_window->centralWidget()->setFocus();
        const QImage image = cell.grab().toImage();
        int top = image.height();
        int bottom = -1;
        int left = image.width();
        int right = -1;
        // A 3-pixel border is skipped so the cell's frame is not counted; pixels with gray below
        // 128 count as ink.
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        QVERIFY(bottom > top);
        // Centred ink satisfies top + bottom ≈ height. For example, ink rows 7 to 14 in a 22-pixel
        // cell give 21, which is within 3. Columns get the same check against the width, with a
        // tolerance of 4.
        QVERIFY2(qAbs((top + bottom) - image.height()) <= 3,
                 qPrintable(QString("ink rows %1..%2 in %3").arg(top).arg(bottom).arg(image.height())));
        QVERIFY2(qAbs((left + right) - image.width()) <= 4,
                 qPrintable(QString("ink columns %1..%2 in %3").arg(left).arg(right).arg(image.width())));
    }
};

KELVANE_TEST_MAIN(TestMatrixEdit)
#include "tst_matrixedit.moc"
