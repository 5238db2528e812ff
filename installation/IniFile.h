#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A read-only INI file with the semantics of Windows profile files:
// section and key names match without regard to case, the first match wins,
// blanks around names and values are ignored, one pair of enclosing quotes
// is removed from a value, a missing file, section or key gives the default.
// UTF-8 or UTF-16 with a byte-order mark; without one, UTF-8 when valid and
// Latin-1 otherwise.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString &path);          // reads the file now; missing is fine
    static IniFile fromText(const QString &text);

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    bool exists() const { return exists_; }

    // Decodes a text file's bytes as described above.
    static QString decode(const QByteArray &bytes);

private:
    struct Entry {
        QString section; // lower case
        QString key;     // lower case
        QString value;
    };
    void parse(const QString &text);
    std::vector<Entry> entries_;
    bool exists_ = false;
};
