/*
 * Qt Test cases for GridModel: column captions, widths and alignments, lookup of a whole record
 * line among the rows' flat texts, placement of new rows by caption, header sorts, batch removal,
 * clearing, row tags and a large randomized run. Each test builds its own model and fills it from
 * "¤"-joined lines through the fixture helpers. Several also attach a QAbstractItemModelTester,
 * which checks each change the model signals against the item-model contract.
 */
#include "GridFixtures.h"

#include "grid/GridError.h"
#include "grid/GridModel.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace GridFixtures;

namespace {
// Separator put between a caption and its running number when the large-grid test builds its
// record lines.
const QChar kSign(0x00A4);
const QString kNbsp(QChar(0x00A0));

// Captions in the grid's order must never step backwards.
void verifyCaptionOrder(const GridModel &grid, const QLocale &order = locale())
{
    // Case-sensitive, so captions that differ only in letter case are still ordered. The check
    // below allows equal neighbours (compare returning 0), because equal captions may sit side by
    // side.
    QCollator collator(order);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    for (int row = 1; row < grid.rowCount(); ++row)
        QVERIFY2(collator.compare(grid.caption(row - 1), grid.caption(row)) <= 0,
                 qPrintable(QStringLiteral("row %1: %2 before %3").arg(row).arg(grid.caption(row - 1), grid.caption(row))));
}
}

// Each private slot is one test. A slot ending in _data fills the table that QTest feeds, row by
// row, to the slot of the same name without that suffix.
class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void startUpShape();
    void columnsCarryCaptionWidthAlignment();
    void flatLineMatching_data();
    void flatLineMatching();
    void flatLineIndexFollowsDeletion();
    void rowsKeepTheirOwnFields();
    void sortedInsertion_data();
    void sortedInsertion();
    void headerSortThenAddSortsByCaptionAgain();
    void removeRowsFromLastToFirst();
    void clearKeepsColumns();
    void rowTagsTravelWithTheirRows();
    void largeGridKeepsOrderAndIndex_data();
    void largeGridKeepsOrderAndIndex();
};

// A model just built holds one column with the default caption, width 100 and left alignment, and
// no rows. headerData must report the same caption that a view would show.
void TestGridModel::startUpShape()
{
    GridModel grid(locale());
    QCOMPARE(grid.columnCount(), 1);
    QCOMPARE(grid.columnCaption(0), QStringLiteral("Ready to Start"));
    QCOMPARE(grid.columnWidth(0), 100);
    QCOMPARE(grid.columnAlignment(0), Qt::AlignLeft);
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Ready to Start"));
}

void TestGridModel::columnsCarryCaptionWidthAlignment()
{
    GridModel grid(locale());
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy widths(&grid, &GridModel::columnWidthChanged);
    grid.appendColumn(QStringLiteral("Phone"), 80, Qt::AlignHCenter);
    grid.setColumnWidth(0, 150);
    grid.setColumnCaption(0, QStringLiteral("Name"));
    grid.addRow({QStringLiteral("Ann"), QStringLiteral("555")});

    QCOMPARE(grid.columnCount(), 2);
    QCOMPARE(grid.columnCaption(1), QStringLiteral("Phone"));
    QCOMPARE(grid.columnWidth(1), 80);
    QCOMPARE(grid.columnAlignment(1), Qt::AlignHCenter);
    QCOMPARE(grid.columnWidth(0), 150);
    // Only the two width settings can signal: the append with 80 and setColumnWidth with 150. The
    // last signal carries column 0 and width 150.
    QCOMPARE(widths.count(), 2);
    QCOMPARE(widths.last(), (QList<QVariant>{0, 150}));
    QCOMPARE(grid.data(grid.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(grid.data(grid.index(0, 1)).toString(), QStringLiteral("555"));
    // A column index past the last one (2, with two columns) throws GridError instead of being
    // ignored.
    QVERIFY_THROWS_EXCEPTION(GridError, grid.setColumnCaption(2, QStringLiteral("none")));
}

void TestGridModel::flatLineMatching_data()
{
    // Each row gives the records that fill the grid, the line to look up, and whether that line
    // must be found. A match needs the whole flat text to be equal, character for character.
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("found");

    QTest::newRow("empty grid") << QStringList() << QStringLiteral("a") << false;
    QTest::newRow("same fields") << QStringList{"x¤y", "a¤b"} << QStringLiteral("a¤b") << true;
    // The row's flat text "a¤b¤" ends in an empty sub-item, so it is longer than "a¤b" and does
    // not match.
    QTest::newRow("row has a further empty sub-item") << QStringList{"a¤b¤"} << QStringLiteral("a¤b") << false;
    QTest::newRow("line has the empty sub-item too") << QStringList{"a¤b¤"} << QStringLiteral("a¤b¤") << true;
    QTest::newRow("letter case counts") << QStringList{"a¤b"} << QStringLiteral("a¤B") << false;
    QTest::newRow("trailing space counts") << QStringList{"a¤b"} << QStringLiteral("a¤b ") << false;
    QTest::newRow("caption alone") << QStringList{"a"} << QStringLiteral("a") << true;
    QTest::newRow("caption alone vs empty sub-item") << QStringList{"a¤"} << QStringLiteral("a") << false;
    QTest::newRow("accents and scripts") << QStringList{"Ελλάδα¤北京¤Zürich"} << QStringLiteral("Ελλάδα¤北京¤Zürich") << true;
}

void TestGridModel::flatLineMatching()
{
    QFETCH(QStringList, grid);
    QFETCH(QString, line);
    QFETCH(bool, found);
    GridModel model(locale());
    addRows(model, rowsOf(grid));
    QCOMPARE(model.FlatLineIsAlreadyInGrid(line), found);
}

void TestGridModel::flatLineIndexFollowsDeletion()
{
    GridModel grid(locale());
    // A value that itself holds "¤" gives the same flat text as two values.
    grid.addRow({QStringLiteral("a¤b")});
    // The single value is joined unchanged, so the flat text of {"a¤b"} equals that of the two
    // fields a and b.
    QCOMPARE(grid.FlatRowText(0), QStringLiteral("a¤b"));
    QVERIFY(grid.FlatLineIsAlreadyInGrid(QStringLiteral("a¤b")));

    // A second row now has the same flat text. The lookup must stay true while either row remains:
    // removing row 1 keeps the line found, and only removing the other row as well clears it.
    grid.addRow(fields(QStringLiteral("a¤b")));
    QVERIFY(grid.FlatLineIsAlreadyInGrid(QStringLiteral("a¤b")));
    grid.removeRows(QList<int>{1});
    QVERIFY(grid.FlatLineIsAlreadyInGrid(QStringLiteral("a¤b")));
    grid.removeRows(QList<int>{0});
    QVERIFY(!grid.FlatLineIsAlreadyInGrid(QStringLiteral("a¤b")));

    grid.addRow(fields(QStringLiteral("c¤d")));
    grid.clear();
    QVERIFY(!grid.FlatLineIsAlreadyInGrid(QStringLiteral("c¤d")));
}

void TestGridModel::rowsKeepTheirOwnFields()
{
    GridModel grid(locale());
    grid.appendColumn(QString(), 100);
    grid.appendColumn(QString(), 100);
    grid.addRow({QStringLiteral("kept from a narrower template")});
    grid.addRow({QStringLiteral("wide"), QString(), QStringLiteral("c"), QStringLiteral("beyond the columns")});

    QCOMPARE(grid.subItemCount(0), 0);
    QVERIFY(grid.hasValue(0, 0));
    // hasValue tells a missing value from an empty one. Row 0 has no value 1, while row 1 has an
    // empty one, yet both read back as an empty QString.
    QVERIFY(!grid.hasValue(0, 1));
    QCOMPARE(grid.value(0, 1), QString());
    QCOMPARE(grid.data(grid.index(0, 2)).toString(), QString());
    QCOMPARE(grid.FlatRowText(0), QStringLiteral("kept from a narrower template"));

    QCOMPARE(grid.subItemCount(1), 3);
    QVERIFY(grid.hasValue(1, 1));
    QCOMPARE(grid.value(1, 1), QString());
    // A value beyond the grid's columns is still kept and readable. FlatRowText includes it, with
    // "¤¤" marking the empty value 1.
    QCOMPARE(grid.value(1, 3), QStringLiteral("beyond the columns"));
    QCOMPARE(grid.FlatRowText(1), QStringLiteral("wide¤¤c¤beyond the columns"));
}

void TestGridModel::sortedInsertion_data()
{
    QTest::addColumn<QStringList>("added");    // record lines, in the order added
    QTest::addColumn<QStringList>("expected"); // flat texts, top to bottom

    QTest::newRow("by caption, not by arrival")
        << QStringList{"cherry¤1", "apple¤2", "banana¤3"} << QStringList{"apple¤2", "banana¤3", "cherry¤1"};
    // Lower case before upper case, an accent after both, as a dictionary has them.
    QTest::newRow("locale-aware, case-sensitive")
        << QStringList{"f", "É", "E", "é", "e", "b"} << QStringList{"b", "e", "E", "é", "É", "f"};
    // Captions compare as text: "10" and "100" begin with "1", which sorts before "9".
    QTest::newRow("text, not numbers") << QStringList{"9", "10", "100"} << QStringList{"10", "100", "9"};
    // A new row goes after every row of equal caption already present. So x¤1, x¤2, x¤3 and x¤5
    // keep their arrival order, with w before them and y after.
    QTest::newRow("equal captions keep their arrival order")
        << QStringList{"x¤1", "x¤2", "w¤0", "x¤3", "y¤4", "x¤5"}
        << QStringList{"w¤0", "x¤1", "x¤2", "x¤3", "x¤5", "y¤4"};
    QTest::newRow("other scripts") << QStringList{"Ωmega", "Alpha", "Жук", "Beta"}
                                   << QStringList{"Alpha", "Beta", "Ωmega", "Жук"};
}

void TestGridModel::sortedInsertion()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    GridModel grid(locale());
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const QString &line : added) {
        // addRow returns where the row landed. Reading the flat text back there after each
        // insertion checks that return value, not only the final order.
        const int position = grid.addRow(fields(line));
        QCOMPARE(grid.FlatRowText(position), line);
    }
    QCOMPARE(flatRows(grid), expected);
}

void TestGridModel::headerSortThenAddSortsByCaptionAgain()
{
    GridModel grid(locale());
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.appendColumn(QStringLiteral("n"), 100);
    addRows(grid, rowsOf({"b¤1", "a¤2", "c¤0", "a¤0"}));

    // Sorting on the value column orders the values 0, 0, 1, 2. The two rows of value 0 keep their
    // caption order, a¤0 then c¤0, and the grid no longer counts as sorted by caption.
    grid.sortByColumn(1, Qt::AscendingOrder);
    QVERIFY(!grid.isSortedByCaption());
    QCOMPARE(flatRows(grid), (QStringList{"a¤0", "c¤0", "b¤1", "a¤2"}));
    grid.sortByColumn(1, Qt::DescendingOrder); // stable: a¤0 stays before c¤0
    QCOMPARE(flatRows(grid), (QStringList{"a¤2", "b¤1", "a¤0", "c¤0"}));

    // The next row sorts the grid by caption first; rows of equal caption
    // come in the order the header sort left them.
    grid.addRow(fields(QStringLiteral("b¤9")));
    // After the insertion the grid counts as sorted by caption again. a¤2 stays before a¤0, as the
    // descending sort left them, and b¤9 goes after the b¤1 already there.
    QVERIFY(grid.isSortedByCaption());
    QCOMPARE(flatRows(grid), (QStringList{"a¤2", "a¤0", "b¤1", "b¤9", "c¤0"}));
}

void TestGridModel::removeRowsFromLastToFirst()
{
    GridModel grid(locale());
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addRows(grid, rowsOf({"a", "b", "c", "d", "e", "f"}));
    QSignalSpy removed(&grid, &QAbstractItemModel::rowsRemoved);

    QCOMPARE(grid.removeRows(QList<int>{}), 0);
    QCOMPARE(grid.rowCount(), 6);
    // Unordered, repeated and out-of-range positions.
    QCOMPARE(grid.removeRows(QList<int>{4, 1, 2, 4, 17, -1}), 3);
    QCOMPARE(flatRows(grid), (QStringList{"a", "d", "f"}));
    // Two runs, announced last first.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(0).at(1).toInt(), 4);
    QCOMPARE(removed.at(1).at(1).toInt(), 1);
    QCOMPARE(removed.at(1).at(2).toInt(), 2);
}

void TestGridModel::clearKeepsColumns()
{
    GridModel grid(locale());
    // Captions, widths and alignments set before clear must outlast it.
    grid.setColumnCaption(0, QStringLiteral("Name"));
    grid.appendColumn(QStringLiteral("Town"), 70, Qt::AlignHCenter);
    addRows(grid, rowsOf({"a¤x", "b¤y"}));
    grid.clear();
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.columnCount(), 2);
    QCOMPARE(grid.columnCaption(1), QStringLiteral("Town"));
    QCOMPARE(grid.columnWidth(1), 70);
    grid.addRow(fields(QStringLiteral("c¤z")));
    QCOMPARE(flatRows(grid), QStringList{"c¤z"});
}

void TestGridModel::largeGridKeepsOrderAndIndex_data()
{
    QTest::addColumn<QLocale>("order");
    QTest::newRow("English") << locale();
    QTest::newRow("C") << QLocale::c(); // compares texts without collation keys
}

void TestGridModel::largeGridKeepsOrderAndIndex()
{
    // Enough rows for the row storage to split and merge its chunks many
    // times; positions, order and the duplicate-line index must hold.
    QFETCH(QLocale, order);
    GridModel grid(order);
    QRandomGenerator random(7);
    QStringList lines;
    for (int i = 0; i < 6000; ++i) {
        // A caption is a number below 800 plus a, b or c, with "É" added on every fifth line (i =
        // 0, 5, 10, ...). At i = 0, draws of 42 and 1 give "42bÉ". With only 4800 possible
        // captions, many rows tie.
        const QString caption = QString::number(random.bounded(800)) + QChar(u'a' + random.bounded(3))
            + (i % 5 ? QString() : QStringLiteral("É"));
        // The running number makes every line unique, so each appears in the grid exactly once.
        lines << caption + kSign + QString::number(i);
        const int position = grid.addRow(fields(lines.last()));
        QCOMPARE(grid.FlatRowText(position), lines.last());
    }
    verifyCaptionOrder(grid, order);

    QList<int> doomed;
    for (int row = 0; row < grid.rowCount(); row += 3)
        doomed << row;
    // Texts are read before removal, since the positions shift once rows go.
    QStringList removed;
    for (int row : doomed)
        removed << grid.FlatRowText(row);
    grid.removeRows(doomed);
    QCOMPARE(grid.rowCount(), 6000 - doomed.size());
    verifyCaptionOrder(grid, order);
    for (const QString &line : removed)
        QVERIFY(!grid.FlatLineIsAlreadyInGrid(line));
    QSet<QString> kept(lines.begin(), lines.end());
    for (const QString &line : removed)
        kept.remove(line);
    for (const QString &line : kept)
        QVERIFY(grid.FlatLineIsAlreadyInGrid(line));
    const QStringList left = flatRows(grid);
    // The set of remaining texts must equal the kept lines. With the row count checked above, none
    // is lost or doubled.
    QCOMPARE(QSet<QString>(left.begin(), left.end()), kept);
}

void TestGridModel::rowTagsTravelWithTheirRows()
{
    GridModel grid(locale());
    grid.appendColumn(QStringLiteral("Value"), 80);
    const RowRecord *added = nullptr;
    const QStringList lines{"c¤3", "a¤1", "b¤2", "a¤0"};
    for (int i = 0; i < lines.size(); ++i) {
        // This overload stores the tag with the row and hands back the stored record, whose tag
        // and flat text are read at once.
        grid.addRow(fields(lines[i]), static_cast<std::uint32_t>(i + 1), added);
        QCOMPARE(added->tag(), std::uint32_t(i + 1));
        QCOMPARE(added->flatText(), lines[i]);
    }
    grid.addRow(fields(QStringLiteral("d¤4"))); // no tag
    const auto tagOf = [&grid](const QString &line) {
        for (int r = 0; r < grid.rowCount(); ++r)
            if (grid.FlatRowText(r) == line)
                return grid.record(r).tag();
        return std::uint32_t(99);
    };
    grid.sortByColumn(1, Qt::DescendingOrder); // d c b a¤1 a¤0
    // Positions 0 and 2 after that sort hold d¤4 and b¤2.
    grid.removeRows(QList<int>{0, 2});
    grid.addRow(fields(QStringLiteral("e¤5"))); // a¤1 a¤0 c e: ties as the sort left them
    // After the caption re-sort, row 1 is a¤0, so a¤0 takes tag 7.
    grid.setRowTag(1, 7);
    QCOMPARE(grid.FlatRowText(1), QStringLiteral("a¤0"));
    QCOMPARE(tagOf("a¤0"), std::uint32_t(7));
    // a¤1 and c¤3 keep the tags given at insertion through the header sort, the removal and the
    // re-sort.
    QCOMPARE(tagOf("a¤1"), std::uint32_t(2));
    QCOMPARE(tagOf("c¤3"), std::uint32_t(1));
    QCOMPARE(tagOf("b¤2"), std::uint32_t(99)); // removed
    QCOMPARE(tagOf("d¤4"), std::uint32_t(99));
    // A row added without a tag reads back as 0.
    QCOMPARE(tagOf("e¤5"), std::uint32_t(0));
}

// Runs the tests with a QCoreApplication, since none of them needs widgets.
QTEST_GUILESS_MAIN(TestGridModel)
#include "tst_grid_model.moc"
