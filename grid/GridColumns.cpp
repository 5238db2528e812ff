#include "GridColumns.h"

#include "GridError.h"
#include "GridModel.h"

namespace {
// Templates report at most 254 columns; a larger count is taken as a fault
// and shrunk to 33.
constexpr int kMaxColumns = 254;
constexpr int kFallbackColumns = 33;
constexpr int kDefaultWidth = 100;
const QString kSurplusCaption = QStringLiteral("--");
}

void WriteColumnHeaders(GridModel &grid, int columnCount, const QString &headers)
{
    try {
        int n = columnCount;
        if (n > kMaxColumns)
            n = kFallbackColumns;
        const int c = grid.columnCount();
        if (n > c) {
            while (grid.columnCount() < n)
                grid.appendColumn(QString(), kDefaultWidth, Qt::AlignLeft);
        } else {
            // Down to column n + 1 counted from 1; a negative count walks
            // off the first column, which ends the step.
            for (int column = c - 1; column >= n; --column) {
                grid.setColumnAlignment(column, Qt::AlignHCenter);
                grid.setColumnCaption(column, kSurplusCaption);
            }
        }

        QString collected;
        int column = 0;
        for (const QChar ch : headers) {
            if (ch == QLatin1Char('|')) {
                grid.setColumnCaption(column, collected); // no such column: ends here
                collected.clear();
                ++column;
            } else {
                collected += ch;
            }
        }
        grid.setColumnCaption(column, collected);
    } catch (const GridError &) {
        // More captions than columns: the captions written so far stay.
    }
}

TColWidths GetColWidths(GridModel &grid, int columnCount, const QString &widths)
{
    if (columnCount <= 0)
        throw GridError(QStringLiteral("The template reports %1 columns.").arg(columnCount));
    TColWidths result(columnCount, kDefaultWidth);

    QString collected;
    int entry = 0;
    for (const QChar ch : widths) {
        if (ch != QLatin1Char('|')) {
            collected += ch;
            continue;
        }
        bool ok = false;
        const int width = collected.toInt(&ok);
        if (!ok)
            throw GridError(QStringLiteral("Column width \"%1\" is not a number.").arg(collected));
        // Widths beyond the column count have no column to go to.
        if (entry < columnCount)
            result[entry] = width;
        collected.clear();
        ++entry;
    }
    // Text after the last bar is not a width.

    for (int column = 0; column < result.size(); ++column)
        grid.setColumnWidth(column, result[column]); // no such column: raises
    return result;
}
