/*
 * Runs a queue of jobs one after another for a run that several workers share. next picks the next
 * job, first waiting for the profile's cookies to go. begin either skips a job the folder holds as
 * done, resumes it from its journal, or loads the template and waits for the start page.
 * startPageArrived starts the capture, whose finished signal leads through ended to endJob, which
 * records the job, writes its CSV or queues its state for the writer, and queues next.
 * JobRun::finish then writes the held done marks and gives the exit code.
 */
#include "JobWorker.h"

#include "JobListRun.h"
#include "JournalKeeper.h"
#include "VintraCore.h"
#include "browser/QuorBrowser.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "export/CsvWriter.h"
#include "grid/GridModel.h"
#include "journal/CaptureJournal.h"
#include "plugins/TemplateActivation.h"
#include "results/ResultsDatabase.h"
#include "results/ResultsWriter.h"
#include "installation/Globals.h"
#include "texts/CaughtFailure.h"
#include "texts/MessageTexts.h"
#include "texts/Notices.h"

#include <QNetworkCookie>
#include <QTextStream>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWidget>

namespace {
// Name, domain and path together tell cookies apart, so a removal matches the addition of the same
// cookie, and one name on two paths makes two keys.
QString CookieKey(const QNetworkCookie &cookie)
{
    return QString::fromUtf8(cookie.name()) + QLatin1Char('\n') + cookie.domain() + QLatin1Char('\n') + cookie.path();
}
}

JobWorker::JobWorker(JobRun &run, std::vector<jobs::Job> queue, QTextStream &out, QTextStream &err)
    : run_(run), queue_(std::move(queue)), out_(out), err_(err)
{
    startDeadline_.setSingleShot(true);
    // A start page that never arrives reaches startPageArrived through this deadline, which then
    // finds the page unfinished and ends the job as not reached.
    connect(&startDeadline_, &QTimer::timeout, this, [this] { startPageArrived(); });
    cookiesDeadline_.setSingleShot(true);
    connect(&cookiesDeadline_, &QTimer::timeout, this, [this] {
        // The engine did not tell that the cookies went: new browsers in a
        // new profile have none.
        clearingCookies_ = false;
        letGoOfBrowsers();
        next();
    });
}

JobWorker::~JobWorker() { letGoOfBrowsers(); }

void JobWorker::start() { next(); }

void JobWorker::stop()
{
    stopping_ = true;
    // A running capture ends through its finished signal as stopped. A job still waiting for its
    // start page is ended by startPageArrived, which returns at once when no job waits; next then
    // finds stopping_ set and goes idle.
    if (core_ && core_->capture().isRunning())
        core_->capture().requestStop();
    else if (core_)
        startPageArrived(); // still on its start page: it ends now
}

void JobWorker::next()
{
    if (clearingCookies_)
        return; // once they are gone
    // Stopping, or having begun every job of the queue, releases the browsers before onIdle, so an
    // idle worker holds no profile.
    if (stopping_ || nextJob_ >= queue_.size()) {
        letGoOfBrowsers();
        if (onIdle)
            onIdle();
        return;
    }
    // With no core yet, or an empty cookie set, nothing is cleared. Otherwise the wait ends in
    // cookiesChanged when the set empties, or after 10 seconds through cookiesDeadline_.
    if (core_ && !cookies_.isEmpty()) {
        // A job run alone begins without cookies: those of the job before
        // go first, and the next job begins once the engine has told so.
        clearingCookies_ = true;
        cookiesDeadline_.start(10000);
        profile_->cookieStore()->deleteAllCookies();
        return;
    }
    begin(queue_[nextJob_++]);
}

void JobWorker::letGoOfBrowsers()
{
    // The pages before their profile.
    core_.reset();
    host_.reset();
    notices_.reset();
    profile_.reset();
    cookies_.clear();
}

void JobWorker::cookiesChanged(const QNetworkCookie &cookie, bool added)
{
    if (added) {
        cookies_.insert(CookieKey(cookie));
        return;
    }
    cookies_.remove(CookieKey(cookie));
    // Only the removal that empties the set during a clearing goes on. next is queued, not called,
    // so it runs after the store's signal has returned.
    if (clearingCookies_ && cookies_.isEmpty()) {
        clearingCookies_ = false;
        cookiesDeadline_.stop();
        QMetaObject::invokeMethod(this, &JobWorker::next, Qt::QueuedConnection);
    }
}

void JobWorker::prepareCore(const QString &journalPath)
{
    // A job that did not end as it should may have left its browsers in a
    // state of its own, or a template hook that still runs and could reach
    // them: the next job gets new ones.
    if (core_ && (!lastJobFinished_ || core_->templates().thread().busy()))
        letGoOfBrowsers();
    if (core_) {
        // The messages of the job before go, so a cause built from notices_->messages() names only
        // this job's.
        notices_->clearMessages();
        // The browsers of the job before, a new grid, journal and template.
        core_->startAnew(journalPath);
        return;
    }
    host_ = std::make_unique<QWidget>();
    host_->setAttribute(Qt::WA_DontShowOnScreen);
    host_->resize(1280, 900);
    // Each message goes to err under the id held in job_ at the time it is shown.
    notices_ = std::make_unique<RecordingNotices>([this](const QString &text) {
        err_ << "job " << job_.id << ": " << text << Qt::endl;
    });
    // A profile of the worker's own: the cookies of its jobs are its alone,
    // and go between jobs without touching the jobs of other workers.
    profile_ = std::make_unique<QWebEngineProfile>();
    QWebEngineCookieStore *cookies = profile_->cookieStore();
    connect(cookies, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie &cookie) { cookiesChanged(cookie, true); });
    connect(cookies, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie &cookie) { cookiesChanged(cookie, false); });
    // The core is built on the hidden host and the worker's notices, and gets the worker's profile
    // at its start.
    core_ = std::make_unique<VintraCore>(host_.get(), *notices_);
    VintraCore::StartOptions startOptions;
    startOptions.programFolder = ProgramFolder; // the installation the program runs from, as set at its start
    startOptions.journalPath = journalPath;
    startOptions.profile = profile_.get();
    core_->start(startOptions);
    host_->show();
}

void JobWorker::begin(const jobs::Job &job)
{
    job_ = job;
    started_ = QDateTime::currentDateTimeUtc();
    lastPage_ = 0;
    // A job the folder holds as done is reported as ended with code 0 and the done-before ending.
    // It is not added to run_.ended, so JobRun::finish counts it neither as done nor as to retry.
    if (run_.folder->isDone(job.id)) {
        out_ << "job " << job.id << ": " << EndingDoneBefore << Qt::endl;
        if (run_.events.ended)
            run_.events.ended(job.id, 0, QLatin1String(EndingDoneBefore), QString());
        QMetaObject::invokeMethod(this, &JobWorker::next, Qt::QueuedConnection);
        return;
    }
    if (run_.events.started)
        run_.events.started(job.id);
    prepareCore(run_.folder->journalPath(job.id));
    const HeadlessOptions &o = run_.options;
    core_->options.setDelaySeconds(o.delaySeconds);
    core_->options.autoTurn = o.autoTurn;
    core_->options.pageDeadlineSeconds = o.pageTimeoutSeconds;
    core_->options.setDetailPages(o.detailPages, o.detailPagesPerSite);
    core_->options.pagesWithoutNewRows = o.pagesWithoutNewRows;
    core_->capture().setCaptionScrolling(false);
    core_->capture().setThumbnails(false);
    // The job's variables are added to a copy of the run's, so the run's own stay as they were for
    // the next job.
    filetemplate::TemplateVariables variables = o.variables;
    for (auto it = job.variables.cbegin(); it != job.variables.cend(); ++it)
        variables.insert(it.key(), it.value());
    core_->templates().setTemplateVariables(variables);

    CaptureRun &capture = core_->capture();
    connect(&capture, &CaptureRun::pageTaken, this,
            [this](int page, int linesRead, int rowsAdded, int rowsInGrid, const QString &address) {
                lastPage_ = page;
                out_ << "job " << job_.id << " page " << page << ": " << linesRead << " lines read, " << rowsAdded
                     << " rows added, " << rowsInGrid << " rows in grid" << Qt::endl;
                if (run_.events.pageTaken)
                    run_.events.pageTaken(job_.id, page, rowsInGrid);
                if (!run_.writer)
                    return;
                QList<QStringList> rows;
                const GridModel &grid = *core_->lv;
                // The first page of any worker in the run asks for the template's table, with the
                // grid's column captions at that moment. run_.templatePrepared keeps the other
                // workers from asking again.
                if (!run_.templatePrepared) {
                    QStringList captions;
                    for (int c = 0; c < grid.columnCount(); ++c)
                        captions << grid.columnCaption(c);
                    run_.writer->prepareTemplate(run_.templateName, captions);
                    run_.templatePrepared = true;
                }
                // The rows a page added are taken as the last rows of the grid: with 50 rows in
                // the grid and 20 added, rows 30 to 49 go to the writer.
                for (int r = rowsInGrid - rowsAdded; r < rowsInGrid; ++r) {
                    QStringList row;
                    for (int c = 0; c < grid.columnCount(); ++c)
                        row << grid.value(r, c);
                    rows << row;
                }
                run_.writer->enqueuePage(run_.templateName, job_.id, page, address, rows);
            });
    connect(&capture, &CaptureRun::finished, this, &JobWorker::ended);

    JournalKeeper &journal = core_->journal();
    const std::optional<ResumeInfo> info = journal.resumeInfo();
    // A journal counts as complete when its last run completed, kept a page and left no next
    // address.
    const bool complete = info && info->lastPageNumber >= 0 && info->outcome == RunEnd::Completed
                          && info->nextAddress.isEmpty();
    // Restoring also needs every kept page in the results database; otherwise the journal starts
    // fresh and the job is captured from its start.
    if ((complete || core_->canResume()) && resultsHoldJournal(info->lastPageNumber)) {
        journal.restore();
        lastPage_ = info->lastPageNumber;
        if (complete) {
            // A complete journal ends the job without capturing. The call is queued, so endJob
            // runs after begin has returned, and the grid's rows decide between done and nothing
            // found.
            QMetaObject::invokeMethod(this, [this] { endJob(core_->lv->rowCount() > 0 ? 0 : ExitNothingFound, QStringLiteral("completed"), QString()); }, Qt::QueuedConnection);
            return;
        }
        out_ << "job " << job.id << ": resuming after page " << info->lastPageNumber << Qt::endl;
        // The options given for this run of the list win over the journal's.
        if (!core_->resumeLastCapture(run_.templatePath,
                                      [this](RunSettings &settings) { OverrideResumed(run_.options, settings); }))
            QMetaObject::invokeMethod(this, [this] { endJob(ExitJobsRetry, QStringLiteral("not resumed"), notices_->messages().join(QLatin1Char(' '))); }, Qt::QueuedConnection);
        return;
    }
    journal.startFresh();
    core_->loadtemplate(run_.templatePath);
    if (!core_->templates().active()) {
        // A refused template marks the whole run, and JobRun::finish then gives ExitJobsUsage
        // whatever the jobs came to.
        run_.templateRefused = true;
        QMetaObject::invokeMethod(this, [this] { endJob(ExitJobsUsage, QStringLiteral("template refused"), notices_->messages().join(QLatin1Char(' '))); }, Qt::QueuedConnection);
        return;
    }
    if (!job.start.isEmpty())
        core_->WB->Navigate(job.start);
    // The start page is awaited by its browser's signal, never in place.
    startWatch_ = connect(core_->WB, &TQuorBrowser::readyStateChanged, this, [this](int state) {
        if (state >= READYSTATE_COMPLETE)
            startPageArrived();
    }, Qt::QueuedConnection);
    // The watch, this deadline and the queued call below can each reach startPageArrived; its
    // guard lets only the first of them act.
    startDeadline_.start(o.pageTimeoutSeconds * 1000);
    if (core_->WB->ReadyState() >= READYSTATE_COMPLETE)
        QMetaObject::invokeMethod(this, &JobWorker::startPageArrived, Qt::QueuedConnection);
}

bool JobWorker::resultsHoldJournal(int lastPage)
{
    if (!run_.writer)
        return true;
    // A page kept in the journal whose rows did not reach the database (the
    // task was killed while it was on its way) is captured again: the job
    // starts over, and the pages the database holds add nothing.
    try {
        if (!run_.database)
            run_.database = std::make_unique<ResultsDatabase>(run_.resultsUrl);
        const QList<int> written = run_.database->writtenPages(job_.id);
        // Every page from 1 to lastPage must be written. With lastPage 3 and only pages 1 and 3 in
        // the database, the job starts over. A lastPage below 1 asks for nothing and passes.
        for (int page = 1; page <= lastPage; ++page)
            if (!written.contains(page))
                return false;
        return true;
    } catch (const std::exception &e) {
        err_ << "job " << job_.id << ": cannot ask the results database (" << e.what() << "); the job starts over"
             << Qt::endl;
        run_.database.reset();
        return false;
    }
}

void JobWorker::startPageArrived()
{
    if (!startWatch_ && !startDeadline_.isActive())
        return; // told already
    disconnect(startWatch_);
    startWatch_ = {};
    startDeadline_.stop();
    TQuorBrowser &WB = *core_->WB;
    if (stopping_) {
        endJob(ExitJobsRetry, QStringLiteral("stopped before its first page"), QString());
        return;
    }
    if (WB.ReadyState() < READYSTATE_COMPLETE || !WB.lastLoadSucceeded()) {
        // An unfinished page is blamed on the deadline, with its seconds; a finished page that
        // failed gives the browser's load error.
        const QString cause = WB.ReadyState() < READYSTATE_COMPLETE ? sPageDidNotFinish.arg(run_.options.pageTimeoutSeconds)
                                                                     : WB.lastLoadError();
        endJob(ExitJobsRetry, QStringLiteral("start page not reached"),
               QStringLiteral("Cannot reach the start page %1: %2").arg(WB.requestedAddress(), cause));
        return;
    }
    if (run_.options.wantsEmail)
        core_->extras().setWantsEmail(true);
    out_ << "job " << job_.id << ": " << WB.LocationURL() << Qt::endl;
    core_->capture().itiCaptureItemClick();
    if (!core_->capture().isRunning())
        endJob(ExitJobsRetry, QStringLiteral("did not start"), notices_->messages().join(QLatin1Char(' ')));
}

void JobWorker::ended(const RunOutcome &outcome)
{
    switch (outcome.ending) {
    case RunEnding::Completed:
    case RunEnding::NotTurned:
    case RunEnding::NoRecords:
        // These endings complete the job. An empty grid makes it nothing found, so a completed run
        // with no rows ends with ExitNothingFound.
        endJob(core_->lv->rowCount() > 0 ? 0 : ExitNothingFound, outcome.caption, QString());
        return;
    case RunEnding::Stopped:
        endJob(ExitJobsRetry, QStringLiteral("stopped"), QString());
        return;
    case RunEnding::CutShort:
    case RunEnding::None:
        break;
    }
    endJob(ExitJobsRetry, QStringLiteral("cut short"), outcome.reason);
}

void JobWorker::endJob(int code, const QString &ending, const QString &error)
{
    JobRun::Ended done;
    done.id = job_.id;
    done.code = code;
    done.mark.ending = ending;
    done.mark.exitCode = code;
    done.mark.pages = lastPage_;
    done.mark.rows = core_->lv->rowCount();
    done.mark.started = started_;
    done.mark.finished = QDateTime::currentDateTimeUtc();
    // Only complete and nothing found count as finished; lastJobFinished_ then decides in
    // prepareCore whether the next job keeps these browsers.
    const bool finished = code == 0 || code == ExitNothingFound;
    lastJobFinished_ = finished;
    out_ << "job " << job_.id << ": " << ending << (error.isEmpty() ? QString() : QStringLiteral(": ") + error)
         << Qt::endl;
    if (run_.writer) {
        run_.writer->enqueueJobState(JobRecord{job_.id, run_.templateName,
                                               finished ? QStringLiteral("done") : QStringLiteral("to retry"),
                                               done.mark.pages, done.mark.rows, error, started_,
                                               QDateTime::currentDateTimeUtc()});
        if (finished)
            run_.marksToWrite.push_back(done);
    } else if (finished) {
        try {
            const GridModel &grid = *core_->lv;
            // The folder's finish calls back with the CSV path. An empty grid writes no CSV, but
            // the mark still goes to the folder.
            run_.folder->finish(job_.id, done.mark, [&grid](const QString &csv) {
                if (grid.rowCount() > 0)
                    MySaveToCSV(grid, csv, QLatin1Char(','), {}, FormulaProtection::On);
            });
        } catch (const std::exception &e) {
            err_ << "job " << job_.id << ": " << e.what() << Qt::endl;
            // A failed write turns the job into one to retry. The code in run_.ended and in the
            // events changes, but the mark's exit code does not.
            done.code = ExitJobsRetry;
        }
    }
    run_.ended.push_back(done);
    if (run_.events.ended)
        run_.events.ended(job_.id, done.code, ending, error);
    // The next job once the run that called here has returned.
    QMetaObject::invokeMethod(this, &JobWorker::next, Qt::QueuedConnection);
}

int JobRun::finish(QTextStream &out, QTextStream &err, QDeadlineTimer resultsDeadline)
{
    bool retry = false;
    if (writer) {
        // The done marks wait for the pages: a job is never marked done
        // while its rows could still be lost.
        if (writer->finish(resultsDeadline)) {
            // A mark that cannot be written sends the task to run again.
            for (const Ended &done : marksToWrite) {
                try {
                    folder->writeDoneMark(done.id, done.mark);
                } catch (const std::exception &e) {
                    err << "job " << done.id << ": " << e.what() << Qt::endl;
                    retry = true;
                }
            }
        } else {
            // When the deadline passes first, no held mark is written at all.
            err << "Not every page reached the results database: " << writer->pending()
                << " left; the task ends to be run again." << Qt::endl;
            retry = true;
        }
    }
    int done = 0;
    // A job counts as done with code 0 or ExitNothingFound. Four ended jobs, three at 0 and one at
    // ExitJobsRetry, print "3 of 4 jobs ended complete" and give ExitJobsRetry.
    for (const Ended &job : ended) {
        if (job.code == 0 || job.code == ExitNothingFound)
            ++done;
        else
            retry = true;
    }
    out << done << " of " << ended.size() << " jobs ended complete" << Qt::endl;
    if (templateRefused)
        return ExitJobsUsage;
    return retry ? ExitJobsRetry : ExitJobsDone;
}
