/*
 * Reads the quick list file's bytes, picks their encoding from a byte-order mark or a UTF-8 check,
 * and splits the text into lines.
 */
#include "QuorIndexFile.h"

#include "installation/Globals.h"

#include <QFile>
#include <QStringDecoder>

QString QuorIndexPath() { return ProgramFolder + QStringLiteral("QUOR.QIDX"); }

QString DecodeQuorIndex(const QByteArray &bytes)
{
    // The UTF-8 mark is 3 bytes and each UTF-16 mark is 2; the mark is cut off before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    // Stateless, so hasError reports any invalid byte anywhere in the array.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QStringList SplitQuorIndexLines(const QString &text)
{
    QStringList lines;
    const qsizetype length = text.size();
    qsizetype start = 0;
    while (start < length) {
        qsizetype end = start;
        while (end < length && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        lines << text.mid(start, end - start);
        if (end < length) // CR LF counts as one line end
            end += (text[end] == QLatin1Char('\r') && end + 1 < length && text[end + 1] == QLatin1Char('\n')) ? 2 : 1;
        start = end;
    }
    return lines;
}

std::optional<QStringList> ReadQuorIndex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return SplitQuorIndexLines(DecodeQuorIndex(bytes));
}
