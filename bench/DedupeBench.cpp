// De-duplication of a grid of N rows at several shares removed. Each case
// builds its own grid: N rows of which the given share repeat an earlier
// row's caption and one of the two key columns, with values of their own
// elsewhere, added in a scattered order as pages arrive. Prints "key value"
// lines for run.sh.

#include "BenchSupport.h"
#include "DataSet.h"
#include "grid/Dedupe.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"

#include <QCoreApplication>

#include <numeric>

using namespace Bench;

namespace {
const QChar kSign(0x00A4);

std::uint64_t mixed(std::uint64_t x)
{
    x = (x ^ (x >> 31)) * 0x7fb5d329728ea185ULL;
    x = (x ^ (x >> 27)) * 0x81dadef4bc2e9f2bULL;
    return x ^ (x >> 33);
}

// Row i of a stream of `rows` rows of which `share` percent, spread evenly,
// repeat the caption and one key value of another row (its original), with
// values of their own elsewhere. A group of an original and its repeats
// shares one key column, so that exactly one row of it stays whichever
// comes first.
QStringList rowOf(const DataSet &data, std::uint64_t i, std::uint64_t rows, int share)
{
    const auto repeatsBefore = [&](std::uint64_t n) { return n * share / 100; };
    const bool repeat = repeatsBefore(i + 1) > repeatsBefore(i);
    if (!repeat)
        return data.freshLine(i - repeatsBefore(i)).split(kSign);
    const std::uint64_t original = mixed(i) % (rows - repeatsBefore(rows));
    QStringList own = data.freshLine(rows + i).split(kSign);
    const QStringList source = data.freshLine(original).split(kSign);
    const int key = 1 + static_cast<int>(original & 1); // both key tables see matches
    own[0] = source[0];
    own[key] = source[key];
    return own;
}

template <typename RowFn>
void addScattered(GridModel &grid, std::uint64_t rows, RowFn row)
{
    const std::uint64_t pages = (rows + 99) / 100;
    std::uint64_t stride = 7919;
    while (std::gcd(stride, pages) != 1)
        stride += 2;
    for (std::uint64_t p = 0; p < pages; ++p) {
        const std::uint64_t page = (p * stride) % pages * 100; // each page once
        for (std::uint64_t i = page; i < std::min(rows, page + 100); ++i)
            grid.addRow(row(i));
    }
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 1000000;
    QList<int> shares{14, 40, 90};
    const QStringList args = app.arguments();
    // --marks: the monotonic clock around each timed step on stderr, for
    // `perf record -k CLOCK_MONOTONIC` and `perf report --time A,B`.
    const bool marks = args.contains(QLatin1String("--marks"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--shares")) {
            shares.clear();
            for (const QString &share : args[i + 1].split(QLatin1Char(',')))
                shares << share.toInt();
        }
    }
    const DataSet data;
    report("dedupe_case_rows", rows);
    for (const int share : shares) {
        GridModel grid(QLocale(QLocale::English, QLocale::UnitedStates));
        WriteColumnHeaders(grid, DataSet::kColumns, QStringLiteral("Name|City|Street|Phone|Mail|Web|Notes|Extra"));
        // Pages of 100 rows taken from all over the stream, as a capture of
        // several listings would bring them.
        addScattered(grid, rows, [&](std::uint64_t i) { return rowOf(data, i, rows, share); });
        const TDupeArray flags = GetDupes(DataSet::kColumns, QStringLiteral("1|1|0|0|0|0|0"));
        const double startS = monotonicSeconds();
        const long faultsBefore = pageFaults();
        const Stopwatch watch;
        const int removed = Deduplicate(grid, flags);
        if (marks)
            std::fprintf(stderr, "dedupe%d %.6f,%.6f\n", share, startS, monotonicSeconds());
        const QByteArray key = "dedupe" + QByteArray::number(share);
        report(key + "_ms", watch.wallMs());
        report(key + "_cpu_ms", watch.cpuMs());
        report(key + "_page_faults", pageFaults() - faultsBefore);
        report(key + "_removed", removed);
        report(key + "_left", grid.rowCount());
    }
    return 0;
}
