#pragma once

#include "RowSequence.h"

#include <cstdint>
#include <vector>

#include <QString>

class GridModel;
class RowRecord;

// One key flag per template column, index 0 for the first. Flags hold the
// digit read from the template's key list; only the value 1 marks a key.
using TDupeArray = std::vector<std::uint8_t>;

// The key flags from the template's column count and key list ("1|0|1",
// one entry per column from the second on). Flag 0 is always set.
TDupeArray GetDupes(int columnCount, const QString &dupeColumns);

// Finds, for any row, the topmost row that matches it: the same caption
// exactly, and in at least one key column the same value, a value being
// present and other than the empty-value marker (one non-breaking space).
// Built in one pass over the grid with a hash table per key column.
class DupeIndex {
public:
    DupeIndex(const GridModel &grid, const TDupeArray &flags);
    ~DupeIndex();
    DupeIndex(const DupeIndex &) = delete;
    DupeIndex &operator=(const DupeIndex &) = delete;

    // Whether some row, searched from the top, matches row `row`; on a match
    // `idx` receives that row's position, otherwise it is left unchanged.
    // A row with a key value matches itself when nothing above it does.
    bool IsAlreadyIn(int row, int &idx) const;

    // Positions of the rows that match a row above them, ascending.
    const MappedVector<int> &rowsWithMatchAbove() const { return matchedAbove_; }

private:
    struct Table;
    RowList rows_; // in the grid's order
    std::vector<int> keyColumns_;
    std::vector<Table> tables_; // one per key column
    MappedVector<int> matchedAbove_;
};

// The same for one row, searching the grid from the top: a pass over the
// whole grid, so for one question only; for many, keep a DupeIndex.
bool IsAlreadyIn(const GridModel &grid, int row, const TDupeArray &flags, int &idx);

// Deletes every row that has a matching row above it in the grid as it
// stands now; the topmost row of each group stays. Returns how many went.
int Deduplicate(GridModel &grid, const TDupeArray &flags);
