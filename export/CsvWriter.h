#pragma once

#include "ExportError.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>

class GridModel;

// Whether cells a spreadsheet would run as formulas are kept from it.
enum class FormulaProtection { On, Off };

// Writes the grid as CSV: a header line of captions, then one line per row
// with that row's own fields. Every field is quoted, quotes are doubled,
// each line break inside a value (CR LF, CR or LF) becomes one space; every
// other character is written as it is, U+0000 included. UTF-8 with a
// byte-order mark; CR LF after every line.
//
// With formula protection (the default), a cell that a spreadsheet would
// run as a formula with an effect gets a leading apostrophe, which makes
// spreadsheets take it as text: one starting with "=" or "@", or with "+"
// or "-" followed by text holding a letter, "(" or "|". Signed numbers
// ("-12.5", "+3", "-1e5") and telephone numbers ("+46 40 555 01 12") are
// left as they are. The count of such cells comes back in the report.
//
// An empty grid writes nothing and leaves any file of that name alone. The
// file is written as TargetFile says: a new file put in place only when
// complete, a symbolic link written through; a failure raises ExportError
// naming the file and the cause, and leaves the target as it was.
SaveReport MySaveToCSV(const GridModel &grid, const QString &fileName, QChar separator,
                       const ExportProgress &progress = {}, FormulaProtection protection = FormulaProtection::On);

// Whether a cell's text (UTF-8) is one that formula protection marks.
bool RunsAsFormula(QByteArrayView text);
