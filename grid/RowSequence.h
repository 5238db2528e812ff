#pragma once

#include <QString>
#include <QStringView>

#include <vector>

class RowRecord;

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
    std::vector<RowRecord *> removeAt(const std::vector<int> &ascending);

    // For a sequence in caption order: the first position whose caption
    // `sortsAfter` (a QStringView -> bool, false..false true..true over the
    // sequence) says lies after the new row. Each chunk's last caption is
    // kept decoded, so only the rows of one chunk are read.
    template <typename Pred>
    int upperBoundByCaption(Pred sortsAfter) const;

    std::vector<RowRecord *> toVector() const;
    void assign(const std::vector<RowRecord *> &rows);
    void clear();

    template <typename Fn>
    void forEach(Fn fn) const;

private:
    static constexpr int kChunkMax = 256;
    struct Chunk {
        std::vector<RowRecord *> rows;
        mutable QString lastCaption; // valid when captionKnown
        mutable bool captionKnown = false;
    };
    // Chunk holding position `index`, and the position of its first row.
    int chunkOf(int index, int &first) const;
    int startOf(int chunk) const;
    void addToCount(int chunk, int delta);
    void rebuildCounts();
    QStringView lastCaption(const Chunk &chunk) const;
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

template <typename Pred>
int RowSequence::upperBoundByCaption(Pred sortsAfter) const
{
    if (chunks_.empty())
        return 0;
    // The first chunk whose last row lies after the new row holds the place.
    int lo = 0;
    int hi = static_cast<int>(chunks_.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (sortsAfter(lastCaption(chunks_[mid])))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == static_cast<int>(chunks_.size()))
        return size_;
    const auto &rows = chunks_[lo].rows;
    int a = 0;
    int b = static_cast<int>(rows.size()) - 1; // known to lie after
    while (a < b) {
        const int mid = (a + b) / 2;
        if (sortsAfter(decodeCaption(rows[mid], scratch_)))
            b = mid;
        else
            a = mid + 1;
    }
    return startOf(lo) + a;
}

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
