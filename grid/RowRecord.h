#pragma once

#include <cstdint>
#include <cstddef>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// One grid row in a single allocation: its fields as UTF-8, separated by the
// byte 0xFF (never part of valid UTF-8, so a field may hold any text). A
// million rows of eight fields cost little more than their text this way.
class RowRecord {
public:
    static constexpr char kSeparator = '\xFF';

    // The stored form of a row's items (item 0 the caption, the rest the
    // sub-items; all kept, empty ones too) into `stored`; returns the
    // number of fields.
    static int encode(const QStringList &items, QByteArray &stored);
    // Bytes a row of `storedBytes` takes, and building one there.
    static std::size_t sizeFor(qsizetype storedBytes);
    static RowRecord *construct(void *memory, QByteArrayView stored, int fieldCount);

    int fieldCount() const { return static_cast<int>(fields_); }
    int byteCount() const { return static_cast<int>(bytes_ & kSizeMask); }
    const char *data() const { return text_; }
    QByteArrayView stored() const { return {text_, byteCount()}; }

    // Field k as UTF-8 (k = 0 the caption); empty view when the row lacks it.
    QByteArrayView field(int k) const;
    bool hasField(int k) const { return k >= 0 && k < fieldCount(); }
    QString fieldText(int k) const { return QString::fromUtf8(field(k)); }

    // Whether some field itself holds "¤", which makes the flat text
    // ambiguous; such rows need the slow path when flat texts are compared.
    bool hasCurrencySign() const { return (bytes_ & kCurrencyFlag) != 0; }

    // The flat text ("caption¤sub1¤sub2...") in a form where every "¤",
    // separator or not, is the byte 0xFF. Two rows' flat texts are equal
    // exactly when these forms are equal.
    QByteArrayView canonical(QByteArray &scratch) const;
    std::uint64_t flatHash() const;

    QString flatText() const;

    // The row's place among the captions, noted when the grid leaves caption
    // order for a column sort, so that caption order comes back by a sort of
    // integers. Rows of equal caption share it.
    std::uint32_t captionRank() const { return captionRank_; }
    void setCaptionRank(std::uint32_t rank) { captionRank_ = rank; }

    // A number the row carries for whoever keeps a record of the grid (the
    // capture journal names rows by it); 0 when nobody set one. It travels
    // with the row through sorts and compaction.
    std::uint32_t tag() const { return tag_; }
    void setTag(std::uint32_t tag) { tag_ = tag; }

private:
    RowRecord() = default;
    static constexpr std::uint32_t kCurrencyFlag = 0x80000000u;
    static constexpr std::uint32_t kSizeMask = 0x7fffffffu;

    std::uint32_t bytes_ = 0;
    std::uint32_t fields_ = 0;
    std::uint32_t captionRank_ = 0;
    std::uint32_t tag_ = 0;
    char text_[1];
};

// Flat-text helpers shared by the look-ups.
namespace FlatText {
// A record line as UTF-8 in the canonical form of RowRecord::canonical().
QByteArray canonicalLine(const QString &line);
std::uint64_t hash(QByteArrayView canonical);
}
