#include "WorkbookWriter.h"

#include "MarkupText.h"
#include "XlsxStream.h"
#include "grid/GridModel.h"
#include "grid/RowRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// A workbook spells characters that XML cannot hold as "_xHHHH_", and so a
// text that itself holds such a pattern needs its "_" spelled "_x005F_".
// Returns `text` or `escaped`.
QByteArrayView escapeForSheet(const QByteArray &text, QByteArray &escaped)
{
    const auto needs = [](const QByteArray &t, qsizetype i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x20)
            return c != '\t' && c != '\n';
        if (c == '_')
            return i + 6 < t.size() && t[i + 1] == 'x' && isHex(t[i + 2]) && isHex(t[i + 3]) && isHex(t[i + 4])
                && isHex(t[i + 5]) && t[i + 6] == '_';
        // U+FFFE and U+FFFF, not characters in XML.
        return c == 0xEF && i + 2 < t.size() && t[i + 1] == '\xBF' && (t[i + 2] == '\xBE' || t[i + 2] == '\xBF');
    };
    qsizetype i = 0;
    while (i < text.size() && !needs(text, i))
        ++i;
    if (i == text.size())
        return text;
    escaped = text.left(i);
    for (; i < text.size(); ++i) {
        if (!needs(text, i)) {
            escaped += text[i];
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '_') {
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

// Writes one cell; `cell` is reused between calls to avoid allocations.
// An empty text is no cell at all, as the sheet holds it.
void writeCell(XlsxStream &sheet, qint64 row, int column, QByteArrayView value, QByteArray &cell,
               QByteArray &escaped)
{
    cell.clear();
    RemoveMarkupUtf8(value, cell);
    if (cell.isEmpty())
        return;
    if (cell.size() > WorkbookWriter::kMaxCellLength && utf16Length(cell) > WorkbookWriter::kMaxCellLength)
        throw ExportError(QStringLiteral("A value in row %1 is longer than a cell holds (%2 characters).")
                              .arg(row + 1)
                              .arg(WorkbookWriter::kMaxCellLength));
    sheet.writeString(row, column, escapeForSheet(cell, escaped));
}

QFileDevice::Permissions newFilePermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    if (mode & S_IRUSR) permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) permissions |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) permissions |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) permissions |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) permissions |= QFileDevice::WriteOther;
    return permissions;
}

// Removes the temporary file unless told that it was put in place.
struct TemporaryName {
    QString path;
    bool kept = false;
    ~TemporaryName()
    {
        if (!kept && !path.isEmpty())
            QFile::remove(path);
    }
};
}

WorkbookWriter::WorkbookWriter(qint64 maxSheetRows) : maxSheetRows_(maxSheetRows) {}

void WorkbookWriter::SaveToXLS(const GridModel &grid, const QString &fileName) const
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

    // The temporary name sits beside the target, so the final rename stays
    // on one file system and cannot fail half-way.
    const QFileInfo target(fileName);
    TemporaryName temporary;
    {
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                               + QStringLiteral(".XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            throw ExportError(QStringLiteral("Could not write in \"%1\": %2")
                                  .arg(target.absolutePath(), reserve.errorString()));
        temporary.path = reserve.fileName();
    }

    XlsxStream book(temporary.path);
    QByteArray cell;
    QByteArray escaped;
    for (int column = 0; column < columns; ++column)
        writeCell(book, 0, column, grid.columnCaption(column).toUtf8(), cell, escaped);

    grid.rowSequence().forEach([&](int position, const RowRecord *row) {
        const qint64 sheetRow = qint64(position) + 1;
        const char *p = row->data();
        const char *end = p + row->byteCount();
        const int fields = std::min(row->fieldCount(), columns);
        for (int column = 0; column < fields; ++column) {
            const char *stop = static_cast<const char *>(std::memchr(p, RowRecord::kSeparator, end - p));
            if (!stop)
                stop = end;
            writeCell(book, sheetRow, column, QByteArrayView(p, stop - p), cell, escaped);
            p = stop + 1;
        }
        if (progress_ && (position + 1) % kProgressRows == 0 && !progress_(position + 1, rows))
            throw ExportCancelled();
    });
    // Every write and the final flush are checked; a full disk raises there.
    book.close();
    if (progress_ && !progress_(rows, rows))
        throw ExportCancelled();

    // On the disk before it takes the target's name, as a CSV save is.
    {
        const int fd = ::open(QFile::encodeName(temporary.path).constData(), O_RDONLY);
        const bool synced = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            throw ExportError(QStringLiteral("Could not write \"%1\": %2")
                                  .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The temporary file was made private; give the workbook the rights a
    // newly created file gets, or those of the file it replaces.
    QFile::setPermissions(temporary.path, target.exists() ? QFile::permissions(target.absoluteFilePath())
                                                         : newFilePermissions());
    // rename() replaces an existing target in one step.
    if (std::rename(QFile::encodeName(temporary.path).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw ExportError(QStringLiteral("Could not write \"%1\": %2")
                              .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    temporary.kept = true;
}
