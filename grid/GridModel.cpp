/*
 * Holds the grid's columns in a list and its rows as records made in arena_, ordered by rows_ and
 * hashed by flat text in index_, and tells attached views of each change through the item-model
 * signals. sortedByCaption_ records whether rows_ is in ascending caption order. addRow restores
 * that order first and then asks rows_ for the upper bound of the caption; any sort other than
 * ascending by caption clears the flag. Deletion groups positions into ascending runs and removes
 * them from rows_; forgetRows then releases the records and either refills or patches index_.
 * Column setters raise GridError for a column that does not exist.
 */
#include "GridModel.h"

#include "GridError.h"

#include <algorithm>
#include <unordered_map>

namespace {
// More separate runs than this in one deletion are announced as a reset:
// each announced run costs a view time in proportion to the grid's size.
constexpr int kMaxAnnouncedRuns = 32;

void checkColumn(int column, int count)
{
    if (column < 0 || column >= count)
        throw GridError(QStringLiteral("The grid has no column %1.").arg(column + 1));
}
}

GridModel::GridModel(QObject *parent) : GridModel(QLocale(), parent) {}

GridModel::GridModel(const QLocale &locale, QObject *parent)
    : QAbstractTableModel(parent), collator_(locale)
{
    // Captions that differ only in case count as different and get different ranks.
    collator_.setCaseSensitivity(Qt::CaseSensitive);
    // Collation keys order texts as the collator does, except under the C
    // locale, where Qt compares UTF-16 but keys UTF-8.
    bySortKeys_ = locale != QLocale::c();
    // A new grid has one column, captioned and 100 wide, before any template shapes it.
    columns_.append(Column{QStringLiteral("Ready to Start"), 100, Qt::AlignLeft});
}

GridModel::~GridModel() = default;

// ---- columns

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString GridModel::columnCaption(int column) const
{
    return column >= 0 && column < columns_.size() ? columns_[column].caption : QString();
}

void GridModel::setColumnCaption(int column, const QString &caption)
{
    checkColumn(column, columns_.size());
    columns_[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int GridModel::columnWidth(int column) const
{
    return column >= 0 && column < columns_.size() ? columns_[column].width : 0;
}

void GridModel::setColumnWidth(int column, int width)
{
    checkColumn(column, columns_.size());
    columns_[column].width = width;
    emit columnWidthChanged(column, width);
}

Qt::Alignment GridModel::columnAlignment(int column) const
{
    return column >= 0 && column < columns_.size() ? columns_[column].alignment : Qt::AlignLeft;
}

void GridModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    checkColumn(column, columns_.size());
    // Any alignment with the horizontal-centre bit, Qt::AlignCenter included, becomes
    // AlignHCenter; all others become AlignLeft, the only two values columnAlignment returns.
    columns_[column].alignment = (alignment & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    emit headerDataChanged(Qt::Horizontal, column, column);
    // Every cell of the column reports the alignment, so views must fetch it again; an empty grid
    // has no cells to name.
    if (!rows_.isEmpty())
        emit dataChanged(index(0, column), index(rows_.size() - 1, column),
                         {Qt::TextAlignmentRole});
}

void GridModel::appendColumn(const QString &caption, int width, Qt::Alignment alignment)
{
    const int column = static_cast<int>(columns_.size());
    beginInsertColumns(QModelIndex(), column, column);
    columns_.append(Column{caption, width,
                           (alignment & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft});
    endInsertColumns();
    // The width is announced too, so that a connected header sizes the new section (see
    // SetUpGridView).
    emit columnWidthChanged(column, width);
}

// ---- rows

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_.size();
}

QString GridModel::caption(int row) const { return value(row, 0); }

int GridModel::subItemCount(int row) const
{
    if (row < 0 || row >= rows_.size())
        return 0;
    // fieldCount includes the caption, so a row with only a caption has 0 sub-items.
    return rows_.at(row)->fieldCount() - 1;
}

QString GridModel::value(int row, int column) const
{
    if (row < 0 || row >= rows_.size())
        return QString();
    return rows_.at(row)->fieldText(column);
}

bool GridModel::hasValue(int row, int column) const
{
    return row >= 0 && row < rows_.size() && rows_.at(row)->hasField(column);
}

QString GridModel::FlatRowText(int row) const
{
    if (row < 0 || row >= rows_.size())
        return QString();
    return rows_.at(row)->flatText();
}

bool GridModel::FlatLineIsAlreadyInGrid(const QString &line) const
{
    return index_.contains(FlatText::canonicalLine(line));
}

int GridModel::addRow(const QStringList &items)
{
    const RowRecord *added = nullptr;
    return addRow(items, 0, added);
}

int GridModel::addRow(const QStringList &items, std::uint32_t tag, const RowRecord *&added)
{
    // The upper-bound lookup below needs caption order, so a grid left in another column's order
    // is sorted by caption first, with the layout-change signals a view needs.
    if (!sortedByCaption_)
        sortRows(0, Qt::AscendingOrder);
    const int fields = RowRecord::encode(items, encoded_);
    const QString caption = items.value(0);
    // The new row goes after every equal caption: with captions a, b, b, c, a new b goes to
    // position 3.
    const int position = rows_.upperBoundByCaption(caption, collator_, bySortKeys_);
    RowRecord *row = arena_.make(encoded_, fields); // may throw: before the view is told
    row->setTag(tag);
    added = row;
    beginInsertRows(QModelIndex(), position, position);
    rows_.insert(position, row);
    index_.insert(row);
    endInsertRows();
    return position;
}

bool GridModel::appendRowIfLast(QByteArrayView stored, int fieldCount, std::uint32_t tag)
{
    if (!sortedByCaption_ || fieldCount < 1)
        return false;
    // The caption is the stored text up to the first separator, or all of it for a caption-only
    // row.
    const qsizetype end = stored.indexOf(RowRecord::kSeparator);
    const QString caption = QString::fromUtf8(end < 0 ? stored : stored.first(end));
    if (!rows_.goesLast(caption, collator_))
        return false;
    RowRecord *row = arena_.make(stored, fieldCount); // may throw: before the view is told
    row->setTag(tag);
    const int position = rows_.size();
    beginInsertRows(QModelIndex(), position, position);
    rows_.insert(position, row);
    index_.insert(row);
    endInsertRows();
    return true;
}

void GridModel::setRowTag(int row, std::uint32_t tag)
{
    if (row >= 0 && row < rows_.size())
        rows_.at(row)->setTag(tag);
}

// ---- sorting

void GridModel::sort(int column, Qt::SortOrder order) { sortByColumn(column, order); }

void GridModel::sortByColumn(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columns_.size())
        return;
    // A stable ascending sort by caption of a grid in caption order changes
    // nothing, and leaves it in caption order.
    if (column == 0 && order == Qt::AscendingOrder && sortedByCaption_)
        return;
    sortRows(column, order);
    emit sortedByColumn(column, order);
}

void GridModel::noteCaptionRanks(const RowList &rows)
{
    // Called while the rows are in caption order: equal captions (to the
    // collator, which may call different texts equal) share a rank.
    QString previous;
    QString current;
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        current = rows[i]->fieldText(0);
        // Identical stored bytes skip the collator, so only differing captions are compared.
        // Captions a, a, b get ranks 0, 0, 1.
        if (i > 0 && rows[i]->field(0) != rows[i - 1]->field(0) && collator_.compare(previous, current) != 0)
            ++rank;
        rows[i]->setCaptionRank(rank);
        previous.swap(current);
    }
}

RowList GridModel::sortedBy(RowList rows, int column, Qt::SortOrder order) const
{
    const bool ascending = order == Qt::AscendingOrder;
    // By caption, the ranks stand in for the collator with one rank compare per pair; the sort is
    // stable, so equal captions keep their present order.
    if (column == 0) {
        std::stable_sort(rows.begin(), rows.end(), [ascending](const RowRecord *a, const RowRecord *b) {
            return ascending ? a->captionRank() < b->captionRank() : b->captionRank() < a->captionRank();
        });
        return rows;
    }
    // The column's texts decoded once into one buffer; the sort compares
    // them in place.
    QString texts;
    MappedVector<qsizetype> starts;
    starts.reserve(rows.size() + 1);
    for (const RowRecord *row : rows) {
        starts.push_back(texts.size());
        texts += row->fieldText(column);
    }
    starts.push_back(texts.size());
    // starts holds n + 1 offsets, and text i spans starts[i] to starts[i + 1]: texts ab, empty and
    // c give 0, 2, 2, 3.
    const auto text = [&](int i) { return QStringView(texts).mid(starts[i], starts[i + 1] - starts[i]); };
    MappedVector<int> positions(rows.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = static_cast<int>(i);
    // Descending swaps the arguments rather than negating the result, so equal texts still keep
    // their order under the stable sort.
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        return ascending ? collator_.compare(text(a), text(b)) < 0 : collator_.compare(text(b), text(a)) < 0;
    });
    RowList sorted;
    sorted.reserve(rows.size());
    for (int i : positions)
        sorted.push_back(rows[i]);
    return sorted;
}

void GridModel::sortRows(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are tied to the rows they name before the reorder and moved to those
    // rows' new positions after it.
    const QModelIndexList before = persistentIndexList();
    std::vector<RowRecord *> tracked;
    tracked.reserve(before.size());
    for (const QModelIndex &i : before)
        tracked.push_back(i.row() >= 0 && i.row() < rows_.size() ? rows_.at(i.row()) : nullptr);

    RowList rows = rows_.toVector();
    // Ranks are recomputed only from a caption-ordered grid. In any other order the ranks set
    // earlier still hold, since addRow and appendRowIfLast add rows only in caption order.
    if (sortedByCaption_)
        noteCaptionRanks(rows);
    const RowList sorted = sortedBy(std::move(rows), column, order);
    rows_.assign(sorted);
    // Only an ascending caption sort leaves the grid in caption order; descending, or any other
    // column, clears it.
    sortedByCaption_ = column == 0 && order == Qt::AscendingOrder;

    if (!before.isEmpty()) {
        std::unordered_map<const RowRecord *, int> where;
        for (const RowRecord *r : tracked)
            if (r)
                where.emplace(r, -1);
        for (int i = 0; i < static_cast<int>(sorted.size()); ++i) {
            const auto it = where.find(sorted[i]);
            if (it != where.end())
                it->second = i;
        }
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype k = 0; k < before.size(); ++k)
            after.append(tracked[k] ? index(where[tracked[k]], before[k].column()) : QModelIndex());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- deletion

void GridModel::clear()
{
    beginResetModel();
    rows_.clear();
    index_.clear();
    arena_.clear();
    // An empty grid counts as caption-ordered, so the next addRow needs no sort.
    sortedByCaption_ = true;
    endResetModel();
}

int GridModel::removeRows(const QList<int> &rows)
{
    MappedVector<int> positions;
    positions.reserve(rows.size());
    for (int r : rows)
        if (r >= 0 && r < rows_.size())
            positions.push_back(r);
    if (!std::is_sorted(positions.begin(), positions.end()))
        std::sort(positions.begin(), positions.end());
    // Duplicates are dropped: {5, 2, 5, 9} becomes {2, 5, 9} and the call returns 3.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    removeSortedPositions(positions);
    return static_cast<int>(positions.size());
}

bool GridModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // A range running past the last row is refused whole, not clipped.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rows_.size())
        return false;
    MappedVector<int> positions(count);
    for (int i = 0; i < count; ++i)
        positions[i] = row + i;
    removeSortedPositions(positions);
    return true;
}

int GridModel::removeSortedRows(const MappedVector<int> &ascending)
{
    removeSortedPositions(ascending);
    return static_cast<int>(ascending.size());
}

void GridModel::removeSortedPositions(const MappedVector<int> &ascending)
{
    if (ascending.empty())
        return;
    // Each position that does not follow its predecessor starts a run: {2, 3, 4, 9, 10} gives 2
    // runs.
    std::size_t runCount = 1;
    for (std::size_t i = 1; i < ascending.size(); ++i)
        runCount += ascending[i] != ascending[i - 1] + 1;
    if (runCount > static_cast<std::size_t>(kMaxAnnouncedRuns)) {
        beginResetModel();
        forgetRows(rows_.removeAt(ascending));
        endResetModel();
        return;
    }
    // Runs of consecutive positions, the last run first.
    std::vector<std::pair<int, int>> runs;
    for (int p : ascending) {
        if (!runs.empty() && runs.back().second + 1 == p)
            runs.back().second = p;
        else
            runs.emplace_back(p, p);
    }
    // Removing the later run first keeps the positions of earlier runs pointing at the same rows:
    // taking out 9–10 before 2–4 leaves 2–4 untouched.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows(QModelIndex(), run->first, run->second);
        MappedVector<int> positions;
        for (int p = run->first; p <= run->second; ++p)
            positions.push_back(p);
        forgetRows(rows_.removeAt(positions));
        endRemoveRows();
    }
}

void GridModel::forgetRows(const RowList &removed)
{
    for (RowRecord *row : removed)
        arena_.release(row); // still readable until the empty blocks go
    // Compaction moves records, so every pointer held in rows_ and index_ changes. rows_ is given
    // the new addresses, and the index is filled from the arena's rows in memory order.
    if (arena_.wantsCompaction()) {
        // The rows slide together within their blocks; the index is then
        // built anew from them as they lie in memory, which beats taking
        // each removed row out of it first.
        RowList rows = rows_.toVector();
        arena_.compact(rows);
        rows_.readdress(rows);
        index_.assign(rows.size(), [this](auto add) { arena_.forEachRow(add); });
        return;
    }
    // Past a point, building the index anew beats taking rows out one by one.
    if (removed.size() > static_cast<std::size_t>(rows_.size()))
        index_.assign(rows_.toVector());
    else
        for (const RowRecord *row : removed)
            index_.remove(row);
    // This comes last because remove above reads each released record's hash.
    arena_.freeEmptyBlocks();
}

// ---- view

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rows_.at(index.row())->fieldText(index.column());
    case Qt::TextAlignmentRole:
        // Cells are centred vertically whatever their horizontal alignment.
        return QVariant::fromValue(columns_[index.column()].alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columns_.size()) {
        if (role == Qt::DisplayRole)
            return columns_[section].caption;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(columns_[section].alignment | Qt::AlignVCenter);
        return {};
    }
    // Vertical headers and sections past the columns fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    // Cells can be selected but not edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
