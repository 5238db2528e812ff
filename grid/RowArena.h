#pragma once

#include <QByteArrayView>

#include <cstddef>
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
    void release(const RowRecord *row);
    void clear();

    std::size_t liveBytes() const { return live_; }
    std::size_t reservedBytes() const { return reserved_; }
    // True when freed space makes up a large share of the blocks.
    bool wantsCompaction() const;
    // Copies the given rows, in that order, into fresh blocks and frees the
    // old ones; returns the new addresses in the same order. Every row of
    // the arena must be in `rows`.
    std::vector<RowRecord *> compact(const std::vector<RowRecord *> &rows);

    static constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

private:
    struct Block;
    Block *newBlock(std::size_t minimumPayload);
    void freeBlock(Block *block);
    static Block *blockOf(const RowRecord *row);

    std::vector<Block *> blocks_;
    Block *current_ = nullptr;
    std::size_t live_ = 0;
    std::size_t reserved_ = 0;
};
