#pragma once

#include "MessageTexts.h"

#include <QString>

#include <exception>

// What the exception being handled says: what() of a standard exception,
// else the unexpected-failure text. Only inside a catch block, so that a
// handler of anything can still tell the cause.
inline QString CaughtFailureText()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return sUnexpectedFailure;
    }
}
