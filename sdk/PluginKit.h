// The template kit: a base class and small helpers for writing Vintra
// templates in plain C++ (standard library only).
//
// A template derives from vintra::kit::Template, overrides the few hooks it
// needs, and names its class once with VINTRA_TEMPLATE(ClassName). The base
// class answers every slot of IPlugin: reference counting, QueryInterface,
// the reserved slots, the text slots (it keeps each returned UTF-16 text
// alive until the next call of the same method), the column texts, the
// switches SetWantsEmail/SetStop and the browsers lent by the host.
//
// Hooks work in UTF-8 std::string; the kit converts at the boundary.
// No exception ever leaves the library: a hook that throws gives an empty
// text, 0 or false to the host, and the host is told which hook failed and
// why (IPluginDetails), so that the user sees it.
//
// Nothing in this header has static storage inside an inline function, so a
// template built with -fno-gnu-unique (see README.md) can really be unloaded.
#pragma once

#include "IPlugins.h"
#include "PluginKitHost.h"
#include "PluginKitText.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintra::kit {

// ---------------------------------------------------------------- the template

// One grid column: its caption (no "|" inside), its width in pixels, and
// whether it belongs to the duplicate key. The first column always does.
struct Column {
    std::string caption;
    int width = 100;
    bool key = false;
};

class Template : public IPlugin {
public:
    Template() = default;
    Template(const Template &) = delete;
    Template &operator=(const Template &) = delete;

    // ---- IPlugin, answered once for every template

    PluginResult QueryInterface(const void *iid, void **object) final
    {
        if (!object)
            return PLUGIN_E_NOINTERFACE;
        *object = nullptr;
        if (iid && std::memcmp(iid, &IID_PluginDetails, sizeof(PluginIID)) == 0) {
            AddRef();
            *object = static_cast<IPluginDetails *>(&details_);
            return PLUGIN_OK;
        }
        return PLUGIN_E_NOINTERFACE;
    }
    std::uint32_t AddRef() final { return ++references_; }
    std::uint32_t Release() final
    {
        const std::uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    void Reserved3() final {}
    void Reserved4() final {}
    const char16_t *GetTemplateName() final { return keep("GetTemplateName", nameText_, [&] { return templateName(); }); }
    const char16_t *GetStartPage() final { return keep("GetStartPage", startText_, [&] { return startPage(); }); }
    void Reserved7() final {}
    const char16_t *GetAuthor() final { return keep("GetAuthor", authorText_, [&] { return author(); }); }
    const char16_t *GetTemplateNote() final { return keep("GetTemplateNote", noteText_, [&] { return templateNote(); }); }
    void Reserved10() final {}
    void Reserved11() final {}
    void Reserved12() final {}
    const char16_t *GetColumnHeaders() final
    {
        return keep("GetColumnHeaders", headersText_, [&] {
            std::string text;
            const std::vector<Column> cols = usedColumns();
            for (std::size_t k = 0; k < cols.size(); ++k) {
                if (k > 0)
                    text += '|';
                for (char c : cols[k].caption)
                    text += (c == '|' || c == '\r' || c == '\n') ? ' ' : c;
            }
            return text;
        });
    }
    const char16_t *GetColumnWidths() final
    {
        return keep("GetColumnWidths", widthsText_, [&] {
            std::string text;
            for (const Column &col : usedColumns())
                text += std::to_string(col.width > 0 ? col.width : 100) + '|';
            return text;
        });
    }
    std::int32_t GetColumnCount() final
    {
        std::int32_t count = 1;
        guard("GetColumnCount", [&] {
            count = static_cast<std::int32_t>(usedColumns().size());
            return true;
        });
        return count;
    }
    const char16_t *GetDupeColumns() final
    {
        return keep("GetDupeColumns", dupesText_, [&] {
            std::string text;
            const std::vector<Column> cols = usedColumns();
            for (std::size_t k = 1; k < cols.size(); ++k) {
                if (k > 1)
                    text += '|';
                text += cols[k].key ? '1' : '0';
            }
            return text;
        });
    }
    PluginBool WantsBrowser() final { return guard("WantsBrowser", [&] { return wantsBrowser(); }); }
    void SetWantsEmail(PluginBool wants) final
    {
        wantsEmail_ = wants != 0;
        guard("SetWantsEmail", [&] {
            wantsEmailChanged(wantsEmail_);
            return true;
        });
    }
    PluginBool IsSlowProcess() final { return guard("IsSlowProcess", [&] { return isSlowProcess(); }); }
    void Reserved20() final {}
    void SetStop(PluginBool stop) final { stop_ = stop != 0; }
    void Reserved22() final {}
    void Reserved23() final {}
    const char16_t *ExtractData(IHostDocument *document) final
    {
        detailPagesNotLoaded_ = 0;
        return keep("ExtractData", dataText_, [&] {
            if (!document)
                return std::string();
            return joinRecords(extractRecords(*document), GetColumnCount());
        });
    }
    void Reserved25() final {}
    void Reserved26() final {}
    void Reserved27() final {}
    void Reserved28() final {}
    void Reserved29() final {}
    PluginBool GetNextPage(IHostDocument *document, const char16_t **nextUrl) final
    {
        return guard("GetNextPage", [&] {
            if (!document)
                return false;
            std::string address;
            const bool more = nextPage(*document, address);
            if (more && !address.empty() && nextUrl) {
                nextText_ = toUtf16(address);
                *nextUrl = nextText_.c_str();
            }
            return more;
        });
    }
    void Reserved31() final {}
    void SetBrowser(IHostBrowser *browser) final { workingBrowser_ = HostRef<IHostBrowser>::share(browser); }
    void Reserved33() final {}
    void SetAssistBrowser(IHostBrowser *browser) final { assistBrowser_ = HostRef<IHostBrowser>::share(browser); }

protected:
    // Only Release() deletes a template.
    virtual ~Template() = default;

    // ---- hooks: override what the template needs

    virtual std::string templateName() const = 0;
    virtual std::string startPage() const { return {}; }
    virtual std::string author() const { return {}; }
    virtual std::string templateNote() const { return {}; }
    // The grid's columns, 1 to 254 of them (more are cut, none gives one
    // untitled column).
    virtual std::vector<Column> columns() const = 0;
    // True when the template visits detail pages and needs a browser lent.
    virtual bool wantsBrowser() const { return false; }
    // True when a capture with the present settings is slow (the host warns).
    virtual bool isSlowProcess() const { return false; }
    // The records of the page shown. Fields are cleaned and each record
    // fitted to the column count by the kit.
    virtual Records extractRecords(IHostDocument &document) = 0;
    // True when a next page exists. Set address to its absolute address, or
    // leave it empty when the template has started the turn itself (a click).
    virtual bool nextPage(IHostDocument &, std::string &) { return false; }
    // Called after the user switched extra-data collection on or off.
    virtual void wantsEmailChanged(bool) {}

    // ---- state kept by the kit

    bool wantsEmail() const { return wantsEmail_; }
    // The host may ask for a stop while a hook runs (it calls templates on a
    // thread of their own during a capture).
    bool stopRequested() const { return stop_; }
    // The browser the host lent: the assistant browser when one was given
    // through SetAssistBrowser, else the working browser; null when none.
    IHostBrowser *lentBrowser() const
    {
        return assistBrowser_ ? assistBrowser_.get() : workingBrowser_.get();
    }
    IHostBrowser *workingBrowser() const { return workingBrowser_.get(); }
    IHostBrowser *assistBrowser() const { return assistBrowser_.get(); }

    // A record's detail page in the lent browser. loaded false: the page
    // could not be read (no browser lent, the deadline passed, a network or
    // HTTP error, or the user stopped), which is not the same as a page
    // that lacks the value.
    struct DetailPage {
        HostRef<IHostDocument> document;
        bool loaded = false;
    };
    static constexpr int DetailPageTimeoutMs = 20000;
    // Opens address and waits for it, at most timeoutMs; a page that does not
    // load is tried once more. One that still does not is counted, and the
    // host reports at the end of the run how many did not load.
    DetailPage openDetailPage(std::string_view address, int timeoutMs = DetailPageTimeoutMs)
    {
        IHostBrowser *browser = lentBrowser();
        if (!browser || address.empty() || stopRequested())
            return {};
        for (int attempt = 0; attempt < 2 && !stopRequested(); ++attempt) {
            HostRef<IHostDocument> page = openPage(*browser, address, timeoutMs);
            if (page && browser->LastLoadSucceeded())
                return {std::move(page), true};
        }
        if (!stopRequested())
            ++detailPagesNotLoaded_;
        return {};
    }

    // The detail pages of addresses, several loading at once (see
    // loadPagesInOrder), in the lent browser and others the host lends
    // beside it. onPage(k, page) comes in the order of addresses; page is
    // null for an empty address and for a page that did not load, which is
    // counted as openDetailPage counts it. Nothing is called after a stop.
    void openDetailPages(const std::vector<std::string> &addresses,
                         const std::function<void(std::size_t, IHostDocument *)> &onPage,
                         int timeoutMs = DetailPageTimeoutMs)
    {
        IHostBrowser *browser = lentBrowser();
        if (!browser || stopRequested())
            return;
        const int failed = loadPagesInOrder(*browser, addresses, timeoutMs, [this] { return stopRequested(); }, onPage);
        if (!stopRequested())
            detailPagesNotLoaded_ += failed;
    }
    // Pages that did not load, read by other means than the two above.
    void countDetailPagesNotLoaded(int pages) { detailPagesNotLoaded_ += pages; }

private:
    // What the host asks through IPluginDetails; its references are the
    // template's own.
    class Details final : public IPluginDetails {
    public:
        explicit Details(Template &owner) : owner_(owner) {}
        PluginResult QueryInterface(const void *iid, void **object) override { return owner_.QueryInterface(iid, object); }
        std::uint32_t AddRef() override { return owner_.AddRef(); }
        std::uint32_t Release() override { return owner_.Release(); }
        std::int32_t LastTextLength() override { return static_cast<std::int32_t>(owner_.lastTextLength_); }
        const char16_t *LastFailure() override
        {
            owner_.failureText_ = toUtf16(owner_.lastFailure_);
            return owner_.failureText_.c_str();
        }
        std::int32_t DetailPagesNotLoaded() override { return owner_.detailPagesNotLoaded_; }

    private:
        Template &owner_;
    };

    void noteFailure(const char *hook) noexcept
    {
        try {
            lastFailure_ = hook;
            try {
                throw;
            } catch (const std::exception &e) {
                lastFailure_ += std::string(": ") + e.what();
            } catch (...) {
                lastFailure_ += ": an exception that is not a std::exception";
            }
        } catch (...) {
        }
    }

    static constexpr std::size_t MaxColumns = 254;

    std::vector<Column> usedColumns() const
    {
        std::vector<Column> cols = columns();
        if (cols.empty())
            cols.push_back(Column{});
        if (cols.size() > MaxColumns)
            cols.resize(MaxColumns);
        return cols;
    }

    // Stores a hook's text in the buffer of its slot; the pointer stays
    // valid until that slot is asked again or the template is released.
    template <class F>
    const char16_t *keep(const char *hook, std::u16string &buffer, F produce) noexcept
    {
        lastFailure_.clear();
        try {
            buffer = toUtf16(produce());
        } catch (...) {
            buffer.clear();
            noteFailure(hook);
        }
        lastTextLength_ = buffer.size();
        return buffer.c_str();
    }

    template <class F>
    PluginBool guard(const char *hook, F call) noexcept
    {
        lastFailure_.clear();
        try {
            return call() ? 1 : 0;
        } catch (...) {
            noteFailure(hook);
            return 0;
        }
    }

    std::atomic<std::uint32_t> references_{1}; // the reference CreatePlugin hands out
    bool wantsEmail_ = false;
    std::atomic<bool> stop_{false};
    std::string lastFailure_;
    std::size_t lastTextLength_ = 0;
    int detailPagesNotLoaded_ = 0;
    Details details_{*this};
    HostRef<IHostBrowser> workingBrowser_;
    HostRef<IHostBrowser> assistBrowser_;
    std::u16string nameText_, startText_, authorText_, noteText_;
    std::u16string headersText_, widthsText_, dupesText_, dataText_, nextText_, failureText_;
};

// Makes a template object for CreatePlugin; nothing is stored when the
// constructor fails, which the host rejects at loading.
template <class T>
void createTemplate(IPlugin **out) noexcept
{
    if (!out)
        return;
    try {
        *out = new T();
    } catch (...) {
        *out = nullptr;
    }
}

} // namespace vintra::kit

// Exports CreatePlugin for the template class ClassName. Use once per library.
#define VINTRA_TEMPLATE(ClassName) \
    VINTRA_PLUGIN_EXPORT void CreatePlugin(IPlugin **out) { ::vintra::kit::createTemplate<ClassName>(out); }

// Helpers for page scripts: the text helper, waits for pages that load by
// script, clicks and scrolls.
#include "PluginKitPages.h"
