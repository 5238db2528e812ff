/*
 * Runs one worker thread that writes queued requests in order through its own ResultsDatabase. The
 * enqueue methods build a Request and post it under mutex_. run() reads the front without removing
 * it, so a write that fails on a lost connection is retried after a growing pause on a new
 * connection. A refused request is counted, reported and dropped. Prepared templates are
 * remembered so that each new connection prepares them again.
 */
#include "ResultsWriter.h"

#include "ResultsDatabase.h"

struct ResultsWriter::Request {
    enum class Kind { Template, Page, JobRecord } kind;
    QString templateName;
    QStringList captions;
    QString job;
    int page = 0;
    QString address;
    QList<QStringList> rows;
    JobRecord state;

    // Names the request in the refused event, for example "page 3 of job A".
    QString description() const
    {
        switch (kind) {
        case Kind::Template: return QStringLiteral("the table of template %1").arg(templateName);
        case Kind::Page: return QStringLiteral("page %1 of job %2").arg(page).arg(job);
        case Kind::JobRecord: return QStringLiteral("the state of job %1").arg(state.job);
        }
        return QString();
    }
};

ResultsWriter::ResultsWriter(const QString &url, Events events) : ResultsWriter(url, std::move(events), Retry()) {}

// thread_ is declared last, so every other member is built before run() starts.
ResultsWriter::ResultsWriter(const QString &url, Events events, Retry retry)
    : url_(url), events_(std::move(events)), retry_(retry), thread_([this] { run(); })
{
}

ResultsWriter::~ResultsWriter()
{
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
        // stop_ makes run() break at its next check, leaving the queue unwritten; join still waits
        // for a write under way.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ResultsWriter::post(std::shared_ptr<Request> request)
{
    {
        std::lock_guard lock(mutex_);
        // Once finish() or the destructor has begun, new requests are dropped without notice.
        if (finishing_)
            return;
        queue_.push_back(std::move(request));
    }
    wake_.notify_all();
}

void ResultsWriter::prepareTemplate(const QString &templateName, const QStringList &captions)
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::Template;
    request->templateName = templateName;
    request->captions = captions;
    post(std::move(request));
}

void ResultsWriter::enqueuePage(const QString &templateName, const QString &job, int page, const QString &address,
                                const QList<QStringList> &rows)
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::Page;
    request->templateName = templateName;
    request->job = job;
    request->page = page;
    request->address = address;
    request->rows = rows;
    post(std::move(request));
}

void ResultsWriter::enqueueJobState(const JobRecord &state)
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::JobRecord;
    request->state = state;
    post(std::move(request));
}

int ResultsWriter::pending() const
{
    std::lock_guard lock(mutex_);
    return int(queue_.size());
}

int ResultsWriter::refusedCount() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

bool ResultsWriter::finish(QDeadlineTimer deadline)
{
    std::unique_lock lock(mutex_);
    finishing_ = true;
    // idle_ is notified after each removal, so this wakes when the queue empties or the deadline
    // passes with work left.
    const auto done = [this] { return queue_.empty(); };
    if (deadline.isForever())
        idle_.wait(lock, done);
    else
        idle_.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), done);
    // Refusals count over the writer's whole life, so one refusal makes this false even with an
    // empty queue.
    const bool complete = queue_.empty() && refused_ == 0;
    stop_ = true;
    lock.unlock();
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    return complete;
}

void ResultsWriter::connectAndPrepare()
{
    auto database = std::make_unique<ResultsDatabase>(url_);
    // A throw here leaves database_ unset or closed, which run() treats as a lost connection.
    for (const auto &[name, captions] : templates_)
        database->prepareTemplate(name, captions);
    database_ = std::move(database);
}

void ResultsWriter::perform(Request &request)
{
    if (!database_ || !database_->isOpen())
        connectAndPrepare();
    switch (request.kind) {
    case Request::Kind::Template: {
        database_->prepareTemplate(request.templateName, request.captions);
        // A template is remembered only once its table was prepared; a repeated name replaces its
        // captions in place.
        const auto known = std::find_if(templates_.begin(), templates_.end(),
                                        [&](const auto &t) { return t.first == request.templateName; });
        if (known != templates_.end())
            known->second = request.captions;
        else
            templates_.append({request.templateName, request.captions});
        break;
    }
    case Request::Kind::Page: {
        const bool added = database_->writePage(request.templateName, request.job, request.page, request.address,
                                                request.rows);
        if (events_.pageWritten)
            events_.pageWritten(request.job, request.page, added);
        break;
    }
    case Request::Kind::JobRecord:
        database_->setJobState(request.state);
        break;
    }
}

void ResultsWriter::run()
{
    auto wait = retry_.first;
    // Set once unreachable was reported, so each outage is reported once and answering follows
    // once when it ends.
    bool away = false;
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                break;
            // Copied, not popped: pending() counts it, and new posts queue behind it across
            // retries.
            request = queue_.front(); // stays queued until written
        }
        try {
            perform(*request);
            if (away) {
                away = false;
                wait = retry_.first;
                if (events_.answering)
                    events_.answering();
            }
        } catch (const ResultsError &error) {
            // A refused connection is kept like a lost one: the settings or
            // the server may be mended while the capture goes on.
            const bool keep = error.unreachable() || !database_ || !database_->isOpen();
            if (keep) {
                // The next perform() then reconnects and prepares the remembered templates.
                database_.reset();
                if (!away) {
                    away = true;
                    if (events_.unreachable)
                        events_.unreachable(error);
                }
                std::unique_lock lock(mutex_);
                // Only stop_ ends the pause early; new posts do not.
                wake_.wait_for(lock, wait, [this] { return stop_; });
                // With the default Retry the pauses are 250, 500, 1000, 2000, 4000 ms, then 8000
                // ms each; the same request is tried again.
                wait = std::min(wait * 2, retry_.longest);
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                ++refused_;
            }
            if (events_.refused)
                events_.refused(request->description(), error);
        }
        {
            std::lock_guard lock(mutex_);
            // Removed only after it was written or refused.
            queue_.pop_front();
        }
        idle_.notify_all();
    }
    idle_.notify_all();
}
