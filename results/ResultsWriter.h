#pragma once

#include "JobRecord.h"
#include "ResultsError.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>

class ResultsDatabase;

// Writes pages and job states to the results database on a thread and a
// connection of its own, in the order they are given, so that the capture
// never waits for the database. When the database goes away the writer keeps
// everything, in order, and tries again (a new connection, waits growing to
// a limit) until it answers. A request the database refuses is told and left
// out; the rest goes on.
class ResultsWriter {
public:
    // Called on the writer's thread: a front end hands them to its own.
    struct Events {
        std::function<void(const QString &job, int page, bool added)> pageWritten;
        // The database stopped answering (or refused the connection): told
        // once until it answers again.
        std::function<void(const ResultsError &error)> unreachable;
        // It answers again; what was kept is being written.
        std::function<void()> answering;
        // A request was refused and left out: what it was, and why.
        std::function<void(const QString &what, const ResultsError &error)> refused;
    };
    struct Retry {
        std::chrono::milliseconds first{250};
        std::chrono::milliseconds longest{8000};
    };

    explicit ResultsWriter(const QString &url, Events events = {});
    ResultsWriter(const QString &url, Events events, Retry retry);
    // Stops at once: whatever finish() did not write stays unwritten.
    ~ResultsWriter();
    ResultsWriter(const ResultsWriter &) = delete;
    ResultsWriter &operator=(const ResultsWriter &) = delete;

    // The template's table is made before its first page, and again on
    // every new connection.
    void prepareTemplate(const QString &templateName, const QStringList &captions);
    void enqueuePage(const QString &templateName, const QString &job, int page, const QString &address,
                     const QList<QStringList> &rows);
    void enqueueJobState(const JobRecord &state);

    // Requests not yet written, the one in hand included.
    int pending() const;
    // Requests refused so far.
    int refusedCount() const;

    // Writes what is queued until the deadline, then stops. True when all
    // was written and nothing was refused: otherwise the task should end
    // as one to be tried again. Nothing is taken after it.
    bool finish(QDeadlineTimer deadline);

private:
    struct Request;

    void post(std::shared_ptr<Request> request);
    void run();
    void perform(Request &request);
    void connectAndPrepare();

    const QString url_;
    const Events events_;
    const Retry retry_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Request>> queue_;
    int refused_ = 0;
    bool finishing_ = false; // no more requests taken
    bool stop_ = false;      // end now, written or not

    // The writer thread's own.
    std::unique_ptr<ResultsDatabase> database_;
    QList<std::pair<QString, QStringList>> templates_;

    std::thread thread_;
};
