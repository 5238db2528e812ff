#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// "QUOR.QIDX": one address per line for the quick list window.

// The file's path in the program folder.
QString QuorIndexPath();

// The lines of the file, each whole (nothing trimmed). Line ends may be
// CR LF, LF or CR; a final line end adds no empty line. Nothing when the
// file is missing or cannot be read.
std::optional<QStringList> ReadQuorIndex(const QString &path);

// The text of the file's bytes: UTF-8 or UTF-16 after a byte-order mark;
// without one, UTF-8 when the bytes are valid UTF-8, else one character per
// byte (Latin-1).
QString DecodeQuorIndex(const QByteArray &bytes);

// Splits a text into lines as described for ReadQuorIndex.
QStringList SplitQuorIndexLines(const QString &text);
