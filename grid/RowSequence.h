#pragma once

#include <QString>
#include <QStringView>
#include <QCollator>
#include <QCollatorSortKey>

#include <optional>

#include <vector>

#include "MappedArray.h"

class RowRecord;

// Rows in some order, as whole-grid passes hand them around.
using RowList = MappedVector<RowRecord *>;

// The grid's rows in display order, kept in chunks of a few hundred so that
// inserting or removing one row moves a few kilobytes, not the whole grid.
// The sequence does not own the rows.
class RowSequence {
public:
    int size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    RowRecord *at(int index) const;

    void insert(int index, RowRecord *row);
    // Removes the rows at the given positions (ascending, unique) and
    // returns them.
    RowList removeAt(const MappedVector<int> &ascending);

    // For a sequence in caption order: the first position whose caption
    // sorts after `caption` (so a new row goes after its equals). Each
    // chunk's last caption is kept, decoded and, with `bySortKeys`, as a
    // collation key, so that only the rows of one chunk are read and most
    // comparisons are of bytes.
    int upperBoundByCaption(const QString &caption, const QCollator &collator, bool bySortKeys) const;
    // For a sequence in caption order: whether a row of this caption goes
    // after every row (one comparison, with the last row).
    bool goesLast(const QString &caption, const QCollator &collator) const;

    RowList toVector() const;
    void assign(const RowList &rows);
    // The same rows in the same order, now at the addresses given.
    void readdress(const RowList &rows);
    void clear();

    template <typename Fn>
    void forEach(Fn fn) const;

private:
    static constexpr int kChunkMax = 256;
    struct Chunk {
        std::vector<RowRecord *> rows;
        // The last row's caption; valid when captionKnown.
        mutable QString lastCaption;
        mutable std::optional<QCollatorSortKey> lastKey;
        mutable bool captionKnown = false;
    };
    // Chunk holding position `index`, and the position of its first row.
    int chunkOf(int index, int &first) const;
    int startOf(int chunk) const;
    void addToCount(int chunk, int delta);
    void rebuildCounts();
    const Chunk &known(const Chunk &chunk) const;
    static QStringView decodeCaption(const RowRecord *row, QString &buffer);
    static void prefetchBody(const RowRecord *row);

    std::vector<Chunk> chunks_;
    // Row counts of the chunks as a Fenwick tree: a chunk's position and
    // the chunk of a position both in O(log chunks), and an insertion
    // updates O(log chunks) entries instead of every later chunk's start.
    std::vector<int> counts_;
    int size_ = 0;
    mutable QString scratch_;
};

template <typename Fn>
void RowSequence::forEach(Fn fn) const
{
    // Rows lie scattered in memory (stored in the order they came, shown in
    // caption order), so each is fetched ahead in two steps: its first line
    // far ahead, then, once its size is known, the rest of it.
    constexpr int kHeaderAhead = 16;
    constexpr int kBodyAhead = 8;
    const auto rowAt = [this](std::size_t chunk, std::size_t offset) -> const RowRecord * {
        while (chunk < chunks_.size() && offset >= chunks_[chunk].rows.size()) {
            offset -= chunks_[chunk].rows.size();
            ++chunk;
        }
        return chunk < chunks_.size() ? chunks_[chunk].rows[offset] : nullptr;
    };
    int index = 0;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const std::vector<RowRecord *> &rows = chunks_[c].rows;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (const RowRecord *far = rowAt(c, i + kHeaderAhead))
                __builtin_prefetch(far);
            if (const RowRecord *near = rowAt(c, i + kBodyAhead))
                prefetchBody(near);
            fn(index++, rows[i]);
        }
    }
}
