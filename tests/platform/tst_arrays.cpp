// The shared arrays: checked access and resizing that keeps elements.

#include "Array.h"

#include <QString>
#include <QtTest>

class TestArrays : public QObject {
    Q_OBJECT
private slots:
    void checkedAccess_data();
    void checkedAccess();
    void resizeKeepsElements();
    void resize2D_data();
    void resize2D();
    void checkedAccess2D_data();
    void checkedAccess2D();
};

// Each row is an index into the three-element array used below, whose valid indices are 0 to 2, so
// 3 and -1 are the first positions outside it on either side.
void TestArrays::checkedAccess_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("inside");
    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 2 << true;
    QTest::newRow("one past") << 3 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestArrays::checkedAccess()
{
    QFETCH(int, index);
    QFETCH(bool, inside);
    // The element at index i is i + 1, so index 2 must read 3.0; both the non-const call operator
    // and the const subscript are checked.
    Array<double> a{1, 2, 3};
    const Array<double>& c = a;
    if (inside) {
        QCOMPARE(a(index), index + 1.0);
        QCOMPARE(c[index], index + 1.0);
    } else {
        // An index outside the array must throw OutOfBoundsError on every access path, including a
        // write through the subscript, which must not silently add an element.
        QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, a(index));
        QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, c.at(index));
        QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, a[index] = 0);
    }
    // An empty array has no valid index at all, not even 0.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, Array<int>().at(0));
}

void TestArrays::resizeKeepsElements()
{
    Array<QString> a{"a", "b", "c"};
    const QString* identity = &a(0);
    Q_UNUSED(identity);
    // Growing pads with default-constructed values, here empty strings, and lastIndex stays size
    // minus one, so 5 elements give 4.
    a.resize(5);
    QCOMPARE(a.values(), (std::vector<QString>{"a", "b", "c", "", ""}));
    QCOMPARE(a.lastIndex(), 4);
    a.resize(2);
    QCOMPARE(a.values(), (std::vector<QString>{"a", "b"}));
    // A negative size is expected to leave the array empty, with lastIndex at -1.
    a.resize(-1);
    QVERIFY(a.isEmpty());
    QCOMPARE(a.lastIndex(), -1);

    // A sized bool array starts with every element false.
    Array<bool> flags(2);
    QCOMPARE(flags.values(), (std::vector<bool>{false, false}));
}

// Each row resizes a 2 x 3 array, covering each axis growing and shrinking alone, both together,
// and a resize to nothing.
void TestArrays::resize2D_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("more rows") << 5 << 3;
    QTest::newRow("fewer rows") << 1 << 3;
    QTest::newRow("more columns") << 2 << 6;
    QTest::newRow("fewer columns") << 2 << 2;
    QTest::newRow("both grow") << 4 << 5;
    QTest::newRow("rows grow, columns shrink") << 4 << 1;
    QTest::newRow("empty") << 0 << 0;
}

void TestArrays::resize2D()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    Array2D<int> a(2, 3);
    // Each value encodes its own position, so (0, 0) holds 11 and (1, 2) holds 23, and an element
    // shifted to the wrong cell shows up as a mismatch.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            a(r, c) = 10 * (r + 1) + c + 1;
    a.resize(rows, columns);
    QCOMPARE(a.rows(), rows);
    QCOMPARE(a.columns(), columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Cells that lay inside the old 2 x 3 keep their values and new cells are 0; for "more
            // columns" (2 x 6), (1, 2) is still 23 and (1, 4) is 0.
            const int expected = r < 2 && c < 3 ? 10 * (r + 1) + c + 1 : 0;
            QCOMPARE(a(r, c), expected);
        }
    // Back to the old size: the kept elements are still there.
    a.resize(2, 3);
    // Only the overlap of both sizes is compared; for "rows grow, columns shrink" (4 x 1), just 11
    // and 21 in column 0 survive, because columns 1 and 2 were cut.
    for (int r = 0; r < std::min(rows, 2); ++r)
        for (int c = 0; c < std::min(columns, 3); ++c)
            QCOMPARE(a(r, c), 10 * (r + 1) + c + 1);
}

void TestArrays::checkedAccess2D_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("row past") << 2 << 0;
    QTest::newRow("column past") << 0 << 3;
    QTest::newRow("negative row") << -1 << 0;
    QTest::newRow("negative column") << 0 << -1;
    // Inside the storage but outside the row: must not read the next row.
    QTest::newRow("column wraps into next row") << 0 << 4;
}

void TestArrays::checkedAccess2D()
{
    QFETCH(int, row);
    QFETCH(int, column);
    // Every row of data is outside this 2 x 3 array, so each must throw rather than return a
    // value.
    Array2D<double> a(2, 3);
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsError, a(row, column));
}

// No widget is made here, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestArrays)
#include "tst_arrays.moc"
