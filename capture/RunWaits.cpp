#include "RunWaits.h"

#include "browser/EventWait.h"
#include "state/FormState.h"

#include <malloc.h>

#include <algorithm>

void PumpWait(int ms)
{
    if (ms <= 0)
        return;
    WaitUntil([] { return false; }, QDeadlineTimer(ms));
}

void scrollcaption(FormState &state, const QString &s)
{
    const QString kept = state.caption();
    const QString padded = QString(23, QLatin1Char(' ')) + s;
    QString t = padded;
    for (int step = 0; step < 50; ++step) {
        if (t.isEmpty())
            t = padded;
        t.remove(0, 1);
        state.setCaption(t);
        ProcessPendingEvents();
        PumpWait(50);
    }
    state.setCaption(kept);
}

bool MemoryTrim::operator()()
{
    // Free chunks handed back stay counted as free: the growth since the
    // lowest count tells what was freed since.
    const std::size_t held = mallinfo2().fordblks;
    freeAfterTrim_ = std::min(freeAfterTrim_, held);
    const bool trim = !trimmed_ || held > freeAfterTrim_ + WorkingPadBytes;
    if (trim) {
        malloc_trim(0);
        trimmed_ = true;
        freeAfterTrim_ = mallinfo2().fordblks;
    }
    ProcessPendingEvents();
    return trim;
}
