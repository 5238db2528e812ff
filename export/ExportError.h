#pragma once

#include <functional>
#include <stdexcept>

#include <QString>

// A save that could not be completed; the text says what and why.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The user stopped a save through its progress indicator.
class ExportCancelled : public ExportError {
public:
    ExportCancelled() : ExportError(QStringLiteral("The save was cancelled.")) {}
};

// Told now and then how many rows are written; answers false to cancel.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;
