#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <cstdint>
#include <vector>

class RowRecord;

// The stored forms of the journal's blobs, in the machine's byte order (a
// journal stays on the machine that wrote it).
namespace RowPack {

// A block of rows: for each, its id, field count and byte count (32 bits
// each), then its fields as the grid keeps them (UTF-8, fields separated by
// the byte 0xFF).
struct Row {
    std::uint32_t id = 0;
    int fieldCount = 0;
    QByteArrayView stored;
};

void append(QByteArray &block, std::uint32_t id, const RowRecord &row);
void append(QByteArray &block, const Row &row);

// Reads a block row by row; a block cut short or malformed ends the reading
// with `damaged()` set.
class Reader {
public:
    explicit Reader(QByteArrayView block) : block_(block) {}
    bool next(Row &row);
    bool damaged() const { return damaged_; }

private:
    QByteArrayView block_;
    qsizetype at_ = 0;
    bool damaged_ = false;
};

// The items of a stored row, as the grid was given them.
QStringList items(const Row &row);

// Lists of 32-bit numbers (row ids; sort steps as column, order pairs).
QByteArray pack(const std::vector<std::uint32_t> &numbers);
// False when the blob is not a whole number of entries.
bool unpack(QByteArrayView blob, std::vector<std::uint32_t> &numbers);

} // namespace RowPack
