// The capture journal's cost beside the grid's own intake, and how long the
// grid takes to come back from it; prints "key value" lines for run.sh.
//
//   vintra_bench_journal --rows N --dir FOLDER

#include "BenchSupport.h"
#include "DataSet.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"
#include "journal/CaptureJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace Bench;

namespace {
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
constexpr int kPageLines = 100;
constexpr int kTimedPages = 100;

// The intake of one page as the capture does it, through the journal.
int takePage(CaptureJournal &journal, const GridModel &grid, const QStringList &lines)
{
    int added = 0;
    for (const QString &line : lines) {
        if (!grid.FlatLineIsAlreadyInGrid(line)) {
            journal.addRow(line.split(QChar(0x00A4)));
            ++added;
        }
    }
    return added;
}

// CPU time of this thread, in ms: unlike the clock, it does not count the
// time other processes on a busy machine take from it.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

qint64 fileBytes(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    QString folder = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            folder = args[i + 1];
    }
    QTemporaryDir temporary(folder + QStringLiteral("/vintra-bench-XXXXXX"));
    const QString path = temporary.filePath(QStringLiteral("journal.sqlite"));
    const DataSet data;
    report("rows", rows);

    // Filling the grid page by page, each page committed.
    std::vector<double> commits, commitsCpu;
    std::uint64_t next = 0;
    int pageNumber = 0;
    {
        GridModel grid(kLocale);
        shapeGrid(grid);
        CaptureJournal journal(path);
        journal.startFresh(grid);
        journal.beginRun(QStringLiteral("/bench/listing.qtp"), QStringLiteral("Listing"));
        QStringList page;
        double intakeMs = 0;
        while (grid.rowCount() < rows) {
            page.clear();
            const int want = std::min(kPageLines, rows - grid.rowCount());
            for (int k = 0; k < want; ++k)
                page.append(data.line(next++));
            auto start = Clock::now();
            takePage(journal, grid, page);
            intakeMs += msSince(start);
            ++pageNumber;
            start = Clock::now();
            const double cpu = cpuMs();
            journal.commitPage(pageNumber, QStringLiteral("https://listing.example/p%1").arg(pageNumber),
                               QStringLiteral("https://listing.example/p%1").arg(pageNumber + 1));
            journal.waitUntilKept();
            commitsCpu.push_back(cpuMs() - cpu);
            commits.push_back(msSince(start));
        }
        double commitMs = 0;
        for (double c : commits)
            commitMs += c;
        report("fill_pages", pageNumber);
        report("fill_intake_ms", intakeMs);
        report("fill_commit_ms", commitMs);
        report("fill_commit_median_ms", percentile(commits, 0.5));
        report("fill_commit_p99_ms", percentile(commits, 0.99));
        report("fill_commit_max_ms", percentile(commits, 1.0));
        report("fill_commit_share", commitMs / intakeMs);
        report("fill_commit_cpu_median_ms", percentile(commitsCpu, 0.5)); // this thread's part
        double slowMs = 0;
        int slow = 0;
        for (double c : commits)
            if (c > 5) {
                slowMs += c;
                ++slow;
            }
        report("fill_commits_over_5ms", slow);
        report("fill_commits_over_5ms_total_ms", slowMs);

        // At N rows, in turns: a page through the journal (its intake, and
        // the call that hands it to the writer); then a page through the grid
        // alone, the reference, while the writer writes (the capture too has
        // work of its own before it asks for the next page: the template's
        // look for it, the status line); then the wait for the writer.
        std::vector<double> plain, held, handed, waited, latency;
        std::vector<double> plainCpu, heldCpu, handedCpu, waitedCpu;
        std::uint64_t fresh = 0;
        const auto freshPage = [&] {
            page.clear();
            for (int k = 0; k < kPageLines; ++k)
                page.append(data.freshLine(fresh++));
        };
        for (int p = 0; p < kTimedPages; ++p) {
            freshPage();
            auto start = Clock::now();
            double cpu = cpuMs();
            takePage(journal, grid, page);
            heldCpu.push_back(cpuMs() - cpu);
            held.push_back(msSince(start));
            ++pageNumber;
            start = Clock::now();
            cpu = cpuMs();
            journal.commitPage(pageNumber, QStringLiteral("https://listing.example/p%1").arg(pageNumber),
                               QStringLiteral("https://listing.example/p%1").arg(pageNumber + 1));
            handedCpu.push_back(cpuMs() - cpu);
            handed.push_back(msSince(start));

            freshPage();
            QList<int> added; // where the rows stand once all are in
            start = Clock::now();
            cpu = cpuMs();
            for (const QString &line : page) {
                if (!grid.FlatLineIsAlreadyInGrid(line)) {
                    const int position = grid.addRow(line.split(QChar(0x00A4)));
                    for (int &q : added)
                        if (q >= position)
                            ++q;
                    added << position;
                }
            }
            plainCpu.push_back(cpuMs() - cpu);
            plain.push_back(msSince(start));
            start = Clock::now();
            cpu = cpuMs();
            journal.waitUntilKept();
            waitedCpu.push_back(cpuMs() - cpu);
            waited.push_back(msSince(start));
            // The rows the journal never saw go again.
            grid.removeRows(added);
        }
        // The whole commit, when the capture has nothing else to do.
        for (int p = 0; p < kTimedPages; ++p) {
            freshPage();
            takePage(journal, grid, page);
            ++pageNumber;
            const auto start = Clock::now();
            journal.commitPage(pageNumber, QStringLiteral("https://listing.example/p%1").arg(pageNumber),
                               QStringLiteral("https://listing.example/p%1").arg(pageNumber + 1));
            journal.waitUntilKept();
            latency.push_back(msSince(start));
        }
        const double extra = median(held) - median(plain) + median(handed) + median(waited);
        report("page_plain_median_ms", median(plain));
        report("page_held_median_ms", median(held));
        report("page_handed_median_ms", median(handed));
        report("page_waited_median_ms", median(waited));
        report("page_waited_max_ms", maximum(waited));
        report("page_journal_ms", extra);
        report("page_journal_share", extra / median(plain));
        const double extraCpu = median(heldCpu) - median(plainCpu) + median(handedCpu) + median(waitedCpu);
        report("page_plain_cpu_median_ms", median(plainCpu));
        report("page_journal_cpu_ms", extraCpu);
        report("page_journal_cpu_share", extraCpu / median(plainCpu));
        report("page_commit_median_ms", median(latency));
        report("page_commit_p90_ms", percentile(latency, 0.9));
        report("page_commit_max_ms", maximum(latency));
        report("page_commit_share", median(latency) / median(plain));
        report("file_mb", fileBytes(path) / 1048576.0);

        journal.endRun(RunEnd::Stopped);
    }

    // The next start: the grid comes back from the file.
    {
        resetPeak();
        auto start = Clock::now();
        CaptureJournal journal(path);
        const std::optional<UnsavedGrid> unsaved = journal.unsavedGrid();
        report("offer_ms", msSince(start));
        report("offer_rows", unsaved ? unsaved->rowCount : 0);
        GridModel grid(kLocale);
        start = Clock::now();
        journal.restore(grid);
        report("restore_s", msSince(start) / 1000.0);
        report("restore_rows", grid.rowCount());
        report("restore_peak_mb", peakMB());

        // Ten rows deleted, and undone.
        QList<int> doomed;
        for (int k = 0; k < 10; ++k)
            doomed << k * (grid.rowCount() / 10);
        start = Clock::now();
        journal.deleteRows(doomed);
        report("delete_ms", msSince(start));
        start = Clock::now();
        journal.undo();
        report("undo_s", msSince(start) / 1000.0);

        // A header click: the grid sorts, the journal takes the new order
        // as its base.
        start = Clock::now();
        grid.sortByColumn(3, Qt::AscendingOrder);
        report("sort_ms", msSince(start));
        start = Clock::now();
        journal.recordSort(3, Qt::AscendingOrder);
        report("sort_record_ms", msSince(start));
    }

    // And once more, now that it comes back sorted by a column.
    {
        CaptureJournal journal(path);
        GridModel grid(kLocale);
        const auto start = Clock::now();
        journal.restore(grid);
        report("restore_sorted_s", msSince(start) / 1000.0);
    }
    return 0;
}
