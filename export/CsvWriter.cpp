#include "CsvWriter.h"

#include "TargetFile.h"
#include "grid/GridModel.h"
#include "grid/RowRecord.h"

#include <QStringEncoder>

#include <emmintrin.h>

#include <array>
#include <cstring>
#include <vector>

namespace {
constexpr qint64 kFlushBytes = 4 << 20;
constexpr int kProgressRows = 16384;

// Bytes that need more than a copy: the field separator of the stored row,
// the quote and the two line-break characters.
constexpr std::array<bool, 256> specialBytes()
{
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(RowRecord::kSeparator)] = true;
    table['"'] = true;
    table['\r'] = true;
    table['\n'] = true;
    return table;
}
constexpr auto kSpecial = specialBytes();

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What may stand in a number after its sign: digits, and spaces, points
// and commas among them.
constexpr unsigned kDigit = 1;
constexpr unsigned kNumberMark = 2;
constexpr std::array<unsigned char, 256> numberParts()
{
    std::array<unsigned char, 256> table{};
    for (char c = '0'; c <= '9'; ++c)
        table[static_cast<unsigned char>(c)] = kDigit;
    table[' '] = table['.'] = table[','] = kNumberMark;
    return table;
}
constexpr auto kNumberPart = numberParts();

// Whether the field from `field` to the next separator or `end` is one a
// spreadsheet would run as a formula with an effect. A signed number or a
// telephone number ("-12.5", "+46 40 555", "+1e5") is settled in the one
// pass that reads it.
bool fieldRunsAsFormula(const char *field, const char *end)
{
    if (field == end)
        return false;
    if (*field == '=' || *field == '@')
        return true;
    if (*field != '+' && *field != '-')
        return false;
    const auto fieldEnds = [&](const char *p) { return p == end || *p == RowRecord::kSeparator; };
    const char *p = field + 1;
    unsigned seen = 0;
    // Sixteen bytes at a time while all of them may stand in a number.
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i point = _mm_set1_epi8('.');
    const __m128i comma = _mm_set1_epi8(',');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i offset = _mm_sub_epi8(v, zero);
        const unsigned digitMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(offset, nine), nine)));
        const unsigned markMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, point)), _mm_cmpeq_epi8(v, comma))));
        const unsigned numberMask = digitMask | markMask;
        if (numberMask != 0xFFFFu) {
            const unsigned before = (1u << __builtin_ctz(~numberMask & 0xFFFFu)) - 1;
            seen |= (digitMask & before) ? kDigit : 0;
            p += __builtin_ctz(~numberMask & 0xFFFFu);
            break;
        }
        seen |= digitMask ? kDigit : 0;
        p += 16;
    }
    for (; p < end; ++p) {
        const unsigned kind = kNumberPart[static_cast<unsigned char>(*p)];
        if (!kind)
            break;
        seen |= kind;
    }
    const bool digits = (seen & kDigit) != 0;
    if (digits && fieldEnds(p))
        return false;
    if (digits && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        const char *exponent = q;
        while (q < end && isDigit(*q))
            ++q;
        if (q > exponent && fieldEnds(q))
            return false;
    }
    const char *stop = p < end ? static_cast<const char *>(std::memchr(p, RowRecord::kSeparator, end - p)) : end;
    if (!stop)
        stop = end;
    bool otherScripts = false;
    for (const char *c = field + 1; c < stop; ++c) {
        if (*c == '(' || *c == '|' || isAsciiLetter(*c))
            return true;
        otherScripts = otherScripts || static_cast<unsigned char>(*c) >= 0x80;
    }
    if (otherScripts) // letters of other scripts count too
        for (const char32_t u : QString::fromUtf8(field + 1, stop - field - 1).toUcs4())
            if (QChar::isLetter(u))
                return true;
    return false;
}

// Captions as the rows hold their text: a lone surrogate becomes U+FFFD.
QByteArray utf8Of(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

class CsvOutput {
public:
    CsvOutput(TargetFile &file, QChar separator, FormulaProtection protection)
        : file_(file), protect_(protection == FormulaProtection::On)
    {
        separator_ = QString(separator).toUtf8();
        buffer_.resize(kFlushBytes * 2);
    }

    void bom() { append("\xEF\xBB\xBF", 3); }

    // One record: fields separated by RowRecord::kSeparator in `text`.
    void record(const char *text, qsizetype size)
    {
        // Worst case: every byte a doubled quote or a field break, and an
        // apostrophe after each break.
        reserve(size * (3 + separator_.size()) + 8);
        char *d = buffer_.data() + used_;
        const char *p = text;
        const char *end = text + size;
        *d++ = '"';
        d = guard(p, end, d);
        // Sixteen bytes at a time while none of them needs attention.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i field = _mm_set1_epi8(RowRecord::kSeparator);
        for (;;) {
            while (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const __m128i hits = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, cr)),
                    _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, field)));
                const int mask = _mm_movemask_epi8(hits);
                if (!mask) {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
                    d += 16;
                    p += 16;
                    continue;
                }
                const int clean = __builtin_ctz(static_cast<unsigned>(mask));
                std::memcpy(d, p, clean);
                d += clean;
                p += clean;
                break;
            }
            while (p < end && !kSpecial[static_cast<unsigned char>(*p)])
                *d++ = *p++;
            if (p == end)
                break;
            switch (*p) {
            case '"':
                *d++ = '"';
                *d++ = '"';
                break;
            case '\r':
                *d++ = ' ';
                if (p + 1 < end && p[1] == '\n')
                    ++p; // CR LF is one break
                break;
            case '\n':
                *d++ = ' ';
                break;
            default: // field separator
                *d++ = '"';
                std::memcpy(d, separator_.constData(), separator_.size());
                d += separator_.size();
                *d++ = '"';
                d = guard(p + 1, end, d);
                break;
            }
            ++p;
        }
        *d++ = '"';
        *d++ = '\r';
        *d++ = '\n';
        used_ = d - buffer_.data();
        if (used_ >= kFlushBytes)
            flush();
    }

    void flush()
    {
        file_.write(buffer_.data(), used_);
        used_ = 0;
    }

    qint64 protectedCells() const { return protected_; }

private:
    // At the start of a field: the apostrophe that keeps a formula from
    // running. One look at the first byte for most fields.
    char *guard(const char *field, const char *end, char *d)
    {
        if (!protect_ || field == end)
            return d;
        const char first = *field;
        if (first != '=' && first != '@' && first != '+' && first != '-')
            return d;
        if (fieldRunsAsFormula(field, end)) {
            *d++ = '\'';
            ++protected_;
        }
        return d;
    }

    void append(const char *data, qsizetype size)
    {
        reserve(size);
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
    }
    void reserve(qsizetype size)
    {
        if (used_ + size <= static_cast<qsizetype>(buffer_.size()))
            return;
        flush();
        if (size > static_cast<qsizetype>(buffer_.size()))
            buffer_.resize(size);
    }

    TargetFile &file_;
    bool protect_;
    qint64 protected_ = 0;
    QByteArray separator_;
    std::vector<char> buffer_;
    qsizetype used_ = 0;
};
}

bool RunsAsFormula(QByteArrayView text) { return fieldRunsAsFormula(text.begin(), text.end()); }

SaveReport MySaveToCSV(const GridModel &grid, const QString &fileName, QChar separator,
                       const ExportProgress &progress, FormulaProtection protection)
{
    if (grid.rowCount() == 0)
        return {};
    TargetFile file(fileName);
    CsvOutput out(file, separator, protection);
    out.bom();
    // The captions get the same treatment as the values: a line break
    // inside a caption would otherwise break the header line.
    QByteArray header;
    for (int column = 0; column < grid.columnCount(); ++column) {
        if (column)
            header += RowRecord::kSeparator;
        header += utf8Of(grid.columnCaption(column));
    }
    out.record(header.constData(), header.size());

    const qint64 total = grid.rowCount();
    grid.rowSequence().forEach([&](int position, const RowRecord *row) {
        out.record(row->data(), row->byteCount());
        if (progress && (position + 1) % kProgressRows == 0 && !progress(position + 1, total))
            throw ExportCancelled();
    });
    out.flush();
    if (progress && !progress(total, total))
        throw ExportCancelled();
    file.commit();
    return SaveReport{out.protectedCells()};
}
