#pragma once

// Runs a template against pages in the real browser engine the way the
// capture does: the records of the page shown, then the next page (an
// address to open, or a turn the template made itself), until there is none.

#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"

#include "IPlugins.h"

#include <QDeadlineTimer>
#include <QList>
#include <QStringList>

#include <utility>

namespace templaterunner {

// ExtractData of the page the browser shows, split into lines.
inline QStringList extract(IPlugin *t, TQuorBrowser &browser)
{
    HostDocument *document = new HostDocument(&browser);
    const QString text = QString::fromUtf16(t->ExtractData(document));
    document->Release();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// GetNextPage: whether there is one, and the address given (may be empty).
inline std::pair<bool, QString> nextPage(IPlugin *t, TQuorBrowser &browser)
{
    HostDocument *document = new HostDocument(&browser);
    const char16_t *address = nullptr;
    const bool more = t->GetNextPage(document, &address) != 0;
    document->Release();
    return {more, address ? QString::fromUtf16(address) : QString()};
}

inline bool open(TQuorBrowser &browser, const QString &address)
{
    browser.Navigate(address);
    return WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(20000));
}

// The lines of each page reached from the page shown, at most maxPages.
inline QList<QStringList> capture(IPlugin *t, TQuorBrowser &browser, int maxPages = 12)
{
    QList<QStringList> pages;
    for (int k = 0; k < maxPages; ++k) {
        pages << extract(t, browser);
        const auto [more, address] = nextPage(t, browser);
        if (!more)
            break;
        if (!address.isEmpty())
            browser.Navigate(address);
        WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(20000));
    }
    return pages;
}

inline QStringList joined(const QList<QStringList> &pages)
{
    QStringList all;
    for (const QStringList &page : pages)
        all << page;
    return all;
}

inline QStringList fields(const QString &line) { return line.split(u'¤'); }

// A browser as the host lends it: the template takes its own reference.
struct Lent {
    explicit Lent(TQuorBrowser &browser) : object(new HostBrowser(&browser)) {}
    ~Lent() { object->Release(); }
    Lent(const Lent &) = delete;
    Lent &operator=(const Lent &) = delete;
    HostBrowser *object;
};

} // namespace templaterunner
