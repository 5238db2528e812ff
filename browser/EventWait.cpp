#include "EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

bool WaitUntil(const std::function<bool()> &cond, QDeadlineTimer deadline)
{
    if (cond())
        return true;
    // The timer guarantees a wake-up, so a deadline is noticed even when no
    // other event arrives; processEvents(flags, ms) would spin instead.
    QTimer wake;
    wake.start(int(std::clamp<qint64>(deadline.isForever() ? 50 : deadline.remainingTime(), 1, 50)));
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (cond())
            return true;
        if (!deadline.isForever())
            wake.setInterval(int(std::clamp<qint64>(deadline.remainingTime(), 1, 50)));
    }
    return cond();
}

void ProcessPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
