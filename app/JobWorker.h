#pragma once

#include "HeadlessCapture.h"
#include "capture/RunOutcome.h"
#include "jobs/JobFolder.h"
#include "jobs/JobList.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QNetworkCookie;
class QTextStream;
class QWebEngineProfile;
class QWidget;
class RecordingNotices;
class ResultsDatabase;
class ResultsWriter;
class VintraCore;

// The ending of a job an earlier run finished: it does not run again.
inline constexpr char EndingDoneBefore[] = "done before";

// What the jobs of a task tell as they go, for a view of their progress.
// Each is optional.
struct JobEvents {
    std::function<void(const QString &id)> started;
    std::function<void(const QString &id, int page, int rowsInGrid)> pageTaken;
    // code: the job's own exit code (see JobRun::Ended); error: why it
    // did not complete, or empty.
    std::function<void(const QString &id, int code, const QString &ending, const QString &error)> ended;
};

// What every job of a task shares: the capture options, the template, where
// the results go, and what each job came to.
struct JobRun {
    HeadlessOptions options;
    QString templatePath;
    QString templateName;
    QString resultsUrl; // empty: no results database
    std::unique_ptr<jobs::JobFolder> folder;
    std::unique_ptr<ResultsDatabase> database; // the pages written so far, asked on this thread
    std::unique_ptr<ResultsWriter> writer;     // none: each job writes DIR/ID.csv

    struct Ended {
        QString id;
        int code = 0; // the job's own: 0 complete, 6 nothing found, 5 cut short, 3 start page, 64, 75 stopped
        jobs::DoneMark mark;
    };
    std::vector<Ended> ended;
    JobEvents events;
    // Done marks that wait for the results database to hold the job's pages.
    std::vector<Ended> marksToWrite;
    bool templateRefused = false;
    bool templatePrepared = false; // the template's table asked for

    // Writes what is left, until the deadline for the results database,
    // and gives the task's exit code.
    int finish(QTextStream &out, QTextStream &err, QDeadlineTimer resultsDeadline);
};

// Runs its jobs one after another in one core, each with a grid, journal,
// template and cookies of its own in the same browsers (whose engine
// processes are slow to start), driven by the run's signals. Several
// workers run at once in one process, each in its own browser profile.
class JobWorker : public QObject {
public:
    JobWorker(JobRun &run, std::vector<jobs::Job> queue, QTextStream &out, QTextStream &err);
    ~JobWorker() override;

    void start();
    // SIGTERM: the run under way stops at its next page, no job starts.
    void stop();
    // Once its last job has ended.
    std::function<void()> onIdle;

private:
    void next();
    void begin(const jobs::Job &job);
    // A core for the job: the first one started, then the same browsers
    // with a new grid, journal and template for each job.
    void prepareCore(const QString &journalPath);
    void letGoOfBrowsers();
    void cookiesChanged(const QNetworkCookie &cookie, bool added);
    void startPageArrived();
    void ended(const RunOutcome &outcome);
    void endJob(int code, const QString &ending, const QString &error);
    // The pages the journal kept are all in the results database.
    bool resultsHoldJournal(int lastPage);

    JobRun &run_;
    std::vector<jobs::Job> queue_;
    QTextStream &out_;
    QTextStream &err_;
    bool stopping_ = false;
    std::size_t nextJob_ = 0;
    jobs::Job job_;
    QDateTime started_;
    int lastPage_ = 0;
    bool lastJobFinished_ = true;
    std::unique_ptr<QWebEngineProfile> profile_;
    QSet<QString> cookies_; // the profile's cookies, as its store told them
    bool clearingCookies_ = false;
    QTimer cookiesDeadline_;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<RecordingNotices> notices_;
    std::unique_ptr<VintraCore> core_;
    QTimer startDeadline_;
    QMetaObject::Connection startWatch_;
};
