#pragma once

#include "grid/GridModel.h"

#include <QList>
#include <QLocale>
#include <QStringList>

// Shared by the grid tests: a fixed collation locale, whatever the
// machine's, and short ways to fill and read a grid.
namespace GridFixtures {

inline QLocale locale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

using Rows = QList<QStringList>;

inline void addRows(GridModel &grid, const Rows &rows)
{
    for (const QStringList &row : rows)
        grid.addRow(row);
}

// Every row's flat text, top to bottom.
inline QStringList flatRows(const GridModel &grid)
{
    QStringList texts;
    for (int row = 0; row < grid.rowCount(); ++row)
        texts << grid.FlatRowText(row);
    return texts;
}

// Record-line notation for the tables: fields joined by "¤".
inline QStringList fields(const QString &line) { return line.split(QChar(0x00A4)); }
inline Rows rowsOf(const QStringList &lines)
{
    Rows rows;
    for (const QString &line : lines)
        rows << fields(line);
    return rows;
}

} // namespace GridFixtures
