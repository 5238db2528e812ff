#pragma once

// Sharing a job list among the tasks of an array (Slurm, a Kubernetes
// indexed Job): task I of N runs its share, and every job is in exactly one
// share. All jobs of one site go to one task, so that one process holds a
// site and its page delay and per-site limits stay true. A share depends
// on nothing but the list, N and I: a task that runs again, on any node,
// at any time, takes the same jobs.

#include "JobList.h"

#include "filetemplate/TemplateFile.h"

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace jobs {

struct TaskSlot {
    int index = 0;
    int count = 1;
};

// The task this process is, from the command line (--task-index,
// --task-count; std::nullopt: not given) and, for what it does not give,
// from the environment:
//   index: SLURM_ARRAY_TASK_ID, else JOB_COMPLETION_INDEX;
//   count: SLURM_ARRAY_TASK_COUNT, else VINTRA_TASK_COUNT.
// Nothing anywhere: the one task {0, 1}. The command line wins over the
// environment: when one failed task of an array is submitted again
// (sbatch --array=2), Slurm sets SLURM_ARRAY_TASK_COUNT to 1, so a script
// that may be resubmitted passes the array's full size as --task-count.
// Array indexes must run from 0 to N-1 (sbatch --array=0-3 for 4 tasks).
// Throws JobsError naming the value and where it came from when a value is
// not a whole number, only one of index and count is known, or the index
// is not in 0..count-1.
TaskSlot TaskSlotOf(const std::optional<QString> &indexOption, const std::optional<QString> &countOption,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The site of a job: any text, jobs with the same text stay together.
using SiteOf = std::function<QString(const Job &)>;

// The site of a web address as the program's per-site limits count it:
// scheme, host and port ("https://example.org:443"). An address without a
// scheme is read as a browser's address bar would ("example.org/x").
QString SiteOfAddress(const QString &address);
// The site of each job's start page: its own, else the template's with the
// job's values filled in.
SiteOf SitesByStartPage(const filetemplate::TemplateSettings &settings);

// The task (0..count-1) of each job, in the list's order. Sites are taken
// by their number of jobs, most first, then by name; each goes to the task
// with the fewest jobs so far, the lowest index among equals.
std::vector<int> TasksOfJobs(const std::vector<Job> &jobs, int count, const SiteOf &siteOf);

// The jobs of task slot.index, in the list's order.
std::vector<Job> ShareOf(const std::vector<Job> &jobs, TaskSlot slot, const SiteOf &siteOf);

} // namespace jobs
