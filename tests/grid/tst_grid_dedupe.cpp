/*
 * Checks GetDupes, which turns a bar-separated key list into one flag per column, and Deduplicate,
 * DupeIndex and IsAlreadyIn, which use those flags on a GridModel. A row is a duplicate when some
 * row above it has the same caption in its first field and, in at least one column flagged 1, the
 * same exact text; the non-breaking-space marker and a missing field never match, while empty text
 * does. Rows above count whether or not they are removed themselves, and the rows that stay keep
 * their order. A 1500-row random grid checks the hashed pass against that rule applied pair by
 * pair.
 */
#include "GridFixtures.h"

#include "grid/Dedupe.h"
#include "grid/GridModel.h"

#include <QtTest>

using namespace GridFixtures;

namespace {
// The empty-value marker in a field: one non-breaking space.
const QString kNbsp(QChar(0x00A0));
}

class TestGridDedupe : public QObject {
    Q_OBJECT
private slots:
    void getDupes_data();
    void getDupes();
    void deduplicate_data();
    void deduplicate();
    void isAlreadyInNamesTheTopmostMatch();
    void largeGridMatchesPairwiseRule();
};

// Column 0 always gets flag 1, and each bar-separated entry sets the next column from its last
// digit, so "10|01" gives 0, then 1. An empty entry leaves its column at 0, and any character that
// is neither a digit nor a bar ends reading, leaving the rest at 0: "1|x|1" sets only column 1.
void TestGridDedupe::getDupes_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("flags");

    QTest::newRow("one entry per later column") << 4 << QStringLiteral("1|0|1") << QList<int>{1, 1, 0, 1};
    QTest::newRow("empty list") << 3 << QString() << QList<int>{1, 0, 0};
    QTest::newRow("zeros only") << 3 << QStringLiteral("0|0") << QList<int>{1, 0, 0};
    QTest::newRow("several digits: the last stays") << 3 << QStringLiteral("10|01") << QList<int>{1, 0, 1};
    QTest::newRow("other digits are kept, not keys") << 3 << QStringLiteral("2|1") << QList<int>{1, 2, 1};
    QTest::newRow("entries past the columns") << 2 << QStringLiteral("1|1|1|1") << QList<int>{1, 1};
    QTest::newRow("a leading bar skips a column") << 3 << QStringLiteral("|1") << QList<int>{1, 0, 1};
    QTest::newRow("any other character ends reading") << 4 << QStringLiteral("1|x|1") << QList<int>{1, 1, 0, 0};
    QTest::newRow("a space ends reading") << 3 << QStringLiteral("1 |1") << QList<int>{1, 1, 0};
    // With no columns the result is empty, whatever the list says.
    QTest::newRow("no columns") << 0 << QStringLiteral("1") << QList<int>{};
}

void TestGridDedupe::getDupes()
{
    QFETCH(int, columns);
    QFETCH(QString, keys);
    QFETCH(QList<int>, flags);
    const TDupeArray result = GetDupes(columns, keys);
    QCOMPARE(QList<int>(result.begin(), result.end()), flags);
}

void TestGridDedupe::deduplicate_data()
{
    QTest::addColumn<QStringList>("rows"); // record lines, in the grid's order
    QTest::addColumn<QString>("keys");     // the template's key list
    QTest::addColumn<QStringList>("left");

    const QStringList identical{"a¤x¤1", "a¤x¤1"};
    // Flags of 0 or 2 make no key, so identical rows stay in these three rows.
    QTest::newRow("no key column beyond the first") << identical << QString() << identical;
    QTest::newRow("key list of zeros") << identical << QStringLiteral("0|0") << identical;
    QTest::newRow("digit other than 1") << identical << QStringLiteral("2") << identical;
    QTest::newRow("same key value") << QStringList{"a¤x¤1", "a¤x¤2"} << QStringLiteral("1") << QStringList{"a¤x¤1"};
    QTest::newRow("only the second key column agrees")
        << QStringList{"a¤x¤1", "a¤y¤1"} << QStringLiteral("1|1") << QStringList{"a¤x¤1"};
    QTest::newRow("a non-key column agreeing is not enough")
        << QStringList{"a¤x¤1", "a¤y¤1"} << QStringLiteral("1|0") << QStringList{"a¤x¤1", "a¤y¤1"};
    QTest::newRow("different captions")
        << QStringList{"a¤x", "b¤x"} << QStringLiteral("1") << QStringList{"a¤x", "b¤x"};
    QTest::newRow("empty-value marker never matches")
        << QStringList{"a¤" + kNbsp, "a¤" + kNbsp} << QStringLiteral("1") << QStringList{"a¤" + kNbsp, "a¤" + kNbsp};
    QTest::newRow("marker in one key, match in another")
        << QStringList{"a¤" + kNbsp + "¤1", "a¤" + kNbsp + "¤1"} << QStringLiteral("1|1")
        << QStringList{"a¤" + kNbsp + "¤1"};
    QTest::newRow("empty text is a value") << QStringList{"a¤", "a¤"} << QStringLiteral("1") << QStringList{"a¤"};
    QTest::newRow("letter case of the caption")
        << QStringList{"a¤x", "A¤x"} << QStringLiteral("1") << QStringList{"a¤x", "A¤x"};
    QTest::newRow("letter case of the key")
        << QStringList{"a¤x", "a¤X"} << QStringLiteral("1") << QStringList{"a¤x", "a¤X"};
    QTest::newRow("trailing space")
        << QStringList{"a¤x", "a¤x ", "a ¤x"} << QStringLiteral("1") << QStringList{"a¤x", "a¤x ", "a ¤x"};
    QTest::newRow("three identical rows: the first stays, order kept")
        << QStringList{"a¤x¤1", "a¤q¤2", "a¤x¤3", "a¤x¤4", "b¤x¤5"} << QStringLiteral("1")
        << QStringList{"a¤x¤1", "a¤q¤2", "b¤x¤5"};
    // A=a¤1¤x, B=a¤2¤x and C=a¤2¤y with both columns keyed: B matches A through x, C matches only
    // B through 2, and C still goes, because B counts as a row above although it was removed.
    QTest::newRow("not transitive: A keeps out C through B")
        << QStringList{"a¤1¤x", "a¤2¤x", "a¤2¤y"} << QStringLiteral("1|1") << QStringList{"a¤1¤x"};
    // A row kept from a template with fewer columns has no value in the key
    // column; it neither matches nor hides the match of the rows below it.
    QTest::newRow("row lacking the key column")
        << QStringList{"a", "a¤x", "a¤x"} << QStringLiteral("1") << QStringList{"a", "a¤x"};
    QTest::newRow("rows lacking the key column never match")
        << QStringList{"a", "a"} << QStringLiteral("1") << QStringList{"a", "a"};
    // The flag falls on column 3 while the rows have only two fields, so nothing matches.
    QTest::newRow("key column beyond the grid's") << QStringList{"a¤x", "a¤x"} << QStringLiteral("0|0|1")
        << QStringList{"a¤x", "a¤x"};
}

void TestGridDedupe::deduplicate()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, keys);
    QFETCH(QStringList, left);
    GridModel grid(locale());
    addRows(grid, rowsOf(rows));
    const int before = grid.rowCount();
    // Flags for four columns whatever the rows hold; the returned count must equal the rows that
    // went.
    const int removed = Deduplicate(grid, GetDupes(4, keys));
    QCOMPARE(flatRows(grid), left);
    QCOMPARE(removed, before - static_cast<int>(left.size()));
}

void TestGridDedupe::isAlreadyInNamesTheTopmostMatch()
{
    GridModel grid(locale());
    // Rows 0 to 4 are a¤1¤x, a¤2¤y, a¤2¤x, markers only, and b¤1¤x, keyed on columns 1 and 2.
    addRows(grid, rowsOf({"a¤1¤x", "a¤2¤y", "a¤2¤x", "a¤" + kNbsp + "¤" + kNbsp, "b¤1¤x"}));
    const DupeIndex index(grid, GetDupes(3, QStringLiteral("1|1")));
    int idx = -7;
    // Row 2 matches row 1 through the first key and row 0 through the second; idx names the
    // topmost of them.
    QVERIFY(index.IsAlreadyIn(2, idx));
    QCOMPARE(idx, 0); // row 0 through the second key comes before row 1 through the first
    // A true answer with idx at the row itself shows that the answer names the topmost row holding
    // the key, not only rows above.
    QVERIFY(index.IsAlreadyIn(1, idx));
    QCOMPARE(idx, 1); // nothing above: the row itself
    idx = -7;
    QVERIFY(!index.IsAlreadyIn(3, idx)); // markers only
    // A false answer leaves idx as it was, hence the -7 sentinel.
    QCOMPARE(idx, -7);
    QVERIFY(index.IsAlreadyIn(4, idx));
    // Row 4 holds the only "b" caption, so it is its own topmost row.
    QCOMPARE(idx, 4);
    const MappedVector<int> &above = index.rowsWithMatchAbove();
    // Only row 2 has a match strictly above it.
    QCOMPARE(std::vector<int>(above.begin(), above.end()), std::vector<int>{2});

    idx = -7;
    QVERIFY(IsAlreadyIn(grid, 2, GetDupes(3, QStringLiteral("0|1")), idx));
    QCOMPARE(idx, 0); // with the second key alone
    idx = -7;
    // An empty key list flags only column 0, and the caption alone is no key.
    QVERIFY(!IsAlreadyIn(grid, 2, GetDupes(3, QString()), idx));
    QCOMPARE(idx, -7);
}

void TestGridDedupe::largeGridMatchesPairwiseRule()
{
    // The hashed pass against the rule applied pair by pair, on a grid with
    // many collisions of captions and key values.
    GridModel grid(locale());
    // A fixed seed gives the same grid on every run.
    QRandomGenerator random(11);
    for (int i = 0; i < 1500; ++i) {
        // pick(n) yields the marker when n is 3 and otherwise a number below n; with n from 2 to
        // 4, values collide often.
        const auto pick = [&](int n) { return n == 3 ? kNbsp : QString::number(random.bounded(n)); };
        // The last field holds the row number, unique and not keyed.
        QStringList row{QString::number(random.bounded(40)), pick(random.bounded(2, 5)), pick(random.bounded(2, 5)),
                        QString::number(i)};
        // Every 17th row, starting at row 0, keeps only its caption and column 1.
        if (i % 17 == 0)
            row = row.mid(0, 2); // from a template with fewer columns
        grid.addRow(row);
    }
    const TDupeArray flags = GetDupes(4, QStringLiteral("1|1|0"));
    // The rule itself: same caption, and a keyed column where both rows have a field, the upper
    // one is not the marker, and the texts agree.
    const auto matches = [&](int above, int row) {
        if (grid.caption(above) != grid.caption(row))
            return false;
        for (int column : {1, 2}) {
            if (grid.hasValue(above, column) && grid.hasValue(row, column)
                && grid.value(above, column) != kNbsp && grid.value(above, column) == grid.value(row, column))
                return true;
        }
        return false;
    };
    QStringList expected;
    for (int row = 0; row < grid.rowCount(); ++row) {
        bool duplicate = false;
        // Every row above is compared, whether or not it is a duplicate itself.
        for (int above = 0; above < row && !duplicate; ++above)
            duplicate = matches(above, row);
        if (!duplicate)
            expected << grid.FlatRowText(row);
    }
    QVERIFY(expected.size() < grid.rowCount() - 100); // the fixture does hold duplicates
    // The flags 1|1|0 key columns 1 and 2 and leave the row-number column out.
    Deduplicate(grid, flags);
    QCOMPARE(flatRows(grid), expected);
}

QTEST_GUILESS_MAIN(TestGridDedupe)
#include "tst_grid_dedupe.moc"
