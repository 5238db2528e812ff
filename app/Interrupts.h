#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

// Ctrl-C and SIGTERM as events of the window's thread: the first asks the
// run to stop at the next page, a second ends the program at once. One at a
// time in a process.
class Interrupts {
public:
    Interrupts();
    ~Interrupts();
    Interrupts(const Interrupts &) = delete;
    Interrupts &operator=(const Interrupts &) = delete;

    bool asked() const { return asked_; }
    std::function<void()> onInterrupt;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    bool asked_ = false;
};
