#include "RowSequence.h"

#include <algorithm>

int RowSequence::chunkOf(int index) const
{
    // Last chunk starting at or before index.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), index);
    return static_cast<int>(it - starts_.begin()) - 1;
}

RowRecord *RowSequence::at(int index) const
{
    const int c = chunkOf(index);
    return chunks_[c][index - starts_[c]];
}

void RowSequence::insert(int index, RowRecord *row)
{
    if (chunks_.empty()) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunkMax);
        starts_.push_back(0);
    }
    // A position at a chunk boundary goes to the end of the earlier chunk,
    // so appending at the very end needs no special case.
    int c = index == size_ ? static_cast<int>(chunks_.size()) - 1 : chunkOf(index);
    if (c > 0 && index == starts_[c])
        --c;
    auto &chunk = chunks_[c];
    chunk.insert(chunk.begin() + (index - starts_[c]), row);
    ++size_;
    for (std::size_t k = c + 1; k < starts_.size(); ++k)
        ++starts_[k];
    if (static_cast<int>(chunk.size()) >= kChunkMax) {
        std::vector<RowRecord *> upper(chunk.begin() + kChunkMax / 2, chunk.end());
        chunk.resize(kChunkMax / 2);
        upper.reserve(kChunkMax);
        chunks_.insert(chunks_.begin() + c + 1, std::move(upper));
        starts_.insert(starts_.begin() + c + 1, starts_[c] + kChunkMax / 2);
    }
}

std::vector<RowRecord *> RowSequence::removeAt(const std::vector<int> &ascending)
{
    std::vector<RowRecord *> removed;
    removed.reserve(ascending.size());
    auto next = ascending.begin();
    for (std::size_t c = 0; c < chunks_.size() && next != ascending.end(); ++c) {
        const int first = starts_[c];
        const int end = first + static_cast<int>(chunks_[c].size());
        if (*next >= end)
            continue;
        auto &chunk = chunks_[c];
        std::size_t write = 0;
        for (std::size_t read = 0; read < chunk.size(); ++read) {
            if (next != ascending.end() && *next == first + static_cast<int>(read)) {
                removed.push_back(chunk[read]);
                ++next;
            } else {
                chunk[write++] = chunk[read];
            }
        }
        chunk.resize(write);
    }
    size_ -= static_cast<int>(removed.size());
    // Drop empty chunks; repack when the chunks have grown sparse, so that
    // look-ups stay short after a large deletion.
    std::erase_if(chunks_, [](const auto &chunk) { return chunk.empty(); });
    if (!chunks_.empty() && size_ < static_cast<int>(chunks_.size()) * (kChunkMax / 8))
        assign(toVector());
    else
        rebuildStarts();
    return removed;
}

void RowSequence::rebuildStarts()
{
    starts_.resize(chunks_.size());
    int position = 0;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        starts_[c] = position;
        position += static_cast<int>(chunks_[c].size());
    }
}

std::vector<RowRecord *> RowSequence::toVector() const
{
    std::vector<RowRecord *> rows;
    rows.reserve(size_);
    for (const auto &chunk : chunks_)
        rows.insert(rows.end(), chunk.begin(), chunk.end());
    return rows;
}

void RowSequence::assign(const std::vector<RowRecord *> &rows)
{
    chunks_.clear();
    constexpr std::size_t fill = kChunkMax / 2;
    for (std::size_t i = 0; i < rows.size(); i += fill) {
        const std::size_t end = std::min(rows.size(), i + fill);
        std::vector<RowRecord *> chunk;
        chunk.reserve(kChunkMax);
        chunk.assign(rows.begin() + i, rows.begin() + end);
        chunks_.push_back(std::move(chunk));
    }
    size_ = static_cast<int>(rows.size());
    rebuildStarts();
}

void RowSequence::clear()
{
    chunks_.clear();
    chunks_.shrink_to_fit();
    starts_.clear();
    starts_.shrink_to_fit();
    size_ = 0;
}
