#pragma once

// The files of a job list's jobs in one folder (--out-dir DIR), by job id:
//   DIR/ID.journal.sqlite  the job's journal: what a cut-short job resumes from
//   DIR/ID.csv             its rows, put in place only once the job is complete
//   DIR/ID.done            its done mark: the job is finished and never runs
//                          again; what ended it, its pages and rows, its times
// The done mark is written after the CSV, each replacing its file in one
// step, so a done mark always stands beside the job's complete rows.

#include "JobsError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace jobs {

struct DoneMark {
    QString ending;   // what ended the job, in words: "completed", "nothing found"
    int exitCode = 0; // the job's own exit code
    int pages = 0;
    qint64 rows = 0;
    QDateTime started;
    QDateTime finished;
};

enum class JobState { NotStarted, Partial, Done };
QString JobStateName(JobState state); // "not started", "partial", "done"

struct JobProgress {
    int pages = 0;
    qint64 rows = 0;
};

struct JobStatus {
    QString id;
    JobState state = JobState::NotStarted;
    // Done: from its mark. Partial: from its journal, when the caller reads it.
    std::optional<JobProgress> progress;
    std::optional<DoneMark> mark;
    QString problem; // why its done mark or journal could not be read
};

class JobFolder {
public:
    explicit JobFolder(const QString &dir);

    const QString &dir() const { return dir_; }
    // Makes the folder where it is missing; throws JobsError when it cannot.
    void create() const;

    // A job's files. Throw JobsError for an id that cannot name a file
    // (JobIdProblem): no id ever leads out of the folder.
    QString journalPath(const QString &id) const;
    QString csvPath(const QString &id) const;
    QString doneMarkPath(const QString &id) const;

    bool isDone(const QString &id) const;
    // The job's done mark; none when it has none. Throws JobsError when the
    // mark is there but cannot be read.
    std::optional<DoneMark> doneMark(const QString &id) const;
    // Writes the mark in one step (a new file takes the old one's name once
    // complete). Throws JobsError naming the file and the cause.
    void writeDoneMark(const QString &id, const DoneMark &mark) const;
    // Ends a complete job: writeCsv puts the rows at the path it is given
    // (replacing that file in one step, as the program's CSV export does),
    // then the done mark is written. Whatever writeCsv throws is passed on,
    // with no done mark written.
    void finish(const QString &id, const DoneMark &mark, const std::function<void(const QString &csvPath)> &writeCsv) const;

    // The ids of the jobs that left a journal or a done mark here, in
    // natural order ("job2" before "job10").
    QStringList jobsFound() const;
    // How far a job stands by its journal; may throw std::exception.
    using ProgressOf = std::function<std::optional<JobProgress>(const QString &journalPath)>;
    // The state of each job, in the order given.
    std::vector<JobStatus> status(const QStringList &ids, const ProgressOf &progressOf = {}) const;

private:
    QString fileOf(const QString &id, const char *suffix) const;

    QString dir_;
};

// The jobs as an aligned table (job, state, pages, rows, how it ended), one
// line each, and a line of totals.
QString StatusTable(const std::vector<JobStatus> &statuses);

} // namespace jobs
