#pragma once

#include "MappedArray.h"

#include <cstdint>

#include <QByteArrayView>

class RowRecord;

// Rows by the hash of their flat text: answers "is this record line already
// in the grid?" with one probe instead of a pass over all rows. Several rows
// may share a flat text; each is held. Open addressing, linear probing.
class FlatLineIndex {
public:
    void insert(const RowRecord *row);
    void remove(const RowRecord *row);
    // True when some held row's canonical flat text equals `canonical`.
    bool contains(QByteArrayView canonical) const;
    void clear();
    // Holds exactly the given rows from now on: sized for them at once, so
    // that it never grows on the way, in the memory it already has where
    // that is large enough (fresh memory is slow to come by), and filled
    // with their slots fetched ahead.
    void assign(const MappedVector<RowRecord *> &rows);
    // The same for `count` rows that `forEachRow(fn)` hands to fn one by one.
    template <typename ForEachRow>
    void assign(std::size_t count, ForEachRow forEachRow);
    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::uint64_t hash;
        const RowRecord *row; // null: empty slot
    };
    // Place rows a batch at a time: their slots are fetched while the
    // next ones are hashed.
    class Batch {
    public:
        explicit Batch(FlatLineIndex &index) : index_(index) {}
        ~Batch() { flush(); }
        void add(const RowRecord *row);
        void flush();

    private:
        static constexpr int kSize = 16;
        FlatLineIndex &index_;
        std::uint64_t hashes_[kSize];
        const RowRecord *rows_[kSize];
        int used_ = 0;
    };
    void resetFor(std::size_t rows);
    void grow();
    void resize(std::size_t capacity);
    static std::size_t capacityFor(std::size_t rows);
    void place(std::uint64_t hash, const RowRecord *row);

    MappedArray<Slot> slots_; // all zero: empty
    std::size_t count_ = 0;
    std::size_t mask_ = 0;
};

template <typename ForEachRow>
void FlatLineIndex::assign(std::size_t count, ForEachRow forEachRow)
{
    resetFor(count);
    Batch batch(*this);
    forEachRow([&batch](const RowRecord *row) { batch.add(row); });
    batch.flush();
    count_ = count;
}
