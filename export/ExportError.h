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

// What a completed save tells beyond the file itself.
struct SaveReport {
    // Cells written otherwise than the grid holds them: for a workbook, the
    // cells holding a character the format cannot hold (U+0000); for CSV,
    // the cells given an apostrophe so that spreadsheets take them as text.
    qint64 cellsChanged = 0;
};
