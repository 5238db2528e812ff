/*
 * Exercises RowArena, the block storage that holds row texts, and GridModel's memory use after
 * large deletions. Rows are made with make from their bytes and field count and handed back with
 * release. compact takes the list of live rows, and afterwards the test reads the rows through
 * that same list. freeEmptyBlocks is expected to give back blocks left holding only released rows.
 * Every text from textOf begins with its row number, so a row that ends up with another's bytes
 * fails the comparison.
 */
#include "GridFixtures.h"

#include "grid/GridModel.h"
#include "grid/RowArena.h"
#include "grid/RowRecord.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QtTest>

using namespace GridFixtures;

namespace {
// A row's text made from its number, so that any mix-up shows.
QByteArray textOf(int i, int size)
{
    // Example: textOf(12, 6) starts from "12|" and adds letters from 'a' + (12 + 3) % 26 on,
    // giving "12|pqr". A size below the prefix cuts it, so textOf(12, 2) is "12".
    QByteArray text = QByteArray::number(i) + '|';
    while (text.size() < size)
        text += char('a' + (i + text.size()) % 26);
    text.truncate(size);
    return text;
}
}

class TestGridStorage : public QObject {
    Q_OBJECT
private slots:
    void compactionKeepsEveryRowItsTextAndOrder_data();
    void compactionKeepsEveryRowItsTextAndOrder();
    void rowsStayReadableUntilEmptyBlocksAreFreed();
    void largeDeletionGivesMemoryBackAndKeepsTheGrid();
};

void TestGridStorage::compactionKeepsEveryRowItsTextAndOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("keepOneIn"); // 0: release every row
    QTest::addColumn<bool>("withLargeRows");

    QTest::newRow("every second row released") << 20000 << 2 << false;
    QTest::newRow("nine rows in ten released") << 20000 << 10 << false;
    QTest::newRow("nothing released") << 5000 << 1 << false;
    QTest::newRow("everything released") << 5000 << 0 << false;
    QTest::newRow("rows too large to share a block among the small ones") << 6000 << 3 << true;
}

void TestGridStorage::compactionKeepsEveryRowItsTextAndOrder()
{
    QFETCH(int, rows);
    QFETCH(int, keepOneIn);
    QFETCH(bool, withLargeRows);
    RowArena arena;
    QRandomGenerator random(5);
    struct Made {
        RowRecord *row;
        int number;
        int size;
        int fields;
    };
    std::vector<Made> made;
    for (int i = 0; i < rows; ++i) {
        int size = random.bounded(1, 2000);
        // With large rows, every thousandth row from 7 is big. It is 600 KiB when i % 2000 is 7
        // (7, 2007, ...) and 3 MiB otherwise (1007, 3007, ...).
        if (withLargeRows && i % 1000 == 7)
            size = i % 2000 == 7 ? 600 * 1024 : 3 * 1024 * 1024; // own block, and one over a block's size
        RowRecord *row = arena.make(textOf(i, size), 1 + i % 9);
        row->setCaptionRank(static_cast<std::uint32_t>(i * 3));
        made.push_back({row, i, size, 1 + i % 9});
    }
    // The survivors in a shuffled order: compaction must keep the order it is given.
    std::vector<Made> kept;
    for (const Made &m : made) {
        // keepOneIn 0 releases every row, and testing keepOneIn first keeps the modulo from
        // dividing by zero.
        if (keepOneIn && m.number % keepOneIn == 0)
            kept.push_back(m);
        else
            arena.release(m.row);
    }
    std::shuffle(kept.begin(), kept.end(), std::mt19937(3));
    RowList order;
    for (const Made &m : kept)
        order.push_back(m.row);
    const std::size_t reservedBefore = arena.reservedBytes();
    arena.compact(order);
    RowList inMemory;
    // const_cast only gives the pointers the same type as those in order, for the comparison
    // below.
    arena.forEachRow([&](const RowRecord *row) { inMemory.push_back(const_cast<RowRecord *>(row)); });

    QCOMPARE(order.size(), kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const RowRecord *row = order[k];
        QCOMPARE(QByteArray(row->stored().data(), row->byteCount()), textOf(kept[k].number, kept[k].size));
        QCOMPARE(row->fieldCount(), kept[k].fields);
        QCOMPARE(row->captionRank(), static_cast<std::uint32_t>(kept[k].number * 3));
    }
    // Sorted, the two pointer lists must be equal: every row in order is still in the arena, and
    // no released row is.
    RowList a = order, b = inMemory;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    QVERIFY(a == b);
    // What is left of the blocks is about what the rows need.
    QVERIFY(arena.reservedBytes() <= reservedBefore);
    // Slack allowed above the live bytes: two blocks, plus, with large rows, two more per thousand
    // rows. For 6000 rows that is 2 × 7 = 14 blocks.
    QVERIFY2(arena.reservedBytes() <= arena.liveBytes() + 2 * RowArena::kBlockBytes * (1 + (withLargeRows ? rows / 1000 : 0)),
             qPrintable(QStringLiteral("%1 reserved for %2 live").arg(arena.reservedBytes()).arg(arena.liveBytes())));

    // The arena goes on taking rows after the compacted ones.
    RowRecord *next = arena.make(textOf(-1, 300), 2);
    // A row made after compaction must be stored whole and must not overwrite any compacted row,
    // which is checked again below.
    QCOMPARE(QByteArray(next->stored().data(), next->byteCount()), textOf(-1, 300));
    for (std::size_t k = 0; k < kept.size(); ++k)
        QCOMPARE(QByteArray(order[k]->stored().data(), order[k]->byteCount()), textOf(kept[k].number, kept[k].size));
}

void TestGridStorage::rowsStayReadableUntilEmptyBlocksAreFreed()
{
    RowArena arena;
    std::vector<RowRecord *> rows;
    for (int i = 0; i < 100000; ++i)
        rows.push_back(arena.make(textOf(i, 200), 1));
    const std::size_t reserved = arena.reservedBytes();
    // The first rows fill whole blocks; released, those blocks are empty.
    for (int i = 0; i < 80000; ++i)
        arena.release(rows[i]);
    // Released rows keep their bytes, and the reserved size stays the same until freeEmptyBlocks
    // is called.
    for (int i = 0; i < 80000; ++i)
        QCOMPARE(QByteArray(rows[i]->stored().data(), rows[i]->byteCount()), textOf(i, 200));
    QCOMPARE(arena.reservedBytes(), reserved);
    arena.freeEmptyBlocks();
    // With 80% of the equal-sized rows released, freeing the empty blocks must cut the reservation
    // by more than half, while rows 80000 on still read back.
    QVERIFY(arena.reservedBytes() < reserved / 2);
    for (int i = 80000; i < 100000; ++i)
        QCOMPARE(QByteArray(rows[i]->stored().data(), rows[i]->byteCount()), textOf(i, 200));
}

void TestGridStorage::largeDeletionGivesMemoryBackAndKeepsTheGrid()
{
    // Rows of a few kilobytes, so that deleting most of them leaves far more
    // idle space than the grid tolerates. A row's value starts with its
    // number; some values hold "¤" themselves, so that their flat text takes
    // the slow path.
    constexpr int kRows = 16000;
    // Every seventh value (i = 0, 7, 14, ...) ends in "¤x".
    const auto valueOf = [](int i) {
        return QString::fromLatin1(textOf(i, 6000)) + (i % 7 ? QString() : QStringLiteral("¤x"));
    };
    // Zero-padded to four digits from i % 4000: "row 0042" serves both i = 42 and i = 4042, so
    // each caption belongs to four rows.
    const auto captionOf = [](int i) { return QStringLiteral("row %1").arg(i % 4000, 4, 10, QLatin1Char('0')); };
    GridModel grid(locale());
    grid.appendColumn(QStringLiteral("Text"), 100);
    for (int i = 0; i < kRows; ++i)
        grid.addRow({captionOf(i), valueOf(i)});
    const auto numberAt = [&](int row) { return grid.value(row, 1).section(QLatin1Char('|'), 0, 0).toInt(); };
    QList<int> before;
    for (int row = 0; row < grid.rowCount(); ++row)
        before << numberAt(row);

    const std::size_t storageBefore = grid.rowStorageBytes();
    QList<int> doomed, kept, gone;
    // Positions with row % 5 == 2 stay, which is 3200 of the 16000 rows. The other 12800 go in one
    // call.
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (row % 5 != 2)
            doomed << row;
        (row % 5 != 2 ? gone : kept) << before[row];
    }
    QCOMPARE(grid.removeRows(doomed), static_cast<int>(doomed.size()));
    // removeRows alone must bring the row storage below a third of its earlier size, with no
    // separate compaction call.
    QVERIFY2(grid.rowStorageBytes() < storageBefore / 3,
             qPrintable(QStringLiteral("%1 bytes before, %2 after").arg(storageBefore).arg(grid.rowStorageBytes())));
    QCOMPARE(grid.rowCount(), kept.size());
    for (int row = 0; row < grid.rowCount(); ++row) {
        const int i = kept[row];
        QCOMPARE(grid.value(row, 0), captionOf(i));
        QCOMPARE(grid.value(row, 1), valueOf(i));
        QVERIFY(grid.FlatLineIsAlreadyInGrid(captionOf(i) + QChar(0x00A4) + valueOf(i)));
    }
    for (int i : gone.mid(0, 1000))
        QVERIFY(!grid.FlatLineIsAlreadyInGrid(captionOf(i) + QChar(0x00A4) + valueOf(i)));

    // Rows added after the compaction find their place and their index entry.
    const int position = grid.addRow({QStringLiteral("row 0001½"), QStringLiteral("new")});
    // The new caption must land strictly between its neighbours, and the lookup must find its
    // line.
    QCOMPARE(grid.FlatRowText(position), QStringLiteral("row 0001½¤new"));
    QCollator collator(locale());
    QVERIFY(collator.compare(grid.caption(position - 1), grid.caption(position)) < 0);
    QVERIFY(collator.compare(grid.caption(position), grid.caption(position + 1)) < 0);
    QVERIFY(grid.FlatLineIsAlreadyInGrid(QStringLiteral("row 0001½¤new")));
    QCOMPARE(grid.rowCount(), kept.size() + 1);
}

QTEST_GUILESS_MAIN(TestGridStorage)
#include "tst_grid_storage.moc"
