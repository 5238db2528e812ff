// "Demo Quick View": the demo site's quick view (browse.html), where the
// list is drawn by page script and the "Next" button redraws it in place.
// There is no next address to give: the template clicks the button itself
// and tells the host that a next page is coming, without an address.
//
// Columns: Name, City, Phone, Category.
#include "DemoSite.h"

using namespace vintra::kit;

namespace {

// Clicks "Next" when it can still be used; says whether it did.
constexpr std::string_view ClickNextScript = R"js(
(function () {
  var button = document.getElementById('next');
  if (!button || button.disabled) return 'last';
  button.click();
  return 'clicked';
})()
)js";

class DemoQuickView final : public Template {
protected:
    std::string templateName() const override { return "Demo Quick View"; }
    std::string startPage() const override { return demo::siteBase() + "browse.html"; }
    std::string author() const override { return "Vintra"; }
    std::string templateNote() const override { return "demo site: next page by a button"; }

    std::vector<Column> columns() const override
    {
        return {{"Name", 220}, {"City", 130}, {"Phone", 150, true}, {"Category", 110}};
    }

    Records extractRecords(IHostDocument &document) override
    {
        Records records = evalRecords(document, demo::resultRowsScript());
        for (Record &row : records)
            row.resize(demo::DetailPage); // the detail address is not a column
        return records;
    }

    bool nextPage(IHostDocument &document, std::string &) override
    {
        return evalScript(document, ClickNextScript) == "clicked";
    }
};

} // namespace

VINTRA_TEMPLATE(DemoQuickView)
