#pragma once

#include <QString>

// Reads a saved workbook's first worksheet back and counts its rows. The
// workbook library writes the sheet through temporary files and does not
// notice when writing them failed (a full disk): the workbook then comes
// out cut short with no error. Counting the rows is how a save notices.
struct SheetReadBack {
    qint64 rows = -1;      // <row> elements found
    bool complete = false; // the sheet's XML runs to its closing tag
};

// Raises ExportError when the file is not a readable workbook.
SheetReadBack ReadBackFirstSheet(const QString &fileName);
