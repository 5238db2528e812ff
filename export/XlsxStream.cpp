/*
 * Writes a one-sheet xlsx zip package straight to a TargetFile, compressing each entry with raw
 * deflate as it goes. The constructor writes the five fixed parts whole and leaves the worksheet
 * entry open. Each writeString call adds a cell to that entry, and close ends the last row,
 * finishes the entry, then writes the central directory and end record. Bytes gather in input_ and
 * are deflated a megabyte at a time, so memory stays flat whatever the grid's size. Each local
 * header carries zero CRC and sizes; the real values follow the data in a descriptor and again in
 * the directory, from entries_. No ZIP64 is written: a size or offset past 4 GiB raises
 * ExportError.
 */
#include "XlsxStream.h"

#include "ExportError.h"
#include "TargetFile.h"

#include <QDateTime>

namespace {
// The input gathered before each deflate call, and the size of the output buffer.
constexpr qsizetype kInputChunk = 1 << 20;

// The .rels and .xml defaults cover the parts not overridden here.
const char *const ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

const char *const PackageRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// The sheet's r:id rId1 must match the worksheet relationship in WorkbookRelationships.
const char *const WorkbookPart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

const char *const WorkbookRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// The single cell format is the one every cell uses, since writeString gives cells no style
// attribute.
const char *const Styles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// sheetData stays open while rows are appended; SheetEnd closes it, and ReadBackFirstSheet looks
// for that closing tag.
const char *const SheetStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";

const char *const SheetEnd = "</sheetData></worksheet>";

// Low byte first; only the low 16 bits of v are used.
void put16(QByteArray &out, quint32 v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The time stamp zip entries carry, in MS-DOS form.
void dosTime(quint32 &time, quint32 &date)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Hours go in bits 11-15, minutes in bits 5-10, seconds halved in bits 0-4. The date holds
    // years since 1980 in bits 9-15, month in bits 5-8 and day in bits 0-4, with earlier years
    // clamped to 1980. Example: 14:30:07 gives 14<<11 | 30<<5 | 3.
    time = quint32(now.time().hour() << 11 | now.time().minute() << 5 | now.time().second() / 2);
    date = quint32((qMax(1980, now.date().year()) - 1980) << 9 | now.date().month() << 5 | now.date().day());
}

// Base 26 with no zero digit. Example: column 26 gives c = 27, then 'A', then c = 1, then 'A':
// "AA"; column 701 gives "ZZ".
QByteArray columnName(int column)
{
    QByteArray name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
}
}

XlsxStream::XlsxStream(TargetFile &file) : file_(file)
{
    // The slack above a chunk takes the append that crosses the chunk size before it is deflated.
    input_.reserve(kInputChunk + 4096);
    output_.resize(kInputChunk);
    addEntry("[Content_Types].xml", ContentTypes);
    addEntry("_rels/.rels", PackageRelationships);
    addEntry("xl/workbook.xml", WorkbookPart);
    addEntry("xl/_rels/workbook.xml.rels", WorkbookRelationships);
    addEntry("xl/styles.xml", Styles);
    // Only the worksheet entry stays open after construction; every later append goes into it.
    beginEntry("xl/worksheets/sheet1.xml");
    append(SheetStart);
}

// Ends a deflate stream left open when close never finished the sheet. The bytes already written
// stay in the TargetFile's new file.
XlsxStream::~XlsxStream()
{
    if (streamOpen_)
        deflateEnd(&stream_);
}

void XlsxStream::writeOut(const char *data, qint64 size)
{
    file_.write(data, size);
    // position_ counts every byte written; it gives each entry's offset and the directory's start.
    position_ += quint64(size);
}

void XlsxStream::beginEntry(const char *name)
{
    Entry entry;
    entry.name = name;
    entry.offset = position_;
    entry.crc = quint32(crc32(0, nullptr, 0));
    quint32 time = 0, date = 0;
    dosTime(time, date);
    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, 20);     // version needed
    // Bit 3 set: the CRC and sizes written as zero below come in the descriptor endEntry writes.
    put16(header, 0x0008); // sizes follow the data
    put16(header, Z_DEFLATED);
    put16(header, time);
    put16(header, date);
    put32(header, 0);
    put32(header, 0);
    put32(header, 0);
    put16(header, quint32(entry.name.size()));
    // There is no extra field, so the local header is 30 bytes plus the name, as sheetDataOffset
    // computes.
    put16(header, 0);
    header += entry.name;
    writeOut(header.constData(), header.size());
    entries_.push_back(entry);

    stream_ = z_stream{};
    // Raw deflate (negative window bits), as zip entries hold it, at the fastest level.
    if (deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ExportError(QStringLiteral("Could not start compressing the workbook."));
    streamOpen_ = true;
}

void XlsxStream::append(QByteArrayView bytes)
{
    input_.append(bytes.data(), bytes.size());
    if (input_.size() >= kInputChunk)
        deflateBuffer(Z_NO_FLUSH);
}

void XlsxStream::deflateBuffer(int flush)
{
    Entry &entry = entries_.back();
    // The CRC and uncompressed size are taken over the input before compression, always for the
    // last entry begun.
    entry.crc = quint32(crc32(entry.crc, reinterpret_cast<const Bytef *>(input_.constData()), uInt(input_.size())));
    entry.size += quint64(input_.size());
    stream_.next_in = reinterpret_cast<Bytef *>(input_.data());
    stream_.avail_in = uInt(input_.size());
    int status = Z_OK;
    do {
        stream_.next_out = reinterpret_cast<Bytef *>(output_.data());
        stream_.avail_out = uInt(output_.size());
        status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR)
            throw ExportError(QStringLiteral("Could not compress the workbook."));
        const qint64 produced = output_.size() - qint64(stream_.avail_out);
        writeOut(output_.constData(), produced);
        entry.compressed += quint64(produced);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    input_.clear();
}

void XlsxStream::endEntry()
{
    // Z_FINISH flushes whatever remains, even when input_ is empty.
    deflateBuffer(Z_FINISH);
    deflateEnd(&stream_);
    streamOpen_ = false;
    const Entry &entry = entries_.back();
    // The descriptor and directory hold only 32-bit fields, so larger values raise an error
    // instead of being cut short.
    if (entry.size > 0xFFFFFFFFu || entry.compressed > 0xFFFFFFFFu || entry.offset > 0xFFFFFFFFu)
        throw ExportError(QStringLiteral("The grid is too large for a workbook (over 4 GB of sheet data)."));
    QByteArray descriptor;
    put32(descriptor, 0x08074b50);
    put32(descriptor, entry.crc);
    put32(descriptor, quint32(entry.compressed));
    put32(descriptor, quint32(entry.size));
    writeOut(descriptor.constData(), descriptor.size());
}

void XlsxStream::addEntry(const char *name, QByteArrayView content)
{
    beginEntry(name);
    append(content);
    endEntry();
}

void XlsxStream::endRow()
{
    // A negative currentRow_ means no row has been opened yet.
    if (currentRow_ >= 0)
        append("</row>");
}

void XlsxStream::writeString(qint64 row, int column, QByteArrayView text)
{
    // A row change opens a new element. The cells of one row must come in one run, since an
    // earlier row number later would open a second element. The r attribute is row + 1, so row 0
    // (the header) is sheet row 1.
    if (row != currentRow_) {
        endRow();
        currentRow_ = row;
        currentRowNumber_ = QByteArray::number(row + 1);
        append("<row r=\"");
        append(currentRowNumber_);
        append("\">");
    }
    // Column names are computed once per column and cached.
    if (column >= int(columnNames_.size()))
        for (int c = int(columnNames_.size()); c <= column; ++c)
            columnNames_.push_back(columnName(c));
    append("<c r=\"");
    append(columnNames_[column]);
    append(currentRowNumber_);
    // An inline string, so no shared-strings part is needed; xml:space keeps leading and trailing
    // spaces.
    append("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
    // Only what XML itself reserves in text.
    qsizetype start = 0;
    // The text is UTF-8, whose multibyte sequences never hold these ASCII bytes. The runs between
    // entities are appended whole.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char *entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : nullptr;
        if (!entity)
            continue;
        append(text.sliced(start, i - start));
        append(entity);
        start = i + 1;
    }
    append(text.sliced(start));
    append("</t></is></c>");
}

void XlsxStream::close()
{
    // A second close does nothing.
    if (closed_)
        return;
    closed_ = true;
    endRow();
    append(SheetEnd);
    endEntry();

    const quint64 directoryStart = position_;
    QByteArray directory;
    quint32 time = 0, date = 0;
    dosTime(time, date);
    // One central header per entry, in the order written. Their time stamp is taken at close, so
    // it may differ from the local headers'.
    for (const Entry &entry : entries_) {
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        put16(directory, 20); // needed
        put16(directory, 0x0008);
        put16(directory, Z_DEFLATED);
        put16(directory, time);
        put16(directory, date);
        put32(directory, entry.crc);
        put32(directory, quint32(entry.compressed));
        put32(directory, quint32(entry.size));
        // After the name length come zero extra and comment lengths, disk number, internal and
        // external attributes, then the local header's offset.
        put16(directory, quint32(entry.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, quint32(entry.offset));
        directory += entry.name;
    }
    writeOut(directory.constData(), directory.size());
    // The directory is already written when this raises; the TargetFile is then never committed.
    if (directoryStart > 0xFFFFFFFFu)
        throw ExportError(QStringLiteral("The grid is too large for a workbook (over 4 GB of sheet data)."));
    QByteArray end;
    // Both disk numbers are zero, the entry count is given twice, then the directory's size and
    // start, and no comment. These 22 bytes are what sheetDataOffset looks for.
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint32(entries_.size()));
    put16(end, quint32(entries_.size()));
    put32(end, quint32(directory.size()));
    put32(end, quint32(directoryStart));
    put16(end, 0);
    writeOut(end.constData(), end.size());
}
