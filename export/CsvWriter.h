#pragma once

#include "ExportError.h"

#include <QChar>
#include <QString>

class GridModel;

// Writes the grid as CSV: a header line of captions, then one line per row
// with that row's own fields. Every field is quoted, quotes are doubled,
// each line break inside a value (CR LF, CR or LF) becomes one space; UTF-8
// with a byte-order mark; CR LF after every line. An empty grid writes
// nothing and leaves any file of that name alone. The file is written under
// a temporary name and put in place only when complete; a failure raises
// ExportError and leaves the target as it was.
void MySaveToCSV(const GridModel &grid, const QString &fileName, QChar separator,
                 const ExportProgress &progress = {});
