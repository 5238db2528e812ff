#pragma once

// Where things are in a JSON text, for messages that name a line.

#include <QByteArray>
#include <QVariantList>

namespace filetemplate {

// 1-based line of a byte offset in text.
int LineOfOffset(const QByteArray &text, qsizetype offset);

// Byte offset of the member or element a path leads to in a valid JSON
// text: path items are keys (QString) and array indexes (int). The offset
// is that of the member's key, or of the element's value. When the path
// ends early (a member that is not there), the offset of the deepest
// object or array reached; -1 when the text has no value at all.
qsizetype OffsetOfPath(const QByteArray &json, const QVariantList &path);

} // namespace filetemplate
