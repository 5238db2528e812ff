#include "RowPack.h"

#include "grid/RowRecord.h"

#include <cstring>

namespace {
constexpr qsizetype kHeader = 3 * sizeof(std::uint32_t);

void appendHeader(QByteArray &block, std::uint32_t id, std::uint32_t fields, std::uint32_t bytes)
{
    const std::uint32_t header[3] = {id, fields, bytes};
    block.append(reinterpret_cast<const char *>(header), kHeader);
}
}

void RowPack::append(QByteArray &block, std::uint32_t id, const RowRecord &row)
{
    appendHeader(block, id, static_cast<std::uint32_t>(row.fieldCount()), static_cast<std::uint32_t>(row.byteCount()));
    block.append(row.stored());
}

void RowPack::append(QByteArray &block, const Row &row)
{
    appendHeader(block, row.id, static_cast<std::uint32_t>(row.fieldCount), static_cast<std::uint32_t>(row.stored.size()));
    block.append(row.stored);
}

bool RowPack::Reader::next(Row &row)
{
    if (damaged_ || at_ == block_.size())
        return false;
    std::uint32_t header[3];
    if (block_.size() - at_ < kHeader) {
        damaged_ = true;
        return false;
    }
    std::memcpy(header, block_.data() + at_, kHeader);
    at_ += kHeader;
    if (header[1] == 0 || static_cast<qsizetype>(header[2]) > block_.size() - at_) {
        damaged_ = true;
        return false;
    }
    row.id = header[0];
    row.fieldCount = static_cast<int>(header[1]);
    row.stored = block_.sliced(at_, header[2]);
    at_ += header[2];
    return true;
}

QStringList RowPack::items(const Row &row)
{
    QStringList items;
    items.reserve(row.fieldCount);
    QByteArrayView rest = row.stored;
    for (int k = 0; k < row.fieldCount; ++k) {
        const qsizetype stop = rest.indexOf(RowRecord::kSeparator);
        if (stop < 0 || k == row.fieldCount - 1) {
            items.append(QString::fromUtf8(rest));
            rest = {};
        } else {
            items.append(QString::fromUtf8(rest.first(stop)));
            rest = rest.sliced(stop + 1);
        }
    }
    return items;
}

QByteArray RowPack::pack(const std::vector<std::uint32_t> &numbers)
{
    return QByteArray(reinterpret_cast<const char *>(numbers.data()),
                      static_cast<qsizetype>(numbers.size() * sizeof(std::uint32_t)));
}

bool RowPack::unpack(QByteArrayView blob, std::vector<std::uint32_t> &numbers)
{
    if (blob.size() % static_cast<qsizetype>(sizeof(std::uint32_t)) != 0)
        return false;
    numbers.resize(static_cast<std::size_t>(blob.size()) / sizeof(std::uint32_t));
    if (!numbers.empty())
        std::memcpy(numbers.data(), blob.data(), static_cast<std::size_t>(blob.size()));
    return true;
}
