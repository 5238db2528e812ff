#include "CsvWriter.h"

#include "grid/GridModel.h"
#include "grid/RowRecord.h"

#include <QSaveFile>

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

class CsvOutput {
public:
    CsvOutput(QSaveFile &file, QChar separator) : file_(file)
    {
        separator_ = QString(separator).toUtf8();
        buffer_.resize(kFlushBytes * 2);
    }

    void bom() { append("\xEF\xBB\xBF", 3); }

    // One record: fields separated by RowRecord::kSeparator in `text`.
    void record(const char *text, qsizetype size)
    {
        // Worst case: every byte a doubled quote or a field break.
        reserve(size * (2 + separator_.size()) + 8);
        char *d = buffer_.data() + used_;
        const char *p = text;
        const char *end = text + size;
        *d++ = '"';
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
        if (used_ && file_.write(buffer_.data(), used_) != used_)
            throw ExportError(QStringLiteral("Could not write \"%1\": %2")
                                  .arg(file_.fileName(), file_.errorString()));
        used_ = 0;
    }

private:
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

    QSaveFile &file_;
    QByteArray separator_;
    std::vector<char> buffer_;
    qsizetype used_ = 0;
};
}

void MySaveToCSV(const GridModel &grid, const QString &fileName, QChar separator,
                 const ExportProgress &progress)
{
    if (grid.rowCount() == 0)
        return;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("Could not write \"%1\": %2").arg(fileName, file.errorString()));

    CsvOutput out(file, separator);
    out.bom();
    // The captions get the same treatment as the values: a line break
    // inside a caption would otherwise break the header line.
    QByteArray header;
    for (int column = 0; column < grid.columnCount(); ++column) {
        if (column)
            header += RowRecord::kSeparator;
        header += grid.columnCaption(column).toUtf8();
    }
    out.record(header.constData(), header.size());

    const qint64 total = grid.rowCount();
    grid.rowSequence().forEach([&](int position, const RowRecord *row) {
        out.record(row->data(), row->byteCount());
        if (progress && (position + 1) % kProgressRows == 0 && !progress(position + 1, total)) {
            file.cancelWriting();
            throw ExportCancelled();
        }
    });
    out.flush();
    if (progress && !progress(total, total)) {
        file.cancelWriting();
        throw ExportCancelled();
    }
    if (!file.commit())
        throw ExportError(QStringLiteral("Could not write \"%1\": %2").arg(fileName, file.errorString()));
}
