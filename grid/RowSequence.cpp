#include "RowSequence.h"

#include "Prefetch.h"
#include "RowRecord.h"

#include <QStringDecoder>

#include <algorithm>

int RowSequence::startOf(int chunk) const
{
    int sum = 0;
    for (int i = chunk; i > 0; i -= i & -i)
        sum += counts_[i];
    return sum;
}

void RowSequence::addToCount(int chunk, int delta)
{
    const int n = static_cast<int>(counts_.size()) - 1;
    for (int i = chunk + 1; i <= n; i += i & -i)
        counts_[i] += delta;
}

int RowSequence::chunkOf(int index, int &first) const
{
    // Descends the tree for the last chunk whose start is at or before index.
    const int n = static_cast<int>(counts_.size()) - 1;
    int step = 1;
    while (step * 2 <= n)
        step *= 2;
    int chunk = 0;
    int before = 0;
    for (; step > 0; step /= 2) {
        const int next = chunk + step;
        if (next <= n && before + counts_[next] <= index) {
            chunk = next;
            before += counts_[next];
        }
    }
    first = before;
    return chunk;
}

void RowSequence::rebuildCounts()
{
    const int n = static_cast<int>(chunks_.size());
    counts_.assign(n + 1, 0);
    for (int c = 0; c < n; ++c) {
        counts_[c + 1] += static_cast<int>(chunks_[c].rows.size());
        const int parent = (c + 1) + ((c + 1) & -(c + 1));
        if (parent <= n)
            counts_[parent] += counts_[c + 1];
    }
}

RowRecord *RowSequence::at(int index) const
{
    int first = 0;
    const int c = chunkOf(index, first);
    return chunks_[c].rows[index - first];
}

QStringView RowSequence::decodeCaption(const RowRecord *row, QString &buffer)
{
    const QByteArrayView caption = row->field(0);
    if (buffer.size() < caption.size())
        buffer.resize(caption.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QChar *end = decoder.appendToBuffer(buffer.data(), caption);
    return QStringView(buffer.constData(), end - buffer.constData());
}

void RowSequence::prefetchBody(const RowRecord *row)
{
    const char *p = reinterpret_cast<const char *>(row);
    const std::size_t size = RowRecord::sizeFor(row->byteCount());
    for (std::size_t offset = 64; offset < size; offset += 64)
        __builtin_prefetch(p + offset);
}

const RowSequence::Chunk &RowSequence::known(const Chunk &chunk) const
{
    if (!chunk.captionKnown) {
        chunk.lastCaption = chunk.rows.back()->fieldText(0);
        chunk.lastKey.reset();
        chunk.captionKnown = true;
    }
    return chunk;
}

bool RowSequence::goesLast(const QString &caption, const QCollator &collator) const
{
    return chunks_.empty() || collator.compare(caption, known(chunks_.back()).lastCaption) >= 0;
}

int RowSequence::upperBoundByCaption(const QString &caption, const QCollator &collator, bool bySortKeys) const
{
    if (chunks_.empty())
        return 0;
    // The first chunk whose last row lies after the new row holds the place.
    std::optional<QCollatorSortKey> key;
    if (bySortKeys)
        key = collator.sortKey(caption);
    const auto chunkAfter = [&](const Chunk &chunk) {
        const Chunk &c = known(chunk);
        if (!key)
            return collator.compare(caption, c.lastCaption) < 0;
        if (!c.lastKey)
            c.lastKey = collator.sortKey(c.lastCaption);
        return key->compare(*c.lastKey) < 0;
    };
    // Rows that come in caption order (a grid rebuilt from a record of it)
    // all go at the end: one comparison with the last row settles it.
    if (!chunkAfter(chunks_.back()))
        return size_;
    int lo = 0;
    int hi = static_cast<int>(chunks_.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // The chunks the next two steps may look at, fetched meanwhile: in
        // a large grid they lie far apart.
        const int left = (lo + mid) / 2;
        const int right = (mid + 1 + hi) / 2;
        prefetchLine(&chunks_[left]);
        prefetchLine(&chunks_[right < hi ? right : mid]);
        prefetchLine(&chunks_[(lo + left) / 2]);
        prefetchLine(&chunks_[(left + 1 + mid) / 2]);
        if (chunkAfter(chunks_[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    const auto &rows = chunks_[lo].rows;
    // The chunk's row addresses all at once, rather than one wait per step.
    for (std::size_t offset = 0; offset < rows.size() * sizeof(RowRecord *); offset += 64)
        prefetchLine(reinterpret_cast<const char *>(rows.data()) + offset);
    int a = 0;
    int b = static_cast<int>(rows.size()) - 1; // known to lie after
    while (a < b) {
        const int mid = (a + b) / 2;
        // The rows the next two steps may read are fetched while this one
        // compares: the rows lie scattered, each read is a memory wait.
        const int left = (a + mid) / 2;
        const int right = (mid + 1 + b) / 2;
        __builtin_prefetch(rows[left]);
        __builtin_prefetch(rows[right]);
        __builtin_prefetch(rows[(a + left) / 2]);
        __builtin_prefetch(rows[(left + 1 + mid) / 2]);
        __builtin_prefetch(rows[(mid + 1 + right) / 2]);
        __builtin_prefetch(rows[(right + 1 + b) / 2]);
        if (collator.compare(caption, decodeCaption(rows[mid], scratch_)) < 0)
            b = mid;
        else
            a = mid + 1;
    }
    return startOf(lo) + a;
}

void RowSequence::insert(int index, RowRecord *row)
{
    if (chunks_.empty()) {
        chunks_.emplace_back();
        chunks_.back().rows.reserve(kChunkMax);
        rebuildCounts();
    }
    // A position at a chunk boundary goes to the end of the earlier chunk,
    // so appending at the very end needs no special case.
    int first = 0;
    int c = 0;
    if (index == size_) {
        c = static_cast<int>(chunks_.size()) - 1;
        first = size_ - static_cast<int>(chunks_[c].rows.size());
    } else {
        c = chunkOf(index, first);
        if (c > 0 && index == first) {
            --c;
            first -= static_cast<int>(chunks_[c].rows.size());
        }
    }
    Chunk &chunk = chunks_[c];
    const std::size_t offset = index - first;
    if (offset == chunk.rows.size())
        chunk.captionKnown = false; // a new last row
    chunk.rows.insert(chunk.rows.begin() + offset, row);
    ++size_;
    if (static_cast<int>(chunk.rows.size()) < kChunkMax) {
        addToCount(c, 1);
        return;
    }
    Chunk upper;
    upper.rows.reserve(kChunkMax);
    upper.rows.assign(chunk.rows.begin() + kChunkMax / 2, chunk.rows.end());
    upper.lastCaption = std::move(chunk.lastCaption);
    upper.lastKey = std::move(chunk.lastKey);
    upper.captionKnown = chunk.captionKnown;
    chunk.rows.resize(kChunkMax / 2);
    chunk.captionKnown = false;
    chunks_.insert(chunks_.begin() + c + 1, std::move(upper));
    rebuildCounts();
}

RowList RowSequence::removeAt(const MappedVector<int> &ascending)
{
    RowList removed;
    removed.reserve(ascending.size());
    auto next = ascending.begin();
    int start = 0;
    for (std::size_t c = 0; c < chunks_.size() && next != ascending.end(); ++c) {
        const int first = start;
        auto &rows = chunks_[c].rows;
        start += static_cast<int>(rows.size());
        if (*next >= first + static_cast<int>(rows.size()))
            continue;
        std::size_t write = 0;
        for (std::size_t read = 0; read < rows.size(); ++read) {
            if (next != ascending.end() && *next == first + static_cast<int>(read)) {
                removed.push_back(rows[read]);
                ++next;
            } else {
                rows[write++] = rows[read];
            }
        }
        rows.resize(write);
        chunks_[c].captionKnown = false;
    }
    size_ -= static_cast<int>(removed.size());
    // Drop empty chunks; repack when the chunks have grown sparse, so that
    // look-ups stay short after a large deletion.
    std::erase_if(chunks_, [](const Chunk &chunk) { return chunk.rows.empty(); });
    if (!chunks_.empty() && size_ < static_cast<int>(chunks_.size()) * (kChunkMax / 8))
        assign(toVector());
    else
        rebuildCounts();
    return removed;
}

RowList RowSequence::toVector() const
{
    RowList rows;
    rows.reserve(size_);
    for (const Chunk &chunk : chunks_)
        rows.insert(rows.end(), chunk.rows.begin(), chunk.rows.end());
    return rows;
}

void RowSequence::assign(const RowList &rows)
{
    chunks_.clear();
    constexpr std::size_t fill = kChunkMax / 2;
    chunks_.reserve((rows.size() + fill - 1) / fill);
    for (std::size_t i = 0; i < rows.size(); i += fill) {
        const std::size_t end = std::min(rows.size(), i + fill);
        Chunk chunk;
        chunk.rows.reserve(kChunkMax);
        chunk.rows.assign(rows.begin() + i, rows.begin() + end);
        chunks_.push_back(std::move(chunk));
    }
    size_ = static_cast<int>(rows.size());
    rebuildCounts();
}

void RowSequence::readdress(const RowList &rows)
{
    auto next = rows.begin();
    for (Chunk &chunk : chunks_)
        for (RowRecord *&row : chunk.rows)
            row = *next++;
}

void RowSequence::clear()
{
    std::vector<Chunk>().swap(chunks_);
    std::vector<int>().swap(counts_);
    size_ = 0;
}
