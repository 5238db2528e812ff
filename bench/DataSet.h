#pragma once

#include <QString>

#include <cstdint>

// A deterministic stream of record lines for the benchmarks: eight fields of
// 12 to 40 characters joined by "¤", made of words (Latin with accents,
// Greek, Cyrillic, CJK), telephone numbers and addresses, like the listings
// the program harvests. Line i depends on i alone. About 30% of lines repeat an earlier line
// exactly; about 10% repeat an earlier line's caption and first two
// sub-items (the key columns) with other values elsewhere.
class DataSet {
public:
    static constexpr int kColumns = 8;

    explicit DataSet(std::uint64_t seed = 20140101) : seed_(seed) {}

    QString line(std::uint64_t i) const;
    // A line that no other index yields and that repeats nothing.
    QString freshLine(std::uint64_t i) const;

private:
    QString field(std::uint64_t &state, int column) const;
    QString fields(std::uint64_t i, int from, QString prefix) const;
    std::uint64_t seed_;
};
