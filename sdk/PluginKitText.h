// The template kit's text helpers: UTF-8 and UTF-16, trimming and
// splitting, and the record lines a template hands to the host. Included by
// PluginKit.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintra::kit {

// ---------------------------------------------------------------- texts

// UTF-8 to UTF-16. Malformed input becomes U+FFFD, never an error.
inline std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = byte(i);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            std::size_t need = 0;
            char32_t min = 0;
            if ((c & 0xE0) == 0xC0) { need = 1; cp = c & 0x1F; min = 0x80; }
            else if ((c & 0xF0) == 0xE0) { need = 2; cp = c & 0x0F; min = 0x800; }
            else if ((c & 0xF8) == 0xF0) { need = 3; cp = c & 0x07; min = 0x10000; }
            bool valid = need > 0;
            for (std::size_t k = 1; valid && k <= need; ++k) {
                if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80)
                    valid = false;
                else
                    cp = (cp << 6) | (byte(i + k) & 0x3F);
            }
            if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                valid = false;
            if (valid)
                len = need + 1;
            else
                cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
inline std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// A zero-terminated UTF-16 text from the host (may be null) as UTF-8.
inline std::string toUtf8(const char16_t *s)
{
    return s ? toUtf8(std::u16string_view(s)) : std::string();
}

// Removes blanks and control characters (codes below 33) at both ends.
inline std::string trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33)
        --e;
    return std::string(s.substr(b, e - b));
}

// Splits s at every occurrence of sep; n separators give n + 1 parts.
inline std::vector<std::string> split(std::string_view s, std::string_view sep)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = sep.empty() ? std::string_view::npos : s.find(sep, from);
        if (at == std::string_view::npos) {
            parts.emplace_back(s.substr(from));
            return parts;
        }
        parts.emplace_back(s.substr(from, at - from));
        from = at + sep.size();
    }
}

// ---------------------------------------------------------------- records

// The field separator "¤" (U+00A4) in UTF-8.
inline constexpr std::string_view FieldSeparator = "\xC2\xA4";

using Record = std::vector<std::string>;
using Records = std::vector<Record>;

// A field as it may stand in a record line: nothing is quoted there, so a
// line break or a "¤" inside a field would split the record. Each becomes
// one space.
inline std::string cleanField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\r' || field[i] == '\n') {
            out.push_back(' ');
        } else if (field.substr(i, FieldSeparator.size()) == FieldSeparator) {
            out.push_back(' ');
            i += FieldSeparator.size() - 1;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// One record line: cleaned fields joined by "¤". With columns > 0 the record
// is padded with empty fields or cut to exactly that many fields, because the
// host matches a line against its rows' full width: a short line would never
// equal the row it produced and would come back on every page.
inline std::string joinRecord(const Record &record, int columns = 0)
{
    std::size_t n = record.size();
    if (columns > 0)
        n = static_cast<std::size_t>(columns);
    std::string line;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0)
            line += FieldSeparator;
        if (k < record.size())
            line += cleanField(record[k]);
    }
    return line;
}

// The text ExtractData hands over: one line per record, "\n" between lines.
inline std::string joinRecords(const Records &records, int columns = 0)
{
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += joinRecord(records[i], columns);
    }
    return text;
}

// The reverse of a script's delimited answer: lines at "\n" (a "\r" before it
// is dropped), fields at fieldSeparator. Empty lines are skipped, so an empty
// text gives no record.
inline Records splitRecords(std::string_view text, std::string_view fieldSeparator = "\t")
{
    Records records;
    for (std::string &line : split(text, "\n")) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        records.push_back(split(line, fieldSeparator));
    }
    return records;
}

} // namespace vintra::kit
