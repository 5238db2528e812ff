#include "Interrupts.h"

#include <csignal>
#include <unistd.h>

namespace {
// Written by the signal handler, read by the notifier: the only thing a
// handler may safely do.
int interruptPipe[2] = {-1, -1};

void signalInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(interruptPipe[1], &byte, 1);
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}
}

Interrupts::Interrupts()
{
    if (::pipe(interruptPipe) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char byte;
        [[maybe_unused]] const auto got = ::read(interruptPipe[0], &byte, 1);
        asked_ = true;
        if (onInterrupt)
            onInterrupt();
    });
    std::signal(SIGINT, signalInterrupt);
    std::signal(SIGTERM, signalInterrupt);
}

Interrupts::~Interrupts()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    for (int &fd : interruptPipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}
