// Intake, de-duplication and export of a grid of N rows; prints "key value"
// lines that run.sh gathers into one table.

#include "BenchSupport.h"
#include "DataSet.h"
#include "export/CsvWriter.h"
#include "export/WorkbookWriter.h"
#include "grid/Dedupe.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Bench;

namespace {
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
constexpr int kTimedPages = 100;
constexpr int kPagesInARow = 5;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    QString folder;
    QString memoryFolder;
    int profiledPages = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            folder = args[i + 1];
        else if (args[i] == QLatin1String("--memory-dir"))
            memoryFolder = args[i + 1];
        // --profile-pages P: afterwards P more pages into each grid, the
        // monotonic clock around each run on stderr, for perf report --time.
        else if (args[i] == QLatin1String("--profile-pages"))
            profiledPages = args[i + 1].toInt();
    }
    QTemporaryDir temporary(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/vintra-bench-XXXXXX")
                                             : folder + QStringLiteral("/vintra-bench-XXXXXX"));
    const DataSet data;
    report("rows", rows);

    GridModel grid(kLocale);
    shapeGrid(grid);
    const double baseMB = residentMB();
    const double baseAnonMB = anonymousMB();
    resetPeak();
    std::uint64_t next = 0;
    const double intakeMs = fillTo(grid, data, rows, next);
    report("intake_lines", static_cast<double>(next));
    report("intake_ms", intakeMs);
    report("intake_rows_per_s", rows / (intakeMs / 1000.0));
    report("intake_lines_per_s", next / (intakeMs / 1000.0));
    report("base_mb", baseMB);
    report("grid_rss_mb", residentMB());
    report("grid_peak_mb", peakMB());
    report("base_anon_mb", baseAnonMB);
    report("grid_anon_mb", anonymousMB());

    qint64 textBytes = 0;
    grid.rowSequence().forEach([&](int, const RowRecord *row) { textBytes += row->byteCount() + 2; });
    report("text_mb", textBytes / 1048576.0);

    // A page against a small grid and against the large one, taken in turns
    // a few pages at a time, so that both see the machine in the same state:
    // other programs at work change what a page costs more than the grid's
    // size does.
    {
        GridModel small(kLocale);
        shapeGrid(small);
        std::uint64_t smallNext = 0;
        fillTo(small, data, 10000, smallNext);
        std::vector<double> smallPages, largePages;
        std::uint64_t smallFresh = 0, largeFresh = 1000;
        for (int done = 0; done < kTimedPages; done += kPagesInARow) {
            for (double ms : timeFreshPages(small, data, kPagesInARow, smallFresh))
                smallPages.push_back(ms);
            smallFresh += kPagesInARow * 100;
            for (double ms : timeFreshPages(grid, data, kPagesInARow, largeFresh))
                largePages.push_back(ms);
            largeFresh += kPagesInARow * 100;
        }
        report("page10k_median_ms", median(smallPages));
        report("page10k_max_ms", maximum(smallPages));
        report("pageN_median_ms", median(largePages));
        report("pageN_max_ms", maximum(largePages));
        if (profiledPages > 0) {
            double startS = monotonicSeconds();
            timeFreshPages(small, data, profiledPages, 1ULL << 36);
            std::fprintf(stderr, "pages10k %.6f,%.6f\n", startS, monotonicSeconds());
            startS = monotonicSeconds();
            timeFreshPages(grid, data, profiledPages, 1ULL << 37);
            std::fprintf(stderr, "pagesN %.6f,%.6f\n", startS, monotonicSeconds());
        }
    }

    // Exports of the whole grid.
    resetPeak();
    const QString csv = temporary.filePath(QStringLiteral("bench.csv"));
    auto start = Clock::now();
    MySaveToCSV(grid, csv, QLatin1Char(','));
    const double csvMs = msSince(start);
    const double csvMB = QFileInfo(csv).size() / 1048576.0;
    report("csv_ms", csvMs);
    report("csv_mb", csvMB);
    report("csv_mb_per_s", csvMB / (csvMs / 1000.0));
    QFile::remove(csv);
    // The same into a memory file system: the writer without the disk, with
    // formula protection (the default) and without, in turns, best of three.
    if (!memoryFolder.isEmpty()) {
        QTemporaryDir memory(memoryFolder + QStringLiteral("/vintra-bench-XXXXXX"));
        const QString path = memory.filePath(QStringLiteral("bench.csv"));
        double protectedMs = 1e300, unprotectedMs = 1e300;
        for (int run = 0; run < 3; ++run) {
            start = Clock::now();
            MySaveToCSV(grid, path, QLatin1Char(','));
            protectedMs = std::min(protectedMs, msSince(start));
            start = Clock::now();
            MySaveToCSV(grid, path, QLatin1Char(','), {}, FormulaProtection::Off);
            unprotectedMs = std::min(unprotectedMs, msSince(start));
        }
        report("csv_memory_mb_per_s", csvMB / (protectedMs / 1000.0));
        report("csv_memory_unprotected_mb_per_s", csvMB / (unprotectedMs / 1000.0));
    }

    const QString xlsx = temporary.filePath(QStringLiteral("bench.xlsx"));
    start = Clock::now();
    WorkbookWriter().SaveToXLS(grid, xlsx);
    report("xlsx_s", msSince(start) / 1000.0);
    report("xlsx_mb", QFileInfo(xlsx).size() / 1048576.0);
    QFile::remove(xlsx);
    report("export_peak_mb", peakMB());

    // De-duplication by the caption and two key columns.
    const int before = grid.rowCount();
    start = Clock::now();
    const int removed = Deduplicate(grid, GetDupes(DataSet::kColumns, QStringLiteral("1|1|0|0|0|0|0")));
    report("dedupe_ms", msSince(start));
    report("dedupe_removed", removed);
    report("dedupe_rows_before", before);

    // A header click, then the next added row sorting by caption again.
    resetPeak();
    start = Clock::now();
    grid.sortByColumn(3, Qt::AscendingOrder);
    report("header_sort_ms", msSince(start));
    start = Clock::now();
    grid.addRow(data.freshLine(1ULL << 40).split(QChar(0x00A4)));
    report("resort_add_ms", msSince(start));
    report("sort_peak_mb", peakMB());
    return 0;
}
