#pragma once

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

    // First position whose row `rowIsAfter` says lies after the new row; the
    // predicate must be monotonic over the sequence (false..false true..true).
    template <typename Pred>
    int upperBound(Pred rowIsAfter) const;

    std::vector<RowRecord *> toVector() const;
    void assign(const std::vector<RowRecord *> &rows);
    void clear();

    template <typename Fn>
    void forEach(Fn fn) const
    {
        int index = 0;
        for (const auto &chunk : chunks_)
            for (RowRecord *row : chunk)
                fn(index++, row);
    }

private:
    static constexpr int kChunkMax = 512;
    int chunkOf(int index) const;
    void rebuildStarts();

    std::vector<std::vector<RowRecord *>> chunks_;
    std::vector<int> starts_; // position of each chunk's first row
    int size_ = 0;
};

template <typename Pred>
int RowSequence::upperBound(Pred rowIsAfter) const
{
    if (chunks_.empty())
        return 0;
    // The first chunk whose last row lies after the new row holds the place.
    int lo = 0;
    int hi = static_cast<int>(chunks_.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (rowIsAfter(chunks_[mid].back()))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == static_cast<int>(chunks_.size()))
        return size_;
    const auto &chunk = chunks_[lo];
    int a = 0;
    int b = static_cast<int>(chunk.size()) - 1; // known to be after
    while (a < b) {
        const int mid = (a + b) / 2;
        if (rowIsAfter(chunk[mid]))
            b = mid;
        else
            a = mid + 1;
    }
    return starts_[lo] + a;
}
