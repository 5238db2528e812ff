#pragma once

#include <stdexcept>
#include <string>

#include <QString>

// Raised by the grid's operations when a template hands it values that do
// not fit (a width that is not a number, more widths than columns, ...).
class GridError : public std::runtime_error {
public:
    explicit GridError(const QString &message) : std::runtime_error(message.toStdString()) {}
};
