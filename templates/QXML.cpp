// "QX-ML": the demo site's result pages, with each record's detail page and
// e-mail address. The host lends a template of this exact name its
// assistant browser (SetAssistBrowser), which runs no page scripts; the
// e-mail is therefore read from the detail page's markup, in C++, rather
// than by a script.
//
// Columns: Name, Category, Detail page, E-mail.
// Next page: the address of the "Next »" link, until the last page.
#include "DemoSite.h"

using namespace vintra::kit;

namespace {

// The address of the first mailto: link in a page's markup, up to the
// closing quote or the start of a query.
std::string firstMailto(const std::string &html)
{
    const std::string marker = "href=\"mailto:";
    const std::size_t at = html.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + marker.size();
    const std::size_t end = html.find_first_of("\"?", from);
    return trim(html.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

class QxMl final : public Template {
protected:
    // The host tests this name exactly: it is what gets the assistant browser.
    std::string templateName() const override { return "QX-ML"; }
    std::string startPage() const override { return demo::siteBase() + "results-1.html"; }
    std::string author() const override { return "Vintra"; }
    std::string templateNote() const override { return "demo site: detail pages in the assistant browser"; }

    std::vector<Column> columns() const override
    {
        return {{"Name", 220}, {"Category", 110}, {"Detail page", 280, true}, {"E-mail", 230, true}};
    }

    bool wantsBrowser() const override { return true; }
    bool isSlowProcess() const override { return wantsEmail(); }

    Records extractRecords(IHostDocument &document) override
    {
        Records records;
        for (Record row : evalRecords(document, demo::resultRowsScript())) {
            row.resize(demo::FieldCount);
            const std::string &detailPage = row[demo::DetailPage];
            records.push_back({row[demo::Name], row[demo::Category], detailPage,
                               wantsEmail() ? emailOn(detailPage) : std::string()});
        }
        return records;
    }

    bool nextPage(IHostDocument &document, std::string &address) override
    {
        address = trim(evalScript(document, demo::NextLinkScript));
        return !address.empty();
    }

private:
    std::string emailOn(const std::string &detailPage)
    {
        DetailPage page = openDetailPage(detailPage, demo::DetailPageTimeoutMs);
        if (!page.loaded || stopRequested())
            return {};
        return firstMailto(pageMarkup(*page.document));
    }
};

} // namespace

VINTRA_TEMPLATE(QxMl)
