// Our windows, front to back: added at the front, moved by activation and
// raising, hidden ones kept, closed ones gone; and clean titles.

#include "TestMain.h"
#include "WindowRegistry.h"

#include <QSignalSpy>
#include <QWindow>
#include <memory>

namespace {

std::unique_ptr<QWidget> newWindow(const QString& title)
{
    auto w = std::make_unique<QWidget>();
    w->setObjectName(title);
    w->resize(120, 80);
    WindowRegistry::instance().add(w.get());
    return w;
}

QStringList order()
{
    QStringList names;
    for (QWidget* w : WindowRegistry::instance().windows())
        names << w->objectName();
    return names;
}

} // namespace

class TestWindowRegistry : public QObject {
    Q_OBJECT
private slots:
    void frontToBack();
    void activationBringsToFront();
    void cleanTitles_data();
    void cleanTitles();
};

void TestWindowRegistry::frontToBack()
{
    WindowRegistry& registry = WindowRegistry::instance();
    QSignalSpy changed(&registry, &WindowRegistry::changed);
    auto a = newWindow("a");
    auto b = newWindow("b");
    auto c = newWindow("c");
    QCOMPARE(order(), (QStringList{"c", "b", "a"}));
    registry.add(b.get()); // already there: stays where it is
    QCOMPARE(order(), (QStringList{"c", "b", "a"}));
    QCOMPARE(registry.at(0), c.get());
    QCOMPARE(registry.at(3), nullptr);
    QCOMPARE(registry.at(-1), nullptr);
    registry.bringToFront(a.get());
    QCOMPARE(order(), (QStringList{"a", "c", "b"}));
    // Hidden windows are listed, but the front visible one is asked for apart.
    QCOMPARE(registry.frontVisible(), nullptr);
    b->show();
    QCOMPARE(registry.frontVisible(), b.get());
    registry.remove(c.get());
    QCOMPARE(order(), (QStringList{"a", "b"}));
    a.reset(); // a destroyed window leaves the list
    QCOMPARE(order(), QStringList{"b"});
    QCOMPARE(registry.count(), 1);
    QVERIFY(changed.count() >= 6);
}

void TestWindowRegistry::activationBringsToFront()
{
    auto a = newWindow("a");
    auto b = newWindow("b");
    WindowRegistry::instance().raise(a.get());
    QVERIFY(QTest::qWaitForWindowActive(a.get()));
    QCOMPARE(order(), (QStringList{"a", "b"}));
    b->show();
    b->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(b.get()));
    QCOMPARE(order(), (QStringList{"b", "a"}));
}

void TestWindowRegistry::cleanTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "Untitled";
    QTest::newRow("placeholder in a name") << "Game [*] 2";
    QTest::newRow("two placeholders") << "a[*][*]b";
    QTest::newRow("ampersand") << "R&D";
}

void TestWindowRegistry::cleanTitles()
{
    QFETCH(QString, title);
    QWidget w;
    setCleanTitle(&w, title);
    w.setWindowModified(true);
    QCOMPARE(cleanTitle(&w), title);
    QVERIFY(w.windowTitle().endsWith("[*]"));
    // The shown title carries the changed mark and the name as it is.
    const QString shown = QStringLiteral("%1*").arg(title);
    w.winId();
    QCOMPARE(w.windowHandle()->title(), shown);
    w.setWindowModified(false);
    QCOMPARE(w.windowHandle()->title(), title);
}

KELVANE_TEST_MAIN(TestWindowRegistry)
#include "tst_windowregistry.moc"
