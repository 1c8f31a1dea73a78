// The variable-letter chooser: its rows, the letters its siblings hold, how
// it is set from code, and the reports of the user's wheel and keys.

#include "TestMain.h"

#include "ChooserSupport.h"
#include "VarNamePopup.h"

#include <QSignalSpy>
#include <memory>

namespace {

struct Fixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    VarNamePopup* chooser = new VarNamePopup(window.get());
    Fixture()
    {
        window->resize(120, 60);
        chooser->setGeometry(10, 10, 42, 20);
        // opened() fills the rows. Before it the chooser is empty, with count 0.
        chooser->opened();
    }
};

QStringList rows(const VarNamePopup& c)
{
    QStringList list;
    for (int i = 0; i < c.count(); ++i)
        list << c.itemText(i);
    return list;
}

using Report = QPair<QString, QString>;

// Each ValueChange carries the new value first and the old value second.
QList<Report> reports(const QSignalSpy& spy)
{
    QList<Report> list;
    for (const QList<QVariant>& args : spy)
        list << Report(args.at(0).toString(), args.at(1).toString());
    return list;
}

} // namespace

class TestVarNamePopup : public QObject {
    Q_OBJECT
private slots:
    void newChooserOffersTheBlankRowAndFiftyLetters()
    {
        QWidget window;
        auto* chooser = new VarNamePopup(&window);
        QCOMPARE(chooser->count(), 0);
        QSignalSpy spy(chooser, &VarNamePopup::ValueChange);
        chooser->opened();
        // Opening fills 51 rows without reporting any change.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(chooser->count(), 51);

        Fixture f;
        const QStringList list = rows(*f.chooser);
        QCOMPARE(list.size(), 51);
        QCOMPARE(list.at(0), QString());
        // After the blank row come exactly the letters of Alphabet. Lower-case "l" and capital "O"
        // are not among them.
        QCOMPARE(list.mid(1).join(QString()), VarNamePopup::Alphabet);
        QVERIFY(!list.contains("l") && !list.contains("O"));
        QCOMPARE(f.chooser->currentIndex(), 0);
        QCOMPARE(f.chooser->value(), QString());
    }

    void fixListLeavesOutTheSiblingsLettersAndReportsNothing()
    {
        Fixture f;
        f.chooser->SetValue("a");
        QSignalSpy spy(f.chooser, &VarNamePopup::ValueChange);
        // The first argument is a letter a sibling has just taken, which leaves this chooser's
        // rows. The second is one the sibling gave up, which comes back. The chooser's own value
        // stays "a" either way.
        f.chooser->FixList("b", "");
        QVERIFY(!rows(*f.chooser).contains("b"));
        QCOMPARE(f.chooser->value(), QStringLiteral("a"));
        f.chooser->FixList("c", "b");
        QVERIFY(rows(*f.chooser).contains("b"));
        QVERIFY(!rows(*f.chooser).contains("c"));
        QCOMPARE(f.chooser->value(), QStringLiteral("a"));
        // Case matters: holding "A" does not take "a".
        f.chooser->FixList("A", "");
        QVERIFY(!rows(*f.chooser).contains("A"));
        QVERIFY(rows(*f.chooser).contains("a"));
        // After the calls above, "c" and "A" are missing and "b" has returned, so 51 - 2 rows
        // remain.
        QCOMPARE(rows(*f.chooser).size(), 51 - 2);
        QCOMPARE(spy.count(), 0);
    }

    void setValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("rowChosen");
        QTest::newRow("capital") << "A"
                                 << "A" << true;
        QTest::newRow("blank") << ""
                               << "" << true;
        // Only the first character is used, so "xy" sets "x".
        QTest::newRow("first letter counts") << "xy"
                                             << "x" << true;
        // A value with no row (not offered, held by a sibling, or not a letter) leaves the value
        // blank and currentIndex at -1, rather than choosing the blank row.
        QTest::newRow("capital O is not offered") << "O"
                                                  << "" << false;
        QTest::newRow("lower-case l is not offered") << "l"
                                                     << "" << false;
        QTest::newRow("held by a sibling") << "q"
                                           << "" << false;
        QTest::newRow("a digit") << "7"
                                 << "" << false;
    }
    void setValue()
    {
        QFETCH(QString, value);
        QFETCH(bool, rowChosen);
        Fixture f;
        f.chooser->SetValue("b");
        // "b" is the chooser's current value, and "q" is taken by a sibling before the value under
        // test is set.
        f.chooser->FixList("q", "");
        f.chooser->SetValue(value);
        QTEST(f.chooser->value(), "expected");
        QCOMPARE(f.chooser->currentIndex() >= 0, rowChosen);
    }

    void changesReportNewAndOldValue()
    {
        Fixture f;
        QSignalSpy spy(f.chooser, &VarNamePopup::ValueChange);
        f.chooser->SetValue("a");
        f.chooser->SetValue("b");
        // Setting the same value again emits nothing. Choosing a row with setCurrentIndex does
        // report, with the new and old value as for SetValue.
        f.chooser->SetValue("b");      // no change, no report
        f.chooser->setCurrentIndex(0); // the user picks the blank row from the list
        QCOMPARE(reports(spy), QList<Report>({{"a", ""}, {"b", "a"}, {"", "b"}}));
    }

    void wheelStepsThroughTheRows()
    {
        Fixture f;
        showActive(f.window.get());
        QSignalSpy spy(f.chooser, &VarNamePopup::ValueChange);
        QVERIFY(turnWheel(f.chooser, -120));
        QCOMPARE(f.chooser->value(), QStringLiteral("a"));
        QVERIFY(turnWheel(f.chooser, 120));
        QCOMPARE(f.chooser->value(), QString());
        // At either end the step is accepted, but the row stays and nothing is reported. A zero
        // angle is likewise accepted without a report, unlike the colour button, which reports
        // every step.
        QVERIFY(turnWheel(f.chooser, 120)); // above the blank row: stays
        QVERIFY(turnWheel(f.chooser, 0));   // taken, changes nothing
        f.chooser->SetValue("Z");
        QVERIFY(turnWheel(f.chooser, -120)); // the last row: stays
        QCOMPARE(f.chooser->value(), QStringLiteral("Z"));
        QCOMPARE(reports(spy), QList<Report>({{"a", ""}, {"", "a"}, {"Z", ""}}));
        f.chooser->SetValue("O"); // no row chosen: either direction picks row 0
        // With no row chosen, currentIndex is -1; either direction then picks row 0.
        QVERIFY(turnWheel(f.chooser, -120));
        QCOMPARE(f.chooser->currentIndex(), 0);
    }

    void wheelOverAnInactiveWindowIsLeftAlone()
    {
        Fixture f;
        QSignalSpy spy(f.chooser, &VarNamePopup::ValueChange);
        // Without showActive the window is inactive, and the chooser must stay on row 0 without
        // reporting.
        turnWheel(f.chooser, -120);
        QCOMPARE(f.chooser->currentIndex(), 0);
        QCOMPARE(spy.count(), 0);
    }

    void typedLetterPicksItsOwnRow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("q") << "q"
                           << "q";
        QTest::newRow("capital Q") << "Q"
                                   << "Q";
        // A digit has no row, so the value stays blank.
        QTest::newRow("a digit changes nothing") << "5"
                                                 << "";
    }
    void typedLetterPicksItsOwnRow()
    {
        QFETCH(QString, key);
        Fixture f;
        showActive(f.window.get());
        f.chooser->setFocus();
        QTest::keyClicks(f.chooser, key);
        QTEST(f.chooser->value(), "expected");
    }

    void typedLetterHeldBySiblingIsNotChosen()
    {
        Fixture f;
        showActive(f.window.get());
        f.chooser->FixList("q", "");
        f.chooser->setFocus();
        QTest::keyClicks(f.chooser, "q");
        // The sibling holds "q", so typing it cannot pick that letter. The test asserts only that
        // the value is not "q".
        QVERIFY(f.chooser->value() != QStringLiteral("q"));
    }
};

KELVANE_TEST_MAIN(TestVarNamePopup)
#include "tst_varnamepopup.moc"
