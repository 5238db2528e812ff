#pragma once

#include <QDeadlineTimer>

#include <functional>

// Waits that keep the window alive: they handle events as they come and
// sleep in between (never spin the processor).

// Handles events until cond() is true or the deadline has passed; true when
// cond() became true. cond() is tested first, then after each batch of events.
bool WaitUntil(const std::function<bool()> &cond, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// Handles the events that are pending now, without waiting for more.
void ProcessPendingEvents();
