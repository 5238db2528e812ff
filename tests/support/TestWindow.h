#pragma once

#include "app/TfrmVintra.h"

#include <QString>

#include <memory>

// The main window started as the program starts it, offscreen, on an
// installation folder of the test's own.
std::unique_ptr<TfrmVintra> StartTestWindow(const QString &programFolder);
