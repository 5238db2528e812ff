#include "JournalWriter.h"

JournalWriter::JournalWriter() : thread_([this] { run(); }) {}

JournalWriter::~JournalWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void JournalWriter::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void JournalWriter::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    if (failure_)
        std::rethrow_exception(failure_);
}

void JournalWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty())
            break; // stopping, and nothing left to write
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        const bool failed = static_cast<bool>(failure_);
        lock.unlock();
        std::exception_ptr failure;
        // After a failure nothing more is written: the journal is of no
        // further use, and a later page must not land without the one lost.
        if (!failed) {
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        lock.lock();
        if (failure && !failure_)
            failure_ = failure;
        busy_ = false;
        if (jobs_.empty())
            done_.notify_all();
    }
}
