/*
 * Strips markup from UTF-8 text in one forward pass. Plain runs up to each "<" are copied, then
 * the tag is dropped. A break tag becomes CR LF, and a hidden z section is skipped with its
 * content. RemoveMarkup wraps this for QString by converting to UTF-8 and back.
 */
#include "MarkupText.h"

#include <cstring>

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

qsizetype find(QByteArrayView text, QByteArrayView what, qsizetype from)
{
    return text.indexOf(what, from);
}

// Length of a line-break tag at `i`, or 0.
bool isBreakTag(QByteArrayView t, qsizetype i)
{
    // Matches only four-byte tags such as "<br>" or "<HR>", with the letters compared in either
    // case. Any tag with attributes or a slash is handled as an ordinary tag.
    if (i + 4 > t.size() || t[i + 3] != '>' || lower(t[i + 2]) != 'r')
        return false;
    const char c = lower(t[i + 1]);
    return c == 'b' || c == 'h';
}
}

void RemoveMarkupUtf8(QByteArrayView text, QByteArray &out)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char *lt = static_cast<const char *>(std::memchr(text.data() + i, '<', n - i));
        const qsizetype tag = lt ? lt - text.data() : n;
        out.append(text.data() + i, tag - i);
        if (tag == n)
            break;
        i = tag;
        if (isBreakTag(text, i)) {
            out.append("\r\n", 2);
            i += 4;
            continue;
        }
        // The closing tag is searched with the same letter case as the opening one, so "<z>" ends
        // only at "</z>".
        if (i + 3 <= n && (text[i + 1] == 'z' || text[i + 1] == 'Z') && text[i + 2] == '>') {
            const char close[] = {'<', '/', text[i + 1], '>'};
            const qsizetype end = find(text, QByteArrayView(close, 4), i + 3);
            if (end >= 0) {
                i = end + 4;
                continue;
            }
            // No closing tag: an ordinary tag, dropped alone.
        }
        // The search starts after the "<", so the tag ends at the first ">" that follows it.
        const char *gt = static_cast<const char *>(std::memchr(text.data() + i + 1, '>', n - i - 1));
        if (!gt) {
            out.append(text.data() + i, n - i); // not a tag after all
            break;
        }
        i = gt - text.data() + 1;
    }
}

QString RemoveMarkup(const QString &text)
{
    QByteArray out;
    RemoveMarkupUtf8(text.toUtf8(), out);
    return QString::fromUtf8(out);
}
