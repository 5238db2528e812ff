#include "RunWaits.h"

#include "browser/EventWait.h"
#include "state/FormState.h"

#include <malloc.h>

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

void TrimMemory()
{
    malloc_trim(0);
    ProcessPendingEvents();
}
