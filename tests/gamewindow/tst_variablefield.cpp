// The numeric field and its arrows driven as a user would: keys, clipboard,
// arrows and wheel, with the settings the game window gives its fields, and
// its display pattern, alone and in the game window.

#include "Commands.h"
#include "Controls.h"
#include "FieldPicture.h"
#include "Numbers.h"
#include "ShownGameWindow.h"
#include "TestMain.h"
#include "VariableArrows.h"
#include "VariableField.h"
#include "WindowGame.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace {

// Holds the limits and step settings that make() copies into a VariableField's public members.
struct FieldSettings {
    double value;
    double incrVal;
    bool mult;
    double minVal;
    double maxVal;
    bool noMin;
    bool noMax;
};

// The game window's kinds of field.
const FieldSettings Weight{100, 0, false, 0, 0, false, true};
// Runs from 0 to 1 in fixed steps of 0.125.
const FieldSettings Relatedness{0, 0.125, false, 0, 1, false, false};
// Multiplies or divides by 10 between 0.000001 and 0.1.
const FieldSettings FreqLimit{0.000001, 10, true, 0.000001, 0.1, false, false};

// Counts the wheel events that reach a widget.
class WheelCounter : public QObject {
public:
    // Counts the wheel events this filter sees. Returning false lets each event continue to its
    // target.
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Wheel)
            ++count;
        return false;
    }
};

} // namespace

class TestVariableField : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    // Replaced by each make() call. The window owns the field and the arrows, so deleting the
    // window deletes both.
    VariableField* m_field = nullptr;
    VariableArrows* m_arrows = nullptr;

    // Builds a fresh field and arrows in a shown, active window. Any earlier window is deleted
    // first, so one test can call make() more than once. The settings are written before opened()
    // so that opening shows the configured value. The Open handlers are connected before opened(),
    // because they link the field and the arrows to each other.
    void make(const FieldSettings& s)
    {
        delete m_window;
        m_window = new QWidget;
        m_window->resize(200, 60);
        m_field = new VariableField(m_window);
        m_field->setGeometry(10, 10, 60, 22);
        m_arrows = new VariableArrows(m_window);
        m_arrows->move(72, 10);
        m_field->value = s.value;
        m_field->incrVal = s.incrVal;
        m_field->mult = s.mult;
        m_field->minVal = s.minVal;
        m_field->maxVal = s.maxVal;
        m_field->noMin = s.noMin;
        m_field->noMax = s.noMax;
        // Linked the way the window's Open handlers do it.
        connect(m_field, &VariableField::Open, this, [this] { m_field->myArrows = m_arrows; });
        connect(m_arrows, &VariableArrows::Open, this, [this] { m_arrows->myField = m_field; });
        m_field->opened();
        m_arrows->opened();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_field->setFocus();
        QApplication::setActiveWindow(m_window);
    }

    // Builds a vertical wheel event of deltaY (120 is one notch) and marks it unaccepted before
    // sending. That way the accepted flag reports only what the target and its parents did with
    // it.
    static void sendWheel(QWidget* w, int deltaY, bool* accepted = nullptr)
    {
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        e.setAccepted(false);
        QApplication::sendEvent(w, &e);
        if (accepted)
            *accepted = e.isAccepted();
    }

private slots:
    // Runs after every test function and data row, so each make() starts without a leftover
    // window.
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    // Rows with incrVal 0 use the automatic step, which grows with the value: 5 goes up to 5.5 but
    // 50 goes up to 55. Going down from a boundary uses the smaller step: 10 → 9.5 and 100 → 95.
    // Values off the grid snap to it: 0.37 goes up to 0.4 and down to 0.3. With 0.125 steps, 0.3
    // goes up to 0.375. Factor steps are clamped: 0.05 × 10 would be 0.5, but it is held at 0.1.
    void stepValue_data()
    {
        QTest::addColumn<double>("incrVal");
        QTest::addColumn<bool>("mult");
        QTest::addColumn<double>("minVal");
        QTest::addColumn<double>("maxVal");
        QTest::addColumn<bool>("noMax");
        QTest::addColumn<bool>("up");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");

        // One line per case keeps the whole table visible. The field order matches the column
        // order of the newRow call below.
        struct Row {
            const char* name;
            double incr;
            bool mult;
            double min, max;
            bool noMax, up;
            double from, to;
        };
        const Row rows[] = {
            {"auto up 0", 0, false, 0, 0, true, true, 0, 0.1},
            {"auto up 0.3 leaves 0.3", 0, false, 0, 0, true, true, 0.3, 0.4},
            {"auto up 0.95", 0, false, 0, 0, true, true, 0.95, 1},
            {"auto up 4.95", 0, false, 0, 0, true, true, 4.95, 5},
            {"auto up 5", 0, false, 0, 0, true, true, 5, 5.5},
            {"auto up 9.9", 0, false, 0, 0, true, true, 9.9, 10},
            {"auto up 50", 0, false, 0, 0, true, true, 50, 55},
            {"auto up 100", 0, false, 0, 0, true, true, 100, 110},
            {"auto up off grid 0.37", 0, false, 0, 0, true, true, 0.37, 0.4},
            {"auto down 5", 0, false, 0, 0, true, false, 5, 4.9},
            {"auto down 5.5", 0, false, 0, 0, true, false, 5.5, 5},
            {"auto down 10", 0, false, 0, 0, true, false, 10, 9.5},
            {"auto down 50", 0, false, 0, 0, true, false, 50, 49},
            {"auto down 100", 0, false, 0, 0, true, false, 100, 95},
            {"auto down 110", 0, false, 0, 0, true, false, 110, 100},
            {"auto down 0.05 to min", 0, false, 0, 0, true, false, 0.05, 0},
            {"auto down 0 stays", 0, false, 0, 0, true, false, 0, 0},
            {"auto down off grid 0.37", 0, false, 0, 0, true, false, 0.37, 0.3},
            {"fixed up 0.3", 0.125, false, 0, 1, false, true, 0.3, 0.375},
            {"fixed up 0.875", 0.125, false, 0, 1, false, true, 0.875, 1},
            {"fixed up 1 held", 0.125, false, 0, 1, false, true, 1, 1},
            {"fixed down 0 held", 0.125, false, 0, 1, false, false, 0, 0},
            {"factor up 0.05 held", 10, true, 1e-6, 0.1, false, true, 0.05, 0.1},
            {"factor down 1e-6 held", 10, true, 1e-6, 0.1, false, false, 1e-6, 1e-6},
            {"factor up 1e-6", 10, true, 1e-6, 0.1, false, true, 1e-6, 1e-5},
            {"factor 2 by default", 0, true, 0, 0, true, true, 3, 6},
            {"no upper limit passes max", 0, false, 0, 1, true, true, 1, 1.1},
        };
        for (const Row& r : rows)
            QTest::newRow(r.name) << r.incr << r.mult << r.min << r.max << r.noMax << r.up << r.from << r.to;
    }

    // Calls StepValue directly, without any widget, with the settings of one row.
    void stepValue()
    {
        QFETCH(double, incrVal);
        QFETCH(bool, mult);
        QFETCH(double, minVal);
        QFETCH(double, maxVal);
        QFETCH(bool, noMax);
        QFETCH(bool, up);
        QFETCH(double, from);
        QFETCH(double, to);
        StepSettings s;
        s.incrVal = incrVal;
        s.mult = mult;
        s.minVal = minVal;
        s.maxVal = maxVal;
        s.noMax = noMax;
        // The tolerance is absolute (1e-12) for results below 1 in magnitude and relative above
        // that, so an expected 0 can still be compared.
        const double r = StepValue(from, up, s);
        // qFuzzyCompare fails for 0; the steps are exact to a few ulps.
        QVERIFY2(std::abs(r - to) <= 1e-12 * std::max(1.0, std::abs(to)),
                 qPrintable(QString::number(r, 'g', 17)));
    }

    // Stepped values show without binary noise and without an exponent.
    void arrowsShowPlainNumbers()
    {
        // In binary, 0.2 plus a step of 0.1 gives 0.30000000000000004, yet the text must read
        // "0.3". The value is reported once, and it is compared fuzzily.
        make(Weight);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        m_field->SetValue(0.2, true);
        m_arrows->DoUp();
        QCOMPARE(m_field->text(), QString("0.3"));
        QCOMPARE(spy.count(), 1);
        QVERIFY(qFuzzyCompare(spy.at(0).at(0).toDouble(), 0.3));

        // Here one step up from 0.000001 shows as "0.00001", without an exponent. Of the two steps
        // down, the second is held at the lower limit.
        make(FreqLimit);
        QCOMPARE(m_field->text(), QString("0.000001"));
        QTest::mouseClick(m_arrows->upButton(), Qt::LeftButton);
        QCOMPARE(m_field->text(), QString("0.00001"));
        QTest::mouseClick(m_arrows->downButton(), Qt::LeftButton);
        QTest::mouseClick(m_arrows->downButton(), Qt::LeftButton);
        QCOMPARE(m_field->text(), QString("0.000001"));
    }

    // Typing 5 over a selection in a field limited to 1 rewrites the text to "1". The clamped
    // value is reported once.
    void typingOverSelectionClamps()
    {
        make(Relatedness);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        m_field->selectAll();
        QTest::keyClick(m_field, Qt::Key_5);
        QCOMPARE(m_field->text(), QString("1"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 1.0);
        QCOMPARE(m_field->value, 1.0);
    }

    // Each keystroke reports the value read so far, including an incomplete "2.".
    void typingReportsEveryKeystroke()
    {
        make(Weight);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        m_field->selectAll();
        QTest::keyClicks(m_field, "2.5");
        QCOMPARE(m_field->text(), QString("2.5"));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toDouble(), 2.0);
        QCOMPARE(spy.at(1).at(0).toDouble(), 2.0); // "2." reads 2
        QCOMPARE(spy.at(2).at(0).toDouble(), 2.5);
    }

    // With a lower limit of 0, deleting everything leaves the field empty and reports 0. With a
    // lower limit of 0.000001, the field refills with the limit and reports it.
    void deletingTheWholeText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("reported");
        QTest::newRow("lower limit 0") << 0 << QString("") << 0.0;
        QTest::newRow("lower limit 0.000001") << 1 << QString("0.000001") << 1e-6;
    }

    void deletingTheWholeText()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(double, reported);
        make(kind == 0 ? Weight : FreqLimit);
        m_field->setEnabled(true);
        m_field->setFocus();
        // The silent set happens before the spy is made, so only the Backspace is counted.
        m_field->SetValue(0.05, true);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        m_field->selectAll();
        QTest::keyClick(m_field, Qt::Key_Backspace);
        QCOMPARE(m_field->text(), text);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), reported);
    }

    // Each of these keys must leave "1.5" untouched. A second point is refused because "1.5"
    // already has one, and "e" is refused when typed, even though a pasted "1e3" is read.
    void refusedKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("keyText");
        QTest::newRow("second point") << int(Qt::Key_Period) << QString(".");
        QTest::newRow("minus") << int(Qt::Key_Minus) << QString("-");
        QTest::newRow("letter") << int(Qt::Key_A) << QString("a");
        QTest::newRow("exponent") << int(Qt::Key_E) << QString("e");
        QTest::newRow("blank") << int(Qt::Key_Space) << QString(" ");
    }

    void refusedKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, keyText);
        make(Weight);
        m_field->SetValue(1.5, true);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        QTest::sendKeyEvent(QTest::Click, m_field, Qt::Key(key), keyText, Qt::NoModifier);
        QCOMPARE(m_field->text(), QString("1.5"));
        QCOMPARE(spy.count(), 0);
        // keyHit stays false, so a refused key is not recorded as a key hit.
        QVERIFY(!m_field->keyHit);
    }

    // Return must take the focus away from the field.
    void returnTakesTheFocus()
    {
        make(Weight);
        QVERIFY(m_field->hasFocus());
        QTest::keyClick(m_field, Qt::Key_Return);
        QVERIFY(!m_field->hasFocus());
    }

    // Opening shows the value without reporting it, once.
    void openingShowsTheValueSilently()
    {
        // A field with no window and no arrows. The second opened() call adds no second Open
        // signal, and the value is shown without a ValueChange report.
        VariableField field;
        field.minVal = field.value = 0.000001;
        field.maxVal = 0.1;
        QSignalSpy opens(&field, &VariableField::Open);
        QSignalSpy reports(&field, &VariableField::ValueChange);
        field.opened();
        field.opened();
        QCOMPARE(field.text(), QString("0.000001"));
        QCOMPARE(opens.count(), 1);
        QCOMPARE(reports.count(), 0);
        QVERIFY(!field.bSilent);
    }

    // Silent refills report nothing and never swallow the user's next edit,
    // also when the text shown was already the value's text.
    void silentSetValue()
    {
        // The second SetValue(100, true) writes the text that is already shown. The checks after
        // it show that bSilent is not left set and that the next real keystroke is reported: "100"
        // with "5" appended reads 1005.
        make(Weight);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        m_field->SetValue(0.5, true);
        QCOMPARE(m_field->text(), QString("0.5"));
        QCOMPARE(spy.count(), 0);

        m_field->SetValue(100, true);
        m_field->SetValue(100, true);
        QVERIFY(!m_field->bSilent);
        m_field->end(false);
        QTest::keyClick(m_field, Qt::Key_5);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 1005.0);
    }

    // A non-silent SetValue goes through the limits: 3 is clamped to 1, shown and reported.
    void loudSetValueIsCheckedAndReported()
    {
        make(Relatedness);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        m_field->SetValue(3, false);
        QCOMPARE(m_field->text(), QString("1"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 1.0);
    }

    // Clipboard and undo change the text without a digit key: the value
    // follows the text all the same.
    void clipboardEditsUpdateTheValue()
    {
        // A paste, a cut and an undo each change the value along with the text. Cutting everything
        // reports 0, and undoing brings back 2.5.
        make(Weight);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        QApplication::clipboard()->setText("2.5");
        m_field->selectAll();
        QTest::keyClick(m_field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_field->text(), QString("2.5"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m_field->value, 2.5);

        m_field->selectAll();
        QTest::keyClick(m_field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(m_field->value, 0.0);

        QTest::keyClick(m_field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_field->text(), QString("2.5"));
        QCOMPARE(m_field->value, 2.5);
    }

    // A paste or a drop shows the value that was read from the text, so
    // the field never shows one number while the game uses another.
    void pastedOrDroppedTextShowsTheValueRead_data()
    {
        // The paste or drop leaves the number actually read. "-3" leaves 0, and "abc" leaves 0.
        // "1e400" leaves the largest double. Text with a line break keeps only its first line.
        // "7.5.3x" keeps its leading number 7.5. "1e3" is read as 1000.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("used");
        QTest::newRow("number") << "2.5"
                                << "2.5" << 2.5;
        QTest::newRow("minus") << "-3"
                               << "0" << 0.0;
        QTest::newRow("no number") << "abc"
                                   << "0" << 0.0;
        // The largest double, in the field's plain number form.
        const double largest = std::numeric_limits<double>::max();
        QTest::newRow("beyond the doubles") << "1e400" << numberToPlainText(largest) << largest;
        QTest::newRow("two lines") << "12\n34"
                                   << "12" << 12.0;
        QTest::newRow("partly a number") << "7.5.3x"
                                         << "7.5" << 7.5;
        QTest::newRow("exponent") << "1e3"
                                  << "1000" << 1000.0;
    }
    // Each row runs twice, once as a paste and once as a drop, on a fresh field each time. The
    // field is cleared before the spy starts, so exactly one report must come from the edit
    // itself.
    void pastedOrDroppedTextShowsTheValueRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(double, used);
        for (bool drop : {false, true}) {
            make(Weight);
            m_field->clear();
            QSignalSpy spy(m_field, &VariableField::ValueChange);
            if (drop) {
                // The drag is replayed as enter, move, then drop on the field's centre, and the
                // drop must end up accepted.
                QMimeData data;
                data.setText(text);
                const QPointF at = m_field->rect().center();
                QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(m_field, &enter);
                QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(m_field, &move);
                QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(m_field, &dropped);
                QVERIFY(dropped.isAccepted());
            } else {
                QApplication::clipboard()->setText(text);
                QTest::keyClick(m_field, Qt::Key_V, Qt::ControlModifier);
            }
            QCOMPARE(m_field->text(), shown);
            QCOMPARE(m_field->value, used);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.last().at(0).toDouble(), used);
        }
    }

    // A NaN from a document is shown as it is; a step settles it at the
    // lower limit with one report.
    void notANumberSettles()
    {
        // The NaN is set silently before the spy starts. A single DoUp must then leave a finite 0
        // with exactly one report.
        make(Relatedness);
        m_field->SetValue(std::numeric_limits<double>::quiet_NaN(), true);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        m_arrows->DoUp();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m_field->value, 0.0);
        QCOMPARE(m_field->text(), QString("0"));
    }

    // Four hundred nines exceed the largest double, which is about 1.8e308. The value must still
    // be a finite number above 1e300 rather than infinity.
    void overflowIsFinite()
    {
        make(Weight);
        m_field->selectAll();
        QTest::keyClicks(m_field, QString(400, QLatin1Char('9')));
        QVERIFY(std::isfinite(m_field->value));
        QVERIFY(m_field->value > 1e300);
    }

    // Weight starts at 100. One notch up gives 110, one notch down gives 95, and two notches on
    // the arrows give 120. Four touchpad deltas of 40 add up to one full notch and make one step.
    // A disabled target changes nothing, but it still accepts the wheel.
    void wheel_data()
    {
        QTest::addColumn<bool>("onArrows");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reports");
        QTest::newRow("field away: up") << false << true << QList<int>{120} << "110" << 1;
        QTest::newRow("field toward: down") << false << true << QList<int>{-120} << "95" << 1;
        QTest::newRow("touchpad adds up") << false << true << QList<int>{40, 40, 40, 40} << "110" << 1;
        QTest::newRow("arrows") << true << true << QList<int>{120, 120} << "120" << 2;
        QTest::newRow("disabled field") << false << false << QList<int>{120} << "100" << 0;
        QTest::newRow("disabled arrows") << true << false << QList<int>{-120} << "100" << 0;
    }

    void wheel()
    {
        QFETCH(bool, onArrows);
        QFETCH(bool, enabled);
        QFETCH(QList<int>, deltas);
        QFETCH(QString, text);
        QFETCH(int, reports);
        make(Weight);
        // The cast gives the two operands of the conditional a common type.
        QWidget* target = onArrows ? static_cast<QWidget*>(m_arrows) : m_field;
        target->setEnabled(enabled);
        // The filter sits on the window, so any count there means a wheel event went past the
        // field or the arrows to their parent.
        WheelCounter parentWheels;
        m_window->installEventFilter(&parentWheels);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        for (int d : deltas) {
            bool accepted = false;
            sendWheel(target, d, &accepted);
            QVERIFY(accepted);
        }
        QCOMPARE(m_field->text(), text);
        QCOMPARE(spy.count(), reports);
        QCOMPARE(parentWheels.count, 0);
    }

    // The wheel over a disabled arrow button reaches the arrows and stops there.
    void wheelOverDisabledButtonIsConsumed()
    {
        // The wheel is sent straight to the up button of disabled arrows. It must be accepted,
        // leave "100" shown, and never reach the window.
        make(Weight);
        m_arrows->setEnabled(false);
        WheelCounter parentWheels;
        m_window->installEventFilter(&parentWheels);
        bool accepted = false;
        sendWheel(m_arrows->upButton(), 120, &accepted);
        QVERIFY(accepted);
        QCOMPARE(m_field->text(), QString("100"));
        QCOMPARE(parentWheels.count, 0);
    }

    // Held down, an arrow keeps stepping until it is let go.
    void heldArrowRepeats()
    {
        // Waits until at least three reports arrive while the button is held. Each step from 100
        // adds 10, so the final value must equal 100 + 10 × steps.
        make(Weight);
        QSignalSpy spy(m_field, &VariableField::ValueChange);
        QTest::mousePress(m_arrows->upButton(), Qt::LeftButton);
        QTRY_VERIFY(spy.count() >= 3);
        QTest::mouseRelease(m_arrows->upButton(), Qt::LeftButton);
        const int steps = int(spy.count());
        QCOMPARE(m_field->value, 100.0 + 10 * steps);
    }

    // Both arrows are drawn: dark when enabled, faint when disabled.
    void arrowsArePainted()
    {
        make(Weight);
        QCOMPARE(m_arrows->size(), QSize(13, 23));
        // Finds the darkest grey in a band of rows, skipping 3 px at each side. Rows 3–8 cover the
        // up arrow and rows 14–19 the down arrow.
        auto darkest = [](const QImage& img, int top, int bottom) {
            int lowest = 255;
            for (int y = top; y < bottom; ++y)
                for (int x = 3; x < img.width() - 3; ++x)
                    lowest = std::min(lowest, qGray(img.pixel(x, y)));
            return lowest;
        };
        const QImage on = m_arrows->grab().toImage();
        QVERIFY(darkest(on, 3, 9) < 100);
        QVERIFY(darkest(on, 14, 20) < 100);
        m_arrows->setEnabled(false);
        const QImage off = m_arrows->grab().toImage();
        QVERIFY(darkest(off, 3, 9) > 100);
        QVERIFY(darkest(off, 14, 20) > 100);
    }

    // The Edit menu works on a focused field: Select All selects and passes
    // the command on; Cut, Copy, Paste and Clear are enabled by the selection
    // and the clipboard, and their changes reach the value.
    void editMenu()
    {
        // Registers Edit actions with the router and adds the window to the registry, so the
        // router can find the focused field. The clipboard is cleared so that Paste starts
        // disabled. Each enabling pass must emit MenuItemsEnabling once.
        make(Weight);
        QMap<QString, QAction*> items;
        for (const char* name : {"EditSelectAll", "EditCut", "EditCopy", "EditPaste", "EditClear"}) {
            items[name] = new QAction(name, m_window);
            CommandRouter::instance().registerItem(name, items[name], true);
        }
        WindowRegistry::instance().add(m_window);
        auto pass = [] { CommandRouter::instance().enablingPass(); };
        auto enabled = [&](const char* name) { return items[name]->isEnabled(); };
        QSignalSpy enabling(m_field, &VariableField::MenuItemsEnabling);
        QSignalSpy reports(m_field, &VariableField::ValueChange);
        QTRY_VERIFY(m_field->hasFocus());
        QApplication::clipboard()->clear();

        m_field->deselect();
        pass();
        QCOMPARE(enabling.count(), 1);
        QVERIFY(enabled("EditSelectAll"));
        QVERIFY(!enabled("EditCut") && !enabled("EditCopy") && !enabled("EditClear")
                && !enabled("EditPaste"));

        QVERIFY(!CommandRouter::instance().dispatch("EditSelectAll"));
        QCOMPARE(m_field->selectedText(), QString("100"));
        pass();
        QVERIFY(enabled("EditCut") && enabled("EditCopy") && enabled("EditClear"));

        // Copy puts "100" on the clipboard and Clear empties the field, which makes the first
        // report with value 0. The later Paste uses the copied "100".
        QVERIFY(CommandRouter::instance().dispatch("EditCopy"));
        QVERIFY(CommandRouter::instance().dispatch("EditClear"));
        QCOMPARE(m_field->text(), QString());
        QCOMPARE(reports.count(), 1);
        QCOMPARE(m_field->value, 0.0);
        pass();
        QVERIFY(enabled("EditPaste"));
        QVERIFY(CommandRouter::instance().dispatch("EditPaste"));
        QCOMPARE(m_field->text(), QString("100"));
        QCOMPARE(m_field->value, 100.0);
        m_field->selectAll();
        // Cutting the pasted text makes the third report and leaves 0.
        QVERIFY(CommandRouter::instance().dispatch("EditCut"));
        QCOMPARE(m_field->value, 0.0);
        QCOMPARE(reports.count(), 3);

        // Without focus the field enables nothing, not even Select All. The window is removed from
        // the registry before cleanup deletes it.
        m_field->clearFocus();
        pass();
        QVERIFY(!enabled("EditSelectAll"));
        WindowRegistry::instance().remove(m_window);
    }

    // A field with a display pattern shows its value through the pattern
    // while it is not being edited, so the minimum frequency reads ".000001"
    // whole in its narrow field; the text that is edited, copied and read
    // back stays the plain number.
    void patternWhileNotEdited_data()
    {
        // ".######" drops trailing places, so 0.1 shows as ".1". "0.000" keeps three places and
        // rounds 0.0625 to "0.063". An empty pattern shows the plain text.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("minimum frequency") << ".######" << 0.000001 << ".000001";
        QTest::newRow("minimum frequency, a tenth") << ".######" << 0.1 << ".1";
        QTest::newRow("relatedness zero") << "0.000" << 0.0 << "0.000";
        QTest::newRow("relatedness one sixteenth") << "0.000" << 0.0625 << "0.063";
        QTest::newRow("no pattern") << "" << 0.5 << "0.5";
    }
    // Another line edit takes the focus, so the field is not being edited. Its text() stays the
    // plain number, while its picture shows the pattern, and the same holds when it is disabled.
    void patternWhileNotEdited()
    {
        QFETCH(QString, pattern);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QWidget top;
        top.resize(120, 80);
        auto* other = new QLineEdit(&top);
        other->move(0, 40);
        auto* field = new VariableField(&top);
        field->setAlignment(Qt::AlignLeft);
        field->setGeometry(10, 10, 59, 22);
        field->displayPattern = pattern;
        field->opened();
        field->SetValue(value, true);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        other->setFocus();
        QVERIFY(!field->hasFocus());
        QCOMPARE(field->text(), numberToPlainText(value));
        QCOMPARE(fieldPicture(*field), plainFieldPicture(*field, shown));
        field->setEnabled(false);
        QCOMPARE(fieldPicture(*field), plainFieldPicture(*field, shown));
    }

    // While focused, the field's picture differs from the patterned one. The cursor is moved to
    // the end so that "5" is appended to "0.000001". After the focus leaves, the pattern rounds
    // 0.0000015 to ".000002".
    void editedTextIsThePlainNumber()
    {
        QWidget top;
        auto* field = new VariableField(&top);
        auto* other = new QLineEdit(&top);
        other->move(0, 40);
        field->setGeometry(0, 0, 59, 22);
        field->displayPattern = QStringLiteral(".######");
        field->opened();
        field->SetValue(0.000001, true);
        top.show();
        top.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&top));
        field->setFocus();
        QVERIFY(field->hasFocus());
        const QImage editing = fieldPicture(*field);
        QVERIFY(editing != plainFieldPicture(*field, QStringLiteral(".000001")));
        // Typing works on the plain text, and the pattern returns with the focus.
        field->end(false);
        QTest::keyClick(field, Qt::Key_5);
        QCOMPARE(field->text(), QStringLiteral("0.0000015"));
        QCOMPARE(field->value, 0.0000015);
        other->setFocus();
        QCOMPARE(fieldPicture(*field), plainFieldPicture(*field, QStringLiteral(".000002")));
    }

    // The game window's own fields must come up showing their patterns. The frequency limit's
    // text() still holds the plain "0.000001".
    void windowFieldsUseTheirPatterns()
    {
        ScriptedUiServices ui;
        ShownGameWindow w;
        QVERIFY(showGameWindow(w.window));
        QCOMPARE(w->FreqLimitEdit->text(), QStringLiteral("0.000001"));
        QCOMPARE(fieldPicture(*w->FreqLimitEdit),
                 plainFieldPicture(*w->FreqLimitEdit, QStringLiteral(".000001")));
        QCOMPARE(fieldPicture(*w->VarRelatedness),
                 plainFieldPicture(*w->VarRelatedness, QStringLiteral("0.000")));
        QCOMPARE(fieldPicture(*w->VarBaseline), plainFieldPicture(*w->VarBaseline, QStringLiteral("100")));
    }
};

KELVANE_TEST_MAIN(TestVariableField)
#include "tst_variablefield.moc"
