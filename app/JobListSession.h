#pragma once

#include "HeadlessCapture.h"
#include "JobWorker.h"
#include "jobs/JobList.h"
#include "jobs/TaskShare.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTextStream;

// What a job list run is asked to do.
struct JobListRequest {
    QString jobsFile;
    HeadlessOptions capture; // the template and the options every job runs with
    QString outDir = QStringLiteral(".");
    QString resultsUrl;      // empty: DIR/ID.csv and a done mark per job
    int parallel = 1;
    jobs::TaskSlot slot;     // the share of the list this process takes
};

// One run of a job list: read, checked and shared before anything runs, then
// its workers, driven by the runs' signals. The command line waits for
// `finished`; the window shows the events as they come.
class JobListSession : public QObject {
public:
    JobListSession(JobListRequest request, QTextStream &out, QTextStream &err);
    ~JobListSession() override;

    // Reads the job list and the template, takes the share, makes the folder
    // and opens the results database. 0 when the jobs can start; otherwise
    // the exit code that ends the task (the cause is written to err) and
    // nothing ran.
    int prepare();
    // The jobs this process runs, in the list's order.
    const std::vector<jobs::Job> &share() const { return share_; }
    // What the jobs tell as they go; set before start().
    JobEvents &events() { return run_.events; }

    // Starts the workers; `finished` comes with the task's exit code once
    // every worker has ended (at once, queued, when the share is empty).
    void start();
    // The runs under way stop at their next page; no job starts.
    void stop();
    bool isRunning() const { return working_ > 0; }
    std::function<void(int exitCode)> finished;

private:
    void workerIdle();
    void awaitResults();

    JobListRequest request_;
    QTextStream &out_;
    QTextStream &err_;
    JobRun run_;
    jobs::SiteOf siteOf_;
    std::vector<jobs::Job> share_;
    std::vector<std::unique_ptr<JobWorker>> workers_;
    int working_ = 0;
    QDeadlineTimer resultsDeadline_;
};
