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
    // Holds exactly `rows` from now on: sized for them at once, so that it
    // never grows on the way, and filled with their hashes fetched ahead.
    void assign(const MappedVector<RowRecord *> &rows);
    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::uint64_t hash;
        const RowRecord *row; // null: empty slot
    };
    void grow();
    void resize(std::size_t capacity);
    static std::size_t capacityFor(std::size_t rows);
    void place(std::uint64_t hash, const RowRecord *row);

    MappedArray<Slot> slots_; // all zero: empty
    std::size_t count_ = 0;
    std::size_t mask_ = 0;
};
