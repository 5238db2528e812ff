// The template kit's side of the host's objects: references to them, texts
// read from the host, scripts run in its pages, pages opened and detail
// pages loaded several at once. Included by PluginKit.h.
#pragma once

#include "IPlugins.h"
#include "PluginKitText.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintra::kit {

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

} // namespace vintra::kit
