#pragma once

#include "ExportError.h"

#include <QString>

class GridModel;

// Saves the grid as an .xlsx workbook: one worksheet, a header row of the
// column captions, one row per grid row, every cell a text with its markup
// removed (see MarkupText.h); a row lacking a column gets an empty cell.
// Every other character reaches the sheet as it is (control characters and
// texts that look like the sheet's own "_xHHHH_" escapes included), except
// U+0000, which no workbook can hold: it is written as U+2400 (the visible
// symbol for NUL), and the save counts the cells where that happened.
// Streams rows to the file, so memory stays flat at a million rows.
class WorkbookWriter {
public:
    static constexpr qint64 kMaxSheetRows = 1048576; // header included
    static constexpr qsizetype kMaxCellLength = 32767; // UTF-16 units
    static constexpr char16_t kNulReplacement = u'\u2400';
    static constexpr const char *kNulReplacementUtf8 = "\xE2\x90\x80";

    // The row limit is a parameter so that the overflow path can be shown
    // without writing a million rows; the default is the worksheet's own.
    explicit WorkbookWriter(qint64 maxSheetRows = kMaxSheetRows);

    void setProgress(const ExportProgress &progress) { progress_ = progress; }

    // Raises ExportError when the grid does not fit a worksheet (too many
    // rows, a value longer than a cell holds) or the file cannot be written.
    // The workbook is written as TargetFile says (a new file put in place
    // when complete, through a symbolic link), so a failure leaves no partial
    // file. Reports how many cells had U+0000 replaced.
    SaveReport SaveToXLS(const GridModel &grid, const QString &fileName) const;

private:
    qint64 maxSheetRows_;
    ExportProgress progress_;
};
