#pragma once

#include "ProbeHost.h"

#include <QString>
#include <QStringList>

#include <dlfcn.h>

#include <vector>

// What the probe libraries reported through ProbeSlotCalled and ProbeEvent.
namespace ProbeLog {
struct SlotCall {
    int slot;
    qint64 argument;
};
std::vector<SlotCall> &slotCalls();
QStringList &events();
void clear();

// Where the test libraries are built.
inline QString fixture(const QString &file) { return QStringLiteral(PLUGIN_FIXTURES_DIR "/") + file; }
inline QString shippedTemplate(const QString &file) { return QStringLiteral(VINTRA_BIN_DIR "/templates/") + file; }

// Whether the library at path is in the process now (it is not loaded by
// this question).
inline bool isLoaded(const QString &path)
{
    void *handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}
}
