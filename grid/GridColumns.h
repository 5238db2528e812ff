#pragma once

#include <QList>
#include <QString>

class GridModel;

// One width per template column.
using TColWidths = QList<qint32>;

// Shapes the grid's columns from the active template's column count and its
// bar-separated captions. The grid never loses columns: surplus ones become
// centred "--" columns. Failures end the step silently; what was done stays.
void WriteColumnHeaders(GridModel &grid, int columnCount, const QString &headers);

// Applies the template's widths ("150|80|": each width followed by a bar)
// and returns them, 100 for each column without one. Raises GridError for an
// entry that is not an integer, a count of 0 or less, or more widths to set
// than the grid has columns; widths set before the failure stay.
TColWidths GetColWidths(GridModel &grid, int columnCount, const QString &widths);
