// "Demo Directory": the result pages of the demo site's directory search.
//
// Columns: Name, City, Phone, Category, E-mail. The e-mail is only on each
// record's detail page: when the user switched extra-data collection on, the
// template opens the detail pages in the browser the host lent it and in
// those it lends beside it, several at once.
// Next page: the address of the "Next »" link, until the last page.
#include "DemoSite.h"

using namespace vintra::kit;

namespace {

// The e-mail address of a detail page's first mailto: link.
constexpr std::string_view EmailScript = R"js(
(function () {
  var link = document.querySelector('a[href^="mailto:"]');
  return link ? link.getAttribute('href').slice(7).split('?')[0] : '';
})()
)js";

class DemoDirectory final : public Template {
protected:
    std::string templateName() const override { return "Demo Directory"; }
    std::string startPage() const override { return demo::siteBase() + "index.html"; }
    std::string author() const override { return "Vintra"; }
    std::string templateNote() const override { return "demo site: directory search, e-mail from detail pages"; }

    std::vector<Column> columns() const override
    {
        // Phone and e-mail identify a business; the duplicate key uses them.
        return {{"Name", 220}, {"City", 130}, {"Phone", 150, true}, {"Category", 110}, {"E-mail", 230, true}};
    }

    bool wantsBrowser() const override { return true; }
    bool isSlowProcess() const override { return wantsEmail(); }

    Records extractRecords(IHostDocument &document) override
    {
        Records records;
        std::vector<std::string> detailPages;
        for (Record row : evalRecords(document, demo::resultRowsScript())) {
            row.resize(demo::FieldCount);
            detailPages.push_back(row[demo::DetailPage]);
            row.resize(demo::DetailPage); // the address is not a column
            row.push_back(std::string());
            records.push_back(std::move(row));
        }
        // Several detail pages load at once; the e-mails come back in the
        // records' order. After a stop the remaining records keep none.
        if (wantsEmail())
            openDetailPages(detailPages, [&](std::size_t k, IHostDocument *page) {
                if (page && !stopRequested())
                    records[k].back() = trim(evalScript(*page, EmailScript));
            }, demo::DetailPageTimeoutMs);
        return records;
    }

    bool nextPage(IHostDocument &document, std::string &address) override
    {
        address = trim(evalScript(document, demo::NextLinkScript));
        return !address.empty();
    }
};

} // namespace

VINTRA_TEMPLATE(DemoDirectory)
