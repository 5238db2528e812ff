/*
 * Appends fields in COPY's text form, escaping byte by byte over the value's UTF-8; every byte of
 * a multi-byte character is 0x80 or above, so those bytes pass unchanged.
 */
#include "CopyText.h"

namespace CopyText {

void appendField(QByteArray &out, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    out.reserve(out.size() + utf8.size() + 8);
    for (const char c : utf8) {
        switch (c) {
        case '\\': out.append("\\\\", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        // These three bytes are U+FFFD in UTF-8.
        case '\0': out.append("\xEF\xBF\xBD", 3); break;
        default: out.append(c);
        }
    }
}

void appendNull(QByteArray &out)
{
    out.append("\\N", 2);
}

} // namespace CopyText
