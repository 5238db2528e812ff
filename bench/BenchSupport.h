#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

class GridModel;
class DataSet;

namespace Bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Process memory from /proc/self/status, in MB: the current resident set
// and its peak since start (or since resetPeak()), and the part of the
// resident set that is the process's own memory rather than mapped library
// files (those vary with what else the machine has loaded lately).
double residentMB();
double anonymousMB();
double peakMB();
void resetPeak();

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
inline double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The grid's captions and widths for DataSet's lines.
void shapeGrid(GridModel &grid);

// The intake of one page as the capture does it: split each line at "¤",
// skip it when the grid already holds it, add it otherwise. Returns the
// rows added.
int takePage(GridModel &grid, const QStringList &lines);

// Feeds pages of 100 lines of `data` from line `next` on until the grid
// holds `rows` rows; returns the milliseconds spent in the intake itself
// (making the lines is not counted) and advances `next`.
double fillTo(GridModel &grid, const DataSet &data, int rows, std::uint64_t &next);

// Adds `pages` pages of 100 new lines, timing each; returns the times in ms.
std::vector<double> timeFreshPages(GridModel &grid, const DataSet &data, int pages,
                                   std::uint64_t firstFresh);

inline void report(const char *key, double value) { std::printf("%s %.6g\n", key, value); }
inline void report(const QByteArray &key, double value) { report(key.constData(), value); }

// Milliseconds of this thread's CPU time: what a step cost, less sensitive
// than the wall clock to other programs busy on the machine.
double threadCpuMs();
// Seconds on the monotonic clock, as `perf record -k CLOCK_MONOTONIC` stamps samples.
double monotonicSeconds();

// Page faults this thread has taken: fresh memory costs one each time a
// page of it is first touched. Unlike time, the count does not depend on
// what else the machine is doing.
long pageFaults();

// Wall and CPU time since it was made.
class Stopwatch {
public:
    Stopwatch() : wall_(Clock::now()), cpu_(threadCpuMs()) {}
    double wallMs() const { return msSince(wall_); }
    double cpuMs() const { return threadCpuMs() - cpu_; }

private:
    Clock::time_point wall_;
    double cpu_;
};

} // namespace Bench
