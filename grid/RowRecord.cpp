/*
 * Encodes a row's items as UTF-8 joined by the 0xFF separator, builds RowRecord objects in memory
 * the caller provides, and reads fields back by scanning for separators. A row whose text already
 * holds a UTF-8 "¤" gets a flag bit in bytes_ when it is constructed. For such rows, canonical()
 * copies the text and folds each "¤" into 0xFF, so separators and literal signs compare alike;
 * rows without the flag use their stored bytes as they are. The FlatText helpers apply the same
 * folding to a record line, so that its hash matches flatHash().
 */
#include "RowRecord.h"

#include "TextHash.h"

#include <QStringEncoder>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {
// "¤" (U+00A4) in UTF-8.
constexpr char kSignLead = '\xC2';
constexpr char kSignTrail = '\xA4';

// Replaces every UTF-8 "¤" by 0xFF, in place; returns the new size.
qsizetype foldCurrencySigns(char *p, qsizetype n)
{
    // Each two-byte sign becomes one byte, so writing never runs ahead of reading and folding in
    // place works. Example: C2 A4 'x' becomes FF 'x', and the size goes from 3 to 2.
    qsizetype out = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == kSignLead && i + 1 < n && p[i + 1] == kSignTrail) {
            p[out++] = RowRecord::kSeparator;
            ++i;
        } else {
            p[out++] = p[i];
        }
    }
    return out;
}

bool holdsCurrencySign(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    for (const char *hit = static_cast<const char *>(std::memchr(p, kSignLead, n)); hit;
         hit = static_cast<const char *>(std::memchr(hit + 1, kSignLead, p + n - hit - 1))) {
        if (hit + 1 < p + n && hit[1] == kSignTrail)
            return true;
        if (hit + 1 >= p + n)
            break;
    }
    return false;
}
}

std::size_t RowRecord::sizeFor(qsizetype storedBytes)
{
    // offsetof gives the size of the header up to text_, so the one-char array adds nothing and
    // the text takes exactly storedBytes past it.
    return offsetof(RowRecord, text_) + static_cast<std::size_t>(storedBytes);
}

int RowRecord::encode(const QStringList &items, QByteArray &stored)
{
    qsizetype utf16 = 0;
    for (const QString &s : items)
        utf16 += s.size();
    // UTF-8 needs at most three bytes per UTF-16 unit.
    stored.resize(utf16 * 3 + items.size());
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *out = stored.data();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            *out++ = kSeparator;
        out = encoder.appendToBuffer(out, items[i]);
    }
    stored.truncate(out - stored.constData());
    // The top bit of bytes_ holds the currency flag, so the stored length must fit in the lower 31
    // bits.
    if (stored.size() > static_cast<qsizetype>(kSizeMask))
        throw std::length_error("grid row too long");
    // An empty item list still counts as one field, the empty caption.
    return qMax<int>(1, static_cast<int>(items.size()));
}

RowRecord *RowRecord::construct(void *memory, QByteArrayView stored, int fieldCount)
{
    auto *row = new (memory) RowRecord;
    row->bytes_ = static_cast<std::uint32_t>(stored.size());
    row->fields_ = static_cast<std::uint32_t>(fieldCount);
    if (!stored.isEmpty())
        std::memcpy(row->text_, stored.data(), stored.size());
    if (holdsCurrencySign(stored))
        row->bytes_ |= kCurrencyFlag;
    return row;
}

QByteArrayView RowRecord::field(int k) const
{
    if (!hasField(k))
        return {};
    const char *p = text_;
    const char *end = text_ + byteCount();
    // hasField() has checked k against the field count, so each of the k separators before field k
    // exists. Example: for "a" FF "bc", field(1) skips past the 0xFF and, finding no further
    // separator, returns "bc".
    for (int i = 0; i < k; ++i)
        p = static_cast<const char *>(std::memchr(p, kSeparator, end - p)) + 1;
    const char *stop = static_cast<const char *>(std::memchr(p, kSeparator, end - p));
    return {p, (stop ? stop : end) - p};
}

QByteArrayView RowRecord::canonical(QByteArray &scratch) const
{
    if (!hasCurrencySign())
        return stored();
    scratch = QByteArray(text_, byteCount());
    scratch.truncate(foldCurrencySigns(scratch.data(), scratch.size()));
    return scratch;
}

std::uint64_t RowRecord::flatHash() const
{
    QByteArray scratch;
    return FlatText::hash(canonical(scratch));
}

QString RowRecord::flatText() const
{
    QString text;
    text.reserve(byteCount());
    // Rebuilds the text from the decoded fields rather than the stored bytes, putting U+00A4
    // between fields where the 0xFF separators were.
    for (int k = 0; k < fieldCount(); ++k) {
        if (k)
            text += QChar(0x00A4);
        text += fieldText(k);
    }
    return text;
}

QByteArray FlatText::canonicalLine(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes.truncate(foldCurrencySigns(bytes.data(), bytes.size()));
    return bytes;
}

std::uint64_t FlatText::hash(QByteArrayView canonical)
{
    return TextHash::bytes(canonical.data(), canonical.size());
}
