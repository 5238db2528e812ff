/*
 * Finds the first worksheet's entry through the zip central directory, following the ZIP64 records
 * where 32-bit fields overflowed, and seeks to its raw deflate data. It then inflates that data in
 * 1 MiB chunks and counts each "<row " it sees. A chunk boundary can cut a tag in two, so a short
 * tail of the previous output is kept in front of the next one. The result is complete only when
 * the deflate stream ends and its last bytes close the worksheet.
 */
#include "WorkbookCheck.h"

#include "ExportError.h"

#include <QByteArray>
#include <QFile>

#include <zlib.h>

#include <cstring>

namespace {
// Compared byte for byte with each directory name; this is the name XlsxStream gives the sheet
// entry, and any other name ends in "no worksheet".
const QByteArray kSheetEntry("xl/worksheets/sheet1.xml");

// Little-endian, as zip stores numbers; the caller must make sure the bytes are there.
quint16 u16(const char *p) { return quint16(uchar(p[0]) | uchar(p[1]) << 8); }
quint32 u32(const char *p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; }
quint64 u64(const char *p) { return quint64(u32(p)) | quint64(u32(p + 4)) << 32; }

[[noreturn]] void unreadable(const QString &fileName, const char *why)
{
    throw ExportError(QStringLiteral("The saved workbook \"%1\" cannot be read back: %2.")
                          .arg(fileName, QString::fromLatin1(why)));
}

// Empty when the seek fails; near the file's end it may return fewer bytes than asked, so every
// caller checks the size.
QByteArray readAt(QFile &file, qint64 offset, qint64 size)
{
    if (!file.seek(offset))
        return {};
    return file.read(size);
}

// Where the sheet's compressed data start, from the zip's central directory.
qint64 sheetDataOffset(QFile &file, const QString &fileName)
{
    const qint64 size = file.size();
    // The end record is 22 bytes plus a comment of at most 65535, so it lies within this tail; a
    // shorter file is read whole.
    const qint64 tailSize = qMin<qint64>(size, 65536 + 22);
    const QByteArray tail = readAt(file, size - tailSize, tailSize);
    const qsizetype end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > tail.size())
        unreadable(fileName, "no zip directory");
    // In the end record the total entry count is at offset 10 and the directory's start at offset
    // 16.
    quint64 entries = u16(tail.constData() + end + 10);
    quint64 directory = u32(tail.constData() + end + 16);
    // ZIP64: the real values are in the ZIP64 end record.
    const qsizetype locator = end - 20;
    // All-ones values mark fields that overflowed. The 20-byte ZIP64 locator sits just before the
    // end record and holds, at offset 8, the position of the 56-byte ZIP64 end record.
    if ((directory == 0xFFFFFFFFu || entries == 0xFFFF) && locator >= 0
        && tail.mid(locator, 4) == QByteArray("PK\x06\x07", 4)) {
        const QByteArray record = readAt(file, qint64(u64(tail.constData() + locator + 8)), 56);
        if (record.size() < 56 || !record.startsWith(QByteArray("PK\x06\x06", 4)))
            unreadable(fileName, "no ZIP64 directory");
        entries = u64(record.constData() + 32);
        directory = u64(record.constData() + 48);
    }

    qint64 at = qint64(directory);
    // Each central header is 46 fixed bytes followed by the name, extra field and comment; the
    // step at the loop's end skips all of them.
    for (quint64 i = 0; i < entries; ++i) {
        const QByteArray header = readAt(file, at, 46);
        if (header.size() < 46 || !header.startsWith(QByteArray("PK\x01\x02", 4)))
            unreadable(fileName, "damaged zip directory");
        const int nameLength = u16(header.constData() + 28);
        const int extraLength = u16(header.constData() + 30);
        const int commentLength = u16(header.constData() + 32);
        const QByteArray rest = readAt(file, at + 46, nameLength + extraLength);
        quint64 local = u32(header.constData() + 42);
        if (rest.left(nameLength) == kSheetEntry) {
            if (local == 0xFFFFFFFFu) {
                // ZIP64 extra field: sizes that overflowed, then the offset.
                const char *extra = rest.constData() + nameLength;
                // Extra blocks are a 2-byte id, a 2-byte length, then data. Block 1 holds 8-byte
                // values only for fields that overflowed: uncompressed size (header offset 24),
                // then compressed size (offset 20), then the local offset. With both sizes
                // overflowed, the offset is read at p + 4 + 16.
                for (int p = 0; p + 4 <= extraLength;) {
                    const int id = u16(extra + p);
                    const int length = u16(extra + p + 2);
                    if (id == 1) {
                        int skip = 0;
                        if (u32(header.constData() + 24) == 0xFFFFFFFFu)
                            skip += 8;
                        if (u32(header.constData() + 20) == 0xFFFFFFFFu)
                            skip += 8;
                        if (p + 4 + skip + 8 <= extraLength)
                            local = u64(extra + p + 4 + skip);
                    }
                    p += 4 + length;
                }
            }
            // The local header must be deflated, since only raw deflate is inflated below.
            const QByteArray localHeader = readAt(file, qint64(local), 30);
            if (localHeader.size() < 30 || !localHeader.startsWith(QByteArray("PK\x03\x04", 4))
                || u16(localHeader.constData() + 8) != Z_DEFLATED)
                unreadable(fileName, "damaged worksheet entry");
            // The local name and extra lengths (offsets 26 and 28) may differ from the central
            // ones. Example: a 24-byte name and no extra field put the data at local + 54.
            return qint64(local) + 30 + u16(localHeader.constData() + 26) + u16(localHeader.constData() + 28);
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    unreadable(fileName, "no worksheet");
}
}

SheetReadBack ReadBackFirstSheet(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        unreadable(fileName, "cannot open it");
    if (!file.seek(sheetDataOffset(file, fileName)))
        unreadable(fileName, "damaged worksheet entry");

    z_stream stream{};
    // Negative window bits mean raw deflate with no zlib header, as zip entries hold it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        unreadable(fileName, "no decompressor");
    constexpr qint64 kChunk = 1 << 20;
    QByteArray in(kChunk, Qt::Uninitialized);
    // A few bytes of the previous output stay in front, so that a tag cut
    // by a chunk boundary is still found; the tail shows the closing tag.
    constexpr int kKeep = 16;
    // The kept bytes come first; after them there is room for one full chunk of output.
    QByteArray out(kKeep + kChunk, Qt::Uninitialized);
    int kept = 0;
    SheetReadBack result;
    // From here on, rows is never -1, even when the data turn out damaged.
    result.rows = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const qint64 got = file.read(in.data(), kChunk);
        if (got <= 0)
            break; // cut short
        stream.next_in = reinterpret_cast<Bytef *>(in.data());
        stream.avail_in = static_cast<uInt>(got);
        while (stream.avail_in > 0 && status != Z_STREAM_END) {
            stream.next_out = reinterpret_cast<Bytef *>(out.data() + kept);
            stream.avail_out = static_cast<uInt>(kChunk);
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                inflateEnd(&stream);
                return result; // damaged data: not complete
            }
            const int produced = kChunk - static_cast<int>(stream.avail_out);
            const int size = kept + produced;
            // "<row " starting in the part not yet searched.
            const char *p = out.constData();
            const char *end = p + size;
            // A hit is counted only when it ends past the kept bytes. One lying wholly inside them
            // was counted in the previous round, while one cut by the boundary is found only now.
            // Example: with kept = 16, a tag at bytes 14 to 18 ends past 16 and is counted once.
            for (const char *hit = static_cast<const char *>(memmem(p, size, "<row ", 5)); hit;
                 hit = static_cast<const char *>(memmem(hit + 1, end - hit - 1, "<row ", 5)))
                if (hit + 5 > p + kept)
                    ++result.rows;
            // 16 bytes cover the 12 of "</worksheet>" and all but one byte of "<row ".
            kept = qMin(size, kKeep);
            std::memmove(out.data(), out.constData() + size - kept, kept);
        }
    }
    inflateEnd(&stream);
    // The kept tail holds the stream's last bytes, so it shows whether the sheet ends with its
    // closing tag.
    result.complete = status == Z_STREAM_END && QByteArray(out.constData(), kept).endsWith("</worksheet>");
    return result;
}
