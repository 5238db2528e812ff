#include "WorkbookWriter.h"

#include "MarkupText.h"
#include "TargetFile.h"
#include "XlsxStream.h"
#include "grid/GridModel.h"
#include "grid/RowRecord.h"

#include <QStringEncoder>

#include <cstring>

namespace {
constexpr int kProgressRows = 16384;

// UTF-16 length of UTF-8 text: one unit per character, two above U+FFFF.
qsizetype utf16Length(QByteArrayView utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// U+FFFE and U+FFFF, not characters in XML, in UTF-8.
bool isNonCharacter(const QByteArray &t, qsizetype i)
{
    return static_cast<unsigned char>(t[i]) == 0xEF && i + 2 < t.size() && t[i + 1] == '\xBF'
        && (t[i + 2] == '\xBE' || t[i + 2] == '\xBF');
}

// Characters the sheet spells as "_xHHHH_": control characters other than
// tab and line feed (a carriage return too, which XML would turn into a
// line feed), and the two non-characters. U+0000 is none of them: it is
// replaced (see below).
bool spelledAsEscape(const QByteArray &t, qsizetype i)
{
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x20)
        return c != '\t' && c != '\n' && c != 0;
    return isNonCharacter(t, i);
}

// A "_" is spelled "_x005F_" where a reader would otherwise take it for the
// start of an escape: when "x" and four hex digits follow it, and after
// them the written text goes on with "_" (a "_" of the text or the start
// of an escape).
bool underscoreNeedsEscape(const QByteArray &t, qsizetype i)
{
    if (i + 6 >= t.size() || t[i + 1] != 'x' || !isHex(t[i + 2]) || !isHex(t[i + 3]) || !isHex(t[i + 4])
        || !isHex(t[i + 5]))
        return false;
    return t[i + 6] == '_' || spelledAsEscape(t, i + 6);
}

bool needsAttention(const QByteArray &t, qsizetype i)
{
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == 0)
        return true;
    if (c == '_')
        return underscoreNeedsEscape(t, i);
    return spelledAsEscape(t, i);
}

// The text as the sheet holds it; returns `text` or `escaped`. A U+0000,
// which no spelling lets a workbook hold, becomes WorkbookWriter's
// kNulReplacement, and `replacedNul` says so.
QByteArrayView escapeForSheet(const QByteArray &text, QByteArray &escaped, bool &replacedNul)
{
    replacedNul = false;
    qsizetype i = 0;
    while (i < text.size() && !needsAttention(text, i))
        ++i;
    if (i == text.size())
        return text;
    escaped = text.left(i);
    for (; i < text.size(); ++i) {
        if (!needsAttention(text, i)) {
            escaped += text[i];
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) {
            escaped += WorkbookWriter::kNulReplacementUtf8;
            replacedNul = true;
        } else if (c == '_') {
            escaped += "_x005F_";
        } else if (c == 0xEF) {
            escaped += text[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
            i += 2;
        } else {
            escaped += QByteArray("_x00") + QByteArray::number(c, 16).rightJustified(2, '0').toUpper() + '_';
        }
    }
    return escaped;
}

// Writes one cell; `cell` and `escaped` are reused between calls to avoid
// allocations. An empty text is no cell at all, as the sheet holds it.
// Returns whether the cell's text had to be changed to fit the format.
bool writeCell(XlsxStream &sheet, qint64 row, int column, QByteArrayView value, QByteArray &cell,
               QByteArray &escaped)
{
    cell.clear();
    RemoveMarkupUtf8(value, cell);
    if (cell.isEmpty())
        return false;
    if (cell.size() > WorkbookWriter::kMaxCellLength && utf16Length(cell) > WorkbookWriter::kMaxCellLength)
        throw ExportError(QStringLiteral("A value in row %1 is longer than a cell holds (%2 characters).")
                              .arg(row + 1)
                              .arg(WorkbookWriter::kMaxCellLength));
    bool replacedNul = false;
    sheet.writeString(row, column, escapeForSheet(cell, escaped, replacedNul));
    return replacedNul;
}

// Captions as the rows hold their text: a lone surrogate becomes U+FFFD.
QByteArray utf8Of(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}
}

WorkbookWriter::WorkbookWriter(qint64 maxSheetRows) : maxSheetRows_(maxSheetRows) {}

SaveReport WorkbookWriter::SaveToXLS(const GridModel &grid, const QString &fileName) const
{
    const qint64 rows = grid.rowCount();
    const int columns = grid.columnCount();
    if (rows + 1 > maxSheetRows_)
        throw ExportError(QStringLiteral("The grid has %1 rows; a worksheet holds %2 below its header.")
                              .arg(rows)
                              .arg(maxSheetRows_ - 1));
    if (columns > XlsxStream::kMaxColumns)
        throw ExportError(QStringLiteral("The grid has %1 columns; a worksheet holds %2.")
                              .arg(columns)
                              .arg(XlsxStream::kMaxColumns));

    TargetFile file(fileName);
    XlsxStream book(file);
    SaveReport report;
    QByteArray cell;
    QByteArray escaped;
    for (int column = 0; column < columns; ++column)
        report.cellsChanged += writeCell(book, 0, column, utf8Of(grid.columnCaption(column)), cell, escaped);

    grid.rowSequence().forEach([&](int position, const RowRecord *row) {
        const qint64 sheetRow = qint64(position) + 1;
        const char *p = row->data();
        const char *end = p + row->byteCount();
        const int fields = std::min(row->fieldCount(), columns);
        for (int column = 0; column < fields; ++column) {
            const char *stop = static_cast<const char *>(std::memchr(p, RowRecord::kSeparator, end - p));
            if (!stop)
                stop = end;
            report.cellsChanged += writeCell(book, sheetRow, column, QByteArrayView(p, stop - p), cell, escaped);
            p = stop + 1;
        }
        if (progress_ && (position + 1) % kProgressRows == 0 && !progress_(position + 1, rows))
            throw ExportCancelled();
    });
    book.close();
    if (progress_ && !progress_(rows, rows))
        throw ExportCancelled();
    file.commit();
    return report;
}
