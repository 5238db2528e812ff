/*
 * Attaches a GridModel to a QTableView and keeps the header's section widths and the model's
 * column widths in step in both directions. Header clicks are routed to the model's sort instead
 * of the view's own.
 */
#include "GridViewSetup.h"

#include "GridModel.h"

#include <QHeaderView>
#include <QTableView>

void SetUpGridView(QTableView &view, GridModel &model)
{
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setWordWrap(false);
    view.setShowGrid(false);
    view.setSortingEnabled(false); // it would sort at once; clicks are wired below

    // Rows of one fixed height spare the view any per-row measuring.
    QHeaderView *rows = view.verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The font height plus 6 pixels of padding.
    rows->setDefaultSectionSize(view.fontMetrics().height() + 6);
    rows->hide();

    QHeaderView *columns = view.horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    // Column -1 shows no indicator until a header is clicked.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    const auto applyWidths = [columns, &model] {
        // A negative model width is sized as 0.
        for (int column = 0; column < model.columnCount(); ++column)
            columns->resizeSection(column, qMax(0, model.columnWidth(column)));
    };
    applyWidths();
    // A reset lays the header out afresh at its default widths.
    QObject::connect(&model, &QAbstractItemModel::modelReset, columns, applyWidths);

    QObject::connect(&model, &GridModel::columnWidthChanged, columns,
                     [columns](int column, int width) { columns->resizeSection(column, qMax(0, width)); });
    QObject::connect(columns, &QHeaderView::sectionResized, &model,
                     [&model](int column, int, int width) {
                         // The width check stops a header resize from setting the model again to
                         // the width it already holds, which would announce that width once more.
                         if (column < model.columnCount() && model.columnWidth(column) != width)
                             model.setColumnWidth(column, width);
                     });
    QObject::connect(columns, &QHeaderView::sortIndicatorChanged, &model,
                     [&model](int column, Qt::SortOrder order) {
                         // A section of -1 names no column and is passed over.
                         if (column >= 0)
                             model.sortByColumn(column, order);
                     });
}
