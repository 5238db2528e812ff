#pragma once
// A program run as a child of a benchmark and timed from outside, the same
// way whatever it is, so that two programs compared are measured alike.
//
// The program prints one line starting with "page " for each page it has
// read. The wall time per page is taken between the first such line and the
// last, so that starting the program and its browser engine is left out; the
// CPU time per page is that of the whole process tree (the program and the
// engine's processes it started) between the same two lines, read from
// /proc. The whole run is measured too: wall time from start to exit and
// the CPU time of every process of the tree once all have ended.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace Bench {

struct ChildRun {
    bool finished = false;         // ran and exited with code 0
    int exitCode = -1;
    QList<QByteArray> pageLines;   // the "page ..." lines, in order
    double wallMsPerPage = 0;      // first page line to last
    double cpuMsPerPage = 0;       // the tree's CPU time over the same turns
    double wallS = 0;              // start to exit
    double cpuS = 0;               // the whole tree, start to exit
    int strayProcesses = 0;        // engine processes still alive at the program's exit
    QByteArray errorText;
    int pages() const { return int(pageLines.size()); }
};

// Makes this process the one that takes over the descendants of its
// children when their parent ends without waiting for them, so that their
// CPU time is counted too. Call once, before the first child.
void adoptOrphans();

// Runs `program` until it exits. `pages` is the number of page lines
// expected: the tree's CPU time is read at the first and at that one.
ChildRun runChild(const QString &program, const QStringList &arguments, int pages);

// The CPU time in ms used so far by the process `pid` and all its
// descendants alive now (with what each has collected of its own ended
// children).
double treeCpuMs(long pid);

// The 1-minute load average.
double loadAverage();

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};
Spread spreadOf(std::vector<double> values);

} // namespace Bench
