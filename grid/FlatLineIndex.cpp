/*
 * Keeps row pointers in a linear-probing hash table keyed by each row's flat-text hash. The slot
 * count is a power of two, so `hash & mask_` gives a row's home slot and probes wrap through the
 * mask. insert doubles the table before it passes 3/4 full. assign sizes the table once through
 * capacityFor and places rows in batches of 16 whose home slots are prefetched. remove shifts
 * later entries back so every probe run stays unbroken, and contains decodes a row's canonical
 * text only when the stored hash matches.
 */
#include "FlatLineIndex.h"

#include "Prefetch.h"
#include "RowRecord.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

void FlatLineIndex::clear()
{
    slots_ = MappedArray<Slot>();
    count_ = 0;
    mask_ = 0;
}

std::size_t FlatLineIndex::capacityFor(std::size_t rows)
{
    // Kept at most 3/4 full so that probe runs stay short.
    std::size_t capacity = 1024;
    // For 800 rows, 3200 > 3072, so 1024 doubles to 2048; 768 rows fit 1024 exactly.
    while (rows * 4 > capacity * 3)
        capacity *= 2;
    return capacity;
}

void FlatLineIndex::resize(std::size_t capacity)
{
    MappedArray<Slot> old(capacity);
    std::swap(old, slots_);
    // The mask must match the new size before the old entries are placed again.
    mask_ = slots_.size() - 1;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i].row)
            place(old[i].hash, old[i].row);
}

void FlatLineIndex::grow() { resize(slots_.empty() ? 1024 : slots_.size() * 2); }

void FlatLineIndex::resetFor(std::size_t rows)
{
    const std::size_t capacity = capacityFor(rows);
    if (slots_.size() >= capacity) {
        slots_.shrink(capacity);
        // Reused slots still hold old rows and must be zeroed, since a null row marks an empty
        // slot.
        std::memset(&slots_[0], 0, capacity * sizeof(Slot));
    } else {
        slots_ = MappedArray<Slot>(capacity);
    }
    mask_ = capacity - 1;
    count_ = 0;
}

void FlatLineIndex::Batch::add(const RowRecord *row)
{
    const std::uint64_t hash = row->flatHash();
    prefetchLineForWrite(&index_.slots_[hash & index_.mask_]);
    hashes_[used_] = hash;
    rows_[used_] = row;
    if (++used_ == kSize)
        flush();
}

void FlatLineIndex::Batch::flush()
{
    for (int k = 0; k < used_; ++k)
        index_.place(hashes_[k], rows_[k]);
    used_ = 0;
}

void FlatLineIndex::assign(const MappedVector<RowRecord *> &rows)
{
    assign(rows.size(), [&rows](auto add) {
        for (const RowRecord *row : rows)
            add(row);
    });
}

void FlatLineIndex::place(std::uint64_t hash, const RowRecord *row)
{
    std::size_t i = hash & mask_;
    // The 3/4 load kept by insert and capacityFor leaves a free slot for this probe to stop at.
    while (slots_[i].row)
        i = (i + 1) & mask_;
    slots_[i] = Slot{hash, row};
}

void FlatLineIndex::insert(const RowRecord *row)
{
    if ((count_ + 1) * 4 > slots_.size() * 3)
        grow();
    place(row->flatHash(), row);
    ++count_;
}

void FlatLineIndex::remove(const RowRecord *row)
{
    if (slots_.empty())
        return;
    std::size_t i = row->flatHash() & mask_;
    while (slots_[i].row && slots_[i].row != row)
        i = (i + 1) & mask_;
    if (!slots_[i].row)
        return;
    // Backward-shift deletion: pull later members of the run into the gap so
    // that no probe ever stops early at it.
    std::size_t gap = i;
    std::size_t j = i;
    for (;;) {
        j = (j + 1) & mask_;
        if (!slots_[j].row)
            break;
        const std::size_t home = slots_[j].hash & mask_;
        // An entry at j may fill the gap only when its home lies outside the cyclic range (gap,
        // j]. With gap 5 and j 7, home 4 moves and home 6 stays; wrapped, with gap 1022 and j 1,
        // home 1020 moves.
        const bool movable = gap <= j ? (home <= gap || home > j) : (home <= gap && home > j);
        if (movable) {
            slots_[gap] = slots_[j];
            gap = j;
        }
    }
    slots_[gap] = Slot{0, nullptr};
    --count_;
}

bool FlatLineIndex::contains(QByteArrayView canonical) const
{
    if (slots_.empty())
        return false;
    const std::uint64_t hash = FlatText::hash(canonical);
    QByteArray scratch;
    for (std::size_t i = hash & mask_; slots_[i].row; i = (i + 1) & mask_) {
        if (slots_[i].hash != hash)
            continue;
        if (slots_[i].row->canonical(scratch) == canonical)
            return true;
    }
    return false;
}
