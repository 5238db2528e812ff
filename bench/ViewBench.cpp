// A table view over the grid model at N rows, offscreen: how long adding a
// page of rows, scrolling, a header sort and a de-duplication keep the
// window from answering. Prints "key value" lines for run.sh.

#include "BenchSupport.h"
#include "DataSet.h"
#include "grid/Dedupe.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"
#include "grid/GridViewSetup.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>

using namespace Bench;

namespace {
// Lets the view take in what happened and paint, as the event loop would.
void settle(QTableView &view)
{
    QCoreApplication::processEvents();
    view.viewport()->repaint();
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 1000000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();

    const DataSet data;
    GridModel grid(QLocale(QLocale::English, QLocale::UnitedStates));
    WriteColumnHeaders(grid, DataSet::kColumns, QStringLiteral("Name|City|Street|Phone|Mail|Web|Notes|Extra"));
    std::uint64_t next = 0;
    fillTo(grid, data, rows, next);
    report("view_rows", rows);

    QTableView view;
    auto start = Clock::now();
    SetUpGridView(view, grid);
    view.resize(1280, 800);
    view.show();
    settle(view);
    report("view_attach_ms", msSince(start));

    // Pages added while the view is showing: each insertion is announced
    // to the view and its header.
    std::vector<double> pages;
    QStringList page;
    std::uint64_t fresh = 1ULL << 32;
    for (int p = 0; p < 30; ++p) {
        page.clear();
        for (int k = 0; k < 100; ++k)
            page.append(data.freshLine(fresh++));
        start = Clock::now();
        takePage(grid, page);
        settle(view);
        pages.push_back(msSince(start));
    }
    report("view_page_median_ms", median(pages));
    report("view_page_max_ms", maximum(pages));

    // The same without painting, and a paint alone: where the time goes.
    std::vector<double> inserts, paints;
    for (int p = 0; p < 10; ++p) {
        page.clear();
        for (int k = 0; k < 100; ++k)
            page.append(data.freshLine(fresh++));
        start = Clock::now();
        takePage(grid, page);
        inserts.push_back(msSince(start));
        start = Clock::now();
        settle(view);
        paints.push_back(msSince(start));
    }
    report("view_page_insert_median_ms", median(inserts));
    report("view_page_paint_median_ms", median(paints));

    std::vector<double> scrolls;
    QRandomGenerator random(3);
    QScrollBar *bar = view.verticalScrollBar();
    for (int s = 0; s < 50; ++s) {
        start = Clock::now();
        bar->setValue(random.bounded(bar->maximum() + 1));
        settle(view);
        scrolls.push_back(msSince(start));
    }
    report("view_scroll_median_ms", median(scrolls));
    report("view_scroll_max_ms", maximum(scrolls));

    start = Clock::now();
    view.selectRow(rows / 2);
    settle(view);
    report("view_select_ms", msSince(start));

    start = Clock::now();
    grid.sortByColumn(1, Qt::AscendingOrder);
    settle(view);
    report("view_header_sort_ms", msSince(start));

    start = Clock::now();
    takePage(grid, QStringList{data.freshLine(fresh++)});
    settle(view);
    report("view_resort_add_ms", msSince(start));

    start = Clock::now();
    Deduplicate(grid, GetDupes(DataSet::kColumns, QStringLiteral("1|1")));
    settle(view);
    report("view_dedupe_ms", msSince(start));
    return 0;
}
