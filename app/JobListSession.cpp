#include "JobListSession.h"

#include "JobListRun.h"
#include "filetemplate/TemplateFile.h"
#include "jobs/JobFolder.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateLibrary.h"
#include "results/ResultsDatabase.h"
#include "results/ResultsWriter.h"
#include "texts/CaughtFailure.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

namespace {
// How long the last pages may take to reach the results database once the
// jobs have ended; what is not written by then makes the task one to run
// again.
constexpr int ResultsDeadlineMs = 120000;
}

JobListSession::JobListSession(JobListRequest request, QTextStream &out, QTextStream &err)
    : request_(std::move(request)), out_(out), err_(err)
{
}

JobListSession::~JobListSession() = default;

int JobListSession::prepare()
{
    run_.options = request_.capture;
    run_.templatePath = QFileInfo(request_.capture.templatePath).absoluteFilePath();
    try {
        const jobs::JobList list = jobs::JobList::read(request_.jobsFile);
        // The template is read once before any job: one that cannot load
        // ends the task as one not worth trying again.
        std::unique_ptr<TPlugin> probe;
        try {
            probe = std::make_unique<TPlugin>(run_.templatePath);
        } catch (...) {
            err_ << "Cannot load the template " << request_.capture.templatePath << ": " << CaughtFailureText()
                 << Qt::endl;
            return ExitJobsUsage;
        }
        run_.templateName = PluginText(probe->Instance()->GetTemplateName());
        if (run_.templateName.isEmpty())
            run_.templateName = QFileInfo(run_.templatePath).completeBaseName();
        const QStringList used = probe->StartVariables();
        for (const QString &column : list.unusedColumns(used))
            out_ << "The template's start page has no ${" << column << "}: column " << column << " of "
                 << list.fileName() << " is not used." << Qt::endl;
        siteOf_ = [](const jobs::Job &job) { return jobs::SiteOfAddress(job.start); };
        if (probe->RunsFile())
            siteOf_ = jobs::SitesByStartPage(filetemplate::ReadTemplateFile(run_.templatePath));
        share_ = jobs::ShareOf(list.jobs(), request_.slot, siteOf_);
        out_ << "Task " << request_.slot.index << " of " << request_.slot.count << ": " << share_.size() << " of "
             << list.jobs().size() << " jobs" << Qt::endl;
        run_.folder = std::make_unique<jobs::JobFolder>(request_.outDir);
        run_.folder->create();
        if (!request_.resultsUrl.isEmpty()) {
            run_.resultsUrl = request_.resultsUrl;
            try {
                ResultsDatabase check(request_.resultsUrl);
                run_.database = std::make_unique<ResultsDatabase>(request_.resultsUrl);
                out_ << "Results: " << check.shownUrl() << Qt::endl;
            } catch (const ResultsError &e) {
                err_ << "vintra: " << e.message() << Qt::endl;
                if (!e.unreachable())
                    return ExitJobsUsage;
                // Not there yet: the jobs go on into their journals and the
                // pages are written once it answers.
            }
            ResultsWriter::Events events;
            // Told on the writer's thread; written on this one, while the
            // session lives.
            events.unreachable = [this, guard = QPointer<JobListSession>(this)](const ResultsError &e) {
                QMetaObject::invokeMethod(qApp, [this, guard, text = e.message()] {
                    if (guard)
                        err_ << "The results database does not answer: " << text << Qt::endl;
                });
            };
            run_.writer = std::make_unique<ResultsWriter>(request_.resultsUrl, events);
        }
        return 0;
    } catch (const jobs::JobsError &e) {
        err_ << "vintra: " << e.message() << Qt::endl;
        return ExitJobsUsage;
    } catch (const filetemplate::TemplateFileError &e) {
        err_ << "vintra: " << e.what() << Qt::endl;
        return ExitJobsUsage;
    } catch (const ResultsError &e) {
        err_ << "vintra: " << e.message() << Qt::endl;
        return e.unreachable() ? ExitJobsRetry : ExitJobsUsage;
    } catch (const std::exception &e) {
        err_ << "vintra: " << e.what() << Qt::endl;
        return ExitJobsRetry;
    }
}

void JobListSession::start()
{
    const int parallel = std::max(request_.parallel, 1);
    const std::vector<int> workerOf = jobs::TasksOfJobs(share_, parallel, siteOf_);
    std::vector<std::vector<jobs::Job>> queues(parallel);
    for (std::size_t i = 0; i < share_.size(); ++i)
        queues[workerOf[i]].push_back(share_[i]);
    for (auto &queue : queues) {
        if (queue.empty())
            continue;
        ++working_;
        workers_.push_back(std::make_unique<JobWorker>(run_, std::move(queue), out_, err_));
        workers_.back()->onIdle = [this] { workerIdle(); };
    }
    if (working_ == 0) {
        ++working_;
        QMetaObject::invokeMethod(this, &JobListSession::workerIdle, Qt::QueuedConnection);
        return;
    }
    for (auto &worker : workers_)
        worker->start();
}

void JobListSession::stop()
{
    for (auto &worker : workers_)
        worker->stop();
}

void JobListSession::workerIdle()
{
    if (--working_ > 0)
        return;
    // Still under way until the last pages are in the results database.
    ++working_;
    resultsDeadline_ = QDeadlineTimer(ResultsDeadlineMs);
    awaitResults();
}

void JobListSession::awaitResults()
{
    // The writer's thread writes them; looked at by a timer, so that the
    // window never waits in place for a database that does not answer.
    if (run_.writer && run_.writer->pending() > 0 && !resultsDeadline_.hasExpired()) {
        QTimer::singleShot(100, this, &JobListSession::awaitResults);
        return;
    }
    --working_;
    const int code = run_.finish(out_, err_, resultsDeadline_);
    if (finished)
        finished(code);
}
