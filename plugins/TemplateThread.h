#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <condition_variable>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QPointer>
#include <thread>

#include "browser/QuorBrowser.h"

// Runs the template's long hooks (reading a page, turning to the next one)
// on a thread of their own, so that the window stays in charge: the user
// can stop a run within a moment whatever the template is doing, and a
// template that no longer answers cannot hold the program. The template
// reaches the browsers only through the host objects, which do their work
// on the window's thread while it waits here.
class TemplateThread {
public:
    enum class Outcome {
        Returned,  // the hook returned (or threw: run() rethrows)
        Abandoned, // abandon() turned true first; the hook may still be running
        Silent,    // the template did nothing the host could see for too long
    };

    TemplateThread();
    ~TemplateThread();
    TemplateThread(const TemplateThread &) = delete;
    TemplateThread &operator=(const TemplateThread &) = delete;

    // Calls hook on the template's thread and returns at once; done is
    // called later on this thread with how the hook ended (and what it
    // threw), once: when it returned, when it has been silent for silenceMs,
    // or when abandon() gives up on it. The host calls the hook makes on
    // browsers are served by the event loop meanwhile. A previous hook still
    // under way gives Abandoned at once.
    using Done = std::function<void(Outcome outcome, std::exception_ptr failure)>;
    void start(std::function<void()> hook, int silenceMs, std::initializer_list<TQuorBrowser *> browsers, Done done);
    // Gives up on the hook start() is waiting for: its done gets Abandoned
    // now. The hook itself may go on running.
    void abandon();
    // Calls then(true) once no hook runs, or then(false) after ms.
    void whenIdle(int ms, std::function<void(bool idle)> then);

    // A hook has been called and has not returned: the template's code may
    // be running, so its library must stay loaded.
    bool busy() const;
    // Handles events until no hook runs, at most ms; true when none does.
    bool waitUntilIdle(int ms);

private:
    struct Shared;
    static void serve(std::shared_ptr<Shared> shared);
    // On this thread, after the template's thread left a hook.
    void hookReturned();
    void checkSilence();
    void finishStarted(Outcome outcome);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    // Receives what the template's thread tells, on this thread.
    QObject events_;
    // The hook start() waits for.
    struct Started {
        Done done;
        int silenceMs = 0;
        std::vector<QPointer<TQuorBrowser>> browsers;
        qint64 startedMs = 0;
    };
    std::optional<Started> started_;
    QTimer silenceCheck_;
    std::vector<std::function<void(bool)>> idleWaiters_;
    QTimer idleDeadline_;
    QElapsedTimer clock_;
};
