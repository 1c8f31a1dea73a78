// A numeric field with a display pattern shows its value through the
// pattern while it is not being edited, so the minimum frequency reads
// ".000001" whole in its narrow field; the text that is edited, copied and
// read back stays the plain number.

#include "TestMain.h"

#include "Controls.h"
#include "Numbers.h"
#include "UiServices.h"
#include "VariableField.h"
#include "WindowGame.h"

#include <QPointer>
#include <memory>

namespace {

// A plain line edit showing text, with the field's size, font and alignment.
QImage reference(const VariableField& field, const QString& text)
{
    // Paints what the field should look like when showing text plainly: a QLineEdit copying the
    // field's font, alignment, enabled state and size, with the cursor at 0 so a long text shows
    // its start; RGB32 lets the images be compared pixel for pixel.
    QLineEdit plain;
    plain.setFont(field.font());
    plain.setAlignment(field.alignment());
    plain.setEnabled(field.isEnabled());
    plain.resize(field.size());
    plain.setText(text);
    plain.setCursorPosition(0);
    return plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// m_ui is created afresh in init and dropped in cleanup, so scripted answers never carry over
// between slots.
class TestQaFieldDisplay : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedUiServices> m_ui;

private slots:
    void init() { m_ui = std::make_unique<ScriptedUiServices>(); }
    void cleanup() { m_ui.reset(); }

    // ".######" drops the leading zero and trailing zeros, so 0.1 shows ".1"; "0.000" keeps three
    // decimals and rounds 0.0625 to "0.063"; an empty pattern shows the plain number.
    void patternWhileNotEdited_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("minimum frequency") << ".######" << 0.000001 << ".000001";
        QTest::newRow("minimum frequency, a tenth") << ".######" << 0.1 << ".1";
        QTest::newRow("relatedness zero") << "0.000" << 0.0 << "0.000";
        QTest::newRow("relatedness one sixteenth") << "0.000" << 0.0625 << "0.063";
        QTest::newRow("no pattern") << "" << 0.5 << "0.5";
    }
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
        // Moving the focus away ends editing; text() still holds the plain number, and only the
        // painted picture uses the pattern.
        other->setFocus();
        QVERIFY(!field->hasFocus());
        QCOMPARE(field->text(), numberToPlainText(value));
        QCOMPARE(field->grab().toImage().convertToFormat(QImage::Format_RGB32), reference(*field, shown));
        // The pattern applies to a disabled field as well, checked against a disabled reference.
        field->setEnabled(false);
        QCOMPARE(field->grab().toImage().convertToFormat(QImage::Format_RGB32), reference(*field, shown));
    }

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
        // With the focus, the pixels must differ from the pattern picture, because the plain text
        // is shown for editing.
        const QImage editing = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(editing != reference(*field, QStringLiteral(".000001")));
        // Typing works on the plain text, and the pattern returns with the focus.
        field->end(false);
        QTest::keyClick(field, Qt::Key_5);
        // The 5 is appended to "0.000001", giving 0.0000015 in both text and value; once the focus
        // leaves, the pattern rounds it to six places, ".000002".
        QCOMPARE(field->text(), QStringLiteral("0.0000015"));
        QCOMPARE(field->value, 0.0000015);
        other->setFocus();
        QCOMPARE(field->grab().toImage().convertToFormat(QImage::Format_RGB32), reference(*field, QStringLiteral(".000002")));
    }

    void windowFieldsUseTheirPatterns()
    {
        QPointer<WindowGame> w = WindowGame::create();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The window's frequency field holds "0.000001" as text while it paints ".000001".
        QCOMPARE(w->FreqLimitEdit->text(), QStringLiteral("0.000001"));
        QCOMPARE(w->FreqLimitEdit->grab().toImage().convertToFormat(QImage::Format_RGB32), reference(*w->FreqLimitEdit, QStringLiteral(".000001")));
        QCOMPARE(w->VarRelatedness->grab().toImage().convertToFormat(QImage::Format_RGB32), reference(*w->VarRelatedness, QStringLiteral("0.000")));
        QCOMPARE(w->VarBaseline->grab().toImage().convertToFormat(QImage::Format_RGB32), reference(*w->VarBaseline, QStringLiteral("100")));
        // IsClosing is set before the delete so the window goes without asking the save question,
        // as in discardGameWindow.
        w->IsClosing = true;
        delete w.data();
    }
};

KELVANE_TEST_MAIN(TestQaFieldDisplay)
#include "test_qa_fielddisplay.moc"
