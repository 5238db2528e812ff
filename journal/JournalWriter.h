#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// Runs the journal's page commits on a thread of its own, one after the
// other, so that the capture goes on with its next steps (the template's
// look for the next page, the status line) while the rows are written. The
// owner waits for it before anything else touches the database: the
// connection is used by one thread at a time, handed over under the mutex.
class JournalWriter {
public:
    JournalWriter();
    // Runs what is still queued, then stops.
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    void post(std::function<void()> job);
    // Returns once every posted job has run; raises the first failure of a
    // job, and raises it again on every later call.
    void wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
