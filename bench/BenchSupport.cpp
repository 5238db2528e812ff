/*
 * Feeds pages of generated lines into a GridModel and measures the cost. Memory figures come from
 * /proc/self/status, and thread CPU time, monotonic time and page faults come from the kernel's
 * clocks and usage counters. Each page goes through takePage, which splits every line and skips
 * the ones the grid already holds. fillTo adds up the intake time over many pages, and
 * timeFreshPages records one time per page.
 */
#include "BenchSupport.h"

#include "DataSet.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"

#include <QFile>

#include <sys/resource.h>
#include <time.h>

namespace {
// Finds the line that starts with the name and a colon, for example "VmRSS:  123456 kB". It takes
// the first number after the colon and divides it by 1024 to turn kB into MB, so 123456 becomes
// about 120.6. An unreadable file or a missing field gives 0.
double statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

constexpr int kPageLines = 100;
}

double Bench::threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

long Bench::pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // Minor and major faults are counted together, so a page touched for the first time counts
    // even when nothing is read from disk.
    return usage.ru_minflt + usage.ru_majflt;
}

double Bench::monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double Bench::residentMB() { return statusField("VmRSS"); }
double Bench::peakMB() { return statusField("VmHWM"); }
double Bench::anonymousMB() { return statusField("RssAnon"); }

void Bench::resetPeak()
{
    // Writing 5 to clear_refs resets the peak resident size to the current one.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void Bench::shapeGrid(GridModel &grid)
{
    WriteColumnHeaders(grid, DataSet::kColumns, QStringLiteral("Name|City|Street|Phone|Mail|Web|Notes|Extra"));
    GetColWidths(grid, DataSet::kColumns, QStringLiteral("200|120|120|90|140|140|200|80|"));
}

int Bench::takePage(GridModel &grid, const QStringList &lines)
{
    int added = 0;
    for (const QString &line : lines) {
        const QStringList parts = line.split(QChar(0x00A4));
        if (!grid.FlatLineIsAlreadyInGrid(line)) {
            grid.addRow(parts);
            ++added;
        }
    }
    return added;
}

double Bench::fillTo(GridModel &grid, const DataSet &data, int rows, std::uint64_t &next)
{
    double ms = 0;
    QStringList page;
    // The loop tests the grid's row count, not the number of lines fed. takePage skips repeated
    // lines from data.line(), so reaching rows can take more lines than rows, and next moves past
    // every line used. For an empty grid, rows 250 and no repeats, the pages hold 100, 100 and 50
    // lines.
    while (grid.rowCount() < rows) {
        page.clear();
        const int want = std::min(kPageLines, rows - grid.rowCount());
        for (int k = 0; k < want; ++k)
            page.append(data.line(next++));
        const auto start = Clock::now();
        takePage(grid, page);
        ms += msSince(start);
    }
    return ms;
}

std::vector<double> Bench::timeFreshPages(GridModel &grid, const DataSet &data, int pages,
                                          std::uint64_t firstFresh)
{
    std::vector<double> times;
    QStringList page;
    for (int p = 0; p < pages; ++p) {
        page.clear();
        for (int k = 0; k < kPageLines; ++k)
            page.append(data.freshLine(firstFresh++));
        const auto start = Clock::now();
        takePage(grid, page);
        times.push_back(msSince(start));
    }
    return times;
}
