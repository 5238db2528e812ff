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

// ---------------------------------------------------------------- texts

// UTF-8 to UTF-16. Malformed input becomes U+FFFD, never an error.
inline std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = byte(i);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            std::size_t need = 0;
            char32_t min = 0;
            if ((c & 0xE0) == 0xC0) { need = 1; cp = c & 0x1F; min = 0x80; }
            else if ((c & 0xF0) == 0xE0) { need = 2; cp = c & 0x0F; min = 0x800; }
            else if ((c & 0xF8) == 0xF0) { need = 3; cp = c & 0x07; min = 0x10000; }
            bool valid = need > 0;
            for (std::size_t k = 1; valid && k <= need; ++k) {
                if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80)
                    valid = false;
                else
                    cp = (cp << 6) | (byte(i + k) & 0x3F);
            }
            if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                valid = false;
            if (valid)
                len = need + 1;
            else
                cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
inline std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// A zero-terminated UTF-16 text from the host (may be null) as UTF-8.
inline std::string toUtf8(const char16_t *s)
{
    return s ? toUtf8(std::u16string_view(s)) : std::string();
}

// Removes blanks and control characters (codes below 33) at both ends.
inline std::string trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33)
        --e;
    return std::string(s.substr(b, e - b));
}

// Splits s at every occurrence of sep; n separators give n + 1 parts.
inline std::vector<std::string> split(std::string_view s, std::string_view sep)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = sep.empty() ? std::string_view::npos : s.find(sep, from);
        if (at == std::string_view::npos) {
            parts.emplace_back(s.substr(from));
            return parts;
        }
        parts.emplace_back(s.substr(from, at - from));
        from = at + sep.size();
    }
}

// ---------------------------------------------------------------- records

// The field separator "¤" (U+00A4) in UTF-8.
inline constexpr std::string_view FieldSeparator = "\xC2\xA4";

using Record = std::vector<std::string>;
using Records = std::vector<Record>;

// A field as it may stand in a record line: nothing is quoted there, so a
// line break or a "¤" inside a field would split the record. Each becomes
// one space.
inline std::string cleanField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\r' || field[i] == '\n') {
            out.push_back(' ');
        } else if (field.substr(i, FieldSeparator.size()) == FieldSeparator) {
            out.push_back(' ');
            i += FieldSeparator.size() - 1;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// One record line: cleaned fields joined by "¤". With columns > 0 the record
// is padded with empty fields or cut to exactly that many fields, because the
// host matches a line against its rows' full width: a short line would never
// equal the row it produced and would come back on every page.
inline std::string joinRecord(const Record &record, int columns = 0)
{
    std::size_t n = record.size();
    if (columns > 0)
        n = static_cast<std::size_t>(columns);
    std::string line;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0)
            line += FieldSeparator;
        if (k < record.size())
            line += cleanField(record[k]);
    }
    return line;
}

// The text ExtractData hands over: one line per record, "\n" between lines.
inline std::string joinRecords(const Records &records, int columns = 0)
{
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += joinRecord(records[i], columns);
    }
    return text;
}

// The reverse of a script's delimited answer: lines at "\n" (a "\r" before it
// is dropped), fields at fieldSeparator. Empty lines are skipped, so an empty
// text gives no record.
inline Records splitRecords(std::string_view text, std::string_view fieldSeparator = "\t")
{
    Records records;
    for (std::string &line : split(text, "\n")) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        records.push_back(split(line, fieldSeparator));
    }
    return records;
}

// ---------------------------------------------------------------- host objects

// Holds one reference to a host object (IHostDocument, IHostBrowser) and
// releases it when it goes. GetDocument hands out a new reference: adopt()
// it. A pointer the host merely lends (ExtractData's document, the browser
// of SetBrowser) is kept with share(), which takes a reference of its own.
template <class T>
class HostRef {
public:
    HostRef() = default;
    static HostRef adopt(T *object) { return HostRef(object); }
    static HostRef share(T *object)
    {
        if (object)
            object->AddRef();
        return HostRef(object);
    }
    HostRef(const HostRef &other) : object_(other.object_)
    {
        if (object_)
            object_->AddRef();
    }
    HostRef(HostRef &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    HostRef &operator=(HostRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~HostRef() { reset(); }

    void reset()
    {
        if (T *old = std::exchange(object_, nullptr))
            old->Release();
    }
    T *get() const { return object_; }
    T *operator->() const { return object_; }
    T &operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit HostRef(T *object) : object_(object) {}
    T *object_ = nullptr;
};

// A text the document just returned, read whole: a page's text may hold
// U+0000, so its length comes from the document (LastTextLength), not from
// the first zero. A length shorter than the text up to its first zero is not
// believed: the text is then read up to that zero, as before.
inline std::string documentText(IHostDocument &document, const char16_t *text)
{
    if (!text)
        return {};
    const std::u16string_view upToZero(text);
    const std::int32_t length = document.LastTextLength();
    if (length <= 0 || static_cast<std::size_t>(length) <= upToZero.size())
        return toUtf8(upToZero);
    return toUtf8(std::u16string_view(text, static_cast<std::size_t>(length)));
}

// Runs JavaScript in the live page and returns String() of its last
// expression in UTF-8; empty (and *ok false) on an exception or undefined.
inline std::string evalScript(IHostDocument &document, std::string_view script, bool *ok = nullptr)
{
    const std::u16string code = toUtf16(script);
    PluginBool done = 0;
    const char16_t *text = document.EvalScript(code.c_str(), &done);
    std::string result = documentText(document, text);
    if (ok)
        *ok = done != 0;
    return result;
}

// The body's rendered text and the whole document's markup, in UTF-8.
inline std::string bodyText(IHostDocument &document) { return documentText(document, document.GetBodyText()); }
inline std::string pageMarkup(IHostDocument &document) { return documentText(document, document.GetHTML()); }

// Runs a script that answers with delimited text (records separated by "\n",
// fields by fieldSeparator) and splits it. A failing script gives no record.
inline Records evalRecords(IHostDocument &document, std::string_view script,
                           std::string_view fieldSeparator = "\t")
{
    bool ok = false;
    const std::string text = evalScript(document, script, &ok);
    return ok ? splitRecords(text, fieldSeparator) : Records{};
}

// Opens address in a lent browser and waits, at most timeoutMs, for the page
// to be complete. Returns its document, or nothing when the deadline passed.
// The host handles its events during the wait, so SetStop may arrive here:
// check stopRequested() after the call.
inline HostRef<IHostDocument> openPage(IHostBrowser &browser, std::string_view address, int timeoutMs)
{
    const std::u16string url = toUtf16(address);
    browser.Navigate(url.c_str());
    if (!browser.WaitUntilReady(timeoutMs))
        return {};
    return HostRef<IHostDocument>::adopt(browser.GetDocument());
}

// True when the host can lend further browsers beside this one
// (IHostBrowser::BorrowBrowser); a host built before that slot cannot.
inline bool hostLendsBrowsers(IHostBrowser &browser)
{
    void *answer = nullptr;
    if (browser.QueryInterface(&IID_HostBrowserPool, &answer) != PLUGIN_OK || !answer)
        return false;
    static_cast<IHostBrowser *>(answer)->Release();
    return true;
}

// Loads the pages of addresses, several at once: in `browser` and in as many
// browsers borrowed from the host beside it as the host allows (the user's
// setting: in all and per site), never more than maxAtOnce. onPage(k, page)
// is called once for each address, in the order of addresses, with the page
// loaded for it, or null for an empty address or a page that did not load
// within timeoutMs even when tried a second time. The page is lent for the
// call. Once stop() is true nothing more is started or called back. Returns
// how many pages did not load.
inline int loadPagesInOrder(IHostBrowser &browser, const std::vector<std::string> &addresses, int timeoutMs,
                            const std::function<bool()> &stop,
                            const std::function<void(std::size_t, IHostDocument *)> &onPage, int maxAtOnce = 8)
{
    struct Loading {
        std::size_t index = 0;
        bool inLent = false;              // loads in `browser` itself
        HostRef<IHostBrowser> borrowed;   // else in one borrowed, handed back when dropped
        IHostBrowser *loader(IHostBrowser &lent) const { return inLent ? &lent : borrowed.get(); }
    };
    const bool canBorrow = hostLendsBrowsers(browser);
    const auto stopped = [&] { return stop && stop(); };
    std::deque<Loading> loading; // in the order of addresses
    std::size_t next = 0;
    bool lentBusy = false;
    int notLoaded = 0;

    const auto navigate = [&](IHostBrowser &b, std::size_t index) {
        const std::u16string url = toUtf16(addresses[index]);
        b.Navigate(url.c_str());
    };
    const auto startMore = [&] {
        while (next < addresses.size() && !stopped()) {
            Loading entry;
            entry.index = next;
            if (!addresses[next].empty()) {
                int busy = 0;
                for (const Loading &l : loading)
                    busy += l.loader(browser) ? 1 : 0;
                if (busy >= std::max(1, maxAtOnce))
                    return;
                // A host that lends browsers loads every page in one of
                // them (hidden ones, that draw nothing); `browser` serves
                // only when it lends none.
                if (canBorrow) {
                    const std::u16string url = toUtf16(addresses[next]);
                    entry.borrowed = HostRef<IHostBrowser>::adopt(browser.BorrowBrowser(url.c_str()));
                }
                if (!entry.borrowed) {
                    if (lentBusy || busy > 0)
                        return; // as many as allowed load now
                    entry.inLent = lentBusy = true;
                }
                navigate(*entry.loader(browser), next);
            }
            loading.push_back(std::move(entry));
            ++next;
        }
    };

    startMore();
    while (!loading.empty() && !stopped()) {
        Loading entry = std::move(loading.front());
        loading.pop_front();
        IHostBrowser *b = entry.loader(browser);
        HostRef<IHostDocument> page;
        for (int attempt = 0; b && !stopped(); ++attempt) {
            if (b->WaitUntilReady(timeoutMs) && b->LastLoadSucceeded()) {
                page = HostRef<IHostDocument>::adopt(b->GetDocument());
                break;
            }
            if (attempt >= 1 || stopped())
                break;
            navigate(*b, entry.index);
        }
        if (stopped())
            break;
        if (b && !page)
            ++notLoaded;
        onPage(entry.index, page.get());
        page.reset();
        if (entry.inLent)
            lentBusy = false;
        entry.borrowed.reset();
        startMore();
    }
    return notLoaded;
}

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
