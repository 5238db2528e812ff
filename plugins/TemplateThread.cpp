#include "TemplateThread.h"

#include "browser/EventWait.h"
#include "browser/QuorBrowser.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <vector>

// Shared with the thread, which may outlive this object when a template
// never returns: the thread keeps its own reference.
struct TemplateThread::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> hook; // set: a call waits for the thread
    bool running = false;       // the thread is inside a hook
    bool quit = false;
    std::exception_ptr failure;
    // The window's thread, woken when a hook returns.
    QPointer<QAbstractEventDispatcher> windowEvents = QAbstractEventDispatcher::instance();
    // Told on the window's thread when a hook returns; null once the
    // TemplateThread is gone (set and read under the mutex).
    QObject *returnedTo = nullptr;
    std::function<void()> onReturned;
};

TemplateThread::TemplateThread() : shared_(std::make_shared<Shared>())
{
    clock_.start();
    shared_->returnedTo = &events_;
    shared_->onReturned = [this] { hookReturned(); };
    // Silence is a lack of host calls, which send no event of their own:
    // it can only be seen by looking now and then.
    silenceCheck_.setInterval(100);
    QObject::connect(&silenceCheck_, &QTimer::timeout, &events_, [this] { checkSilence(); });
    idleDeadline_.setSingleShot(true);
    QObject::connect(&idleDeadline_, &QTimer::timeout, &events_, [this] {
        for (auto &then : std::exchange(idleWaiters_, {}))
            then(false);
    });
    thread_ = std::thread(&TemplateThread::serve, shared_);
}

TemplateThread::~TemplateThread()
{
    bool stuck = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
        shared_->returnedTo = nullptr;
        stuck = shared_->running || shared_->hook;
    }
    shared_->wake.notify_all();
    // A template that never returns cannot be waited for; its thread ends
    // with the process.
    if (stuck)
        thread_.detach();
    else
        thread_.join();
}

void TemplateThread::serve(std::shared_ptr<Shared> shared)
{
    for (;;) {
        std::function<void()> hook;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->quit || shared->hook; });
            if (!shared->hook)
                return;
            hook = std::move(shared->hook);
            shared->hook = nullptr;
            shared->running = true;
        }
        std::exception_ptr failure;
        try {
            hook();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->running = false;
            shared->failure = failure;
            if (shared->returnedTo)
                QMetaObject::invokeMethod(shared->returnedTo, shared->onReturned, Qt::QueuedConnection);
        }
        // Wakes the window's wait, which sleeps until an event comes.
        if (QAbstractEventDispatcher *dispatcher = shared->windowEvents.data())
            dispatcher->wakeUp();
    }
}

bool TemplateThread::busy() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->running || shared_->hook;
}

bool TemplateThread::waitUntilIdle(int ms)
{
    return WaitUntil([this] { return !busy(); }, QDeadlineTimer(ms));
}

void TemplateThread::start(std::function<void()> hook, int silenceMs, std::initializer_list<TQuorBrowser *> browsers,
                           Done done)
{
    if (busy() || started_) {
        done(Outcome::Abandoned, nullptr); // the previous hook never came back
        return;
    }
    Started started;
    started.done = std::move(done);
    started.silenceMs = silenceMs;
    started.browsers.assign(browsers.begin(), browsers.end());
    started.startedMs = clock_.elapsed();
    started_ = std::move(started);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->failure = nullptr;
        shared_->hook = std::move(hook);
    }
    shared_->wake.notify_all();
    silenceCheck_.start();
}

void TemplateThread::checkSilence()
{
    if (!started_) {
        silenceCheck_.stop();
        return;
    }
    // Silent: no host call under way on any browser, and none begun or
    // ended within silenceMs (nor since the hook was called).
    qint64 quiet = clock_.elapsed() - started_->startedMs;
    for (const QPointer<TQuorBrowser> &b : started_->browsers) {
        if (!b)
            continue;
        if (b->templateInsideCall())
            return;
        quiet = qMin(quiet, b->msSinceTemplateCall());
    }
    if (quiet > started_->silenceMs && busy())
        finishStarted(Outcome::Silent);
}

void TemplateThread::abandon()
{
    if (started_)
        finishStarted(Outcome::Abandoned);
}

void TemplateThread::finishStarted(Outcome outcome)
{
    silenceCheck_.stop();
    Done done = std::move(started_->done);
    started_.reset();
    std::exception_ptr failure;
    if (outcome == Outcome::Returned) {
        std::lock_guard lock(shared_->mutex);
        failure = std::exchange(shared_->failure, nullptr);
    }
    done(outcome, failure);
}

void TemplateThread::hookReturned()
{
    if (busy())
        return; // a later hook already runs
    if (started_)
        finishStarted(Outcome::Returned);
    if (!busy() && !idleWaiters_.empty()) {
        idleDeadline_.stop();
        for (auto &then : std::exchange(idleWaiters_, {}))
            then(true);
    }
}

void TemplateThread::whenIdle(int ms, std::function<void(bool idle)> then)
{
    if (!busy()) {
        then(true);
        return;
    }
    idleWaiters_.push_back(std::move(then));
    if (!idleDeadline_.isActive())
        idleDeadline_.start(ms);
}
