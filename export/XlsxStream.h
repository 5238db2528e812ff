#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

#include <zlib.h>

class TargetFile;

// Writes a one-sheet .xlsx package straight to a file: the sheet's cells
// stream out in row order as inline texts, compressed on the way at zlib's
// fastest level. Any write failure raises ExportError.
class XlsxStream {
public:
    static constexpr int kMaxColumns = 16384;

    explicit XlsxStream(TargetFile &file);
    ~XlsxStream();
    XlsxStream(const XlsxStream &) = delete;
    XlsxStream &operator=(const XlsxStream &) = delete;

    // A text cell; rows ascending, columns ascending within a row. The text
    // is UTF-8 with nothing left that the sheet must spell as "_xHHHH_".
    void writeString(qint64 row, int column, QByteArrayView text);
    // Ends the sheet and writes the package's directory; the file is then
    // complete, for its owner to commit.
    void close();

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint64 compressed = 0;
        quint64 size = 0;
        quint64 offset = 0;
    };
    void beginEntry(const char *name);
    void append(QByteArrayView bytes);
    void endEntry();
    void addEntry(const char *name, QByteArrayView content);
    void deflateBuffer(int flush);
    void writeOut(const char *data, qint64 size);
    void endRow();

    TargetFile &file_;
    std::vector<Entry> entries_;
    z_stream stream_{};
    bool streamOpen_ = false;
    QByteArray input_;
    QByteArray output_;
    quint64 position_ = 0;
    qint64 currentRow_ = -1;
    QByteArray currentRowNumber_; // its number as the sheet writes it
    std::vector<QByteArray> columnNames_;
    bool closed_ = false;
};
