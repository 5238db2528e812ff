/*
 * Collects what the probe libraries report through the two C entry points in function-local static
 * lists that live for the whole process; clear empties both between tests.
 */
#include "ProbeLog.h"

std::vector<ProbeLog::SlotCall> &ProbeLog::slotCalls()
{
    static std::vector<SlotCall> calls;
    return calls;
}

QStringList &ProbeLog::events()
{
    static QStringList list;
    return list;
}

void ProbeLog::clear()
{
    slotCalls().clear();
    events().clear();
}

extern "C" void ProbeSlotCalled(int slot, int64_t argument) { ProbeLog::slotCalls().push_back({slot, argument}); }

extern "C" void ProbeEvent(const char *what) { ProbeLog::events().append(QString::fromUtf8(what)); }
