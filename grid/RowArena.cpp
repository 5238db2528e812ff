#include "RowArena.h"

#include "Prefetch.h"
#include "RowRecord.h"

#include <sys/mman.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

struct RowArena::Block {
    std::size_t size; // whole mapping, header included
    std::size_t used; // bytes handed out, header included
    std::size_t live; // bytes of rows not yet released
    bool single;      // made for one row too large to share a block
};

namespace {
constexpr std::size_t kAlign = alignof(RowRecord);
constexpr std::size_t kHeader = (sizeof(std::size_t) * 4 + 15) & ~std::size_t(15);
// A released row's caption rank: no live row has it (ranks count rows).
constexpr std::uint32_t kReleased = 0xFFFFFFFFu;

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
std::size_t spaceOf(const RowRecord *row) { return roundUp(RowRecord::sizeFor(row->byteCount()), kAlign); }
}

RowArena::~RowArena() { clear(); }

RowArena::Block *RowArena::blockOf(const RowRecord *row)
{
    // Rows start within the first 2 MB of their block, which is aligned.
    return reinterpret_cast<Block *>(reinterpret_cast<std::uintptr_t>(row) & ~(kBlockBytes - 1));
}

RowArena::Block *RowArena::newBlock(std::size_t minimumPayload, bool single)
{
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

    auto *block = new (reinterpret_cast<void *>(aligned)) Block{size, kHeader, 0, single};
    blocks_.push_back(block);
    reserved_ += size;
    return block;
}

void RowArena::unmapBlock(Block *block)
{
    reserved_ -= block->size;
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
            Block *own = newBlock(bytes, true);
            own->used += bytes;
            own->live += bytes;
            live_ += bytes;
            return RowRecord::construct(reinterpret_cast<char *>(own) + kHeader, stored, fieldCount);
        }
        // A current block emptied meanwhile waits with the others.
        if (current_ && current_->live == 0)
            emptyBytes_ += current_->size;
        current_ = newBlock(bytes, false);
    }
    char *memory = reinterpret_cast<char *>(current_) + current_->used;
    current_->used += bytes;
    current_->live += bytes;
    live_ += bytes;
    return RowRecord::construct(memory, stored, fieldCount);
}

void RowArena::release(RowRecord *row)
{
    Block *block = blockOf(row);
    const std::size_t bytes = spaceOf(row);
    block->live -= bytes;
    live_ -= bytes;
    row->setCaptionRank(kReleased); // how compaction tells it from the live ones
    if (block->live == 0 && block != current_)
        emptyBytes_ += block->size;
}

void RowArena::freeEmptyBlocks()
{
    if (emptyBytes_ == 0)
        return;
    std::erase_if(blocks_, [this](Block *block) {
        if (block->live != 0 || block == current_)
            return false;
        unmapBlock(block);
        return true;
    });
    emptyBytes_ = 0;
}

void RowArena::clear()
{
    for (Block *block : blocks_)
        ::munmap(block, block->size);
    blocks_.clear();
    current_ = nullptr;
    live_ = 0;
    reserved_ = 0;
    emptyBytes_ = 0;
}

bool RowArena::wantsCompaction() const
{
    const std::size_t held = reserved_ - emptyBytes_;
    const std::size_t idle = held - live_;
    return idle > (std::size_t(64) << 20) && idle > held / 4;
}

void RowArena::compact(MappedVector<RowRecord *> &rows)
{
    // Each row notes its place in `rows` where its caption rank was; the
    // sweep below finds the row by address, puts the rank back and tells
    // `rows` where the row went.
    MappedVector<std::uint32_t> ranks(rows.size());
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + kAhead < rows.size())
            prefetchLineForWrite(rows[i + kAhead]);
        ranks[i] = rows[i]->captionRank();
        rows[i]->setCaptionRank(static_cast<std::uint32_t>(i));
    }
    std::size_t settled = 0;
    const auto settle = [&](RowRecord *row) {
        ++settled;
        const std::uint32_t i = row->captionRank();
        row->setCaptionRank(ranks[i]);
        rows[i] = row;
    };

    // The shared blocks that still hold rows, in the order they were made.
    // Every row lies after the rows made before it; packing the live ones
    // in that same order from the first block on therefore puts each row at
    // or before its old place, never over a row not yet moved.
    std::vector<Block *> shared;
    for (Block *block : blocks_)
        if (!block->single && block->live > 0)
            shared.push_back(block);
    std::size_t to = 0;
    std::size_t at = kHeader;
    std::size_t moved = 0;
    for (std::size_t from = 0; from < shared.size(); ++from) {
        char *base = reinterpret_cast<char *>(shared[from]);
        for (std::size_t offset = kHeader; offset < shared[from]->used;) {
            auto *row = reinterpret_cast<RowRecord *>(base + offset);
            const std::size_t bytes = spaceOf(row);
            offset += bytes;
            if (row->captionRank() == kReleased)
                continue;
            if (at + bytes > shared[to]->size) {
                shared[to]->used = at;
                ++to;
                at = kHeader;
            }
            Q_ASSERT(to <= from);
            char *target = reinterpret_cast<char *>(shared[to]) + at;
            if (target != reinterpret_cast<char *>(row))
                std::memmove(target, row, bytes);
            at += bytes;
            moved += bytes;
            settle(reinterpret_cast<RowRecord *>(target));
        }
    }

    // Blocks past the last one written to hold nothing now.
    Block *last = shared.empty() ? nullptr : shared[to];
    if (last)
        last->used = at;
    live_ = moved;
    std::vector<Block *> blocks;
    blocks.reserve(blocks_.size());
    std::size_t index = 0; // into `shared`
    for (Block *block : blocks_) {
        if (block->single) {
            if (block->live == 0) {
                unmapBlock(block);
                continue;
            }
            settle(reinterpret_cast<RowRecord *>(reinterpret_cast<char *>(block) + kHeader));
            live_ += block->live;
            blocks.push_back(block);
            continue;
        }
        if (block->live == 0) {
            unmapBlock(block);
            continue;
        }
        if (index++ <= to) {
            block->live = block->used - kHeader;
            blocks.push_back(block);
        } else {
            unmapBlock(block);
        }
    }
    Q_ASSERT(settled == rows.size());
    blocks_.swap(blocks);
    current_ = last;
    emptyBytes_ = 0;
}

void RowArena::forEachRow(const std::function<void(const RowRecord *)> &fn) const
{
    for (const Block *block : blocks_) {
        const char *base = reinterpret_cast<const char *>(block);
        for (std::size_t offset = kHeader; offset < block->used;) {
            const auto *row = reinterpret_cast<const RowRecord *>(base + offset);
            offset += spaceOf(row);
            if (row->captionRank() != kReleased)
                fn(row);
        }
    }
}
