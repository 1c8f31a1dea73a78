// Error kinds, the labelled guards, the application's last net and the
// report of an error raised while painting.

#include "Errors.h"
#include "TestMain.h"
#include "UiServices.h"

#include <QScopeGuard>
#include <QWidget>
#include <any>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <variant>

namespace {

// Painting raises inside a labelled guard under a PaintScope, while a mouse press throws with no
// guard, so it reaches the application's last net.
class ThrowingWidget : public QWidget {
public:
    // Counts paints, to show that each grab really painted even though only one report follows.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        PaintScope scope;
        ++paints;
        guarded(QStringLiteral("PlotPaint"), [] { throw OutOfBoundsError(); });
    }
    // Unguarded on purpose: the error must leave the event handler for the net to report it.
    void mousePressEvent(QMouseEvent*) override { throw NilObjectError(); }
};

// The any holds an int, so asking for a double throws std::bad_any_cast, which is captured; an
// empty pointer is returned only if nothing threw.
std::exception_ptr badAnyCast()
{
    try {
        std::any a = 1;
        (void)std::any_cast<double>(a);
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// Same as above for std::variant: reading double from a variant holding int throws
// std::bad_variant_access.
std::exception_ptr badVariantAccess()
{
    try {
        std::variant<int, double> v = 1;
        (void)std::get<double>(v);
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// Fixed head of every internal error message; full texts are this head, then the label, then ": "
// and the kind.
const QString box = QStringLiteral("Kelvane has detected an internal error.\n"
                                   "Please report the following line and what led to it:\n");

} // namespace

// Lets the data table hold std::exception_ptr values.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestErrors : public QObject {
    Q_OBJECT
private slots:
    void kindText_data();
    void kindText();
    void guardedReportsAndCarriesOn();
    void checkedPtr();
    void unhandledEventReachesTheNet();
    void paintErrorReportedOnceAfterThePaint();
    void systemReasonIsTheSameInEveryLanguage();
};

// Standard exceptions are folded into the program's kinds: bad_cast becomes Illegal cast,
// out_of_range becomes Out of bounds, and bad_any_cast and bad_variant_access become Type
// mismatch. Anything else, including the bare base class, an int or no exception at all, is
// Unknown.
void TestErrors::kindText_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("kind");
    QTest::newRow("nil object") << std::make_exception_ptr(NilObjectError()) << ": Nil object";
    QTest::newRow("illegal cast") << std::make_exception_ptr(IllegalCastError()) << ": Illegal cast";
    QTest::newRow("std::bad_cast") << std::make_exception_ptr(std::bad_cast()) << ": Illegal cast";
    QTest::newRow("out of bounds") << std::make_exception_ptr(OutOfBoundsError()) << ": Out of bounds";
    QTest::newRow("std::out_of_range")
        << std::make_exception_ptr(std::out_of_range("at")) << ": Out of bounds";
    QTest::newRow("stack overflow") << std::make_exception_ptr(StackOverflowError()) << ": Stack overflow";
    QTest::newRow("type mismatch") << std::make_exception_ptr(TypeMismatchError()) << ": Type mismatch";
    QTest::newRow("bad_any_cast") << badAnyCast() << ": Type mismatch";
    QTest::newRow("bad_variant_access") << badVariantAccess() << ": Type mismatch";
    QTest::newRow("base class alone") << std::make_exception_ptr(KelvaneError()) << ": Unknown";
    QTest::newRow("runtime_error") << std::make_exception_ptr(std::runtime_error("x")) << ": Unknown";
    QTest::newRow("int") << std::make_exception_ptr(7) << ": Unknown";
    QTest::newRow("no exception") << std::exception_ptr() << ": Unknown";
}

void TestErrors::kindText()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, kind);
    QCOMPARE(exceptionKindText(error), kind);
    // For example, OutOfBoundsError gives the head followed by "Label: Out of bounds".
    QCOMPARE(internalErrorMessage("Label", error), box + "Label" + kind);
}

void TestErrors::guardedReportsAndCarriesOn()
{
    ScriptedUiServices ui;
    // guarded returns true when the body completes and false after reporting a throw; only failing
    // calls add messages, in call order.
    QVERIFY(guarded("SetDirtyFlag", [] {}));
    QVERIFY(!guarded("SetDirtyFlag", [] { throw OutOfBoundsError(); }));
    // guardedValue returns the fallback 5 when the body throws, and otherwise the body's own 9.
    QCOMPARE(guardedValue("General.StripFileExt", 5, []() -> int { throw std::runtime_error("x"); }), 5);
    QCOMPARE(guardedValue("x", 5, [] { return 9; }), 9);
    QVERIFY(!guardUnhandled([] { throw TypeMismatchError(); }));
    QCOMPARE(ui.messages,
             (QStringList{box + "SetDirtyFlag: Out of bounds", box + "General.StripFileExt: Unknown",
                          box + "App UnhandledException: Type mismatch"}));
}

void TestErrors::checkedPtr()
{
    int value = 3;
    // A non-null pointer comes back unchanged; null throws NilObjectError.
    QCOMPARE(::checkedPtr(&value), &value);
    QVERIFY_THROWS_EXCEPTION(NilObjectError, ::checkedPtr(static_cast<int*>(nullptr)));
}

void TestErrors::unhandledEventReachesTheNet()
{
    ScriptedUiServices ui;
    ThrowingWidget w;
    w.resize(50, 50);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Exposing the window paints it and every paint raises, so reports from that are dropped
    // before the click is counted.
    ui.messages.clear();
    QTest::mouseClick(&w, Qt::LeftButton);
    QCOMPARE(ui.messages, QStringList{box + "App UnhandledException: Nil object"});
    // The program carries on: the next event is delivered as usual.
    QTest::mouseClick(&w, Qt::LeftButton);
    // The second click adds exactly one more report, so the net leaves the program still taking
    // events.
    QCOMPARE(ui.messages.size(), 2);
}

void TestErrors::paintErrorReportedOnceAfterThePaint()
{
    ScriptedUiServices ui;
    ThrowingWidget w;
    w.resize(50, 50);
    w.grab(); // paints at once, inside no event loop
    w.grab();
    // Two failed paints before any event processing yield a single report, shown only once events
    // are processed.
    QCOMPARE(w.paints, 2);
    QVERIFY(ui.messages.isEmpty()); // no box inside the paint
    QCoreApplication::processEvents();
    QCOMPARE(ui.messages, QStringList{box + "PlotPaint: Out of bounds"});
    QCoreApplication::processEvents();
    QCOMPARE(ui.messages.size(), 1);
    // A later paint that fails again is a new report.
    w.grab();
    QCoreApplication::processEvents();
    QCOMPARE(ui.messages.size(), 2);
}

// The program's words are English; the system's reason it quotes must not
// switch to the user's language in mid-sentence.
void TestErrors::systemReasonIsTheSameInEveryLanguage()
{
    // The current locale is saved and put back by the scope guard, also when a skip leaves early.
    const QByteArray was = std::setlocale(LC_ALL, nullptr);
    const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, was.constData()); });
    std::setlocale(LC_ALL, "C");
    const QString plain = systemErrorText(EFBIG);
    // The raw C text is kept to detect whether switching locale changes strerror at all; if it
    // does not, the test would prove nothing.
    const QByteArray plainSystem = ::strerror(EFBIG);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("no de_DE.UTF-8 locale here (scripts/test makes it)");
    if (plainSystem == ::strerror(EFBIG))
        QSKIP("the C library has no German texts here");
    // Under the German locale the quoted reason must equal the one taken under "C".
    QCOMPARE(systemErrorText(EFBIG), plain);
    QVERIFY(!plain.isEmpty());
    // An unknown code still names its number in the text.
    QVERIFY(systemErrorText(-12345).contains(QLatin1String("-12345")));
}

KELVANE_TEST_MAIN(TestErrors)
#include "tst_errors.moc"
