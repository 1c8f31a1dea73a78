// A short run of the sweep: the model's tables against the plain recurrence,
// byte for byte, over the fixed games and about 950 random ones, so every
// build holds the shortcuts around small frequencies against it.
// scripts/bench runs the full sweep.

#include "DynamicsSweep.h"

#include <QtTest>

class TestDynamicsSweep : public QObject {
    Q_OBJECT

private slots:
    void shortSweep();
};

void TestDynamicsSweep::shortSweep()
{
    const SweepTally tally = sweepDynamics(400, 1, stdout);
    printSweepTally(tally, stdout);
    QVERIFY(tally.randomGames > 0);
    QCOMPARE(tally.mismatches, 0L);
}

QTEST_GUILESS_MAIN(TestDynamicsSweep)
#include "tst_dynamicssweep.moc"
