/*
 * Loads an INI file's text once into a flat list of lower-cased section and key entries, which
 * readString searches in file order. The constructor and fromText both mark the file as present
 * and hand text to parse, and decode picks the text's encoding from its bytes before parsing.
 */
#include "IniFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

IniFile::IniFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file leaves exists_ false and no entries, so every read gives its
    // default.
    if (!file.open(QIODevice::ReadOnly))
        return;
    exists_ = true;
    parse(decode(file.readAll()));
}

IniFile IniFile::fromText(const QString &text)
{
    IniFile ini;
    ini.exists_ = true;
    ini.parse(text);
    return ini;
}

QString IniFile::decode(const QByteArray &bytes)
{
    // A byte-order mark decides the encoding and is removed before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    // Without a mark, a stateless UTF-8 decode is tried; on any invalid sequence the bytes are
    // read as Latin-1, which maps every byte to a character, so decoding cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

void IniFile::parse(const QString &text)
{
    QString section;
    bool inSection = false;
    // Splitting on CRLF, CR or LF gives the same lines whichever line ending the file uses.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // A header without ']' takes the rest of the line as its name; "[ Application ]" gives
            // "application".
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toLower();
            inSection = true;
            continue;
        }
        // Pairs before the first section header, and lines without '=', are dropped.
        if (!inSection)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; quotes are stripped
        // only when both ends hold the same kind, as in 'x' but not "x'.
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        entries_.push_back({section, line.left(eq).trimmed().toLower(), value});
    }
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    // Arguments are trimmed and lower-cased the way stored names were, so " Application " finds
    // [application].
    const QString s = section.trimmed().toLower();
    const QString k = key.trimmed().toLower();
    for (const Entry &e : entries_)
        if (e.section == s && e.key == k)
            return e.value;
    return defaultValue;
}
