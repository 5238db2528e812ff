#pragma once

#include "app/TfrmVintra.h"

#include <QString>

#include <memory>

// The main window started as the program starts it, offscreen, on an
// installation folder of the test's own.
// journalPath: the capture journal's file; none when empty.
std::unique_ptr<TfrmVintra> StartTestWindow(const QString &programFolder, const QString &journalPath = {});

// A widget or an action of the window by its object name. There must be one:
// a missing one ends the test program with its name.
template <class T>
T *Child(QObject &window, const QString &name)
{
    T *child = window.findChild<T *>(name);
    if (!child)
        qFatal("The window has no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return child;
}
