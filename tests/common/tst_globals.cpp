// The shared functions without widgets: placeholders, the internal-error
// box, the number texts, normalising, the key filter's decisions, file
// names, the colour table and the file types.

#include "FileTypes.h"
#include "Globals.h"
#include "TestMain.h"
#include "UiServices.h"

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Globals;

namespace {
// The tests format these values, and Normalize is expected to produce NaN for a zero sum.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A subclass, so the showException rows can check that a class derived from OutOfBoundsError is
// still named "Out of bounds".
class CustomBoundsError : public OutOfBoundsError {};
} // namespace

// The declaration lets std::exception_ptr be used as a QTest data column.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestGlobals : public QObject {
    Q_OBJECT
private slots:
    void makeStr_data();
    void makeStr();
    void showException_data();
    void showException();
    void formatVal_data();
    void formatVal();
    void formatFrequency_data();
    void formatFrequency();
    void normalize();
    void normalizeZeroSumGivesNaN();
    void normalizeBeyondTheArray();
    void keyFilter_data();
    void keyFilter();
    void stripFileExt_data();
    void stripFileExt();
    void colourTable();
    void colourTableOutOfBounds_data();
    void colourTableOutOfBounds();
    void fileTypes();
};

void TestGlobals::makeStr_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one value") << "Role %1" << QStringList{"2"} << "Role 2";
    // The values are put in one pass at a time, in order. Pass 1 turns "%1 and %2" into "%2 and
    // %2", and pass 2 then replaces both with "x".
    QTest::newRow("inserted %2 expanded by its pass") << "%1 and %2" << QStringList{"%2", "x"} << "x and x";
    // Only one value is given, so pass 1 gives "%2 then %2" and nothing replaces the %2 markers.
    QTest::newRow("missing value stays") << "%2 then %1" << QStringList{"%2"} << "%2 then %2";
    // The first pass replaces the "%1" at the start of "%10", leaving its "0" behind.
    QTest::newRow("%10 hit by the first pass") << "(%10)" << QStringList{"a"} << "(a0)";
    QTest::newRow("no values") << "Role %1 of %2" << QStringList{} << "Role %1 of %2";
    QTest::newRow("every occurrence") << "%1-%1-%1" << QStringList{"z"} << "z-z-z";
    // Pass 1 inserts "%1" and pass 2 handles only %2, so the inserted %1 stays as it is.
    QTest::newRow("inserted %1 not rescanned") << "%1 %2" << QStringList{"%1", "b"} << "%1 b";
    // "%L1" holds no "%1" and stays. Inside "%%1", the "%1" is replaced, which gives "%v".
    QTest::newRow("arg-style markers untouched") << "%L1 %%1" << QStringList{"v"} << "%L1 %v";
}

void TestGlobals::makeStr()
{
    QFETCH(QString, templateText);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(MakeStr(templateText, values), expected);
}

void TestGlobals::showException_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("lastLine");
    // ShowException names the kind of error after the label. std::out_of_range counts as "Out of
    // bounds", while std::runtime_error and a thrown int are both "Unknown".
    QTest::newRow("out of bounds") << "SetDirtyFlag" << std::make_exception_ptr(OutOfBoundsError())
                                   << "SetDirtyFlag: Out of bounds";
    QTest::newRow("subclass of out of bounds")
        << "SetGameType" << std::make_exception_ptr(CustomBoundsError()) << "SetGameType: Out of bounds";
    QTest::newRow("std::out_of_range") << "WindowGame.Open" << std::make_exception_ptr(std::out_of_range("x"))
                                       << "WindowGame.Open: Out of bounds";
    QTest::newRow("nil object") << "App.Open" << std::make_exception_ptr(NilObjectError())
                                << "App.Open: Nil object";
    QTest::newRow("illegal cast") << "L" << std::make_exception_ptr(IllegalCastError()) << "L: Illegal cast";
    QTest::newRow("stack overflow") << "TorCalc.FixMath" << std::make_exception_ptr(StackOverflowError())
                                    << "TorCalc.FixMath: Stack overflow";
    QTest::newRow("type mismatch") << "L" << std::make_exception_ptr(TypeMismatchError())
                                   << "L: Type mismatch";
    QTest::newRow("runtime_error is unknown")
        << "General.StripFileExt" << std::make_exception_ptr(std::runtime_error("x"))
        << "General.StripFileExt: Unknown";
    QTest::newRow("not an exception class")
        << "App UnhandledException" << std::make_exception_ptr(42) << "App UnhandledException: Unknown";
}

void TestGlobals::showException()
{
    QFETCH(QString, label);
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, lastLine);
    // The scripted services collect what would be shown in ui.messages, so the test can compare
    // the full text.
    ScriptedUiServices ui;
    ShowException(error, label);
    // Exactly one message: two fixed lines, then the label and the error name joined by ": ".
    QCOMPARE(ui.messages,
             QStringList{"Kelvane has detected an internal error.\n"
                         "Please report the following line and what led to it:\n"
                         + lastLine});
}

void TestGlobals::formatVal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    // The rows show three bands: values of 10 and above get no decimals, values from 1 to below 10
    // get one, values from 0.1 to below 1 get two, and smaller values get three.
    QTest::newRow("12.34") << 12.34 << "12";
    QTest::newRow("123.6") << 123.6 << "124";
    QTest::newRow("-2.5") << -2.5 << "-2.5";
    QTest::newRow("-3.14") << -3.14 << "-3.1";
    QTest::newRow("0.1 is not below 0.1") << 0.1 << "0.10";
    QTest::newRow("0.5") << 0.5 << "0.50";
    QTest::newRow("0.09") << 0.09 << "0.090";
    QTest::newRow("-0.05") << -0.05 << "-0.050";
    // 9.96 falls in the one-decimal band because the band is chosen before rounding, and it then
    // rounds up to "10.0".
    QTest::newRow("threshold on the unrounded value") << 9.96 << "10.0";
    QTest::newRow("0.998") << 0.998 << "1.00";
    // 0.125 is exact in binary, so this row checks the rounding rule itself: halves go away from
    // zero.
    QTest::newRow("exact binary tie away from zero") << 0.125 << "0.13";
    QTest::newRow("negative tie away from zero") << -0.125 << "-0.13";
    // The sign is kept even when the rounded digits are all zero; only exact zeros, both +0 and
    // −0, print as "0".
    QTest::newRow("tiny negative keeps its sign") << -0.0001 << "-0.000";
    QTest::newRow("large with no separator") << 1234567.0 << "1234567";
    QTest::newRow("NaN") << NaN << "0/0";
    QTest::newRow("+inf") << Inf << QString::fromUtf8("∞");
    QTest::newRow("-inf") << -Inf << QString::fromUtf8("-∞");
}

void TestGlobals::formatVal()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatVal(value), expected);
}

void TestGlobals::formatFrequency_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0.0 << "0.0000";
    QTest::newRow("1e-20 vanishes beside 1") << 1e-20 << "0.0000";
    // Four decimals; values that are not zero but fall below 0.0001, negatives included, print as
    // "<.0001", while exact 0 and 1e-20 print as "0.0000".
    QTest::newRow("5e-05") << 5e-05 << "<.0001";
    QTest::newRow("negative") << -0.3 << "<.0001";
    QTest::newRow("0.0001") << 0.0001 << "0.0001";
    QTest::newRow("0.25") << 0.25 << "0.2500";
    QTest::newRow("0.9999") << 0.9999 << "0.9999";
    // Values above 0.9999 other than exactly 1 print as ">.9999", and that covers 1.5 as well.
    QTest::newRow("just above 0.9999") << 0.99995 << ">.9999";
    QTest::newRow("1.5") << 1.5 << ">.9999";
    QTest::newRow("1") << 1.0 << "1.0000";
    QTest::newRow("NaN of an all-zero start row") << NaN << "0/0";
}

void TestGlobals::formatFrequency()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatFrequency(value), expected);
}

void TestGlobals::normalize()
{
    const Array<double> values{1, 3, 4};
    // Elements 0 through 1 are divided by their sum: 1 + 3 = 4 gives 1 / 4 = 0.25 and 3 / 4 =
    // 0.75. The element at index 2 is not used.
    const Array<double> result = Normalize(values, 1);
    QCOMPARE(result, (Array<double>{0.25, 0.75}));
    QCOMPARE(values, (Array<double>{1, 3, 4})); // a new array; the input is left alone
}

void TestGlobals::normalizeZeroSumGivesNaN()
{
    // A zero sum divides 0 by 0, so each element comes out NaN rather than an error.
    const Array<double> result = Normalize(Array<double>{0, 0}, 1);
    QCOMPARE(result.size(), 2);
    QVERIFY(std::isnan(result(0)));
    QVERIFY(std::isnan(result(1)));
}

void TestGlobals::normalizeBeyondTheArray()
{
    // Index 2 is past the last index of a two-element array, so it throws; −1 gives an empty
    // result.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, Normalize(Array<double>{1, 2}, 2));
    QCOMPARE(Normalize(Array<double>{1, 2}, -1).size(), 0);
}

void TestGlobals::keyFilter_data()
{
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    // The decisions are stored as ints so they fit a QTest data column.
    const int pass = int(KeyFilter::Pass);
    const int refuse = int(KeyFilter::Refuse);
    const int clear = int(KeyFilter::ClearFocus);
    const int none = Qt::NoModifier;
    QTest::newRow("digit") << "12" << int(Qt::Key_5) << "5" << none << pass;
    QTest::newRow("keypad digit") << "" << int(Qt::Key_7) << "7" << int(Qt::KeypadModifier) << pass;
    QTest::newRow("point into 12") << "12" << int(Qt::Key_Period) << "." << none << pass;
    // A point is refused only when the field already has one.
    QTest::newRow("point into 1.2") << "1.2" << int(Qt::Key_Period) << "." << none << refuse;
    QTest::newRow("minus") << "" << int(Qt::Key_Minus) << "-" << none << refuse;
    QTest::newRow("letter") << "1" << int(Qt::Key_A) << "a" << none << refuse;
    QTest::newRow("blank") << "1" << int(Qt::Key_Space) << " " << none << refuse;
    QTest::newRow("comma") << "1" << int(Qt::Key_Comma) << "," << none << refuse;
    QTest::newRow("Alt+P types pi") << "1" << int(Qt::Key_P) << QString::fromUtf8("π") << int(Qt::AltModifier)
                                    << refuse;
    QTest::newRow("Tab") << "1" << int(Qt::Key_Tab) << "\t" << none << pass;
    QTest::newRow("Backtab") << "1" << int(Qt::Key_Backtab) << "" << int(Qt::ShiftModifier) << pass;
    QTest::newRow("Backspace") << "1" << int(Qt::Key_Backspace) << "\b" << none << pass;
    QTest::newRow("Delete") << "1" << int(Qt::Key_Delete) << "\x7f" << none << pass;
    QTest::newRow("Left") << "1" << int(Qt::Key_Left) << "" << none << pass;
    QTest::newRow("Right") << "1" << int(Qt::Key_Right) << "" << none << pass;
    QTest::newRow("Up") << "1" << int(Qt::Key_Up) << "" << none << pass;
    QTest::newRow("Down") << "1" << int(Qt::Key_Down) << "" << none << pass;
    QTest::newRow("Shift alone") << "1" << int(Qt::Key_Shift) << "" << int(Qt::ShiftModifier) << pass;
    QTest::newRow("dead key") << "1" << int(Qt::Key_Dead_Acute) << "" << none << pass;
    // With Control held, the filter lets the key pass as a command, even when its text is "\x03"
    // or "\b".
    QTest::newRow("Ctrl+C is a command, not Enter")
        << "1" << int(Qt::Key_C) << "\x03" << int(Qt::ControlModifier) << pass;
    QTest::newRow("Ctrl+H is not Backspace")
        << "1" << int(Qt::Key_H) << "\b" << int(Qt::ControlModifier) << pass;
    QTest::newRow("Return") << "1" << int(Qt::Key_Return) << "\r" << none << clear;
    QTest::newRow("Enter") << "1" << int(Qt::Key_Enter) << "\r" << int(Qt::KeypadModifier) << clear;
    // With Key_unknown, the typed text alone decides: all digits pass, and a second point is
    // refused.
    QTest::newRow("pasted-like digits") << "1" << int(Qt::Key_unknown) << "23" << none << pass;
    QTest::newRow("two points at once") << "1" << int(Qt::Key_unknown) << ".." << none << refuse;
}

void TestGlobals::keyFilter()
{
    QFETCH(QString, fieldText);
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    ScriptedUiServices ui;
    QCOMPARE(int(ValidPosFloatDecision(fieldText, key, keyText, Qt::KeyboardModifiers(modifiers))), expected);
    // No decision makes the filter show a message.
    QVERIFY(ui.messages.isEmpty());
}

void TestGlobals::stripFileExt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Only a trailing ".kvg" is removed, whatever its case, and only once. A bare "kvg" without
    // the point and a ".kvg" in the middle stay, and ".kvg" on its own becomes empty.
    QTest::newRow("kvg") << "Game.kvg"
                         << "Game";
    QTest::newRow("upper case") << "Game.KVG"
                                << "Game";
    QTest::newRow("txt") << "x.txt"
                         << "x.txt";
    QTest::newRow("kvg without point") << "kvg"
                                       << "kvg";
    QTest::newRow("extension alone") << ".kvg"
                                     << "";
    QTest::newRow("twice") << "a.kvg.kvg"
                           << "a.kvg";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("in the middle") << "a.kvg b"
                                   << "a.kvg b";
}

void TestGlobals::stripFileExt()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(StripFileExt(name), expected);
}

void TestGlobals::colourTable()
{
    // The last index is 12, so each table has 13 entries, indexes 0 to 12.
    QCOMPARE(ColorMenuItems.lastIndex(), 12);
    QCOMPARE(ColorArray.lastIndex(), 12);
    QCOMPARE(GrayArray.lastIndex(), 12);
    QCOMPARE(ColorMenuItems(7), "pale green");
    QCOMPARE(ColorArray(6).rgb(), qRgb(0x00, 0x80, 0xFF));
    QCOMPARE(ColorArray(2).rgb(), qRgb(0x00, 0x66, 0x33));
    // Brown prints as pure black, like black.
    QCOMPARE(GrayArray(4), GrayArray(10));
    QCOMPARE(GrayArray(4).rgb(), qRgb(0, 0, 0));
    QCOMPARE(GrayArray(0).rgb(), qRgb(0xDD, 0xDD, 0xDD));

    // The default colour numbers of a new game.
    QStringList role1, role2;
    // The colour numbers of role 1 and role 2, checked through the names they show in the menu.
    for (int n : {0, 1, 2, 3, 5, 6})
        role1 << ColorMenuItems(n);
    for (int n : {5, 6, 7, 4, 8, 9})
        role2 << ColorMenuItems(n);
    QCOMPARE(role1, (QStringList{"red", "blue", "green", "purple", "orange", "aqua"}));
    QCOMPARE(role2, (QStringList{"orange", "aqua", "pale green", "brown", "pink", "tan"}));
}

void TestGlobals::colourTableOutOfBounds_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // One row below 0, one just past the last index of 12, and one far beyond it.
    QTest::newRow("13") << 13;
    QTest::newRow("large") << 1000000;
}

void TestGlobals::colourTableOutOfBounds()
{
    QFETCH(int, index);
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, ColorArray(index));
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, GrayArray(index));
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, ColorMenuItems(index));
}

void TestGlobals::fileTypes()
{
    // A second call to _Initialize must leave the types intact, and each accessor must keep
    // returning the same object.
    FileTypes::_Initialize();
    FileTypes::_Initialize();
    const FileType& game = FileTypes::ApplicationKelvane();
    QCOMPARE(&game, &FileTypes::ApplicationKelvane()); // the same object on every call
    QCOMPARE(game.Name, "application/kelvane");
    QCOMPARE(game.Extensions, ".kvg");
    QCOMPARE(game.MacType, "kvkv");
    QCOMPARE(game.MacCreator, "kvnA");
    QCOMPARE(game.dialogFilter(), "Kelvane game (*.kvg)");
    QCOMPARE(game.defaultSuffix(), "kvg");

    const FileType& text = FileTypes::ApplicationText();
    QCOMPARE(text.Extensions, ".txt");
    QCOMPARE(text.MacType, "TEXT");
    QCOMPARE(text.MacCreator, "ttxt");

    const FileType& png = FileTypes::ApplicationPng();
    QCOMPARE(png.Extensions, ".png");
    QCOMPARE(png.MacType, "PNG ");
    // The PNG type code is four characters, with a trailing blank.
    QVERIFY(png.MacType != "PNG");
    QCOMPARE(png.MacCreator, "kvnA");

    // A chosen save name without the extension gets it.
    QCOMPARE(UiServices::withSuffix("/tmp/Game", game.defaultSuffix()), "/tmp/Game.kvg");
    // The suffix check ignores case, so ".KVG" is not added again.
    QCOMPARE(UiServices::withSuffix("/tmp/Game.KVG", game.defaultSuffix()), "/tmp/Game.KVG");
}

KELVANE_TEST_MAIN(TestGlobals)
#include "tst_globals.moc"
