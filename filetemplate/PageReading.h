#pragma once

// Reading records with a template file's settings, through the document
// and browser interfaces a host lends to templates.

#include "TemplateFile.h"

#include "IPlugins.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <vector>

namespace filetemplate {

class PageTextSource;

// Most records read from one page in one call, and about how long the
// script may take; the rest of such a page is reported as left out.
inline constexpr int MaxRecordsPerRead = 20000;
inline constexpr int ReadBudgetMs = 10000;

struct PageRecords {
    bool ok = false;                // the script ran and answered
    int total = 0;                  // records matching on the page
    std::vector<QStringList> rows;  // one value per column; detail columns empty
    QStringList links;              // each row's detail page address (may be empty)
    bool truncated = false;         // records were left out (see MaxRecordsPerRead)
    std::vector<int> missing;       // columns found in none of the rows read
};

// The records of the page the document shows. onlyNew: leave out those an
// earlier call read on the same page (endless lists, "load more").
PageRecords ReadPageRecords(IHostDocument &document, const TemplateSettings &settings, const QString &library, bool onlyNew,
                            int maxRecords = MaxRecordsPerRead);

// The first selector of settings the browser cannot parse, as "field: selector";
// empty when all can.
QString FindBadSelector(IHostDocument &document, const TemplateSettings &settings, const QString &library);

// Waits before a page is read: until its wait selector (or a record) is
// there, then, when asked, until the record count holds still. False when
// the deadline passed with nothing there.
bool WaitForRecords(IHostDocument &document, const TemplateSettings &settings);

// The detail columns of a page's records: one row of values (one per
// detail column, in column order) for each link, in the order of links;
// empty for an empty link, a page that could not be read in time (tried
// twice), and every link after stopRequested() turned true.
//
// Each detail page of the records' own site is first read from its text,
// which texts (the host's) fetches at most fetchesAtOnce at a time and the
// list page reads without running it: no scripts run, nothing else loads.
// A page of another site, one where a column is not found that way (its
// scripts may write it), one not sent as HTML, or every page when there
// are no texts, is then loaded in the lent browser and those the host
// lends beside it, several at once. With the template's detail.inBrowser
// or a detail wait selector every page is loaded in a browser.
struct DetailRows {
    std::vector<QStringList> rows;
    QStringList unread; // links whose page could not be read
};
DetailRows ReadDetails(IHostDocument &listPage, IHostBrowser &browser, const TemplateSettings &settings,
                       const QString &library, const QStringList &links, PageTextSource *texts, int fetchesAtOnce,
                       const std::function<bool()> &stopRequested);

// On a detail page shown in a browser (document): whether reading it from
// its text gives the detail columns the page shows, once its scripts have
// run. Different means a template must load its detail pages in browsers.
enum class DetailTextCheck { Same, Different, Missing, Unknown };
DetailTextCheck CheckDetailText(IHostDocument &document, const TemplateSettings &settings, const QString &library);

// The regular expressions of the columns, compiled once.
class ColumnFilters {
public:
    explicit ColumnFilters(const TemplateSettings &settings);
    // value after column k's expression: its first group, else the whole
    // match; empty when it does not match. Unchanged without one.
    QString apply(std::size_t column, const QString &value) const;

private:
    std::vector<QRegularExpression> expressions_;
};

} // namespace filetemplate
