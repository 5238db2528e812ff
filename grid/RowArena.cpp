/*
 * Hands out row storage from 2 MB-aligned anonymous mappings, each opening with a Block header
 * that counts its size, the bytes handed out and the bytes still live. make() bumps a pointer
 * through the current block and opens a new one when it fills; very large rows get a block of
 * their own. release() finds a row's block by masking its address and lowers its live count. The
 * arena-wide live_ and reserved_ totals feed wantsCompaction(), and compact() copies the listed
 * rows into fresh blocks before the old ones are dropped.
 */
#include "RowArena.h"

#include "RowRecord.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

struct RowArena::Block {
    std::size_t size; // whole mapping, header included
    std::size_t used; // bytes handed out, header included
    std::size_t live; // bytes of rows not yet released
};

namespace {
constexpr std::size_t kAlign = alignof(RowRecord);
// The three counters are rounded up to a multiple of 16 bytes, so the first row after the header
// starts aligned.
constexpr std::size_t kHeader = (sizeof(std::size_t) * 3 + 15) & ~std::size_t(15);

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
}

RowArena::~RowArena() { clear(); }

RowArena::Block *RowArena::blockOf(const RowRecord *row)
{
    // Rows start within the first 2 MB of their block, which is aligned.
    return reinterpret_cast<Block *>(reinterpret_cast<std::uintptr_t>(row) & ~(kBlockBytes - 1));
}

RowArena::Block *RowArena::newBlock(std::size_t minimumPayload)
{
    // Example: a 3 MB row plus the header rounds up to a 4 MB block. The block may be larger than
    // 2 MB, but blockOf() still works because the row starts right after the header.
    const std::size_t size = roundUp(kHeader + minimumPayload, kBlockBytes);
    // Map one block more than needed and trim, to get 2 MB alignment.
    void *mapping = ::mmap(nullptr, size + kBlockBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    const auto raw = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = roundUp(raw, kBlockBytes);
    if (aligned > raw)
        ::munmap(mapping, aligned - raw);
    if (aligned + size < raw + size + kBlockBytes)
        ::munmap(reinterpret_cast<void *>(aligned + size), raw + size + kBlockBytes - aligned - size);
    ::madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);

    // The header lives at the start of the mapping itself, and `used` starts past it, so payload
    // offsets are measured from the block address.
    auto *block = new (reinterpret_cast<void *>(aligned)) Block{size, kHeader, 0};
    blocks_.push_back(block);
    reserved_ += size;
    return block;
}

void RowArena::freeBlock(Block *block)
{
    reserved_ -= block->size;
    blocks_.erase(std::find(blocks_.begin(), blocks_.end(), block));
    if (block == current_)
        current_ = nullptr;
    ::munmap(block, block->size);
}

RowRecord *RowArena::make(QByteArrayView stored, int fieldCount)
{
    const std::size_t bytes = roundUp(RowRecord::sizeFor(stored.size()), kAlign);
    if (!current_ || current_->used + bytes > current_->size) {
        // A row too large for a block gets one of its own; the current
        // block goes on taking the small ones.
        if (bytes > kBlockBytes / 4) {
            // This block is never made current, so the partly filled current block is kept for the
            // next small row.
            Block *own = newBlock(bytes);
            own->used += bytes;
            own->live += bytes;
            live_ += bytes;
            return RowRecord::construct(reinterpret_cast<char *>(own) + kHeader, stored, fieldCount);
        }
        // The block being abandoned is unmapped here only if all its rows are already released.
        // Otherwise release() unmaps it when its last row goes, since it will no longer be
        // current.
        if (current_ && current_->live == 0)
            freeBlock(current_);
        current_ = newBlock(bytes);
    }
    char *memory = reinterpret_cast<char *>(current_) + current_->used;
    current_->used += bytes;
    current_->live += bytes;
    live_ += bytes;
    return RowRecord::construct(memory, stored, fieldCount);
}

void RowArena::release(const RowRecord *row)
{
    Block *block = blockOf(row);
    // The size is recomputed from the row with the same rounding as make(), so each release takes
    // back exactly what make() added.
    const std::size_t bytes = roundUp(RowRecord::sizeFor(row->byteCount()), kAlign);
    block->live -= bytes;
    live_ -= bytes;
    // The current block is kept even when empty, because make() goes on filling it.
    if (block->live == 0 && block != current_)
        freeBlock(block);
}

void RowArena::clear()
{
    for (Block *block : blocks_)
        ::munmap(block, block->size);
    blocks_.clear();
    current_ = nullptr;
    live_ = 0;
    reserved_ = 0;
}

bool RowArena::wantsCompaction() const
{
    const std::size_t idle = reserved_ - live_;
    // Example: with 200 MB reserved and 120 MB live, 80 MB is idle. That is over 64 MB and over a
    // quarter of 200 MB, so compaction is wanted.
    return idle > (std::size_t(64) << 20) && idle > reserved_ / 4;
}

std::vector<RowRecord *> RowArena::compact(const std::vector<RowRecord *> &rows)
{
    // The old blocks are set aside and the counters zeroed, so make() builds the copies in fresh
    // blocks while the originals stay readable as the source.
    std::vector<Block *> old;
    old.swap(blocks_);
    current_ = nullptr;
    const std::size_t oldLive = live_;
    const std::size_t oldReserved = reserved_;
    live_ = 0;
    reserved_ = 0;
    std::vector<RowRecord *> moved;
    try {
        moved.reserve(rows.size());
        for (const RowRecord *row : rows) {
            // make() builds a row only from its text and field count, so caption rank and tag are
            // carried over here by hand.
            moved.push_back(make(row->stored(), row->fieldCount()));
            moved.back()->setCaptionRank(row->captionRank());
            moved.back()->setTag(row->tag());
        }
    } catch (...) {
        // Out of memory half-way: keep the rows where they were.
        clear();
        blocks_.swap(old);
        live_ = oldLive;
        reserved_ = oldReserved;
        throw;
    }
    // The old blocks are unmapped only after every row has been copied. From here on, pointers
    // into them are dangling, and the returned list holds the new addresses in the order of
    // `rows`.
    for (Block *block : old)
        ::munmap(block, block->size);
    return moved;
}
