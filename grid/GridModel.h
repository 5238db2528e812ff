#pragma once

#include "FlatLineIndex.h"
#include "RowArena.h"
#include "RowRecord.h"
#include "RowSequence.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

// The data of the grid `lv`: columns (caption, width, alignment) and rows
// (a caption plus sub-items), kept sorted by caption. Built for a million
// rows: rows are compact UTF-8 records, the order is a chunked sequence,
// and a hash index answers the duplicate-line test of the intake.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The collator's locale decides the caption order; the system's by default.
    explicit GridModel(QObject *parent = nullptr);
    explicit GridModel(const QLocale &locale, QObject *parent = nullptr);
    ~GridModel() override;

    // Columns.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QString columnCaption(int column) const;
    void setColumnCaption(int column, const QString &caption);
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    Qt::Alignment columnAlignment(int column) const; // Qt::AlignLeft or Qt::AlignHCenter
    void setColumnAlignment(int column, Qt::Alignment alignment);
    void appendColumn(const QString &caption, int width, Qt::Alignment alignment = Qt::AlignLeft);

    // Rows.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QString caption(int row) const;
    int subItemCount(int row) const;
    // Column 0 is the caption; empty when the row lacks the column.
    QString value(int row, int column) const;
    bool hasValue(int row, int column) const;
    // The caption followed by each sub-item, each preceded by "¤".
    QString FlatRowText(int row) const;

    // True when some row's flat text equals `line` exactly.
    bool FlatLineIsAlreadyInGrid(const QString &line) const;

    // Item 0 is the caption, the rest the sub-items. The row goes after the
    // rows whose caption sorts before or equal to it; returns its position.
    int addRow(const QStringList &items);
    // The same, the new row carrying `tag` (see RowRecord::tag); `added`
    // receives the row.
    int addRow(const QStringList &items, std::uint32_t tag, const RowRecord *&added);

    // A click on a column header. The next addRow sorts by caption again.
    void sortByColumn(int column, Qt::SortOrder order);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool isSortedByCaption() const { return sortedByCaption_; }

    void clear();
    // Deletes the rows at the given positions, from the last to the first;
    // positions out of range are passed over. Returns how many went.
    int removeRows(const QList<int> &rows);
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // The same for positions known to be ascending, unique and in range.
    int removeSortedRows(const MappedVector<int> &ascending);

    // Memory held for the rows' text, free space included.
    std::size_t rowStorageBytes() const { return arena_.reservedBytes(); }

    // Appends a row kept in its stored form (RowRecord::stored(), as a
    // record of the grid holds it) with its tag, when it goes after every
    // row of a grid in caption order; returns false and adds nothing
    // otherwise (addRow then finds its place). Rebuilds a grid from rows
    // in its own order without looking up each place.
    bool appendRowIfLast(QByteArrayView stored, int fieldCount, std::uint32_t tag);

    // Sets the tag of the row at `row` (see RowRecord::tag); out of range is
    // passed over. The view is not told: a tag is not shown.
    void setRowTag(int row, std::uint32_t tag);

    // Read access for the writers and the de-duplication.
    const RowRecord &record(int row) const { return *rows_.at(row); }
    const RowSequence &rowSequence() const { return rows_; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A view follows the widths through this (see GridViewSetup).
    void columnWidthChanged(int column, int width);
    // After the rows were put in a column's order.
    void sortedByColumn(int column, Qt::SortOrder order);

private:
    struct Column {
        QString caption;
        int width = 100;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    void sortRows(int column, Qt::SortOrder order);
    void noteCaptionRanks(const RowList &rows);
    RowList sortedBy(RowList rows, int column, Qt::SortOrder order) const;
    // Removes rows given ascending, unique and valid, with the signals a view
    // needs; few runs are announced one by one, many by a reset.
    void removeSortedPositions(const MappedVector<int> &ascending);
    // Takes removed rows out of the index and frees them.
    void forgetRows(const RowList &removed);

    QList<Column> columns_;
    RowArena arena_;
    RowSequence rows_;
    FlatLineIndex index_;
    QCollator collator_;
    bool sortedByCaption_ = true;
    bool bySortKeys_ = true;
    QByteArray encoded_;
};
