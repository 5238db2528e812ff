#include "Dedupe.h"

#include "GridModel.h"
#include "MappedArray.h"
#include "Prefetch.h"
#include "RowRecord.h"
#include "TextHash.h"

#include <QList>

#include <algorithm>

namespace {
// The empty-value marker: a value that is one non-breaking space.
constexpr QByteArrayView kEmptyMarker("\xC2\xA0", 2);

// The fields of a row up to `last`, found in one pass over its text.
void splitFields(const RowRecord &row, int last, QByteArrayView *out)
{
    const char *p = row.data();
    const char *end = p + row.byteCount();
    const int count = std::min(last + 1, row.fieldCount());
    for (int k = 0; k < count; ++k) {
        const char *stop = static_cast<const char *>(std::memchr(p, RowRecord::kSeparator, end - p));
        if (!stop)
            stop = end;
        out[k] = QByteArrayView(p, stop - p);
        p = stop + 1;
    }
}
}

TDupeArray GetDupes(int columnCount, const QString &dupeColumns)
{
    if (columnCount <= 0)
        return {};
    TDupeArray flags(columnCount, 0);
    flags[0] = 1;
    std::size_t position = 1;
    for (const QChar ch : dupeColumns) {
        if (ch == QLatin1Char('|')) {
            ++position;
        } else if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            // Each digit is stored by itself: of "10" the 0 stays.
            if (position < flags.size())
                flags[position] = static_cast<std::uint8_t>(ch.unicode() - '0');
        } else {
            break; // not part of a key list: keep what was read
        }
    }
    return flags;
}

// Open addressing over (caption, value) of one key column; each entry
// remembers the topmost row holding that pair, by position.
struct DupeIndex::Table {
    struct Slot {
        std::uint32_t firstRowPlusOne; // 0: empty
        std::uint32_t tag;
    };
    MappedArray<Slot> cells; // all zero: empty
    std::size_t capacity = 0;
    int column = 0;

    Table(int keyColumn, std::size_t rows) : column(keyColumn)
    {
        // At most two thirds full, whatever share of the rows is distinct.
        capacity = std::max<std::size_t>(16, rows + rows / 2);
        cells = MappedArray<Slot>(capacity);
    }

    // The low half of the hash picks the slot, the high half is the tag.
    std::size_t home(std::uint64_t hash) const
    {
        return static_cast<std::size_t>(((hash & 0xFFFFFFFFu) * capacity) >> 32);
    }

    // The slot holding the pair, or the empty slot where it belongs.
    Slot &find(std::uint64_t hash, QByteArrayView caption, QByteArrayView value, const RowList &rows)
    {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t i = home(hash);; i = i + 1 == capacity ? 0 : i + 1) {
            Slot &slot = cells[i];
            if (slot.firstRowPlusOne == 0)
                return slot;
            if (slot.tag == tag) {
                const RowRecord *row = rows[slot.firstRowPlusOne - 1];
                if (row->field(0) == caption && row->field(column) == value)
                    return slot;
            }
        }
    }
};

DupeIndex::DupeIndex(const GridModel &grid, const TDupeArray &flags)
{
    for (std::size_t j = 1; j < flags.size(); ++j)
        if (flags[j] == 1)
            keyColumns_.push_back(static_cast<int>(j));
    if (keyColumns_.empty())
        return; // the caption alone never makes a match
    const int lastKey = keyColumns_.back();
    rows_ = grid.rowSequence().toVector();
    for (int column : keyColumns_)
        tables_.emplace_back(column, rows_.size());
    matchedAbove_.reserve(rows_.size()); // address space only, until used

    // Rows go through in batches: first their hashes are made and the table
    // cells they will probe are fetched ahead, then the batch is looked up
    // in order. The order is what matters for "the row above"; the fetching
    // ahead only hides memory waits.
    constexpr std::size_t kBatch = 32;
    const std::size_t keys = tables_.size();
    std::vector<QByteArrayView> fields(kBatch * (lastKey + 1));
    std::vector<std::uint64_t> hashes(kBatch * keys);
    std::vector<char> present(kBatch * keys);
    for (std::size_t base = 0; base < rows_.size(); base += kBatch) {
        const std::size_t count = std::min(kBatch, rows_.size() - base);
        // The next batch's rows: the caption and first values lie in their
        // first few cache lines.
        for (std::size_t k = 0; k < count && base + kBatch + k < rows_.size(); ++k) {
            const char *row = reinterpret_cast<const char *>(rows_[base + kBatch + k]);
            prefetchLine(row);
            prefetchLine(row + 64);
            prefetchLine(row + 128);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const RowRecord &row = *rows_[base + k];
            QByteArrayView *f = &fields[k * (lastKey + 1)];
            splitFields(row, lastKey, f);
            const std::uint64_t captionHash = TextHash::bytes(f[0].data(), f[0].size());
            for (std::size_t t = 0; t < keys; ++t) {
                const int column = tables_[t].column;
                // A row without the column, or with the marker, has no value there.
                const bool has = row.hasField(column) && f[column] != kEmptyMarker;
                present[k * keys + t] = has;
                if (!has)
                    continue;
                const std::uint64_t hash =
                    TextHash::combine(captionHash, TextHash::bytes(f[column].data(), f[column].size()));
                hashes[k * keys + t] = hash;
                prefetchLine(&tables_[t].cells[tables_[t].home(hash)]);
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            const auto position = static_cast<std::uint32_t>(base + k);
            const QByteArrayView *f = &fields[k * (lastKey + 1)];
            bool matched = false;
            for (std::size_t t = 0; t < keys; ++t) {
                if (!present[k * keys + t])
                    continue;
                Table &table = tables_[t];
                const std::uint64_t hash = hashes[k * keys + t];
                Table::Slot &slot = table.find(hash, f[0], f[table.column], rows_);
                if (slot.firstRowPlusOne != 0) {
                    matched = true; // held by a row above this one
                } else {
                    slot.firstRowPlusOne = position + 1;
                    slot.tag = static_cast<std::uint32_t>(hash >> 32);
                }
            }
            if (matched)
                matchedAbove_.push_back(static_cast<int>(position));
        }
    }
}

DupeIndex::~DupeIndex() = default;

bool DupeIndex::IsAlreadyIn(int row, int &idx) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || tables_.empty())
        return false;
    const RowRecord &record = *rows_[row];
    const QByteArrayView caption = record.field(0);
    const std::uint64_t captionHash = TextHash::bytes(caption.data(), caption.size());
    int best = -1;
    for (const Table &table : tables_) {
        if (!record.hasField(table.column))
            continue;
        const QByteArrayView value = record.field(table.column);
        if (value == kEmptyMarker)
            continue;
        const std::uint64_t hash =
            TextHash::combine(captionHash, TextHash::bytes(value.data(), value.size()));
        const Table::Slot &slot = const_cast<Table &>(table).find(hash, caption, value, rows_);
        const int first = static_cast<int>(slot.firstRowPlusOne) - 1;
        if (first >= 0 && (best < 0 || first < best))
            best = first;
    }
    if (best < 0)
        return false;
    idx = best;
    return true;
}

bool IsAlreadyIn(const GridModel &grid, int row, const TDupeArray &flags, int &idx)
{
    return DupeIndex(grid, flags).IsAlreadyIn(row, idx);
}

int Deduplicate(GridModel &grid, const TDupeArray &flags)
{
    const DupeIndex index(grid, flags);
    return grid.removeSortedRows(index.rowsWithMatchAbove());
}
