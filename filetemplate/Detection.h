#pragma once

// Finding a page's records, their columns and its next-page control without
// being told, as a template file's settings.

#include "TemplateFile.h"

#include "IPlugins.h"

#include <QStringList>

#include <vector>

namespace filetemplate {

struct DetectionOptions {
    // The page counts as ready once its number of elements has held still
    // this long (pages that draw their records by script), at most settleTimeoutMs.
    int settleMs = 500;
    int settleTimeoutMs = 8000;
    // Caps on the search in the page: time, elements looked at, children
    // of one parent. A page with a huge list is judged on a part of it.
    int budgetMs = 3000;
    int maxElements = 30000;
    int maxChildren = 3000;
    // Without a next-page control, the end of the page is scrolled to: an
    // endless list grows within this time.
    int scrollProbeMs = 3000;
    // Records read with the proposed columns, for a preview.
    int sampleRows = 5;
};

struct Detection {
    bool found = false;
    QString reason;         // why nothing was found
    bool capped = false;    // the search looked at a part of the page only
    bool drawnByScript = false; // the page kept changing after it loaded
    int recordCount = 0;
    TemplateSettings settings;      // the proposal; complete when found
    QString nextLabel;      // the next-page control's text
    QString nextAddress;    // where a next link leads now
    std::vector<QStringList> sample; // the first records with the proposed columns
};

// Detects on the page the document shows. The page may be scrolled (to try
// for an endless list).
Detection DetectTemplate(IHostDocument &document, const DetectionOptions &options = {});

// The detection as text for a terminal: records, the first rows as a table,
// the next page.
QString DescribeDetection(const Detection &detection);

} // namespace filetemplate
