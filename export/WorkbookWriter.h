#pragma once

#include "ExportError.h"

#include <QString>

class GridModel;

// Saves the grid as an .xlsx workbook: one worksheet, a header row of the
// column captions, one row per grid row, every cell a text with its markup
// removed (see MarkupText.h); a row lacking a column gets an empty cell.
// Streams rows to the file, so memory stays flat at a million rows.
class WorkbookWriter {
public:
    static constexpr qint64 kMaxSheetRows = 1048576; // header included
    static constexpr qsizetype kMaxCellLength = 32767; // UTF-16 units

    // The row limit is a parameter so that the overflow path can be shown
    // without writing a million rows; the default is the worksheet's own.
    explicit WorkbookWriter(qint64 maxSheetRows = kMaxSheetRows);

    void setProgress(const ExportProgress &progress) { progress_ = progress; }

    // Raises ExportError when the grid does not fit a worksheet (too many
    // rows, a value longer than a cell holds) or the file cannot be written.
    // The workbook is written under a temporary name in the target's folder
    // and renamed when complete, so a failure leaves no partial file.
    void SaveToXLS(const GridModel &grid, const QString &fileName) const;

private:
    qint64 maxSheetRows_;
    ExportProgress progress_;
};
