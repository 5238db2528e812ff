#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The plain text of a grid value for the workbook: "<BR>" and "<HR>" in any
// letter case become CR LF; a hidden section "<z>...</z>" (or "<Z>...</Z>")
// goes with its tags; any other tag, from "<" to the next ">", goes. A "<"
// with no ">" after it starts plain text to the end; a "<z>" with no closing
// tag is an ordinary tag.
QString RemoveMarkup(const QString &text);
// The same on UTF-8; appends the result to `out`.
void RemoveMarkupUtf8(QByteArrayView text, QByteArray &out);
