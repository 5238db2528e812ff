#pragma once

#include <QStringList>

class QTextStream;

// Job lists: one template run for each line of a JOBS.tsv, each job a
// capture of its own with its own grid and journal, the results in a folder
// or in PostgreSQL. Exit codes an engine can act on.
enum JobListExit {
    ExitJobsDone = 0,   // every job of the share ended complete, or found nothing
    ExitJobsUsage = 64, // wrong arguments, a bad job list, a template that cannot load: do not retry
    ExitJobsRetry = 75, // a job was cut short or stopped, or the results are not all written: run again
};

// True when the arguments ask for a job list or its status.
bool WantsJobList(const QStringList &arguments);

// Runs "--jobs JOBS.tsv --capture TEMPLATE [--out-dir DIR] [--results URL]
// [--parallel N] [--task-index I --task-count N]" with the capture options
// of a headless capture, or prints "--jobs-status URL|DIR".
int RunJobListCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);
