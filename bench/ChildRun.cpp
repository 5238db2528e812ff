/*
 * Runs a program as a child process and times it from outside by watching its "page " lines on
 * stdout. At the first and the last expected line, it records the elapsed time and the CPU time of
 * the child's whole process tree, which treeCpuMs gathers by walking parent links through every
 * /proc/PID/stat. After exit, it waits for the adopted orphans. The run's total CPU comes from the
 * growth of RUSAGE_CHILDREN, which only covers descendants that have been waited for. adoptOrphans
 * is meant to be called before any runChild.
 */
#include "ChildRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
struct ProcStat {
    long parent = 0;
    double cpuTicks = 0;
};

// Fields of /proc/PID/stat after the command's closing parenthesis (which
// may itself hold spaces): state ppid ... utime(14) stime cutime cstime.
bool readStat(long pid, ProcStat &stat)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    // Skipping ") " after the last parenthesis starts the list at the state field, so ppid is at
    // index 1. utime, stime, cutime and cstime are at indices 11 to 14, and their sum is the
    // process's own ticks plus those of its waited-for children.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // fields[0] is field 3 of the file.
    if (fields.size() < 15)
        return false;
    stat.parent = fields.at(1).toLong();
    stat.cpuTicks = fields.at(11).toDouble() + fields.at(12).toDouble() + fields.at(13).toDouble()
                    + fields.at(14).toDouble();
    return true;
}

double childrenCpuS()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits for the descendants handed over to this process when the program
// ended, so that their CPU time is counted and none runs on into the next
// program's turn. Returns how many there were.
int reapOrphans()
{
    int reaped = 0;
    QElapsedTimer clock;
    clock.start();
    // The loop ends after 60 s at most. waitpid with WNOHANG returns 0 while children still run,
    // so it sleeps 10 ms and tries again. ECHILD means no child is left.
    while (clock.elapsed() < 60000) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            ++reaped;
            continue;
        }
        if (pid < 0 && errno == ECHILD)
            break;
        QThread::msleep(10);
    }
    return reaped;
}
}

namespace Bench {

void adoptOrphans()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

double treeCpuMs(long root)
{
    QHash<long, ProcStat> all;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const long pid = entry.toLong(&number);
        ProcStat stat;
        if (number && readStat(pid, stat))
            all.insert(pid, stat);
    }
    double ticks = 0;
    // A process is counted when its parent chain, walked through this snapshot, reaches the root.
    // Walking stops at pid 1 or at a parent that is not in the snapshot. For root 100, engine 200
    // with parent 100 and renderer 300 with parent 200, process 300 is counted.
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // Counted when the root is among its ancestors (or is it).
        for (long p = it.key(); p > 1; p = all.value(p).parent) {
            if (p == root) {
                ticks += it->cpuTicks;
                break;
            }
            if (!all.contains(p))
                break;
        }
    }
    // Converts clock ticks to ms, so 250 ticks at 100 per second are 2500 ms.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

ChildRun runChild(const QString &program, const QStringList &arguments, int pages)
{
    ChildRun run;
    // RUSAGE_CHILDREN grows over every earlier run, so this run's CPU is the difference from this
    // baseline.
    const double cpuBefore = childrenCpuS();
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        run.errorText = process.errorString().toUtf8();
        return run;
    }
    const long pid = long(process.processId());
    qint64 firstNs = 0, lastNs = 0;
    double firstCpu = 0, lastCpu = 0;
    QByteArray pending;
    auto take = [&] {
        pending += process.readAllStandardOutput();
        // Only whole lines are handled. A partial line stays in pending until its newline arrives.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (!line.startsWith("page "))
                continue;
            run.pageLines.append(line);
            const qint64 now = clock.nsecsElapsed();
            if (run.pages() == 1) {
                firstNs = now;
                firstCpu = treeCpuMs(pid);
            }
            if (run.pages() == pages) {
                lastNs = now;
                lastCpu = treeCpuMs(pid);
            }
        }
    };
    // With the 1 s timeout, the exit state is checked at least every second even when the child
    // prints nothing. The take() after the loop catches output that arrived with the exit.
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        take();
    }
    take();
    run.wallS = clock.nsecsElapsed() / 1e9;
    run.strayProcesses = reapOrphans();
    run.cpuS = childrenCpuS() - cpuBefore;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errorText = process.readAllStandardError();
    run.finished = run.exitCode == 0;
    if (pages > 1 && run.pages() >= pages) {
        // Between the first and the last page line there are pages − 1 intervals. With 200 pages,
        // a first line at 2.0 s and a last at 41.8 s, this gives 39.8 s / 199 = 200 ms a page. A
        // run that printed fewer lines keeps 0.
        run.wallMsPerPage = double(lastNs - firstNs) / 1e6 / (pages - 1);
        run.cpuMsPerPage = (lastCpu - firstCpu) / (pages - 1);
    }
    return run;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toDouble();
}

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // For an even count the median is the mean of the two middle values, so {4, 1, 3, 2} gives
    // 2.5, with min 1 and max 4. An empty input gives all zeros.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

} // namespace Bench
