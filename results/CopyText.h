#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// COPY's text form: a line per row, fields split by tabs, with backslash,
// tab, newline and carriage return escaped, in UTF-8. A character 0, which a
// text value cannot hold, becomes U+FFFD.
namespace CopyText {

// Appends one field's value.
void appendField(QByteArray &out, const QString &value);
// Appends the SQL NULL mark.
void appendNull(QByteArray &out);

} // namespace CopyText
