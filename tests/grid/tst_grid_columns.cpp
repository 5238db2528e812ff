/*
 * Checks how WriteColumnHeaders and GetColWidths reshape a GridModel built with the fixed English
 * collation locale. Each header case replays earlier header steps on a fresh grid, may centre
 * column 0, applies one more step and compares every column as caption/alignment/width. The cases
 * show captions split at bars, earlier captions kept when too few are given, surplus columns left
 * in place when the count drops, and a count of 255 laid out as 33 columns. The width cases show
 * which entries of a bar-separated list count and which inputs raise GridError.
 */
#include "GridFixtures.h"

#include "grid/GridColumns.h"
#include "grid/GridError.h"
#include "grid/GridModel.h"

#include <QtTest>

using namespace GridFixtures;

namespace {
// A column as the tables spell it: caption, "L" or "C", width.
QString describe(const GridModel &grid, int column)
{
    // Any alignment other than AlignHCenter is spelt "L"; a centred column captioned "A" and 100
    // wide reads "A/C/100".
    return QStringLiteral("%1/%2/%3")
        .arg(grid.columnCaption(column),
             grid.columnAlignment(column) == Qt::AlignHCenter ? QStringLiteral("C") : QStringLiteral("L"))
        .arg(grid.columnWidth(column));
}

QStringList describeAll(const GridModel &grid)
{
    QStringList columns;
    for (int column = 0; column < grid.columnCount(); ++column)
        columns << describe(grid, column);
    return columns;
}

// Steps of a template activation before the one under test: a column count
// and its captions each.
using Steps = QList<QPair<int, QString>>;
}

class TestGridColumns : public QObject {
    Q_OBJECT
private slots:
    void writeColumnHeaders_data();
    void writeColumnHeaders();
    void surplusColumnsKeepTheirRows();
    void getColWidths_data();
    void getColWidths();
    void tooManyColumnsLayOut33ThenWidthsFail();
};

void TestGridColumns::writeColumnHeaders_data()
{
    QTest::addColumn<Steps>("before");
    QTest::addColumn<bool>("centreFirst"); // column 1 centred before the step
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QStringList>("expected");

    // The centring given to column 0 before the step survives it.
    QTest::newRow("5 after the start-up grid") << Steps{} << true << 5 << QStringLiteral("A|B|C|D|E")
        << QStringList{"A/C/100", "B/L/100", "C/L/100", "D/L/100", "E/L/100"};
    // Going from 5 to 3 columns leaves columns 4 and 5 in place, captioned "--" and centred.
    QTest::newRow("3 after 5") << Steps{{5, "A|B|C|D|E"}} << false << 3 << QStringLiteral("X|Y|Z")
        << QStringList{"X/L/100", "Y/L/100", "Z/L/100", "--/C/100", "--/C/100"};
    // A trailing bar yields an empty caption only when a column is there to take it.
    QTest::newRow("trailing bar, 2 columns") << Steps{{2, "p|q"}} << false << 2 << QStringLiteral("Name|Phone|")
        << QStringList{"Name/L/100", "Phone/L/100"};
    QTest::newRow("trailing bar, 3 columns") << Steps{{3, "p|q|r"}} << false << 3 << QStringLiteral("Name|Phone|")
        << QStringList{"Name/L/100", "Phone/L/100", "/L/100"};
    QTest::newRow("more captions than columns") << Steps{} << false << 2 << QStringLiteral("A|B|C|D")
        << QStringList{"A/L/100", "B/L/100"};
    QTest::newRow("fewer captions keep the earlier ones") << Steps{{3, "P|Q|R"}} << false << 3 << QStringLiteral("A")
        << QStringList{"A/L/100", "Q/L/100", "R/L/100"};
    QTest::newRow("empty header text empties the first caption") << Steps{} << false << 2 << QString()
        << QStringList{"/L/100", "/L/100"};
    QTest::newRow("same count changes nothing but captions") << Steps{{3, "P|Q|R"}} << false << 3
        << QStringLiteral("A|B|C") << QStringList{"A/L/100", "B/L/100", "C/L/100"};
    // A count of 0 keeps both earlier columns and centres them; the first caption still becomes
    // "A".
    QTest::newRow("zero columns") << Steps{{2, "P|Q"}} << false << 0 << QStringLiteral("A")
        << QStringList{"A/C/100", "--/C/100"};
    // For these two counts only the shape is checked, in the test below.
    QTest::newRow("254 stays 254") << Steps{} << false << 254 << QStringLiteral("A") << QStringList();
    QTest::newRow("255 becomes 33") << Steps{} << false << 255 << QStringLiteral("A") << QStringList();
}

void TestGridColumns::writeColumnHeaders()
{
    QFETCH(Steps, before);
    QFETCH(bool, centreFirst);
    QFETCH(int, count);
    QFETCH(QString, headers);
    QFETCH(QStringList, expected);

    GridModel grid(locale());
    for (const auto &step : before)
        WriteColumnHeaders(grid, step.first, step.second);
    if (centreFirst)
        grid.setColumnAlignment(0, Qt::AlignHCenter);
    WriteColumnHeaders(grid, count, headers);

    // 255 lays out 33 columns and 254 keeps 254; either way the caption goes to column 0 and the
    // last column is left-aligned.
    if (expected.isEmpty()) { // the large counts: only the shape matters
        QCOMPARE(grid.columnCount(), count > 254 ? 33 : count);
        QCOMPARE(grid.columnCaption(0), headers);
        QCOMPARE(grid.columnAlignment(grid.columnCount() - 1), Qt::AlignLeft);
        return;
    }
    QCOMPARE(describeAll(grid), expected);
}

// Dropping from 5 to 3 headers keeps columns 4 and 5 with the row's values; column 4 turns
// centred, vertically too, as its text-alignment role shows.
void TestGridColumns::surplusColumnsKeepTheirRows()
{
    GridModel grid(locale());
    WriteColumnHeaders(grid, 5, QStringLiteral("A|B|C|D|E"));
    grid.addRow(fields(QStringLiteral("a¤b¤c¤d¤e")));
    WriteColumnHeaders(grid, 3, QStringLiteral("X|Y|Z"));
    QCOMPARE(grid.columnCount(), 5);
    QCOMPARE(grid.FlatRowText(0), QStringLiteral("a¤b¤c¤d¤e"));
    QCOMPARE(grid.data(grid.index(0, 4)).toString(), QStringLiteral("e"));
    QCOMPARE(grid.data(grid.index(0, 4), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignHCenter | Qt::AlignVCenter);
}

// A width counts only when a bar follows it, and a column left without one is set to 100 rather
// than kept at 55. A failed call leaves the widths at 55, except that a count above the grid's
// columns raises only after the grid's own columns have taken their widths.
void TestGridColumns::getColWidths_data()
{
    QTest::addColumn<int>("gridColumns");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("widths");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QList<qint32>>("returned");
    QTest::addColumn<QList<qint32>>("gridWidths"); // afterwards, raised or not

    using W = QList<qint32>;
    QTest::newRow("no trailing bar: last width ignored") << 2 << 2 << QStringLiteral("200|120") << false
        << W{200, 100} << W{200, 100};
    QTest::newRow("each width followed by a bar") << 3 << 3 << QStringLiteral("150|80|") << false
        << W{150, 80, 100} << W{150, 80, 100};
    QTest::newRow("more widths than columns") << 2 << 2 << QStringLiteral("10|20|30|") << false
        << W{10, 20} << W{10, 20};
    QTest::newRow("empty entry") << 2 << 2 << QStringLiteral("200||") << true << W{} << W{55, 55};
    QTest::newRow("not a number") << 2 << 2 << QStringLiteral("wide|") << true << W{} << W{55, 55};
    QTest::newRow("count of zero") << 2 << 0 << QStringLiteral("10|") << true << W{} << W{55, 55};
    QTest::newRow("negative count") << 2 << -3 << QStringLiteral("10|") << true << W{} << W{55, 55};
    QTest::newRow("more columns than the grid: earlier widths stay")
        << 2 << 3 << QStringLiteral("10|20|30|") << true << W{} << W{10, 20};
}

void TestGridColumns::getColWidths()
{
    QFETCH(int, gridColumns);
    QFETCH(int, count);
    QFETCH(QString, widths);
    QFETCH(bool, raises);
    QFETCH(QList<qint32>, returned);
    QFETCH(QList<qint32>, gridWidths);

    GridModel grid(locale());
    // A fresh grid already has column 0; the others are appended at the same width of 55.
    grid.setColumnWidth(0, 55);
    while (grid.columnCount() < gridColumns)
        grid.appendColumn(QString(), 55);
    if (raises)
        QVERIFY_THROWS_EXCEPTION(GridError, GetColWidths(grid, count, widths));
    else
        QCOMPARE(GetColWidths(grid, count, widths), returned);
    QList<qint32> actual;
    for (int column = 0; column < grid.columnCount(); ++column)
        actual << grid.columnWidth(column);
    QCOMPARE(actual, gridWidths);
}

// The 300 widths run from 40 to 339; WriteColumnHeaders lays out 33 columns, and GetColWidths
// raises for the count of 300 only after setting those 33, so column 32 holds 40 + 32 = 72.
void TestGridColumns::tooManyColumnsLayOut33ThenWidthsFail()
{
    GridModel grid(locale());
    QString widths;
    for (int i = 0; i < 300; ++i)
        widths += QString::number(40 + i) + QLatin1Char('|');
    WriteColumnHeaders(grid, 300, QStringLiteral("A|B"));
    QCOMPARE(grid.columnCount(), 33);
    QVERIFY_THROWS_EXCEPTION(GridError, GetColWidths(grid, 300, widths));
    QCOMPARE(grid.columnWidth(0), 40);
    QCOMPARE(grid.columnWidth(32), 72);
}

QTEST_GUILESS_MAIN(TestGridColumns)
#include "tst_grid_columns.moc"
