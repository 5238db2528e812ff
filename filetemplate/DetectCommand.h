#pragma once

// `vintra --detect URL [--out FILE.qtpj]` once the page is shown: what was
// found, as text, and the template file written.

#include "IPlugins.h"

#include <QString>

class QTextStream;

namespace filetemplate {

enum DetectOutcome {
    DetectedRecords = 0,
    DetectWriteFailed = 4,
    DetectFoundNothing = 6,
};

// Detects on the page the document shows, prints the records found (the
// first ones as a table) and the next page to out, and writes the template
// file to outFile when one is given. Problems go to err.
DetectOutcome RunDetection(IHostDocument &document, const QString &outFile, QTextStream &out, QTextStream &err);

} // namespace filetemplate
