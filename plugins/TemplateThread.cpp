#include "TemplateThread.h"

#include "browser/EventWait.h"
#include "browser/QuorBrowser.h"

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
    QPointer<QCoreApplication> app = QCoreApplication::instance();
};

TemplateThread::TemplateThread() : shared_(std::make_shared<Shared>())
{
    thread_ = std::thread(&TemplateThread::serve, shared_);
}

TemplateThread::~TemplateThread()
{
    bool stuck = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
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
        }
        // Wakes the window's wait, which sleeps until an event comes.
        QMetaObject::invokeMethod(shared->app.data(), [] {}, Qt::QueuedConnection);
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

TemplateThread::Outcome TemplateThread::run(const std::function<void()> &hook, const std::function<bool()> &abandon,
                                            int silenceMs, std::initializer_list<TQuorBrowser *> browsers)
{
    if (busy() || (abandon && abandon()))
        return Outcome::Abandoned; // the previous hook never came back, or nothing is wanted now
    {
        std::lock_guard lock(shared_->mutex);
        shared_->failure = nullptr;
        shared_->hook = hook;
    }
    shared_->wake.notify_all();

    std::vector<QPointer<TQuorBrowser>> watched(browsers.begin(), browsers.end());
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Silent: no host call under way on any browser, and none begun or
    // ended within silenceMs (nor since the hook was called).
    auto silent = [&] {
        qint64 quiet = sinceStart.elapsed();
        for (const QPointer<TQuorBrowser> &b : watched) {
            if (!b)
                continue;
            if (b->templateInsideCall())
                return false;
            quiet = qMin(quiet, b->msSinceTemplateCall());
        }
        return quiet > silenceMs;
    };
    Outcome outcome = Outcome::Returned;
    WaitUntil([&] {
        if (!busy())
            return true;
        if (abandon && abandon()) {
            outcome = Outcome::Abandoned;
            return true;
        }
        if (silent()) {
            outcome = Outcome::Silent;
            return true;
        }
        return false;
    });
    if (outcome == Outcome::Returned) {
        std::exception_ptr failure;
        {
            std::lock_guard lock(shared_->mutex);
            failure = std::exchange(shared_->failure, nullptr);
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    return outcome;
}
