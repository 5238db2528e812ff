#pragma once

#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QWidget;
class TQuorBrowser;

// Hidden browsers lent to templates beside the browser they were given, so
// that several detail pages load at once. Browsers are made when first
// needed and kept for the next pages; a site never gets more than its share.
class BrowserPool {
public:
    // How many pages may load at once in the pool's browsers: in all, and
    // from one site (scheme, host and port).
    struct Limits {
        int atOnce = 4;
        int perSite = 2;
        // How many pages of one site may load at once.
        int ofOneSite() const { return std::max(1, std::min(atOnce, perSite)); }
    };
    using LimitsSource = std::function<Limits()>;

    explicit BrowserPool(LimitsSource limits);
    ~BrowserPool();
    BrowserPool(const BrowserPool &) = delete;
    BrowserPool &operator=(const BrowserPool &) = delete;

    // On the browsers' thread: a browser like `like` (its profile, download
    // options, before-navigate handler and refusal of local files; its view, never shown, a child of
    // like's parent) to load url, or null when the limits are reached.
    TQuorBrowser *lend(const QString &url, TQuorBrowser &like);
    // From any thread: the browser is free again. Safe after the pool is gone.
    void giveBack(TQuorBrowser *browser);
    // A hand-back that stays valid for as long as the browser may be held.
    std::function<void(TQuorBrowser *)> giveBackFunction();

    int lentCount() const;
    int browserCount() const { return int(browsers_.size()); }

    static QString siteOf(const QString &url);

private:
    struct Loans {
        std::mutex mutex;
        std::map<TQuorBrowser *, QString> sites; // browser lent -> its site
    };

    LimitsSource limits_;
    std::shared_ptr<Loans> loans_;
    std::vector<std::unique_ptr<TQuorBrowser>> browsers_;
};
