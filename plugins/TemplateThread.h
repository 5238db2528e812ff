#pragma once

#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>

class TQuorBrowser;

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

    // Calls hook on the template's thread and handles events until it
    // returns, abandon() is true, or the template has been silent (not inside
    // a call on one of browsers, none made) for silenceMs. An exception of
    // the hook is thrown here. A hook given up on goes on running: it must
    // hold what it writes to by shared ownership, never by reference to the
    // caller's locals.
    Outcome run(const std::function<void()> &hook, const std::function<bool()> &abandon, int silenceMs,
                std::initializer_list<TQuorBrowser *> browsers);

    // A hook has been called and has not returned: the template's code may
    // be running, so its library must stay loaded.
    bool busy() const;
    // Handles events until no hook runs, at most ms; true when none does.
    bool waitUntilIdle(int ms);

private:
    struct Shared;
    static void serve(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
