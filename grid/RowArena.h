#pragma once

#include "MappedArray.h"

#include <QByteArrayView>

#include <cstddef>
#include <functional>
#include <vector>

class RowRecord;

// Where the grid's rows live: 2 MB blocks filled one row after the other,
// backed by huge pages where the system allows. A million rows are read in
// random order (sorted insertion, look-ups, saves in display order); with
// 4 KB pages nearly every such read would also miss the address cache.
// Freed space is reused only when the arena is compacted.
class RowArena {
public:
    RowArena() = default;
    ~RowArena();
    RowArena(const RowArena &) = delete;
    RowArena &operator=(const RowArena &) = delete;

    RowRecord *make(QByteArrayView stored, int fieldCount);
    // Gives a row's space up. The row stays readable until the next
    // freeEmptyBlocks(), compact() or clear(), so that those who held it can
    // still find it by its text.
    void release(RowRecord *row);
    // Returns the blocks that hold no row any more to the system.
    void freeEmptyBlocks();
    void clear();

    std::size_t liveBytes() const { return live_; }
    std::size_t reservedBytes() const { return reserved_; }
    // True when freed space makes up a large share of the blocks.
    bool wantsCompaction() const;
    // Slides the rows together in the blocks they are in, in the order they
    // were made, and returns the emptied blocks: no new memory is needed.
    // `rows` must hold every row not released, in any order; on return it
    // holds their new addresses in the same order.
    void compact(MappedVector<RowRecord *> &rows);

    // Every row not released, as they lie in memory.
    void forEachRow(const std::function<void(const RowRecord *)> &fn) const;

    static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

private:
    struct Block;
    Block *newBlock(std::size_t minimumPayload, bool single);
    void unmapBlock(Block *block);
    static Block *blockOf(const RowRecord *row);

    std::vector<Block *> blocks_; // in the order they were made
    Block *current_ = nullptr;
    std::size_t live_ = 0;
    std::size_t reserved_ = 0;
    std::size_t emptyBytes_ = 0; // reserved by blocks waiting for freeEmptyBlocks()
};
